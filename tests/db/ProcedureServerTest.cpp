// The HDB and historian back ends against the test databases of db/schema/ on
// the throwaway PostgreSQL server: one table of cases run on both.

#include "db/DataServers.h"
#include "db/InSqlServer.h"
#include "tests/db/DbFixture.h"

#include <QProcess>
#include <QSqlError>

namespace nb {
namespace {

// One parameter of the suite. Kind becomes the group's DataSource in Connected, Name gives the
// database "nbsetup_<Name>", the script db/schema/<Name>.sql and the test name's suffix, Tables is
// the prefix Kept puts before a table name, and Procedures is the list ConnectNeedsEveryProcedure
// takes away one by one.
struct TBackEnd {
    std::uint8_t Kind;
    const char* Name;   // of the test and of its schema script
    const char* Tables; // where the station and sensor rows are kept
    // The functions Connect must find. The connect test renames each in turn, in this order, and
    // expects the error to name it.
    std::span<const std::string_view> Procedures;
};

// Prints a parameter by its name in gtest's failure messages.
void PrintTo(const TBackEnd& backEnd, std::ostream* out) {
    *out << backEnd.Name;
}

// Each entry runs every TEST_P below once, through ValuesIn. For HDB, Kept("sites") gives
// "nb_ext_sites"; for the historian it gives "nb_sites".
const TBackEnd kBackEnds[] = {
    {kSourceHdb, "hdb", "nb_ext_", kHdbProcedures},
    {kSourceInSql, "historian", "nb_", kHistorianProcedures},
};

// A column the back end keeps its own way: whether it is written, and read.
struct TColumnCase {
    // SQL name of the column, used as it stands in the raw SELECT and UPDATE.
    const char* Column;
    // Name looked up with FieldNamed in the record's field table.
    const char* Field;
    // True when the write leaves a non-null value in the column.
    bool Written;
    // True when a raw change of the column shows in the record read back; when false, the field
    // reads back as its default.
    bool Read;
};

// The station columns neither back end reads or writes.
const TColumnCase kStationCases[] = {
    {"LOG_FILE_NAME", "LogFile", false, false},
    {"MBDEVICE_ID", "MBDeviceID", false, false},
    {"MBCONSEC_REGISTER", "MBConsecutiveRegisters", false, false},
    {"MBBASE_REGISTER", "MBBaseRegister", false, false},
    {"MBREGISTER_TYPE", "MBRegisterType", false, false},
    {"MBREGISTER_COUNT", "MBRegisterCount", false, false},
    {"MSGPARITY", "MSGParity", false, false},
    {"IMEI_ID", "IMEIID", false, false},
    {"SMS_ID", "SMSID", false, false},
};

// HDB's sensor columns. Every mix of Written and Read is present, e.g. USE_REJECT_HIGH is read but
// never written, and AVG_INTERVAL is written but not read.
const TColumnCase kHdbSensorCases[] = {
    {"AVG_INTERVAL", "AvgInterval", true, false},
    {"NO_ALARM_INTERVAL", "EnhancedAlarmInterval", true, false},
    {"USE_REJECT_HIGH", "UseRejectHigh", false, true},
    {"REJECT_HIGH_LIMIT", "RejectHighLimit", false, true},
    {"USE_REJECT_LOW", "UseRejectLow", true, true},
    {"MBMSW", "MBMSW", true, true},
};

// Historian's sensor columns: AVG_INTERVAL and MIKE11_LABEL_2 are the only ones written, and all
// but AVG_INTERVAL and NO_ALARM_INTERVAL are read.
const TColumnCase kHistorianSensorCases[] = {
    {"AVG_INTERVAL", "AvgInterval", true, false},
    {"NO_ALARM_INTERVAL", "EnhancedAlarmInterval", false, false},
    {"MBBASE_REGISTER", "MBBaseRegister", false, true},
    {"MBREGISTER_TYPE", "MBRegisterType", false, true},
    {"MBTAG_TYPE", "MBTagType", false, true},
    {"MBMSW", "MBMSW", false, true},
    {"USE_REJECT_LOW", "UseRejectLow", false, true},
    {"USE_REJECT_HIGH", "UseRejectHigh", false, true},
    {"REJECT_LOW_LIMIT", "RejectLowLimit", false, true},
    {"REJECT_HIGH_LIMIT", "RejectHighLimit", false, true},
    {"MIKE11_LABEL_2", "MIKE11Label2", true, true},
};

template <class R>
const TFieldDef<R>& FieldNamed(std::span<const TFieldDef<R>> fields, std::string_view name) {
    // Linear search by exact name. The first match wins.
    for (const TFieldDef<R>& field : fields)
        if (field.Name == name)
            return field;
    // A case naming a field the table lacks ends the test with an exception rather than passing
    // unchecked.
    throw std::logic_error("no field " + std::string(name));
}

template <class R> bool IsText(const TFieldDef<R>& field) {
    // True when the field's member pointer is to a std::string, which decides how SetField fills
    // it and how CheckColumns quotes it in SQL.
    return std::holds_alternative<std::string R::*>(field.Member);
}
template <class R> bool IsYesNo(const TFieldDef<R>& field) {
    // True for a bool member; CheckColumns writes such columns as 'Y'.
    return std::holds_alternative<bool R::*>(field.Member);
}

// Sets a field to a value that no default has: "Vn", or the number n.
template <class R> void SetField(R& record, const TFieldDef<R>& field, int n) {
    // With n = 2 a text field gets "V2", and any other field gets the number 2 through
    // SetFieldNumber.
    if (IsText(field))
        SetFieldFromText(record, field, "V" + std::to_string(n));
    else
        SetFieldNumber(record, field, n);
}

// Each test gets a database newly built from its back end's schema script, a registry alias PGPROC
// pointing at it, and fServer connected through that alias. Raw SQL checks use separate Qt
// connections named "raw" and "admin".
class ProcedureServerTest : public ::testing::TestWithParam<TBackEnd> {
protected:
    void SetUp() override {
        // Without the host variable the whole suite is skipped, not failed.
        if (test::Env("NBSETUP_PG_HOST").empty())
            GTEST_SKIP() << "no PostgreSQL server: run under scripts/with-postgres.sh";
        // One database per back end, so the two instances never share rows.
        fDatabase = std::string("nbsetup_") + GetParam().Name;
        // A new database from the script, as an administrator would make it.
        QSqlQuery admin(Connection("admin", test::Env("NBSETUP_PG_DATABASE")));
        // Dropping first lets a database left by an earlier run be rebuilt, instead of CREATE
        // failing.
        ASSERT_TRUE(admin.exec(QString::fromStdString("DROP DATABASE IF EXISTS " + fDatabase)))
            << admin.lastError().text().toStdString();
        ASSERT_TRUE(admin.exec(QString::fromStdString("CREATE DATABASE " + fDatabase)));
        QProcess psql;
        // Merges stderr into stdout so that readAll below shows psql's error text.
        psql.setProcessChannelMode(QProcess::MergedChannels);
        // ON_ERROR_STOP=1 makes psql exit non-zero at the first failing statement, so a broken
        // schema script fails the exit-code check.
        psql.start("psql", {"-q", "-v", "ON_ERROR_STOP=1", "-h",
                            QString::fromStdString(test::Env("NBSETUP_PG_HOST")), "-p",
                            QString::fromStdString(test::Env("NBSETUP_PG_PORT")), "-U",
                            QString::fromStdString(test::Env("NBSETUP_PG_USER")), "-d",
                            QString::fromStdString(fDatabase), "-f",
                            QStringLiteral(NBSETUP_SOURCE_DIR "/db/schema/%1.sql")
                                .arg(QLatin1String(GetParam().Name))});
        // Waits at most 60 seconds for the script.
        ASSERT_TRUE(psql.waitForFinished(60000));
        ASSERT_EQ(psql.exitCode(), 0) << psql.readAll().toStdString();

        // Home and registry both live in the temp directory, so aliases written here stay in this
        // test.
        fEnvironment.HomeDirectory = fDir.Path();
        fEnvironment.Registry = TRegistry(fDir.Path() + "registry.conf");
        // The alias carries driver, database, host and port. The user name comes from the group in
        // Connected, not from the registry.
        const std::string key = std::string(kAliasesKey) + "\\PGPROC";
        fEnvironment.Registry.WriteString(key, "Driver", "POSTGRES");
        fEnvironment.Registry.WriteString(key, "Database", fDatabase);
        fEnvironment.Registry.WriteString(key, "Host", test::Env("NBSETUP_PG_HOST"));
        fEnvironment.Registry.WriteString(key, "Port", test::Env("NBSETUP_PG_PORT"));
        fServer = Connected("PGPROC");
        // Every test starts from a successful connect.
        ASSERT_EQ(fConnectError, "");
    }
    void TearDown() override {
        // The server goes first; the named Qt connections are then closed and removed.
        fServer.reset();
        // Removing them matters because Connection reuses an open connection as it is. A "raw"
        // connection left open on the other back end's database would be reused, and it would also
        // keep that database busy so the next DROP DATABASE fails.
        for (const char* name : {"raw", "admin"})
            if (QSqlDatabase::contains(name)) {
                QSqlDatabase::database(name).close();
                QSqlDatabase::removeDatabase(name);
            }
    }

