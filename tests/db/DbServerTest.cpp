#include "db/DbServer.h"

#include "platform/core/CodePage.h"
#include "tests/db/DbFixture.h"

#include <algorithm>
#include <chrono>
#include <span>

namespace nb {
namespace {

using DbServerTest = test::TDbEngineTest;

TEST_P(DbServerTest, ConnectsAndMakesItsTablesAndStandbyLog) {
    ASSERT_EQ(fConnectError, "");
    EXPECT_TRUE(fServer->IsConnected());
    EXPECT_EQ(fServer->ServerKind(), 2);
    ASSERT_NE(fServer->BackupLog(), nullptr);
    EXPECT_TRUE(fServer->BackupLog()->IsConnected());
    EXPECT_EQ(Rows("NB_SITES"), 0);
    EXPECT_EQ(Rows("NB_RECORDIDS"), 0);
    // A second connect finds the tables there.
    EXPECT_EQ(Connected()->IsConnected(), true);
    EXPECT_EQ(fConnectError, "");
}

TEST_P(DbServerTest, StationsInsertThenUpdateAndConvert) {
    TStationSetup station = Station("st1");
    station.Station = "st1";
    station.Enable = true;
    station.Comment = "river gauge";
    station.TemplateName = "STATION:default1";
    station.ReportingInterval = 900;
    station.ReportingTime = 3600 + 120 + 3;
    station.InstallDate = EncodeEpochSeconds(2004, 3, 7, 14, 5, 9);
    station.PrimaryChannel = 195;
    station.Latitude = 45.5f;
    station.SiteType = 3;
    ASSERT_TRUE(fServer->WriteStation(station, fMessage, fError)) << fError;
    EXPECT_EQ(fMessage, "Updated Station Setup for st1");
    station.Comment = "moved";
    ASSERT_TRUE(fServer->WriteStation(station, fMessage, fError)) << fError;
    EXPECT_EQ(fMessage, "Updated Station Setup for st1");
    EXPECT_EQ(Rows("NB_SITES"), 1);

    // As stored: upper-case key, Y/N, the template's name alone, hours, NULL for empty.
    EXPECT_EQ(RawValue("SELECT STATION_ID FROM NB_SITES").toString(), "ST1");
    EXPECT_EQ(RawValue("SELECT ENABLED FROM NB_SITES").toString(), "Y");
    EXPECT_EQ(RawValue("SELECT TEMPLATE_NAME FROM NB_SITES").toString(), "DEFAULT1");
    EXPECT_DOUBLE_EQ(RawValue("SELECT REPORTING_INTERVAL FROM NB_SITES").toDouble(), 0.25);
    EXPECT_TRUE(RawValue("SELECT AGENCY FROM NB_SITES").isNull());

    TStationSetup back;
    ASSERT_TRUE(fServer->ReadStation("ST1", back, fError)) << fError;
    EXPECT_EQ(back.Station, "ST1");
    EXPECT_TRUE(back.Enable);
    EXPECT_EQ(back.Comment, "moved");
    EXPECT_EQ(back.TemplateName, "STATION:DEFAULT1");
    EXPECT_EQ(back.ReportingInterval, 900);
    EXPECT_EQ(back.ReportingTime, 3723);
    EXPECT_EQ(back.InstallDate, station.InstallDate);
    EXPECT_EQ(back.PrimaryChannel, 195);
    EXPECT_FLOAT_EQ(back.Latitude, 45.5f);
    EXPECT_EQ(back.SiteType, 3);
    EXPECT_EQ(back.Agency, "");
    EXPECT_EQ(back.Sensors, "");

    // A template of blanks reads back empty; a lower-case y or NULL reads as false.
    RawExec("UPDATE NB_SITES SET TEMPLATE_NAME = '   ', ENABLED = 'y', LOGIN_REQD = NULL");
    ASSERT_TRUE(fServer->ReadStation("ST1", back, fError));
    EXPECT_EQ(back.TemplateName, "");
    EXPECT_FALSE(back.Enable);
    EXPECT_FALSE(back.LoginReqd);

    // A name without a row: false and no text.
    EXPECT_FALSE(fServer->ReadStation("NOSUCH", back, fError));
    EXPECT_EQ(fError, "");

    TNameList list;
    EXPECT_TRUE(fServer->ListStations(false, list, fError));
    EXPECT_EQ(list, TNameList{"ST1"});
    EXPECT_TRUE(fServer->ListStations(true, list, fError));
    EXPECT_TRUE(list.empty());
}

TEST_P(DbServerTest, SensorsDecodeEntriesAndDeletes) {
    ASSERT_TRUE(fServer->WriteStation(Station("ST1"), fMessage, fError)) << fError;
    TSensorSetup sensor = Sensor("st1", "level");
    sensor.TemplateName = "SENSOR:t1:LEVEL";
    sensor.Reference1 = 2.7f;
    sensor.AlertType = 2;
    sensor.DataTable = "";
    ASSERT_TRUE(fServer->WriteSensor(sensor, fMessage, fError)) << fError;
    EXPECT_EQ(fMessage, "Inserted Sensor Setup for \"st1.level\"");
    ASSERT_TRUE(fServer->WriteSensor(sensor, fMessage, fError)) << fError;
    EXPECT_EQ(fMessage, "Updated Sensor Setup for \"st1.level\"");
    EXPECT_EQ(RawValue("SELECT TEMPLATE_NAME FROM NB_SITESENSORS").toString(), "T1");
    EXPECT_EQ(RawValue("SELECT ALERT_TYPE FROM NB_SITESENSORS").toString(), "WIND RUN");
    EXPECT_FALSE(RawValue("SELECT DATA_TABLE FROM NB_SITESENSORS").isNull()); // stays empty

    TSensorSetup back;
    ASSERT_TRUE(fServer->ReadSensor("ST1", "LEVEL", fError, back)) << fError;
    EXPECT_EQ(back.TemplateName, "SENSOR:T1:LEVEL");
    EXPECT_FLOAT_EQ(back.Reference1, 2.7f); // a reference value keeps its fraction
    EXPECT_EQ(back.AlertType, 2);
    EXPECT_FALSE(fServer->ReadSensor("ST1", "NONE", fError, back));
    EXPECT_EQ(fError, "Error 644: Unable to retrieve Sensor Setup parameters - \"ST1.NONE\"\r\n");

    TNameList list;
    EXPECT_TRUE(fServer->ListSensors("st1", false, fError, list));
    EXPECT_EQ(list, TNameList{"LEVEL"});
    EXPECT_FALSE(fServer->ListSensors("st2", false, fError, list)); // no rows

    TSensorDecodeSetup decode;
    DefaultSensorDecodeSetup("GOESTIMED", "ST1", "LEVEL", decode);
    decode.SeqNum = 1;
    decode.TemplateName = "GOESTIMED:tpl:LEVEL";
    ASSERT_TRUE(fServer->WriteSensorDecode(decode, "level", fError, fMessage)) << fError;
    EXPECT_EQ(fMessage, "Inserted Sensor Decode Setup for GOESTIMED \"ST1.LEVEL\"");
    decode.SeqNum = 2;
    decode.TemplateName.clear();
    ASSERT_TRUE(fServer->WriteSensorDecode(decode, "level", fError, fMessage)) << fError;
    ASSERT_TRUE(fServer->WriteSensorDecode(decode, "level", fError, fMessage)) << fError;
    EXPECT_EQ(fMessage, "Updated Sensor Decode Setup for GOESTIMED \"ST1.LEVEL\"");
    EXPECT_EQ(RawValue("SELECT TEMPLATE_NAME FROM NB_SITESENSORSDECODE WHERE SEQNUM = 2"),
              QVariant(QString())); // empty, not NULL
    TSensorDecodeSetup decodeBack;
    ASSERT_TRUE(fServer->ReadSensorDecode("goestimed", "st1", fError, decodeBack, "1", "level"))
        << fError;
    EXPECT_EQ(decodeBack.TemplateName, "TPL");
    EXPECT_FALSE(fServer->ReadSensorDecode("GOESTIMED", "ST1", fError, decodeBack, "9", "LEVEL"));
    EXPECT_EQ(fError, "Error 647: Unable to retrieve Sensor Decode parameters - GOESTIMED for "
                      "ST1.LEVEL\r\n");
    EXPECT_TRUE(fServer->ListDecodeTopics("st1", "level", fError, list));
    EXPECT_EQ(list, TNameList{"GOESTIMED"});
    EXPECT_TRUE(fServer->ListDecodeSeqNums("GOESTIMED", "ST1", fError, list, "LEVEL"));
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (TNameList{"1", "2"}));

