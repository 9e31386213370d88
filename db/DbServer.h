#pragma once

#include "db/Aliases.h"
#include "db/DbColumns.h"
#include "db/GenServer.h"
#include "db/LogServer.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace nb {

// The engine's code of a key violation (a row with the same key exists), as the
// access layer reports it for either engine.
inline constexpr int kKeyViolation = 9729;
// The engine's error code of a failure (kKeyViolation for a duplicate key).
int EngineErrorCode(const QSqlError& error);
// The text of a failure for the messages.
std::string SqlErrorText(const QSqlError& error);

// What a back end of the SQL family does its own way.
struct TDbDialect {
    const TTable<TStationSetup>& Stations;
    const TTable<TSensorSetup>& Sensors;
    const TTable<TSensorDecodeSetup>& Decodes;
    const TTable<TPollGroupSetup>& PollGroups;
    std::string_view StationOrder;          // what ListStations sorts by
    std::vector<std::string> DeleteStation; // the statements of DeleteStation, in order
    bool DecodeSensorWithSeqNum = false;    // entry n of a sensor's chain reads as "SENSOR-n"
    // The stored procedures that must exist, in the order Connect checks them, and
    // the prefix of the argument names of those the tables are written by.
    std::span<const std::string_view> RequiredProcedures = {};
    std::string_view ArgumentPrefix = {};
};
// The SQL back end's: the tables of the parameter database as they are.
const TDbDialect& SqlDialect();

// The SQL back end: stations, sensors, decode entries, poll groups and log info in
// five tables of a database reached through an alias (SQLite or PostgreSQL). Every
// statement is parameterised. Writes insert and, when the key exists, update; each
// statement commits on its own.
class TDbServer : public TGenServer {
public:
    TDbServer(TDataStoreGroupSetup group, TDbEnvironment environment);
    ~TDbServer() override;

    bool IsConnected() const override;
    // SQLite's busy time-out, PostgreSQL's lock_timeout; kept over a reconnect.
    void SetLockWait(int milliseconds) override;
    // Alias and user name from the group; the password unscrambled, in memory only.
    void Init() override;
    bool Connect(std::string_view appName, std::string& error) override;
    int ServerKind() const override { return 2; }
    bool Disconnect() override;

    bool ListStations(bool enabledOnly, TNameList& list, std::string& error) override;
    bool ListSensors(std::string_view station, bool enabledOnly, std::string& error,
                     TNameList& list) override;
    bool ReadStation(std::string_view name, TStationSetup& station, std::string& error) override;
    bool WriteStation(const TStationSetup& station, std::string& message,
                      std::string& error) override;
    bool DeleteStation(std::string_view name, std::string& message, std::string& error) override;
    bool ReadSensor(std::string_view station, std::string_view sensor, std::string& error,
                    TSensorSetup& sensorSetup) override;
    bool WriteSensor(const TSensorSetup& sensorSetup, std::string& message,
                     std::string& error) override;
    bool DeleteSensor(std::string_view station, std::string_view sensor, std::string& error,
                      std::string& message) override;
    bool ListPollGroups(bool enabledOnly, TNameList& list, std::string& error) override;
    bool ReadPollGroup(std::string_view number, TPollGroupSetup& pollGroup,
                       std::string& error) override;
    bool WritePollGroup(const TPollGroupSetup& pollGroup, std::string& message,
                        std::string& error) override;
    bool DeletePollGroup(std::string_view number, std::string& message,
                         std::string& error) override;
    bool ReadSensorDecode(std::string_view topic, std::string_view station, std::string& error,
                          TSensorDecodeSetup& decodeSetup, std::string_view seqNum,
                          std::string_view sensor) override;
    bool WriteSensorDecode(const TSensorDecodeSetup& decodeSetup, std::string_view sensor,
                           std::string& error, std::string& message) override;
    bool ListDecodeTopics(std::string_view station, std::string_view sensor, std::string& error,
                          TNameList& list) override;
    bool ListLogInfo(std::string_view station, TNameList& list, std::string& error) override;
    bool ReadLogInfo(std::string_view station, std::string_view recordId, std::string& error,
                     std::string& sensors) override;
    bool WriteLogInfo(std::string_view station, std::string_view recordId, std::string& error,
                      std::string& message, std::string_view sensors) override;
    bool ListStationsByTemplateFlag(int flag, TNameList& list, std::string& error) override;
    bool SetTemplateFlag(std::string_view station, int flag, std::string& error,
                         std::string& message) override;
    bool AssignTemplate(std::string_view station, std::string_view sensor, std::string& error,
                        std::string& message, std::string_view templateName) override;
    bool ReadStationSensors(std::string_view station, std::vector<TStationSensor>& sensors,
                            std::vector<std::string>& errors) override;
    bool ListDecodeSeqNums(std::string_view topic, std::string_view station, std::string& error,
                           TNameList& list, std::string_view sensor) override;