    // Builds a fresh server for alias and connects it. Connect's error lands in fConnectError, and
    // the server is returned even when the connect failed, so callers can check IsConnected.
    std::unique_ptr<TGenServer> Connected(const std::string& alias) {
        TDataStoreGroupSetup group;
        DefaultDataStoreGroupSetup(TSetupSite{fDir.Path(), ""}, "0", group);
        // Only these four fields differ from the default group; the password is the empty password
        // in its text form.
        group.DataSource = GetParam().Kind;
        group.ODBCSource = alias;
        group.ODBCUser = test::Env("NBSETUP_PG_USER");
        group.ODBCPass = PasswordTextForm("");
        std::string error;
        auto server = MakeDataServer(group, fEnvironment, error);
        EXPECT_NE(server, nullptr) << error;
        server->Init();
        // Cleared first so an error from an earlier connect cannot remain.
        fConnectError.clear();
        server->Connect("nbsetup_tests", fConnectError);
        return server;
    }

    QSqlDatabase Connection(const char* name, const std::string& database) {
        // Reuses the named connection if Qt already has one.
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                       : QSqlDatabase::addDatabase("QPSQL", name);
        // Host, port, database and user are set only while the connection is closed. Once it is
        // open, the database argument is ignored.
        if (!db.isOpen()) {
            db.setHostName(QString::fromStdString(test::Env("NBSETUP_PG_HOST")));
            db.setPort(std::atoi(test::Env("NBSETUP_PG_PORT").c_str()));
            db.setDatabaseName(QString::fromStdString(database));
            db.setUserName(QString::fromStdString(test::Env("NBSETUP_PG_USER")));
            EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        }
        return db;
    }
    QVariant RawValue(const std::string& sql) {
        QSqlQuery query(Connection("raw", fDatabase));
        EXPECT_TRUE(query.exec(QString::fromStdString(sql))) << sql;
        // Gives the first column of the first row. With no row it gives a null QVariant, the same
        // as a NULL column, which CheckColumns relies on.
        return query.next() ? query.value(0) : QVariant();
    }
    void RawExec(const std::string& sql) {
        QSqlQuery query(Connection("raw", fDatabase));
        EXPECT_TRUE(query.exec(QString::fromStdString(sql)))
            << sql << ": " << query.lastError().text().toStdString();
    }
    // count(*) of the whole table, as an int.
    int Rows(const std::string& table) { return RawValue("SELECT count(*) FROM " + table).toInt(); }
    // Makes every update of the table's rows fail (the procedures' ON CONFLICT
    // updates too).
    void Refuse(const std::string& table) {
        // CREATE OR REPLACE lets a test call Refuse on two tables. The trigger name "refuse" can
        // repeat because PostgreSQL trigger names are per table.
        RawExec("CREATE OR REPLACE FUNCTION nb_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ "
                "BEGIN RAISE EXCEPTION 'refused by the test'; END $$");
        // Only UPDATE is refused, so inserts still pass. The tests refuse a table after its row
        // exists, so the later write takes the update path.
        RawExec("CREATE TRIGGER refuse BEFORE UPDATE ON " + table +
                " FOR EACH ROW EXECUTE FUNCTION nb_refuse()");
    }
    // The table of the station or sensor rows: HDB's extension tables, or the
    // tables NB Setup reads.
    std::string Kept(const char* table) const { return GetParam().Tables + std::string(table); }
    // True for the HDB parameter; the tests use it to choose what each back end should give.
    bool Hdb() const { return GetParam().Kind == kSourceHdb; }