    // A sensor goes with its decode rows; a station with its sensors.
    ASSERT_TRUE(fServer->DeleteSensor("st1", "level", fError, fMessage)) << fError;
    EXPECT_EQ(fMessage, "Deleted Sensor Setup for \"st1.level\"");
    EXPECT_EQ(Rows("NB_SITESENSORSDECODE"), 0);
    ASSERT_TRUE(fServer->WriteSensor(sensor, fMessage, fError));
    ASSERT_TRUE(fServer->DeleteStation("st1", fMessage, fError)) << fError;
    EXPECT_EQ(fMessage, "Deleted station Setup for st1");
    EXPECT_EQ(Rows("NB_SITESENSORS"), 0);
    EXPECT_EQ(Rows("NB_SITES"), 0);
}

TEST_P(DbServerTest, PollGroupsLogInfoAndTemplates) {
    TPollGroupSetup group;
    DefaultPollGroupSetup(TSetupSite(), "7", group);
    group.Interval = 1800;
    group.TimeLimit = 90;
    group.Owner = "North";
    ASSERT_TRUE(fServer->WritePollGroup(group, fMessage, fError)) << fError;
    EXPECT_EQ(fMessage, "Inserted Poll Group setup for 7");
    ASSERT_TRUE(fServer->WritePollGroup(group, fMessage, fError)) << fError;
    EXPECT_EQ(fMessage, "Updated Poll Group setup for 7");
    TPollGroupSetup back;
    ASSERT_TRUE(fServer->ReadPollGroup("7", back, fError)) << fError;
    EXPECT_EQ(back.Name, "7");
    EXPECT_EQ(back.Number, 7);
    EXPECT_EQ(back.Interval, 1800);
    EXPECT_EQ(back.TimeLimit, 90);
    EXPECT_EQ(back.Owner, "North");
    TNameList list;
    EXPECT_TRUE(fServer->ListPollGroups(true, list, fError));
    EXPECT_EQ(list, TNameList{"7"});
    EXPECT_FALSE(fServer->ReadPollGroup("8", back, fError));
    EXPECT_EQ(fError, "Error 645: Unable to retrieve PollGroup Setup parameters - 8\r\n");
    ASSERT_TRUE(fServer->DeletePollGroup("7", fMessage, fError));
    EXPECT_EQ(fMessage, "Deleted Poll Group setup for 7");
    EXPECT_EQ(Rows("NB_POLLGROUPS"), 0);

    std::string sensors;
    ASSERT_TRUE(fServer->WriteLogInfo("st1", "r1", fError, fMessage, "WL,RAIN")) << fError;
    ASSERT_TRUE(fServer->WriteLogInfo("st1", "r1", fError, fMessage, "WL")) << fError;
    ASSERT_TRUE(fServer->ReadLogInfo("ST1", "R1", fError, sensors));
    EXPECT_EQ(sensors, "WL");
    EXPECT_TRUE(fServer->ListLogInfo("st1", list, fError));
    EXPECT_EQ(list, TNameList{"R1"});

    ASSERT_TRUE(fServer->WriteStation(Station("S1"), fMessage, fError));
    EXPECT_TRUE(fServer->SetTemplateFlag("s1", 0, fError, fMessage));
    EXPECT_TRUE(fServer->ListStationsByTemplateFlag(0, list, fError));
    EXPECT_EQ(list, TNameList{"S1"});
    EXPECT_FALSE(fServer->AssignTemplate("", "", fError, fMessage, "T"));
    EXPECT_EQ(fError, "No site name or template name for the template assignment");
    EXPECT_TRUE(fServer->AssignTemplate("s1", "", fError, fMessage, "tpl"));
    EXPECT_EQ(RawValue("SELECT TEMPLATE_NAME FROM NB_SITES").toString(), "TPL");
}

// Names are values, never statement text: quotes and SQL in a name stay a name.
// Text goes into the database through the setup's code page: bytes that are not
// text in it would come back as other characters, so the record is refused with
// its field named, and nothing of it is written.
TEST_P(DbServerTest, TextTheDatabaseWouldChangeIsRefusedWithItsField) {
    TStationSetup station = Station("S1");
    station.LongName = "M\xFCnster";
    EXPECT_FALSE(fServer->WriteStation(station, fMessage, fError));
    EXPECT_NE(fError.find("S1"), std::string::npos) << fError;
    EXPECT_NE(fError.find("the field LongName holds bytes that are not UTF-8 text (0xFC at 2)"),
              std::string::npos)
        << fError;
    EXPECT_EQ(Rows("NB_SITES"), 0);

    // Named as Windows-1252, the same bytes go in as their characters and come back.
    SetCodePage(TCodePage::Windows1252);
    const bool written = fServer->WriteStation(station, fMessage, fError);
    TStationSetup back;
    const bool read = fServer->ReadStation("S1", back, fError);
    SetCodePage(TCodePage::Utf8);
    ASSERT_TRUE(written && read) << fError;
    EXPECT_EQ(back.LongName, "M\xFCnster");
    EXPECT_EQ(RawValue("SELECT SITE_LONG_NAME FROM NB_SITES").toString(),
              QString::fromUtf8("M\xC3\xBCnster"));
}

// Another program that keeps the database locked makes a write fail after the
// wait set, with the engine's reason, not after the engine's own long wait; once
// the lock is gone the same write goes through.
TEST_P(DbServerTest, ALockedDatabaseFailsAWriteAfterTheWaitSet) {
    fServer->SetLockWait(100);
    RawExec(Postgres() ? "BEGIN" : "BEGIN EXCLUSIVE");
    if (Postgres())
        RawExec("LOCK TABLE nb_sites IN ACCESS EXCLUSIVE MODE");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(fServer->WriteStation(Station("S1"), fMessage, fError));
    const auto waited = std::chrono::steady_clock::now() - started;
    RawExec("ROLLBACK");
    EXPECT_NE(fError.find(Postgres() ? "lock timeout" : "locked"), std::string::npos) << fError;
    // Far below the five seconds a statement used to wait.
    EXPECT_LT(waited, std::chrono::seconds(3));
    EXPECT_TRUE(fServer->WriteStation(Station("S1"), fMessage, fError)) << fError;
}

TEST_P(DbServerTest, NamesWithQuotesAndSqlAreJustNames) {
    for (const std::string name : {"O'HARE", "X'; DROP TABLE NB_SITES; --", "A\"B"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fServer->WriteStation(Station(name), fMessage, fError)) << fError;
        ASSERT_TRUE(fServer->WriteSensor(Sensor(name, "WL"), fMessage, fError)) << fError;
        TNameList list;
        EXPECT_TRUE(fServer->ListSensors(name, false, fError, list));
        EXPECT_EQ(list, TNameList{"WL"});
        TStationSetup back;
        EXPECT_TRUE(fServer->ReadStation(name, back, fError));
    }
    EXPECT_EQ(Rows("NB_SITES"), 3);
}

// An INSERT that fails for another reason than a duplicate key is not retried as
// an UPDATE: the numbered error comes at once and the stored row is unchanged.
TEST_P(DbServerTest, OtherInsertFailuresAreNotRetried) {
    TSensorSetup sensor = Sensor("ST1", "WL");
    sensor.Units = "ft";
    ASSERT_TRUE(fServer->WriteSensor(sensor, fMessage, fError)) << fError;
    RawExec("ALTER TABLE NB_SITESENSORS DROP COLUMN MIKE11_LABEL_2");
    sensor.Units = "m";
    EXPECT_FALSE(fServer->WriteSensor(sensor, fMessage, fError));
    EXPECT_EQ(fError.rfind("Error 930: Unable to update Sensor Setup parameters - ST1.WL - ", 0),
              0u)
        << fError;
    EXPECT_EQ(fMessage, "");
    EXPECT_EQ(RawValue("SELECT UNITS FROM NB_SITESENSORS").toString(), "ft");
}

// A batch is one transaction, yet each statement succeeds or fails on its own: an
// update of an existing row and a failed write in its middle leave the rest written.
TEST_P(DbServerTest, ABatchKeepsEveryStatementOnItsOwn) {
    TStationSetup s1 = Station("S1");
    s1.Comment = "old";
    ASSERT_TRUE(fServer->WriteStation(s1, fMessage, fError)) << fError;
    RawExec("ALTER TABLE NB_SITESENSORS DROP COLUMN MIKE11_LABEL_2");

    ASSERT_TRUE(fServer->BeginBatch(fError)) << fError;
    EXPECT_TRUE(fServer->WriteStation(Station("S2"), fMessage, fError)) << fError;
    s1.Comment = "new";
    EXPECT_TRUE(fServer->WriteStation(s1, fMessage, fError)) << fError;
    EXPECT_FALSE(fServer->WriteSensor(Sensor("S2", "WL"), fMessage, fError));
    EXPECT_EQ(fError.rfind("Error 930: ", 0), 0u) << fError;
    EXPECT_TRUE(fServer->WriteStation(Station("S3"), fMessage, fError)) << fError;
    ASSERT_TRUE(fServer->EndBatch(fError)) << fError;

    EXPECT_EQ(Rows("NB_SITES"), 3);
    EXPECT_EQ(Rows("NB_SITESENSORS"), 0);
    EXPECT_EQ(RawValue("SELECT SITE_COMMENT FROM NB_SITES WHERE STATION_ID = 'S1'").toString(),
              "new");
}

// An all-or-nothing batch, with a batch nested in it (joining it, not committing):
// after a refusal the cancel keeps nothing of it; without one, the end keeps all.
TEST_P(DbServerTest, AnAllOrNothingBatchKeepsNothingAfterARefusal) {
    ASSERT_TRUE(fServer->WriteStation(Station("S1"), fMessage, fError)) << fError;
    RawExec("ALTER TABLE NB_SITESENSORS DROP COLUMN MIKE11_LABEL_2");
    using TMode = TGenServer::TBatchMode;

    ASSERT_TRUE(fServer->BeginBatch(fError, TMode::AllOrNothing)) << fError;
    ASSERT_TRUE(fServer->BeginBatch(fError)) << fError;
    EXPECT_TRUE(fServer->WriteStation(Station("S2"), fMessage, fError)) << fError;
    ASSERT_TRUE(fServer->EndBatch(fError)) << fError;
    EXPECT_FALSE(fServer->WriteSensor(Sensor("S2", "WL"), fMessage, fError));
    fServer->CancelBatch();
    EXPECT_EQ(Rows("NB_SITES"), 1);

    ASSERT_TRUE(fServer->BeginBatch(fError, TMode::AllOrNothing)) << fError;
    ASSERT_TRUE(fServer->BeginBatch(fError)) << fError;
    EXPECT_TRUE(fServer->WriteStation(Station("S3"), fMessage, fError)) << fError;
    ASSERT_TRUE(fServer->EndBatch(fError)) << fError;
    EXPECT_TRUE(fServer->WriteStation(Station("S4"), fMessage, fError)) << fError;
    ASSERT_TRUE(fServer->EndBatch(fError)) << fError;
    EXPECT_EQ(Rows("NB_SITES"), 3);
}

// SQLite ends a transaction by itself when the disk is full (and on I/O errors or
// when memory runs out): a batch then writes nothing more, since each later write
// would commit on its own, and its end says that nothing of it was kept. The next
// batch writes again.
TEST_P(DbServerTest, ABatchTheEngineEndedWritesNothingMore) {
    if (Postgres())
        GTEST_SKIP() << "PostgreSQL keeps a failed transaction until it is rolled back";
    using TMode = TGenServer::TBatchMode;
    for (const TMode mode : {TMode::EachStatement, TMode::AllOrNothing}) {
        SCOPED_TRACE(mode == TMode::EachStatement ? "each statement" : "all or nothing");
        LimitDatabaseGrowth(0);
        ASSERT_TRUE(fServer->BeginBatch(fError, mode)) << fError;
        int written = 0;
        while (written < 1000 &&
               fServer->WriteStation(Station("S" + std::to_string(written)), fMessage, fError))
            ++written;
        ASSERT_GT(written, 0);
        ASSERT_LT(written, 1000);
        EXPECT_NE(fError.find("database or disk is full"), std::string::npos) << fError;
        // The rows it wrote are gone with the transaction: a write now would stay.
        EXPECT_FALSE(fServer->WriteStation(Station("LATE"), fMessage, fError));
        EXPECT_NE(fError.find("not written: the database undid the transaction of this batch "
                              "after a failure (database or disk is full"),
                  std::string::npos)
            << fError;
        EXPECT_FALSE(fServer->WriteSensor(Sensor("LATE", "WL"), fMessage, fError));
        EXPECT_FALSE(fServer->EndBatch(fError));
        EXPECT_EQ(fError.rfind("The database undid the transaction after a failure (database or "
                               "disk is full",
                               0),
                  0u)
            << fError;
        EXPECT_NE(fError.find("none of the writes since it began are in the database"),
                  std::string::npos)
            << fError;
        EXPECT_EQ(Rows("NB_SITES"), 0);
        EXPECT_EQ(Rows("NB_SITESENSORS"), 0);

        LimitDatabaseGrowth(-1);
        ASSERT_TRUE(fServer->BeginBatch(fError, mode)) << fError;
        EXPECT_TRUE(fServer->WriteStation(Station("NEXT"), fMessage, fError)) << fError;
        ASSERT_TRUE(fServer->EndBatch(fError)) << fError;
        EXPECT_EQ(Rows("NB_SITES"), 1);
        RawExec("DELETE FROM NB_SITES");
    }
}

TEST_P(DbServerTest, AServerThatIsDownGivesError504AndWritesNothing) {
    const std::string key = std::string(kAliasesKey) + "\\DOWN";
    if (Postgres()) {
        fEnvironment.Registry.WriteString(key, "Driver", "POSTGRES");
        fEnvironment.Registry.WriteString(key, "Database", "nbsetup_test");
        fEnvironment.Registry.WriteString(key, "Host", fDir.Path() + "nosocket");
    } else {
        fEnvironment.Registry.WriteString(key, "Driver", "SQLITE");
        fEnvironment.Registry.WriteString(key, "Database", fDir.Path() + "no/such/dir/db.sqlite");
    }
    std::unique_ptr<TDbServer> down = Connected("DOWN");
    EXPECT_EQ(
        fConnectError.rfind("Error 504: Unable to connect to Nimbara data storage option - ", 0),
        0u)
        << fConnectError;
    EXPECT_FALSE(down->IsConnected());
    EXPECT_FALSE(down->WriteStation(Station("S1"), fMessage, fError));
    EXPECT_EQ(fError.rfind("Error 631: Unable to save Station parameters to Database - S1", 0), 0u)
        << fError;
    TStationSetup station;
    EXPECT_FALSE(down->ReadStation("S1", station, fError));
    EXPECT_EQ(fError.rfind("Error 643: Unable to retrieve Station Setup parameters - S1\r\n", 0),
              0u)
        << fError;
    TNameList list;
    EXPECT_FALSE(down->ListStations(false, list, fError));
}

// Every field of a record as text, to compare two reads of it.
template <class R> std::string FieldsOf(const R& record, std::span<const TFieldDef<R>> fields) {
    std::string text;
    for (const TFieldDef<R>& field : fields)
        text += std::string(field.Name) + "=" + FieldText(record, field) + ";";
    return text;
}

std::string Describe(const std::vector<TGenServer::TStationSensor>& sensors) {
    std::string text;
    for (const TGenServer::TStationSensor& sensor : sensors) {
        text += sensor.Name + " {" + FieldsOf(sensor.Setup, SensorSetupFields()) + "}\n";
        for (const TGenServer::TDecodeChain& chain : sensor.Chains) {
            text += "  " + chain.Topic + ":";
            for (const auto& entry : chain.Entries)
                text += entry ? " {" + FieldsOf(*entry, SensorDecodeSetupFields()) + "}" : " -";
            text += "\n";
        }
    }
    return text;
}

// The station read in two statements gives what the reads one by one give: the
// sensors in their listed order, each decode chain in sequence order (whatever
// order the rows went in), no entry of another station or sensor.
TEST_P(DbServerTest, AStationReadAtOnceEqualsTheReadsOneByOne) {
    ASSERT_TRUE(fServer->WriteStation(Station("ST1"), fMessage, fError)) << fError;
    for (const char* name : {"WIND", "LEVEL", "RAIN"}) {
        TSensorSetup sensor = Sensor("ST1", name);
        sensor.Reference1 = 1.5f;
        sensor.Units = std::string(name) + "-units";
        ASSERT_TRUE(fServer->WriteSensor(sensor, fMessage, fError)) << fError;
    }
    ASSERT_TRUE(fServer->WriteSensor(Sensor("ST2", "LEVEL"), fMessage, fError)) << fError;
    auto decode = [&](const char* topic, const char* station, const char* sensor, int seqNum) {
        TSensorDecodeSetup entry;
        DefaultSensorDecodeSetup(topic, station, sensor, entry);
        entry.SeqNum = seqNum;
        entry.Pos = seqNum * 10 + 1;
        entry.Format = std::string(topic) + "-" + std::to_string(seqNum);
        ASSERT_TRUE(fServer->WriteSensorDecode(entry, sensor, fError, fMessage)) << fError;
    };
    decode("GOESTIMED", "ST1", "LEVEL", 5);
    decode("GOESTIMED", "ST1", "LEVEL", 0);
    decode("GOESTIMED", "ST1", "LEVEL", 2);
    decode("INTLRANDOM", "ST1", "LEVEL", 0);
    decode("GOESTIMED", "ST1", "RAIN", 0);
    decode("GOESTIMED", "ST2", "LEVEL", 1);

    std::vector<TGenServer::TStationSensor> atOnce, oneByOne;
    std::vector<std::string> errors, errorsOneByOne;
    ASSERT_TRUE(fServer->ReadStationSensors("ST1", atOnce, errors));
    ASSERT_TRUE(fServer->TGenServer::ReadStationSensors("ST1", oneByOne, errorsOneByOne));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(errorsOneByOne.empty());
    // Topics may be listed in any order; sensors and entries may not.
    for (auto* read : {&atOnce, &oneByOne})
        for (TGenServer::TStationSensor& sensor : *read)
            std::sort(sensor.Chains.begin(), sensor.Chains.end(),
                      [](const auto& a, const auto& b) { return a.Topic < b.Topic; });
    EXPECT_EQ(Describe(atOnce), Describe(oneByOne));
    ASSERT_EQ(atOnce.size(), 3u);
    const TGenServer::TStationSensor& level = *std::find_if(
        atOnce.begin(), atOnce.end(), [](const auto& s) { return s.Name == "LEVEL"; });
    EXPECT_EQ(level.Setup.Units, "LEVEL-units");
    ASSERT_EQ(level.Chains.size(), 2u);
    ASSERT_EQ(level.Chains[0].Entries.size(), 3u);
    EXPECT_EQ(level.Chains[0].Entries[2]->Format, "GOESTIMED-5");

    EXPECT_FALSE(fServer->ReadStationSensors("ST3", atOnce, errors)); // no sensors
    EXPECT_TRUE(atOnce.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, DbServerTest,
                         ::testing::Values(TSqlEngine::SQLite, TSqlEngine::PostgreSQL),
                         test::EngineName);

} // namespace
} // namespace nb
