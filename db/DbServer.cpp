/*
 * Stores and reads the setup records (stations, sensors, decode entries, poll groups and the
 * record-id lists) through a Qt SQL connection to SQLite or PostgreSQL. Init copies the connection
 * settings from the group, and Connect then opens a named connection, creates any missing tables
 * and makes a standby log server. Each statement is prepared once and cached by its text. Run
 * binds parameters to it by name, ignoring case, and Write adds the batch rules on top. Those
 * rules replay a PostgreSQL batch a statement at a time after a failure, and refuse writes once
 * SQLite has ended the batch's transaction. The public methods take Lock() and turn failures into
 * numbered error texts.
 */
#include "db/DbServer.h"

#include "platform/core/TextCase.h"
#include "store/Formatter.h"
#include "store/Scramble.h"

#include <QRegularExpression>
#include <QSqlRecord>
#include <atomic>
#include <map>

namespace nb {
namespace {

// Used for key names, which the tables hold in capitals. ReadStation, ReadSensor and the sensor
// query of ReadStationSensors pass names as they are given instead.
std::string Upper(std::string_view name) {
    return ToUpperAscii(name);
}

// A parameter of the statements by name.
std::pair<std::string, QVariant> Param(std::string name, QVariant value) {
    // The name needs no particular case: Run matches it to a placeholder ignoring case, so
    // "STATIONID" fills ":StationID".
    return {std::move(name), std::move(value)};
}

// Every connection of the process needs its own name.
std::atomic<int> gSessions{0};

// A failure outside the engine (a statement that could not be prepared reports
// through the engine; this is for the rest).
QSqlError Failure(const std::string& text) {
    // The native error code stays empty, so EngineErrorCode gives 0 for such a failure and
    // EndsSqliteTransaction gives false.
    return QSqlError(QString(), QString::fromStdString(text), QSqlError::UnknownError);
}

// Whether SQLite may have ended the open transaction by itself with this failure:
// it rolls back the whole transaction on a full disk, an I/O error, memory running
// out and an interrupt, and may on a busy lock; its advice is to take any of these
// as the end of the transaction (the primary code is the extended one's low byte).
bool EndsSqliteTransaction(const QSqlError& failure) {
    // An empty or non-numeric native code (PostgreSQL's SQLSTATE texts, or a Failure) leaves ok
    // false, and the answer is false.
    bool ok = false;
    // Example: an extended code 266 gives 266 & 0xff = 10, an I/O error, so the batch is taken as
    // lost. The extended key violation 2067 gives 19, which is not in the list.
    const int code = failure.nativeErrorCode().toInt(&ok) & 0xff;
    constexpr int kAbort = 4, kBusy = 5, kNoMem = 7, kInterrupt = 9, kIoErr = 10, kFull = 13;
    return ok && (code == kAbort || code == kBusy || code == kNoMem || code == kInterrupt ||
                  code == kIoErr || code == kFull);
}

} // namespace

// Trimmed so that a driver text ending in a line break does not break up the messages it is joined
// into. A blank text gets a fixed wording so that an error never comes out empty.
std::string SqlErrorText(const QSqlError& error) {
    QString text = error.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("unknown database error");
    return text.toStdString();
}

// Built once, on the first call, as a function-local static, and shared by every server made with
// the one-argument constructor. The delete statements run in the order listed: the decode entries,
// then the sensors, then the station row. Each one takes the same :STATIONID parameter.
const TDbDialect& SqlDialect() {
    static const TDbDialect dialect{
        StationTable(),
        SensorTable(),
        SensorDecodeTable(),
        PollGroupTable(),
        "TEMPLATE_NAME",
        {"DELETE FROM nb_sitesensorsdecode WHERE station = :STATIONID",
         "DELETE FROM nb_sitesensors WHERE ste_station_id = :STATIONID",
         "DELETE FROM nb_sites WHERE station_id = :STATIONID"},
    };
    return dialect;
}

// InsertOrUpdate turns an INSERT into an UPDATE only when this returns kKeyViolation. Any other
// failure gives its native code as a number, or 0 when the code is not numeric.
int EngineErrorCode(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    // PostgreSQL's unique_violation; SQLite's primary-key and unique constraint
    // codes (extended, or the plain constraint code with its text).
    if (code == QLatin1String("23505") || code == QLatin1String("1555") ||
        code == QLatin1String("2067"))
        return kKeyViolation;
    // SQLite's plain constraint code also covers NOT NULL, CHECK and foreign-key failures. Only
    // the texts of a unique or primary-key failure count as a key violation. Any other code 19
    // comes back as 19 and is reported rather than retried as an UPDATE.
    if (code == QLatin1String("19") &&
        (error.databaseText().contains(QLatin1String("UNIQUE constraint")) ||
         error.databaseText().contains(QLatin1String("PRIMARY KEY"))))
        return kKeyViolation;
    bool ok = false;
    const int number = code.toInt(&ok);
    return ok ? number : 0;
}

// Uses the default dialect, with its four tables and the station delete statements.
TDbServer::TDbServer(TDataStoreGroupSetup group, TDbEnvironment environment)
    : TDbServer(std::move(group), std::move(environment), SqlDialect()) {}

TDbServer::TDbServer(TDataStoreGroupSetup group, TDbEnvironment environment,
                     const TDbDialect& dialect)
    : TGenServer(std::move(group)), fDialect(dialect), fEnvironment(std::move(environment)) {}

// The standby log is disconnected first. The cached queries are dropped before the connection
// closes. The local handle is then reset so that no QSqlDatabase still refers to the connection
// when removeDatabase takes its name out of Qt's registry.
TDbServer::~TDbServer() {
    if (fBackupLog)
        fBackupLog->Disconnect();
    fPrepared.clear();
    fPositions.clear();
    if (fDatabase.isValid()) {
        fDatabase.close();
        fDatabase = QSqlDatabase();
        QSqlDatabase::removeDatabase(QString::fromStdString(fSessionName));
    }
}

bool TDbServer::IsConnected() const {
    return fDatabase.isValid() && fDatabase.isOpen();
}

// Connect reads fAlias, fUserName and fPassword, so Init has to run before the first Connect.
void TDbServer::Init() {
    fAlias = fGroup.ODBCSource;
    fUserName = fGroup.ODBCUser;
    // A text that is no password's text form gives an empty password.
    PasswordFromTextForm(fGroup.ODBCPass, fPassword);
}

// Can be called again to reconnect. The connection name is made once and kept, so a later Connect
// reuses the registered connection rather than adding another. Any failure up to PrepareDatabase
// is caught and turned into the error text. The standby log is then built whether or not the
// database opened.
bool TDbServer::Connect(std::string_view appName, std::string& error) {
    TakeStationLists();
    error.clear();
    std::lock_guard lock(Lock());
    try {
        TAlias alias;
        std::string reason;
        if (!FindAlias(fAlias, fEnvironment, alias, reason))
            throw std::runtime_error(reason);
        fEngine = alias.Engine;
        // Example: appName "App", alias "MAIN" and this being the first session of the process
        // give "AppMAINSession1". The counter keeps two servers on one alias from sharing a Qt
        // connection name.
        if (fSessionName.empty())
            fSessionName = std::string(appName) + fAlias + "Session" + std::to_string(++gSessions);
        // The prepared queries, column positions and write statements all belong to the previous
        // connection or engine, so they are rebuilt lazily after this.
        fPrepared.clear();
        fPositions.clear();
        fWrites.clear();
        if (!fDatabase.isValid())
            fDatabase = QSqlDatabase::addDatabase(alias.Engine == TSqlEngine::PostgreSQL
                                                      ? QStringLiteral("QPSQL")
                                                      : QStringLiteral("QSQLITE"),
                                                  QString::fromStdString(fSessionName));
        if (!fDatabase.isValid())
            throw std::runtime_error("the database driver is not installed");
        // Closing first lets the new alias settings take effect on a connection that was open
        // before.
        fDatabase.close();
        fDatabase.setDatabaseName(QString::fromStdString(alias.Database));
        fDatabase.setHostName(QString::fromStdString(alias.Host));
        // A port of 0 or less leaves the driver's default port.
        if (alias.Port > 0)
            fDatabase.setPort(alias.Port);
        fDatabase.setUserName(QString::fromStdString(fUserName));
        fDatabase.setPassword(QString::fromStdString(fPassword));
        fDatabase.setConnectOptions(QString::fromStdString(alias.Options));
        if (!fDatabase.open())
            throw std::runtime_error(SqlErrorText(fDatabase.lastError()));
        // Reapplies a lock wait set before the connection existed, or carries over the one from an
        // earlier connection.
        SetLockWait(fLockWaitMs);
        QSqlError failure;
        if (!PrepareDatabase(failure)) {
            // The statements go before their connection does.
            fPrepared.clear();
            fDatabase.close();
            throw std::runtime_error(SqlErrorText(failure));
        }
    } catch (const std::exception& failure) {
        // The main failure text comes first. A standby log failure is appended after it on a new
        // line, so both can appear together.
        error = FormatText("Error 504: Unable to connect to Nimbara data storage option - %p",
                           failure.what());
    }
    // The standby log is made whatever the result; its failure never changes it.
    fBackupLog.reset();
    // An exception from building or connecting the standby log is swallowed, and fBackupLog then
    // stays empty. Only a Connect that reports failure adds text to error.
    try {
        auto log = std::make_unique<TLOGServer>(fGroup);
        log->Init();
        std::string logError;
        if (log->Connect(appName, logError))
            fBackupLog = std::move(log);
        else
            error += "\r\n" + logError;
    } catch (const std::exception&) {
    }
    // True only when both the database and the standby log connected.
    return error.empty();
}

// Creates the tables that are not there yet; it never alters an existing one. The names are
// compared ignoring case, because the engines report table names in their own case.
bool TDbServer::PrepareDatabase(QSqlError& failure) {
    if (fEngine == TSqlEngine::SQLite) {
        // A file that is no database fails here, before anything is written to it.
        if (!RunPlain("SELECT count(*) FROM sqlite_master", failure))
            return false;
        // WAL lets readers go on while a write commits; NORMAL syncs at checkpoints
        // only, which WAL keeps safe against a crash of the program. (A database
        // opened read-only keeps its mode.)
        QSqlError ignored;
        RunPlain("PRAGMA journal_mode=WAL", ignored);
        RunPlain("PRAGMA synchronous=NORMAL", ignored);
    }
    const QStringList existing = fDatabase.tables();
    auto exists = [&](std::string_view name) {
        for (const QString& table : existing)
            if (EqualNoCase(table.toStdString(), name))
                return true;
        return false;
    };
    // NB_RECORDIDS has no column table, so its statement is written out here in each engine's
    // column types.
    const std::pair<std::string_view, std::string> creates[] = {
        {fDialect.Stations.Name, CreateStatement(fEngine, fDialect.Stations)},
        {fDialect.Sensors.Name, CreateStatement(fEngine, fDialect.Sensors)},
        {fDialect.Decodes.Name, CreateStatement(fEngine, fDialect.Decodes)},
        {fDialect.PollGroups.Name, CreateStatement(fEngine, fDialect.PollGroups)},
        {"NB_RECORDIDS", fEngine == TSqlEngine::PostgreSQL
                             ? "CREATE TABLE IF NOT EXISTS NB_RECORDIDS (STE_STATION_ID "
                               "VARCHAR(255) NOT NULL, RECORD_ID VARCHAR(255) NOT NULL, SENSORS "
                               "TEXT, PRIMARY KEY (STE_STATION_ID, RECORD_ID))"
                             : "CREATE TABLE IF NOT EXISTS NB_RECORDIDS (STE_STATION_ID TEXT NOT "
                               "NULL, RECORD_ID TEXT NOT NULL, SENSORS TEXT, PRIMARY KEY "
                               "(STE_STATION_ID, RECORD_ID))"},
    };
    // Stops at the first statement that fails and leaves failure set. Tables already created stay,
    // and the next Connect skips them.
    for (const auto& [name, statement] : creates) {
        if (exists(name))
            continue;
        // The index is made only together with a decode table created here; a decode table that
        // already exists is left as it is.
        if (!RunPlain(statement, failure))
            return false;
        // A sensor's decode entries are listed and deleted by station and sensor,
        // which the key (topic first) does not serve.
        if (name == fDialect.Decodes.Name &&
            !RunPlain("CREATE INDEX IF NOT EXISTS NB_SITESENSORSDECODE_SENSOR ON "
                      "NB_SITESENSORSDECODE (STATION, SENSOR)",
                      failure))
            return false;
    }
    return true;
}

// The value is kept even without a connection, so Connect can apply it later. PostgreSQL's
// lock_timeout and SQLite's busy_timeout both take milliseconds here. A failure of the statement
// is ignored.
void TDbServer::SetLockWait(int milliseconds) {
    fLockWaitMs = milliseconds;
    if (!IsConnected())
        return;
    QSqlError failure;
    RunPlain(fEngine == TSqlEngine::PostgreSQL
                 ? "SET lock_timeout = " + std::to_string(milliseconds)
                 : "PRAGMA busy_timeout = " + std::to_string(milliseconds),
             failure);
}

// An unwound batch has already rolled back and runs each statement on its own, so only an intact
// batch is rolled back here. The connection stays registered, and Connect reuses it. The result is
// always true.
bool TDbServer::Disconnect() {
    if (fInBatch && !fBatchUnwound && IsConnected())
        fDatabase.rollback();
    fInBatch = false;
    fBatchDepth = 0;
    fBatchLost.clear();
    fBatchWrites.clear();
    fPrepared.clear();
    fPositions.clear();
    if (fDatabase.isValid())
        fDatabase.close();
    return true;
}

bool TDbServer::RunPlain(const std::string& statement, QSqlError& failure) {
    QSqlQuery query(fDatabase);
    if (!query.exec(QString::fromStdString(statement))) {
        failure = query.lastError();
        return false;
    }
    return true;
}

// The cache key is the exact statement text, so two texts that differ only in spacing or case are
// prepared separately.
TDbServer::TPrepared* TDbServer::Prepared(const std::string& statement, QSqlError& failure) {
    if (!IsConnected()) {
        failure = Failure("the database is not connected");
        return nullptr;
    }
    auto found = fPrepared.find(statement);
    if (found != fPrepared.end())
        return &found->second;
    TPrepared prepared{QSqlQuery(fDatabase), {}, {}};
    // Every read walks its rows once, from the first on: no cache of them.
    prepared.Query.setForwardOnly(true);
    const QString text = QString::fromStdString(statement);
    // A statement that fails to prepare is not cached, so every later call tries to prepare it
    // again.
    if (!prepared.Query.prepare(text)) {
        failure = prepared.Query.lastError();
        return nullptr;
    }
    static const QRegularExpression kPlaceholder(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    // Records the placeholders in the order they appear. Example: the UPDATE in WriteLogInfo gives
    // the names LogInfo, STATION and RecordID. Unique stays true there, so Run binds by index. A
    // name that appears twice, ignoring case, sets Unique to false for the whole statement.
    for (auto it = kPlaceholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        std::string name = match.captured(1).toStdString();
        for (const std::string& earlier : prepared.Names)
            prepared.Unique = prepared.Unique && !EqualNoCase(earlier, name);
        prepared.Names.push_back(std::move(name));
        prepared.Placeholders.push_back(match.captured(0));
    }
    return &fPrepared.emplace(statement, std::move(prepared)).first->second;
}

bool TDbServer::Prepare(const std::string& statement, QSqlError& failure) {
    return Prepared(statement, failure) != nullptr;
}

// The returned query is the cached one: it stays usable until the same statement runs again or the
// cache is cleared. Every placeholder has to find a parameter, while extra parameters are ignored.
QSqlQuery* TDbServer::Run(const std::string& statement, const TSqlParams& params,
                          QSqlError& failure) {
    TPrepared* found = Prepared(statement, failure);
    if (!found)
        return nullptr;
    TPrepared& prepared = *found;
    QSqlQuery& query = prepared.Query;
    // Drops the result left by the last run of this cached query before rebinding.
    query.finish();
    // Each placeholder takes the parameter of its name, ignoring case. The
    // parameters of a record come in the order of its statement's placeholders, so
    // the one at the same place is tried first.
    for (std::size_t i = 0; i < prepared.Names.size(); ++i) {
        const std::string& name = prepared.Names[i];
        const TSqlParams::value_type* param = nullptr;
        // RecordParams emits its parameters in column order, which is also the order of the
        // INSERT's placeholders. The first comparison therefore usually hits, and the scan of all
        // parameters is the fallback.
        if (i < params.size() && EqualNoCase(params[i].first, name))
            param = &params[i];
        else
            for (const auto& candidate : params)
                if (EqualNoCase(candidate.first, name)) {
                    param = &candidate;
                    break;
                }
        if (!param) {
            failure = Failure("no value for the parameter " + name);
            return nullptr;
        }
        // When a name repeats, binding by index would leave its later places unfilled, so the
        // value is bound by the placeholder's text instead.
        if (prepared.Unique)
            query.bindValue(static_cast<int>(i), param->second);
        else
            query.bindValue(prepared.Placeholders[i], param->second);
    }
    if (!query.exec()) {
        failure = query.lastError();
        query.finish();
        // Only the first such failure in a batch is kept. It makes Write refuse the rest of the
        // batch and EndBatch report the loss.
        if (fInBatch && fBatchLost.empty() && fEngine == TSqlEngine::SQLite &&
            EndsSqliteTransaction(failure))
            fBatchLost = SqlErrorText(failure);
        return nullptr;
    }
    return &query;
}

// The result is finished at once so that the cached query keeps no open result behind a write.
bool TDbServer::RunOnce(const std::string& statement, const TSqlParams& params,
                        QSqlError& failure) {
    QSqlQuery* query = Run(statement, params, failure);
    if (query)
        query->finish();
    return query != nullptr;
}

// Example of an unwound PostgreSQL batch: writes A and B succeed and C fails. The transaction is
// rolled back, and A and B run again, each committing on its own. C is then tried once more,
// alone, and its result is returned. With fBatchUnwound set, every later write of the batch runs
// on its own.
bool TDbServer::Write(const std::string& statement, const TSqlParams& params, QSqlError& failure) {
    // What would be written after the engine ended the batch's transaction would
    // commit on its own, though the batch's earlier writes are gone.
    if (fInBatch && !fBatchLost.empty()) {
        failure = Failure("not written: the database undid the transaction of this batch after "
                          "a failure (" +
                          fBatchLost + ")");
        return false;
    }
    // In a PostgreSQL transaction a failed statement fails every one after it. The
    // batch then goes on without one: what it wrote so far is written again a
    // statement at a time, and so is the rest, so that each statement succeeds or
    // fails on its own. (Savepoints around every statement would do the same at
    // twice the cost of the writes that succeed, which are nearly all.)
    // A batch that is all or nothing has failed as a whole: there is nothing to
    // unwind, its caller cancels it.
    const bool guarded =
        fInBatch && !fBatchUnwound && !fBatchAllOrNothing && fEngine == TSqlEngine::PostgreSQL;
    // Only writes that succeed inside a guarded batch are kept for replay; outside one nothing is
    // kept.
    if (RunOnce(statement, params, failure)) {
        if (guarded)
            fBatchWrites.emplace_back(statement, params);
        return true;
    }
    if (!guarded)
        return false;
    fDatabase.rollback();
    fBatchUnwound = true;
    // A failure while replaying is ignored: each earlier write is tried once, and the result
    // returned is that of the current statement.
    for (const auto& [earlier, earlierParams] : fBatchWrites) {
        QSqlError ignored;
        RunOnce(earlier, earlierParams, ignored);
    }
    fBatchWrites.clear();
    return RunOnce(statement, params, failure);
}

// Stops at the first statement that fails. The ones before it stay written outside a batch, or in
// the batch's transaction inside one.
template <class Statements>
bool TDbServer::WriteAll(const Statements& statements, const TSqlParams& params,
                         QSqlError& failure) {
    for (const auto& statement : statements)
        if (!Write(statement, params, failure))
            return false;
    return true;
}

// A nested call only raises the depth; its mode is ignored and the outer batch's mode holds. Each
// successful BeginBatch needs one EndBatch, or a CancelBatch ends all of them at once.
bool TDbServer::BeginBatch(std::string& error, TBatchMode mode) {
    std::lock_guard lock(Lock());
    error.clear();
    if (fInBatch) {
        ++fBatchDepth;
        return true;
    }
    // A failed BeginBatch leaves no batch open, so the caller must not call EndBatch for it.
    if (!IsConnected() || !fDatabase.transaction()) {
        error =
            IsConnected() ? SqlErrorText(fDatabase.lastError()) : "the database is not connected";
        return false;
    }
    fInBatch = true;
    fBatchDepth = 1;
    fBatchAllOrNothing = mode == TBatchMode::AllOrNothing;
    fBatchUnwound = false;
    fBatchLost.clear();
    fBatchWrites.clear();
    return true;
}

// Only the outermost EndBatch ends the transaction. The calls before it, and any call without a
// batch, return true and do nothing.
bool TDbServer::EndBatch(std::string& error) {
    std::lock_guard lock(Lock());
    error.clear();
    if (!fInBatch || --fBatchDepth > 0)
        return true;
    fInBatch = false;
    fBatchWrites.clear();
    // Every cached query drops its result before the transaction ends, so that none is left
    // holding a read from inside it.
    for (auto& [text, prepared] : fPrepared)
        prepared.Query.finish();
    // A lost batch reports failure even though every later write was refused, because the writes
    // before the loss are gone as well.
    if (!fBatchLost.empty()) {
        // Whatever the engine left open (if anything) goes as well.
        fDatabase.rollback();
        error = "The database undid the transaction after a failure (" + fBatchLost +
                "): none of the writes since it began are in the database";
        fBatchLost.clear();
        return false;
    }
    // A batch that went on statement by statement has nothing left to commit.
    if (fBatchUnwound || fDatabase.commit())
        return true;
    error = SqlErrorText(fDatabase.lastError());
    fDatabase.rollback();
    return false;
}

// Ends the whole batch at any depth. Writes replayed after an unwind are already committed and are
// not undone.
void TDbServer::CancelBatch() {
    std::lock_guard lock(Lock());
    if (!fInBatch)
        return;
    fInBatch = false;
    fBatchDepth = 0;
    fBatchWrites.clear();
    for (auto& [text, prepared] : fPrepared)
        prepared.Query.finish();
    if (!fBatchUnwound)
        fDatabase.rollback();
    fBatchLost.clear();
}

// The list is cleared first, so after a failure it is empty. Each row adds its first column as
// text.
bool TDbServer::ReadNames(const std::string& statement, const TSqlParams& params, TNameList& list,
                          QSqlError& failure) {
    list.clear();
    QSqlQuery* query = Run(statement, params, failure);
    if (!query)
        return false;
    while (query->next())
        list.push_back(TextFromSql(query->value(0)));
    query->finish();
    return true;
}

// updated is set before the UPDATE runs, so it is true even when that UPDATE fails. In a
// PostgreSQL batch that is not all or nothing, a key violation on the INSERT first makes Write
// unwind the batch. The INSERT is then retried alone and fails again, and only after that does the
// UPDATE run on its own.
bool TDbServer::InsertOrUpdate(const std::string& insert, const std::string& update,
                               const TSqlParams& params, bool& updated, QSqlError& failure) {
    updated = false;
    if (Write(insert, params, failure))
        return true;
    if (EngineErrorCode(failure) != kKeyViolation)
        return false;
    updated = true;
    return Write(update, params, failure);
}

// Built once per table and kept until the next Connect, with the engine's quoting at that time. A
// table written by a stored procedure gets its call in the first place and an empty UPDATE.
template <class R>
const std::pair<std::string, std::string>& TDbServer::WriteStatements(const TTable<R>& table) {
    auto found = fWrites.find(&table);
    if (found == fWrites.end())
        found = fWrites
                    .emplace(&table, table.Procedure.empty()
                                         ? std::pair(InsertStatement(fEngine, table),
                                                     UpdateStatement(fEngine, table))
                                         : std::pair(ProcedureCall(table.Procedure,
                                                                   fDialect.ArgumentPrefix, table),
                                                     std::string()))
                    .first;
    return found->second;
}

template <class R>
bool TDbServer::WriteRecord(const TTable<R>& table, const R& record, bool& updated,
                            QSqlError& failure,
                            std::pair<std::string_view, std::string_view> nameOverride) {
    // The statements are built before the parameters are checked, so they are cached even when
    // this record is refused.
    const auto& [insert, update] = WriteStatements(table);
    std::string unstorable;
    const TSqlParams params = RecordParams(table, record, nameOverride, &unstorable);
    // A text the database would not store unchanged fails the write before anything reaches the
    // database. Its failure has no native code, so it is never taken for a key violation.
    if (!unstorable.empty()) {
        failure = QSqlError(QString(), QString::fromStdString(unstorable), QSqlError::UnknownError);
        return false;
    }
    // The stored procedure decides between inserting and updating, so the caller always sees an
    // insert.
    if (!table.Procedure.empty()) {
        updated = false;
        return Write(insert, params, failure);
    }
    return InsertOrUpdate(insert, update, params, updated, failure);
}

// Lists each of the four tables that the dialect writes by stored procedure, with the call text
// that would be run. Building these calls also fills the write-statement cache.
std::vector<std::pair<std::string_view, std::string>> TDbServer::ProcedureCalls() {
    std::vector<std::pair<std::string_view, std::string>> calls;
    auto add = [&](const auto& table) {
        if (!table.Procedure.empty())
            calls.emplace_back(table.Procedure, WriteStatements(table).first);
    };
    add(fDialect.Stations);
    add(fDialect.Sensors);
    add(fDialect.Decodes);
    add(fDialect.PollGroups);
    return calls;
}

// A procedure's failure goes on its own line after the message. For sensors, the alias of the
// database follows on another line.
template <class R>
std::string TDbServer::WriteFailure(const TTable<R>& table, const QSqlError& failure) const {
    if (table.Procedure.empty())
        return " - " + SqlErrorText(failure);
    std::string text = "\r\n" + SqlErrorText(failure);
    if constexpr (std::is_same_v<R, TSensorSetup>)
        text += "\r\n Database - " + fAlias;
    return text;
}

// The positions are found from the first query on a table and then reused for every later query on
// it. This holds because every read of a table here selects all its columns with SELECT *.
template <class R>
const std::vector<int>& TDbServer::Positions(const TTable<R>& table, const QSqlQuery& query) {
    auto found = fPositions.find(&table);
    if (found == fPositions.end())
        found = fPositions.emplace(&table, ColumnPositions(table, query)).first;
    return found->second;
}

// Only the first row is read. With no row, the result is true, found is false, and record keeps
// the values it had before.
template <class R>
bool TDbServer::ReadRecord(const TTable<R>& table, const std::string& statement,
                           const TSqlParams& params, R& record, bool& found, QSqlError& failure) {
    found = false;
    QSqlQuery* query = Run(statement, params, failure);
    if (!query)
        return false;
    if (query->next()) {
        found = true;
        RecordFromRow(table, *query, Positions(table, *query), record);
    }
    query->finish();
    return true;
}

// Rows are filtered on ENABLED = 'Y' when asked and sorted by the dialect's station order column.
bool TDbServer::ListStations(bool enabledOnly, TNameList& list, std::string& error) {
    error.clear();
    std::string statement = "SELECT STATION_ID FROM NB_SITES";
    if (enabledOnly)
        statement += " WHERE ENABLED = 'Y'";
    statement += " ORDER BY " + std::string(fDialect.StationOrder);
    QSqlError failure;
    return ReadNames(statement, {}, list, failure);
}

// The station name is passed in capitals. A station with no (enabled) sensors gives false, the
// same as a failed query.
bool TDbServer::ListSensors(std::string_view station, bool enabledOnly, std::string& error,
                            TNameList& list) {
    std::lock_guard lock(Lock());
    error.clear();
    // The station is a parameter: a name holding a quote is just a name.
    std::string statement =
        "Select SENSORNAME from NB_SITESENSORS where STE_STATION_ID = :STATIONID";
    if (enabledOnly)
        statement += " and ENABLED = 'Y'";
    QSqlError failure;
    return ReadNames(statement, {Param("STATIONID", SqlText(Upper(station)))}, list, failure) &&
           !list.empty();
}

// The defaults go in first, so any field the row does not fill keeps its default value. Sensors is
// cleared because it is not a column of the station row. A station that is not found gives false
// with an empty error.
bool TDbServer::ReadStation(std::string_view name, TStationSetup& station, std::string& error) {
    std::lock_guard lock(Lock());
    error.clear();
    try {
        DefaultStationSetup(name, station);
        bool found = false;
        QSqlError failure;
        if (!ReadRecord(fDialect.Stations, "SELECT * FROM NB_SITES WHERE STATION_ID = :STATION_ID ",
                        {Param("STATION_ID", SqlText(name))}, station, found, failure))
            throw std::runtime_error(SqlErrorText(failure));
        station.Sensors.clear();
        return found;
    } catch (const std::exception& failure) {
        error = FormatText("Error 643: Unable to retrieve Station Setup parameters - %p\r\n%p",
                           name, failure.what());
        return false;
    }
}

// The message says "Updated" whether the row was inserted or updated.
bool TDbServer::WriteStation(const TStationSetup& station, std::string& message,
                             std::string& error) {
    std::lock_guard lock(Lock());
    message.clear();
    error.clear();
    bool updated = false;
    QSqlError failure;
    if (!WriteRecord(fDialect.Stations, station, updated, failure)) {
        error = FormatText("Error 631: Unable to save Station parameters to Database - %p\r\n%p",
                           station.Station, SqlErrorText(failure));
        return false;
    }
    message = FormatText("Updated Station Setup for %p", station.Station);
    return true;
}

// In a batch, a failure partway through leaves the decode entries or sensors that were already
// deleted as the batch's rules decide.
bool TDbServer::DeleteStation(std::string_view name, std::string& message, std::string& error) {
    std::lock_guard lock(Lock());
    message.clear();
    error.clear();
    const TSqlParams params{Param("STATIONID", SqlText(Upper(name)))};
    QSqlError failure;
    if (!WriteAll(fDialect.DeleteStation, params, failure)) {
        error = FormatText("Error 641: Unable to delete Station Setup for %p\r\n%p", name,
                           SqlErrorText(failure));
        return false;
    }
    message = FormatText("Deleted station Setup for %p", name);
    return true;
}

// A sensor that is not found gives the same error as a failed query, but with an empty reason.
bool TDbServer::ReadSensor(std::string_view station, std::string_view sensor, std::string& error,
                           TSensorSetup& sensorSetup) {
    std::lock_guard lock(Lock());
    error.clear();
    DefaultSensorSetup(station, sensor, sensorSetup);
    bool found = false;
    QSqlError failure;
    const bool ok = ReadRecord(
        fDialect.Sensors,
        "SELECT * FROM NB_SITESENSORS WHERE STE_STATION_ID = :STATIONID AND SENSORNAME = :SENSOR",
        {Param("STATIONID", SqlText(station)), Param("SENSOR", SqlText(sensor))}, sensorSetup,
        found, failure);
    if (ok && found)
        return true;
    error = FormatText("Error 644: Unable to retrieve Sensor Setup parameters - \"%p.%p\"\r\n%p",
                       station, sensor, ok ? std::string() : SqlErrorText(failure));
    return false;
}

bool TDbServer::WriteSensor(const TSensorSetup& sensorSetup, std::string& message,
                            std::string& error) {
    std::lock_guard lock(Lock());
    message.clear();
    error.clear();
    bool updated = false;
    QSqlError failure;
    // The failure text is appended in the table's own layout (see WriteFailure).
    if (!WriteRecord(fDialect.Sensors, sensorSetup, updated, failure)) {
        error = FormatText("Error 930: Unable to update Sensor Setup parameters - %p.%p",
                           sensorSetup.Station, sensorSetup.Sensor) +
                WriteFailure(fDialect.Sensors, failure);
        return false;
    }
    message = FormatText(updated ? "Updated Sensor Setup for \"%p.%p\""
                                 : "Inserted Sensor Setup for \"%p.%p\"",
                         sensorSetup.Station, sensorSetup.Sensor);
    return true;
}

// Deletes the decode entries before the sensor row, with both names in capitals.
bool TDbServer::DeleteSensor(std::string_view station, std::string_view sensor, std::string& error,
                             std::string& message) {
    std::lock_guard lock(Lock());
    message.clear();
    error.clear();
    const TSqlParams params{Param("STATIONID", SqlText(Upper(station))),
                            Param("SENSOR", SqlText(Upper(sensor)))};
    QSqlError failure;
    static const std::string statements[] = {
        "DELETE FROM nb_sitesensorsdecode WHERE station = :STATIONID AND sensor = :SENSOR",
        "DELETE FROM nb_sitesensors WHERE ste_station_id = :STATIONID AND sensorname = :SENSOR"};
    if (!WriteAll(statements, params, failure)) {
        error = FormatText("Error 642: Unable to delete Sensor Setup for \"%p.%p\"\r\n%p", station,
                           sensor, SqlErrorText(failure));
        return false;
    }
    message = FormatText("Deleted Sensor Setup for \"%p.%p\"", station, sensor);
    return true;
}

// The group numbers come back in the engine's order, since the query has no ORDER BY.
bool TDbServer::ListPollGroups(bool enabledOnly, TNameList& list, std::string& error) {
    std::lock_guard lock(Lock());
    error.clear();
    QSqlError failure;
    return ReadNames(enabledOnly ? "SELECT GROUP_NUM FROM NB_POLLGROUPS WHERE ENABLED = 'Y'"
                                 : "SELECT GROUP_NUM FROM NB_POLLGROUPS ",
                     {}, list, failure);
}

// The defaults are filled for an empty site before the read. Both a failure and a group that is
// not found give false with the error text.
bool TDbServer::ReadPollGroup(std::string_view number, TPollGroupSetup& pollGroup,
                              std::string& error) {
    std::lock_guard lock(Lock());
    error.clear();
    std::string reason;
    bool found = false;
    try {
        DefaultPollGroupSetup(TSetupSite(), number, pollGroup);
        QSqlError failure;
        if (!ReadRecord(fDialect.PollGroups,
                        "SELECT * FROM NB_POLLGROUPS WHERE GROUP_NUM = :GROUP_NUM",
                        {Param("GROUP_NUM", SqlText(Upper(number)))}, pollGroup, found, failure))
            reason = SqlErrorText(failure);
    } catch (const std::exception& failure) {
        reason = failure.what();
    }
    if (found && reason.empty())
        return true;
    error = FormatText("Error 645: Unable to retrieve PollGroup Setup parameters - %p\r\n%p",
                       number, reason);
    return false;
}

bool TDbServer::WritePollGroup(const TPollGroupSetup& pollGroup, std::string& message,
                               std::string& error) {
    std::lock_guard lock(Lock());
    message.clear();
    error.clear();
    bool updated = false;
    QSqlError failure;
    if (!WriteRecord(fDialect.PollGroups, pollGroup, updated, failure)) {
        error = FormatText("Error 935: Unable to update Poll Group Setup parameters for "
                           "pollgroup - %p",
                           pollGroup.Name) +
                WriteFailure(fDialect.PollGroups, failure);
        return false;
    }
    message =
        FormatText(updated ? "Updated Poll Group setup for %p" : "Inserted Poll Group setup for %p",
                   pollGroup.Name);
    return true;
}

bool TDbServer::DeletePollGroup(std::string_view number, std::string& message, std::string& error) {
    std::lock_guard lock(Lock());
    message.clear();
    error.clear();
    QSqlError failure;
    if (!Write("DELETE FROM NB_POLLGROUPS WHERE GROUP_NUM = :GROUP_NUM ",
               {Param("GROUP_NUM", SqlText(Upper(number)))}, failure)) {
        error = FormatText("Error 646: Unable to delete PollGroup Setup for %p\r\n%p", number,
                           SqlErrorText(failure));
        return false;
    }
    message = FormatText("Deleted Poll Group setup for %p", number);
    return true;
}

// All key names are matched in capitals. A seqNum that is no number is looked up as IntFromText's
// fallback of 0.
bool TDbServer::ReadSensorDecode(std::string_view topic, std::string_view station,
                                 std::string& error, TSensorDecodeSetup& decodeSetup,
                                 std::string_view seqNum, std::string_view sensor) {
    std::lock_guard lock(Lock());
    error.clear();
    DefaultSensorDecodeSetup(topic, station, sensor, decodeSetup);
    bool found = false;
    QSqlError failure;
    const bool ok = ReadRecord(
        fDialect.Decodes,
        "SELECT * FROM NB_SITESENSORSDECODE WHERE TOPIC = :TOPIC AND STATION = :STATION AND "
        "SENSOR = :SENSOR AND SEQNUM = :SEQNUM ",
        {Param("TOPIC", SqlText(Upper(topic))), Param("STATION", SqlText(Upper(station))),
         Param("SENSOR", SqlText(Upper(sensor))),
         Param("SEQNUM", QVariant(static_cast<qlonglong>(IntFromText(seqNum, 0))))},
        decodeSetup, found, failure);
    if (ok && found) {
        DecodeRead(decodeSetup);
        return true;
    }
    error =
        FormatText("Error 647: Unable to retrieve Sensor Decode parameters - %p for %p.%p\r\n%p",
                   topic, station, sensor, ok ? std::string() : SqlErrorText(failure));
    return false;
}

// Example: with the dialect's flag set, sensor "T1" and SeqNum 3 become "T1-3", while SeqNum 0
// leaves "T1" as it is.
void TDbServer::DecodeRead(TSensorDecodeSetup& decode) const {
    if (fDialect.DecodeSensorWithSeqNum && decode.SeqNum != 0)
        decode.Sensor += "-" + std::to_string(decode.SeqNum);
}

// The SENSOR key column takes the sensor argument. The message still names decodeSetup.Sensor.
bool TDbServer::WriteSensorDecode(const TSensorDecodeSetup& decodeSetup, std::string_view sensor,
                                  std::string& error, std::string& message) {
    std::lock_guard lock(Lock());
    message.clear();
    error.clear();
    bool updated = false;
    QSqlError failure;
    // The row is the sensor's the caller names, whatever the record says.
    if (!WriteRecord(fDialect.Decodes, decodeSetup, updated, failure, {"SENSOR", sensor})) {
        error = FormatText("Error 932: Unable to update Sensor Decode Setup parameters - "
                           "%p:\"%p.%p\" - %p",
                           decodeSetup.Topic, decodeSetup.Station, decodeSetup.Sensor,
                           SqlErrorText(failure));
        return false;
    }
    message = FormatText(updated ? "Updated Sensor Decode Setup for %p \"%p.%p\""
                                 : "Inserted Sensor Decode Setup for %p \"%p.%p\"",
                         decodeSetup.Topic, decodeSetup.Station, decodeSetup.Sensor);
    return true;
}

// Returns false only when ListStationSensors fails. Each sensor that cannot be read adds an error
// and is left out, while the rest are still returned with true.
bool TDbServer::ReadStationSensors(std::string_view station, std::vector<TStationSensor>& sensors,
                                   std::vector<std::string>& errors) {
    std::lock_guard lock(Lock());
    TNameList names;
    if (!ListStationSensors(station, sensors, errors, names))
        return false;
    // Two statements for the whole station, matching the rows as the single reads
    // would: a sensor by its exact name, its entries by its name in capitals.
    QSqlError failure;
    // Keyed by the exact stored name. When two rows share a name, the later one wins.
    std::unordered_map<std::string, TSensorSetup> rows;
    if (QSqlQuery* query = Run("SELECT * FROM NB_SITESENSORS WHERE STE_STATION_ID = :STATIONID",
                               {Param("STATIONID", SqlText(station))}, failure)) {
        // Shares the cached positions of the sensor table with ReadSensor, which also reads it
        // with SELECT *.
        const std::vector<int>& positions = Positions(fDialect.Sensors, *query);
        const int nameAt = query->record().indexOf(QStringLiteral("SENSORNAME"));
        while (query->next()) {
            std::string name = TextFromSql(query->value(nameAt));
            TSensorSetup record;
            DefaultSensorSetup(station, name, record);
            RecordFromRow(fDialect.Sensors, *query, positions, record);
            rows.insert_or_assign(std::move(name), std::move(record));
        }
        query->finish();
    }
    // Per sensor in capitals, per topic, the entries in sequence order.
    std::map<std::string, std::map<std::string, std::vector<TSensorDecodeSetup>>> decodes;
    QSqlError decodeFailure;
    if (QSqlQuery* query = Run("SELECT * FROM NB_SITESENSORSDECODE WHERE STATION = :STATION "
                               "ORDER BY SENSOR, TOPIC, SEQNUM",
                               {Param("STATION", SqlText(Upper(station)))}, decodeFailure)) {
        const std::vector<int>& positions = Positions(fDialect.Decodes, *query);
        const QSqlRecord columns = query->record();
        const int topicAt = columns.indexOf(QStringLiteral("TOPIC"));
        const int sensorAt = columns.indexOf(QStringLiteral("SENSOR"));
        while (query->next()) {
            const std::string topic = TextFromSql(query->value(topicAt));
            const std::string sensor = TextFromSql(query->value(sensorAt));
            TSensorDecodeSetup record;
            DefaultSensorDecodeSetup(topic, station, sensor, record);
            RecordFromRow(fDialect.Decodes, *query, positions, record);
            DecodeRead(record);
            decodes[sensor][topic].push_back(std::move(record));
        }
        query->finish();
    }
    for (const std::string& name : names) {
        const auto row = rows.find(name);
        // When the sensor query failed, every listed name ends up here with the query's failure
        // text.
        if (row == rows.end()) {
            errors.push_back(FormatText(
                "Error 644: Unable to retrieve Sensor Setup parameters - \"%p.%p\"\r\n%p", station,
                name, failure.isValid() ? SqlErrorText(failure) : std::string()));
            continue;
        }
        TStationSensor& sensor =
            sensors.emplace_back(TStationSensor{name, std::move(row->second), {}});
        // A failure of the decode query still returns the sensor, with no chains, and adds the
        // error once for each sensor.
        if (decodeFailure.isValid()) {
            errors.push_back(FormatText("Error 648: Unable to retrieve Sensor Decode Topics\r\n%p",
                                        SqlErrorText(decodeFailure)));
            continue;
        }
        // Two listed names that differ only in case share the entries.
        const auto chains = decodes.find(Upper(name));
        if (chains == decodes.end())
            continue;
        for (const auto& [topic, entries] : chains->second) {
            TDecodeChain& chain = sensor.Chains.emplace_back(TDecodeChain{topic, {}});
            chain.Entries.assign(entries.begin(), entries.end());
        }
    }
    return true;
}

// The topics come back in the engine's order, without duplicates.
bool TDbServer::ListDecodeTopics(std::string_view station, std::string_view sensor,
                                 std::string& error, TNameList& list) {
    std::lock_guard lock(Lock());
    error.clear();
    QSqlError failure;
    if (ReadNames(
            "SELECT DISTINCT TOPIC FROM NB_SITESENSORSDECODE WHERE STATION = :STATION AND "
            "SENSOR = :SENSOR ",
            {Param("STATION", SqlText(Upper(station))), Param("SENSOR", SqlText(Upper(sensor)))},
            list, failure))
        return true;
    error = FormatText("Error 648: Unable to retrieve Sensor Decode Topics\r\n%p",
                       SqlErrorText(failure));
    return false;
}

bool TDbServer::ListDecodeSeqNums(std::string_view topic, std::string_view station,
                                  std::string& error, TNameList& list, std::string_view sensor) {
    error.clear();
    QSqlError failure;
    // The entries of a chain in their order: without the ORDER BY an engine may
    // give them in any order (PostgreSQL does, once rows were updated), and the
    // chain read back would be scrambled.
    if (ReadNames("SELECT seqnum FROM nb_sitesensorsdecode WHERE topic = :TOPIC AND station = "
                  ":STATION AND sensor = :SENSOR ORDER BY seqnum",
                  {Param("TOPIC", SqlText(Upper(topic))), Param("STATION", SqlText(Upper(station))),
                   Param("SENSOR", SqlText(Upper(sensor)))},
                  list, failure))
        return true;
    // Uses the same error number and wording as ListDecodeTopics.
    error = FormatText("Error 648: Unable to retrieve Sensor Decode Topics\r\n%p",
                       SqlErrorText(failure));
    return false;
}

// Reads RECORD_ID by its column name, so the order of the table's columns does not matter.
bool TDbServer::ListLogInfo(std::string_view station, TNameList& list, std::string& error) {
    std::lock_guard lock(Lock());
    error.clear();
    list.clear();
    QSqlError failure;
    QSqlQuery* query = Run("SELECT * FROM NB_RECORDIDS WHERE STE_STATION_ID = :STATION ",
                           {Param("STATION", SqlText(Upper(station)))}, failure);
    if (!query) {
        error = FormatText("Error 649: Unable to retrieve LogInfo for %p\r\n%p", station,
                           SqlErrorText(failure));
        return false;
    }
    while (query->next())
        list.push_back(TextFromSql(query->value(QStringLiteral("RECORD_ID"))));
    query->finish();
    return true;
}

// A pair with no row gives true and leaves sensors empty. A failed query gives false, but error is
// left empty.
bool TDbServer::ReadLogInfo(std::string_view station, std::string_view recordId, std::string& error,
                            std::string& sensors) {
    std::lock_guard lock(Lock());
    error.clear();
    sensors.clear();
    TNameList rows;
    QSqlError failure;
    if (!ReadNames("SELECT SENSORS FROM NB_RECORDIDS WHERE STE_STATION_ID = :STATION AND "
                   "RECORD_ID = :RECORDID ",
                   {Param("STATION", SqlText(Upper(station))),
                    Param("RECORDID", SqlText(Upper(recordId)))},
                   rows, failure))
        return false;
    if (!rows.empty())
        sensors = rows.front();
    return true;
}

// error and message are always left empty; only the result tells whether the write worked. The
// placeholders use their own case (":Station", ":LogInfo"), and Run matches them to these
// parameters ignoring case. In the UPDATE, :LogInfo comes first, so params[0] is not its match and
// the scan of all parameters finds LOGINFO.
bool TDbServer::WriteLogInfo(std::string_view station, std::string_view recordId,
                             std::string& error, std::string& message, std::string_view sensors) {
    std::lock_guard lock(Lock());
    error.clear();
    message.clear();
    bool updated = false;
    QSqlError failure;
    return InsertOrUpdate("INSERT INTO NB_RECORDIDS (STE_STATION_ID, RECORD_ID, SENSORS) VALUES "
                          "(:Station, :RecordID, :LogInfo)",
                          "UPDATE NB_RECORDIDS SET SENSORS = :LogInfo WHERE STE_STATION_ID = "
                          ":STATION AND RECORD_ID = :RecordID",
                          {Param("STATION", SqlText(Upper(station))),
                           Param("RECORDID", SqlText(Upper(recordId))),
                           Param("LOGINFO", SqlText(sensors))},
                          updated, failure);
}

// The flag is compared as a whole number.
bool TDbServer::ListStationsByTemplateFlag(int flag, TNameList& list, std::string& error) {
    std::lock_guard lock(Lock());
    error.clear();
    QSqlError failure;
    return ReadNames("SELECT station_id FROM nb_sites WHERE template_flag = :Temp_Flag",
                     {Param("TEMP_FLAG", QVariant(flag))}, list, failure);
}

// An UPDATE that matches no station still succeeds, so true does not mean that a row changed.
bool TDbServer::SetTemplateFlag(std::string_view station, int flag, std::string& error,
                                std::string& message) {
    std::lock_guard lock(Lock());
    error.clear();
    message.clear();
    QSqlError failure;
    return Write("UPDATE nb_sites SET template_flag =:Temp_Flag WHERE station_id =:Name",
                 {Param("TEMP_FLAG", QVariant(flag)), Param("NAME", SqlText(Upper(station)))},
                 failure);
}

// The second argument is not used. The station and template names both have to be given, and both
// are stored in capitals.
bool TDbServer::AssignTemplate(std::string_view station, std::string_view, std::string& error,
                               std::string& message, std::string_view templateName) {
    std::lock_guard lock(Lock());
    error.clear();
    message.clear();
    if (station.empty() || templateName.empty()) {
        error = "No site name or template name for the template assignment";
        return false;
    }
    QSqlError failure;
    const bool ok =
        Write("UPDATE nb_sites SET template_name = :Temp_Name WHERE station_id = :StnName",
              {Param("TEMP_NAME", SqlText(Upper(templateName))),
               Param("STNNAME", SqlText(Upper(station)))},
              failure);
    if (!ok)
        error = SqlErrorText(failure);
    return ok;
}

} // namespace nb