    // Defaults come from the test support, so rows differ only in the fields a test sets.
    TStationSetup Station(const std::string& name) { return test::DefaultStation(name); }
    TSensorSetup Sensor(const std::string& station, const std::string& name) {
        return test::DefaultSensor(station, name);
    }

    // Writes record with the fields of cases set, checks which columns the write
    // filled, puts other values into all of them and reads the record back: each
    // field gives the column's value when the column is read, else its default.
    template <class R>
    void CheckColumns(R record, std::span<const TFieldDef<R>> fields,
                      std::span<const TColumnCase> cases, const std::string& table,
                      const std::string& where, auto write, auto read) {
        // The record as passed in, before any case field is set, is what an unread field must read
        // back as.
        const R defaults = record;
        // The write gets the value 1 in every case field ("V1" for text).
        for (const TColumnCase& column : cases)
            SetField(record, FieldNamed(fields, column.Field), 1);
        write(record);
        std::string sets;
        // stored holds what the raw UPDATE puts in. Text and numbers get 2 ("V2"), so a read value
        // cannot be the one written; yes/no fields get 1, matching the 'Y' sent.
        R stored = defaults;
        for (const TColumnCase& column : cases) {
            SCOPED_TRACE(column.Column);
            const TFieldDef<R>& field = FieldNamed(fields, column.Field);
            // A NULL column means the write did not fill it, e.g. LOG_FILE_NAME for a station,
            // whose case says Written false.
            EXPECT_EQ(RawValue("SELECT " + std::string(column.Column) + " FROM " + table + where)
                          .isNull(),
                      !column.Written);
            const int value = IsYesNo(field) ? 1 : 2;
            SetField(stored, field, value);
            // Builds the SET list from stored, e.g. "A = 'V2', B = 2, C = 'Y'" for a text, a
            // number and a yes/no field. The WHERE clause comes with its own leading space.
            sets += (sets.empty() ? "" : ", ") + std::string(column.Column) + " = " +
                    (IsYesNo(field)  ? "'Y'"
                     : IsText(field) ? "'" + FieldText(stored, field) + "'"
                                     : std::to_string(value));
        }
        RawExec("UPDATE " + table + " SET " + sets + where);
        // read runs after the raw UPDATE, so each field shows whether the back end reads its
        // column.
        R back = read();
        for (const TColumnCase& column : cases) {
            SCOPED_TRACE(column.Column);
            const TFieldDef<R>& field = FieldNamed(fields, column.Field);
            // Compares as text so every field kind is checked the same way. A read column must
            // give stored, an unread one the default.
            EXPECT_EQ(FieldText(back, field), FieldText(column.Read ? stored : defaults, field));
        }
    }