    // One transaction from the outermost BeginBatch to its EndBatch. On PostgreSQL,
    // where a failed statement ends the transaction, the first failure turns the
    // rest of an EachStatement batch into single statements (what it wrote before
    // is written again). SQLite ends the transaction by itself on some failures (a
    // full disk, an I/O error, memory running out, a lock it waited for in vain,
    // an interrupt): the batch then writes nothing more (each write would commit
    // on its own), every later write fails saying so, and its EndBatch fails
    // saying that nothing of it was kept. A batch left open is rolled back by
    // Disconnect.
    bool BeginBatch(std::string& error, TBatchMode mode = TBatchMode::EachStatement) override;
    bool EndBatch(std::string& error) override;
    void CancelBatch() override;

    const std::string& Alias() const { return fAlias; }
    const std::string& UserName() const { return fUserName; }
    TSqlEngine Engine() const { return fEngine; }
    // The standby log made by Connect (none before, or when it failed).
    TLOGServer* BackupLog() const { return fBackupLog.get(); }

protected:
    TDbServer(TDataStoreGroupSetup group, TDbEnvironment environment, const TDbDialect& dialect);

    // Made ready for the operations once the database is open: the SQL back end
    // makes the tables it lacks.
    virtual bool PrepareDatabase(QSqlError& failure);
    // Prepares a statement for later runs.
    bool Prepare(const std::string& statement, QSqlError& failure);
    // The first column of every row of a read.
    bool ReadNames(const std::string& statement, const TSqlParams& params, TNameList& list,
                   QSqlError& failure);
    // The stored procedures the dialect's tables are written by, with their calls.
    std::vector<std::pair<std::string_view, std::string>> ProcedureCalls();
    const TDbDialect& Dialect() const { return fDialect; }

private:
    // A statement prepared once and run again with new values: its query and its
    // placeholders in the order they appear.
    struct TPrepared {
        QSqlQuery Query;
        std::vector<std::string> Names;
        std::vector<QString> Placeholders;
        bool Unique = true; // no placeholder name twice: bound by position
    };
    // Binds params to the statement's placeholders (matched ignoring case) and runs
    // it; the query, positioned before its first row, or null with the engine's
    // error. The caller finishes the query when done with its rows.
    QSqlQuery* Run(const std::string& statement, const TSqlParams& params, QSqlError& failure);
    // Runs a statement without parameters (schema, settings) as it is.
    bool RunPlain(const std::string& statement, QSqlError& failure);
    // Runs a statement and finishes it.
    bool RunOnce(const std::string& statement, const TSqlParams& params, QSqlError& failure);
    // Prepared once per connection.
    TPrepared* Prepared(const std::string& statement, QSqlError& failure);
    // Runs a write (in a batch, keeping the batch's promise: see there).
    bool Write(const std::string& statement, const TSqlParams& params, QSqlError& failure);
    // Runs the writes in order; the first failure stops them.
    template <class Statements>
    bool WriteAll(const Statements& statements, const TSqlParams& params, QSqlError& failure);
    // Runs the INSERT; on a key violation the UPDATE. updated says which ran.
    bool InsertOrUpdate(const std::string& insert, const std::string& update,
                        const TSqlParams& params, bool& updated, QSqlError& failure);
    // The INSERT and UPDATE of a table, or the call of its procedure and nothing,
    // made once per connection.
    template <class R>
    const std::pair<std::string, std::string>& WriteStatements(const TTable<R>& table);
    // Writes a row by its table's procedure (updated is false: the procedure alone
    // knows), or by insert-or-update.
    template <class R>
    bool WriteRecord(const TTable<R>& table, const R& record, bool& updated, QSqlError& failure,
                     std::pair<std::string_view, std::string_view> nameOverride = {});
    // Where the table's columns are in its "SELECT *" rows: looked up on the first
    // read of a connection.
    template <class R>
    const std::vector<int>& Positions(const TTable<R>& table, const QSqlQuery& query);
    template <class R>
    bool ReadRecord(const TTable<R>& table, const std::string& statement, const TSqlParams& params,
                    R& record, bool& found, QSqlError& failure);
    // A decode entry as read, named as the dialect names it.
    void DecodeRead(TSensorDecodeSetup& decode) const;
    // The failure of a row's write for the messages: after the numbered text, the
    // engine's message on the same line, or on lines of its own for a procedure's
    // failure (and the database for a sensor's).
    template <class R>
    std::string WriteFailure(const TTable<R>& table, const QSqlError& failure) const;

    const TDbDialect& fDialect;
    TDbEnvironment fEnvironment;
    int fLockWaitMs = 5000;
    TSqlEngine fEngine = TSqlEngine::SQLite;
    std::string fAlias;
    std::string fUserName;
    std::string fPassword;
    std::string fSessionName;
    QSqlDatabase fDatabase;
    std::unordered_map<std::string, TPrepared> fPrepared;
    std::unordered_map<const void*, std::vector<int>> fPositions;                 // by table
    std::unordered_map<const void*, std::pair<std::string, std::string>> fWrites; // by table
    bool fInBatch = false;
    int fBatchDepth = 0;
    bool fBatchAllOrNothing = false;
    bool fBatchUnwound = false;
    // Why the engine ended the batch's transaction by itself (empty while it holds).
    std::string fBatchLost;
    std::vector<std::pair<std::string, TSqlParams>> fBatchWrites;
    std::unique_ptr<TLOGServer> fBackupLog;
};

} // namespace nb