    test::TTempDir fDir;
    TDbEnvironment fEnvironment;
    std::string fDatabase;
    std::unique_ptr<TGenServer> fServer;
    std::string fConnectError, fMessage, fError;
};

// Connect checks every procedure the back end needs, in its order; one that is
// missing, or takes other arguments than NB Setup passes, fails the connect.
TEST_P(ProcedureServerTest, ConnectNeedsEveryProcedure) {
    // Holds for the fixture's connect, before any procedure is taken away.
    EXPECT_TRUE(fServer->IsConnected());
    EXPECT_EQ(fServer->ServerKind(), 2);
    for (std::string_view procedure : GetParam().Procedures) {
        SCOPED_TRACE(procedure);
        const std::string name(procedure);
        // Renaming makes this procedure the only missing one.
        RawExec("ALTER FUNCTION " + name + " RENAME TO gone");
        // The new server is thrown away; only fConnectError is checked.
        Connected("PGPROC");
        EXPECT_EQ(fConnectError,
                  "Error 504: Unable to connect to Nimbara data storage option - the stored "
                  "procedure " +
                      name + " does not exist in the database");
        // Renaming back keeps the next iteration down to one missing procedure.
        RawExec("ALTER FUNCTION gone RENAME TO " + name);
    }
    // All procedures restored, the connect succeeds again.
    EXPECT_TRUE(Connected("PGPROC")->IsConnected());
    EXPECT_EQ(fConnectError, "");

    // A procedure NB Setup writes through that takes other arguments, or that is a
    // PostgreSQL procedure (run by CALL, which cannot be prepared), fails too.
    const std::string refused =
        "Error 504: Unable to connect to Nimbara data storage option - the stored procedure "
        "NB_INSERT_OR_UPDATE_SENSOR ";
    // Replaced by a function with a single argument, so the name exists but the arguments differ.
    // The error names the procedure in upper case.
    RawExec("DROP FUNCTION nb_insert_or_update_sensor");
    RawExec("CREATE FUNCTION nb_insert_or_update_sensor(in_ste_station_id VARCHAR) RETURNS void "
            "LANGUAGE plpgsql AS $$ BEGIN NULL; END $$");
    EXPECT_FALSE(Connected("PGPROC")->IsConnected());
    EXPECT_TRUE(
        fConnectError.starts_with(refused + "does not take the arguments NB Setup passes: "))
        << fConnectError;
    RawExec("DROP FUNCTION nb_insert_or_update_sensor");
    // Same arguments as the function before, but made as a PostgreSQL procedure.
    RawExec("CREATE PROCEDURE nb_insert_or_update_sensor(in_ste_station_id VARCHAR) LANGUAGE "
            "plpgsql AS $$ BEGIN NULL; END $$");
    EXPECT_FALSE(Connected("PGPROC")->IsConnected());
    EXPECT_EQ(fConnectError, refused +
                                 "is made with CREATE PROCEDURE; NB Setup calls it as a "
                                 "function returning void (CREATE FUNCTION ... RETURNS void)");

    // The procedures need PostgreSQL: an SQLite alias is refused by name.
    Connected("NBAccess");
    // The alias is refused before any procedure is looked up.
    EXPECT_TRUE(fConnectError.starts_with(
        "Error 504: Unable to connect to Nimbara data storage option - the alias NBAccess is no "
        "PostgreSQL database"))
        << fConnectError;
}

TEST_P(ProcedureServerTest, StationsAndSensorsGoThroughTheProcedures) {
    TStationSetup station = Station("st1");
    station.Comment = "river gauge";
    station.TemplateName = "STATION:default1";
    station.ReportingInterval = 900;
    station.InstallDate = EncodeEpochSeconds(2004, 3, 7, 14, 5, 9);
    station.Latitude = 45.25f;
    station.Longitude = -110.5f;
    // Two writes of one station. Both report "Updated" and leave one row, so the second write
    // changes the first row in place.
    for (const char* comment : {"first", "second"}) {
        station.Comment = comment;
        ASSERT_TRUE(fServer->WriteStation(station, fMessage, fError)) << fError;
        EXPECT_EQ(fMessage, "Updated Station Setup for st1");
    }
    EXPECT_EQ(Rows(Kept("sites")), 1);
    TStationSetup back;
    // Written as "st1", read as "ST1": the back end keeps the name, and the template name, in
    // upper case.
    ASSERT_TRUE(fServer->ReadStation("ST1", back, fError)) << fError;
    EXPECT_EQ(back.Comment, "second");
    EXPECT_EQ(back.TemplateName, "STATION:DEFAULT1");
    EXPECT_EQ(back.ReportingInterval, 900);
    // The install time round-trips unchanged, to the second.
    EXPECT_EQ(back.InstallDate, station.InstallDate);
    EXPECT_FLOAT_EQ(back.Latitude, 45.25f);
    EXPECT_FLOAT_EQ(back.Longitude, -110.5f);

    TSensorSetup sensor = Sensor("ST1", "WL");
    sensor.Raw = "1,2";
    sensor.RightDigits = 3;
    sensor.RoundOffTime = 900;
    sensor.DataStoreInterval = 3600;
    sensor.TemplateName = "SENSOR:T1:WL";
    // Two writes differing only in Units; the read gives the second.
    for (const char* units : {"ft", "m"}) {
        sensor.Units = units;
        ASSERT_TRUE(fServer->WriteSensor(sensor, fMessage, fError)) << fError;
        // The procedure decides between insert and update: the message is the same.
        EXPECT_EQ(fMessage, "Inserted Sensor Setup for \"ST1.WL\"");
    }
    // One row after two writes: the procedure updated the existing row.
    EXPECT_EQ(Rows(Kept("sitesensors")), 1);
    // Intervals as times of day.
    EXPECT_EQ(RawValue("SELECT roundoff_time::text FROM nb_sitesensors").toString(), "00:15:00");
    TSensorSetup read;
    ASSERT_TRUE(fServer->ReadSensor("ST1", "WL", fError, read)) << fError;
    EXPECT_EQ(read.Units, "m");
    EXPECT_EQ(read.Raw, "1,2");
    EXPECT_EQ(read.RightDigits, 3);
    EXPECT_EQ(read.RoundOffTime, 900);
    EXPECT_EQ(read.DataStoreInterval, 3600);
    EXPECT_EQ(read.TemplateName, "SENSOR:T1:WL");
    // The database's number of the sensor is its unique key.
    const std::string id =
        RawValue("SELECT site_datatype_id FROM nb_sitesensors").toString().toStdString();
    // A non-empty id shows that the database assigned one.
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(read.UniqueKey, id);

    // A failed write names the procedure's failure (and, for a sensor, the database).
    Refuse(Kept("sites"));
    EXPECT_FALSE(fServer->WriteStation(station, fMessage, fError));
    // rfind(..., 0) == 0 is a starts-with test. The engine's message follows on its own line after
    // "\r\n".
    EXPECT_EQ(fError.rfind("Error 631: Unable to save Station parameters to Database - st1\r\n"
                           "ERROR:  refused by the test",
                           0),
              0u)
        << fError;
    // Refuses the sensor rows as well, for the sensor write below.
    Refuse(Kept("sitesensors"));
    EXPECT_FALSE(fServer->WriteSensor(sensor, fMessage, fError));
    EXPECT_TRUE(fError.starts_with("Error 930: Unable to update Sensor Setup parameters - "
                                   "ST1.WL\r\n"))
        << fError;
    EXPECT_NE(fError.find("refused by the test"), std::string::npos) << fError;
    // A sensor error ends with the alias of the database.
    EXPECT_TRUE(fError.ends_with("\r\n Database - PGPROC")) << fError;
}

TEST_P(ProcedureServerTest, ColumnsTheBackEndKeepsItsOwnWay) {
    // Station cases are checked in nb_sites for both back ends, keyed by station_id. ASSERT_TRUE
    // inside the lambda returns from the lambda only.
    CheckColumns<TStationSetup>(
        Station("ST1"), StationSetupFields(), kStationCases, "nb_sites",
        " WHERE station_id = 'ST1'",
        [&](const TStationSetup& record) {
            ASSERT_TRUE(fServer->WriteStation(record, fMessage, fError)) << fError;
        },
        [&] {
            TStationSetup back;
            EXPECT_TRUE(fServer->ReadStation("ST1", back, fError)) << fError;
            return back;
        });
    CheckColumns<TSensorSetup>(
        Sensor("ST1", "WL"), SensorSetupFields(),
        Hdb() ? std::span<const TColumnCase>(kHdbSensorCases) : kHistorianSensorCases,
        "nb_sitesensors", " WHERE sensorname = 'WL'",
        [&](const TSensorSetup& record) {
            ASSERT_TRUE(fServer->WriteSensor(record, fMessage, fError)) << fError;
        },
        [&] {
            TSensorSetup back;
            EXPECT_TRUE(fServer->ReadSensor("ST1", "WL", fError, back)) << fError;
            return back;
        });

    // HDB keeps the coordinates as text, and a text that is no number reads as 0;
    // the historian keeps numbers.
    RawExec(Hdb() ? "UPDATE nb_sites SET latitude = 'abc', longitude = ' 12.5 '"
                  : "UPDATE nb_sites SET latitude = 7.5, longitude = 12.5");
    TStationSetup back;
    ASSERT_TRUE(fServer->ReadStation("ST1", back, fError)) << fError;
    EXPECT_FLOAT_EQ(back.Latitude, Hdb() ? 0.0f : 7.5f);
    EXPECT_FLOAT_EQ(back.Longitude, 12.5f);
}

TEST_P(ProcedureServerTest, ListsAndDeletes) {
    for (const char* name : {"S1", "S2", "S3"})
        ASSERT_TRUE(fServer->WriteStation(Station(name), fMessage, fError)) << fError;
    // Stations in the order of their template flags.
    RawExec("UPDATE nb_sites SET template_flag = CASE station_id WHEN 'S1' THEN 3 WHEN 'S2' "
            "THEN 1 ELSE 2 END");
    TNameList list;
    ASSERT_TRUE(fServer->ListStations(false, list, fError));
    EXPECT_EQ(list, (TNameList{"S2", "S3", "S1"}));

    // HDB lists the enabled sensors only, whatever it is asked; the historian as asked.
    TSensorSetup on = Sensor("S1", "ON");
    on.Enable = true;
    ASSERT_TRUE(fServer->WriteSensor(on, fMessage, fError)) << fError;
    ASSERT_TRUE(fServer->WriteSensor(Sensor("S1", "OFF"), fMessage, fError)) << fError;
    ASSERT_TRUE(fServer->ListSensors("S1", false, fError, list));
    // Sorted because the listing's order is not checked.
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (Hdb() ? TNameList{"ON"} : TNameList{"OFF", "ON"}));
    ASSERT_TRUE(fServer->ListSensors("S1", true, fError, list));
    EXPECT_EQ(list, TNameList{"ON"});

    // A refresh of the station reads what the listing gives.
    std::vector<TGenServer::TStationSensor> sensors;
    std::vector<std::string> errors;
    // The station refresh yields as many sensors as the listing, one for HDB and two for the
    // historian, with no errors.
    ASSERT_TRUE(fServer->ReadStationSensors("S1", sensors, errors));
    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_EQ(sensors.size(), Hdb() ? 1u : 2u);

    // Deleting a station empties the tables its rows are kept in.
    TSensorDecodeSetup decode;
    // A decode entry too, so the delete is seen to empty the decode table.
    DefaultSensorDecodeSetup("GOESTIMED", "S1", "ON", decode);
    ASSERT_TRUE(fServer->WriteSensorDecode(decode, "ON", fError, fMessage)) << fError;
    // Deleted as "s1" although stored as "S1", and the message repeats the name as given.
    ASSERT_TRUE(fServer->DeleteStation("s1", fMessage, fError)) << fError;
    EXPECT_EQ(fMessage, "Deleted station Setup for s1");
    // Two stations remain after the delete.
    EXPECT_EQ(Rows(Kept("sites")), 2);
    EXPECT_EQ(Rows(Kept("sitesensors")), 0);
    EXPECT_EQ(Rows("nb_sitesensorsdecode"), 0);
}

// Entry n of a sensor's decode chain reads back named "SENSOR-n"; the offset and
// round-off are times of day.
TEST_P(ProcedureServerTest, DecodeEntriesNameTheirSequenceNumber) {
    // Sequence numbers 0 and 2, each written as its own entry.
    for (int seqNum : {0, 2}) {
        TSensorDecodeSetup decode;
        DefaultSensorDecodeSetup("GOESTIMED", "S1", "WL", decode);
        decode.SeqNum = seqNum;
        // 300 seconds is stored as 00:05:00.
        decode.OffsetTime = 300;
        // A round-off of -1 is stored as 00:00:00.
        decode.RoundOffTime = -1;
        ASSERT_TRUE(fServer->WriteSensorDecode(decode, "WL", fError, fMessage)) << fError;
        EXPECT_EQ(fMessage, "Inserted Sensor Decode Setup for GOESTIMED \"S1.WL\"");
    }
    EXPECT_EQ(
        RawValue("SELECT offset_time::text FROM nb_sitesensorsdecode WHERE seqnum = 2").toString(),
        "00:05:00");
    EXPECT_EQ(RawValue("SELECT roundoff_time::text FROM nb_sitesensorsdecode WHERE seqnum = 2")
                  .toString(),
              "00:00:00");
    // Entry 0 reads back with the plain sensor name and entry 2 as "WL-2". The sequence number is
    // passed as text.
    for (const auto& [seqNum, name] : {std::pair{"0", "WL"}, std::pair{"2", "WL-2"}}) {
        TSensorDecodeSetup back;
        ASSERT_TRUE(fServer->ReadSensorDecode("GOESTIMED", "S1", fError, back, seqNum, "WL"))
            << fError;
        EXPECT_EQ(back.Sensor, name);
        EXPECT_EQ(back.OffsetTime, 300);
    }
    // The same in a refresh of the whole station.
    ASSERT_TRUE(fServer->WriteSensor(Sensor("S1", "WL"), fMessage, fError)) << fError;
    // Enabled for both back ends, since HDB lists only enabled sensors.
    RawExec("UPDATE nb_sitesensors SET enabled = 'Y'");
    std::vector<TGenServer::TStationSensor> sensors;
    std::vector<std::string> errors;
    ASSERT_TRUE(fServer->ReadStationSensors("S1", sensors, errors));
    ASSERT_EQ(sensors.size(), 1u);
    // Both entries come back in one chain, in sequence order.
    ASSERT_EQ(sensors[0].Chains.size(), 1u);
    ASSERT_EQ(sensors[0].Chains[0].Entries.size(), 2u);
    EXPECT_EQ(sensors[0].Chains[0].Entries[1]->Sensor, "WL-2");
}

// HDB writes poll groups with its statements (INTERVAL unquoted); the historian
// through its procedure, which decides between insert and update.
TEST_P(ProcedureServerTest, PollGroups) {
    TPollGroupSetup group;
    DefaultPollGroupSetup(TSetupSite(), "7", group);
    group.Interval = 1800;
    group.TimeLimit = 90;
    ASSERT_TRUE(fServer->WritePollGroup(group, fMessage, fError)) << fError;
    // The first write always inserts.
    EXPECT_EQ(fMessage, "Inserted Poll Group setup for 7");
    group.Interval = 600;
    ASSERT_TRUE(fServer->WritePollGroup(group, fMessage, fError)) << fError;
    // The second write reports "Updated" for HDB and "Inserted" again for the historian, because
    // its procedure decides, yet one row remains.
    EXPECT_EQ(fMessage,
              Hdb() ? "Updated Poll Group setup for 7" : "Inserted Poll Group setup for 7");
    EXPECT_EQ(Rows("nb_pollgroups"), 1);
    TPollGroupSetup back;
    ASSERT_TRUE(fServer->ReadPollGroup("7", back, fError)) << fError;
    EXPECT_EQ(back.Interval, 600);
    EXPECT_EQ(back.TimeLimit, 90);

    // A refused write: the engine's message on the same line after the statements,
    // on a line of its own after the historian's procedure.
    Refuse("nb_pollgroups");
    // Group 7 exists, so this write is an update and the trigger refuses it.
    EXPECT_FALSE(fServer->WritePollGroup(group, fMessage, fError));
    // After HDB's statements the engine's message follows " - " on the same line; after the
    // historian's procedure it starts a new line.
    EXPECT_EQ(fError.rfind(std::string("Error 935: Unable to update Poll Group Setup parameters "
                                       "for pollgroup - 7") +
                               (Hdb() ? " - " : "\r\n") + "ERROR:  refused by the test",
                           0),
              0u)
        << fError;
}

// A name is a value: quotes in it reach the procedures and the reads unchanged.
TEST_P(ProcedureServerTest, NamesWithQuotes) {
    // A single quote in the name reaches every write, list, read and delete below.
    const std::string name = "O'HARE";
    ASSERT_TRUE(fServer->WriteStation(Station(name), fMessage, fError)) << fError;
    TSensorSetup sensor = Sensor(name, "WL");
    sensor.Enable = true;
    ASSERT_TRUE(fServer->WriteSensor(sensor, fMessage, fError)) << fError;
    TNameList list;
    ASSERT_TRUE(fServer->ListSensors(name, false, fError, list));
    EXPECT_EQ(list, TNameList{"WL"});
    TStationSetup back;
    EXPECT_TRUE(fServer->ReadStation(name, back, fError)) << fError;
    ASSERT_TRUE(fServer->DeleteStation(name, fMessage, fError)) << fError;
    // The delete found the quoted name: no station row is left.
    EXPECT_EQ(Rows(Kept("sites")), 0);
}

// Test names end in the back end's name, e.g. ".../hdb" and ".../historian".
INSTANTIATE_TEST_SUITE_P(BackEnds, ProcedureServerTest, ::testing::ValuesIn(kBackEnds),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace nb
