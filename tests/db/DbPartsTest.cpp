/*
 * Tests of the database layer's parts that need no fixture. They cover column tables and value
 * conversions, the password text form, day-file name patterns, the log server, the data-server
 * factory and the base class defaults. Last come SQLite connections to a damaged file, a read-only
 * alias and an undefined alias, each in a fresh temporary directory.
 */
#include "db/DataServers.h"
#include "db/DayFile.h"
#include "db/DbServer.h"
#include "store/Scramble.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

TEST(DbColumnsTest, EveryColumnNamesAFieldOfItsRecord) {
    EXPECT_TRUE(UnresolvedColumns(StationTable()).empty());
    EXPECT_TRUE(UnresolvedColumns(SensorTable()).empty());
    EXPECT_TRUE(UnresolvedColumns(SensorDecodeTable()).empty());
    EXPECT_TRUE(UnresolvedColumns(PollGroupTable()).empty());
    // The decode table has exactly 28 columns, so adding or removing one needs this count changed.
    EXPECT_EQ(SensorDecodeTable().Columns.size(), 28u);
}

TEST(DbColumnsTest, ValueConversions) {
    // Times of day go through SqlTimeOfDay and back. -1 reads as 0, 3723 (1 h 2 min 3 s) stays
    // 3723, and 86460 drops its whole day to give 60.
    EXPECT_EQ(SecondsFromSqlTime(SqlTimeOfDay(-1)), 0);
    EXPECT_EQ(SecondsFromSqlTime(SqlTimeOfDay(3723)), 3723);
    EXPECT_EQ(SecondsFromSqlTime(SqlTimeOfDay(86400 + 60)), 60); // a time of day has no days
    const TEpochSeconds when = EncodeEpochSeconds(1999, 12, 31, 23, 59, 58);
    EXPECT_EQ(EpochSecondsFromSql(SqlDateTime(when)), when);
    // By default an empty text is stored as NULL; passing false keeps it an empty, non-null value.
    EXPECT_TRUE(SqlText("").isNull());
    EXPECT_FALSE(SqlText("", false).isNull());
    // TemplatePart keeps the middle part of a three-part name and the second part of a two-part
    // one.
    EXPECT_EQ(TemplatePart("SENSOR:T1:LEVEL"), "T1");
    EXPECT_EQ(TemplatePart("STATION:DEFAULT1"), "DEFAULT1");
    // PostgreSQL gets a lower-cased name in double quotes; SQLite keeps the case in backquotes.
    EXPECT_EQ(SqlIdentifier(TSqlEngine::PostgreSQL, "INTERVAL"), "\"interval\"");
    EXPECT_EQ(SqlIdentifier(TSqlEngine::SQLite, "INTERVAL"), "`INTERVAL`");
}

TEST(PasswordTextFormTest, RoundTripsAndRefusesOtherText) {
    std::string password;
    EXPECT_TRUE(PasswordFromTextForm(PasswordTextForm("s3cret"), password));
    EXPECT_EQ(password, "s3cret");
    EXPECT_EQ(PasswordTextForm("s3cret").size(), 60u);
    for (const char* text : {"", "plain", "zz"}) {
        EXPECT_FALSE(PasswordFromTextForm(text, password)) << text;
        // A refused text leaves the output empty, even though it held "s3cret" just before.
        EXPECT_EQ(password, "");
    }
}

TEST(DayFileTest, PatternsPeriodsAndNames) {
    TDayFile daily("/nb/LOG/yyyymmdd.log", ".log", "/nb/LOG/");
    EXPECT_EQ(daily.Pattern(), "/nb/LOG/yyyymmdd.log");
    // The directory "/nb/LOG/" is 8 characters, so yyyy (and yy, found at the same place) starts
    // at 8, mm at 12 and dd at 14.
    EXPECT_EQ(daily.MarkerAt("yyyy"), 8u);
    EXPECT_EQ(daily.MarkerAt("yy"), 8u);
    EXPECT_EQ(daily.MarkerAt("mm"), 12u);
    EXPECT_EQ(daily.MarkerAt("dd"), 14u);
    EXPECT_TRUE(daily.Dated());
    EXPECT_EQ(daily.Period(), 1);
    EXPECT_EQ(daily.PeriodSeconds(), 86400);
    EXPECT_EQ(daily.NameFor(EncodeEpochSeconds(2004, 3, 7, 14, 5, 0)), "/nb/LOG/20040307.log");

    TDayFile quarter("data#15hhmi.txt", ".log", "/d");
    // "#15" sets a 15-minute period and is removed from the pattern. The directory "/d" gains a
    // slash, and ".log" is not added to a name that already has ".txt".
    EXPECT_EQ(quarter.Pattern(), "/d/datahhmi.txt");
    EXPECT_EQ(quarter.Period(), 15);
    EXPECT_EQ(quarter.PeriodSeconds(), 900);
    // With a 900-second period, 14:44 falls in the slot that starts at 14:30.
    EXPECT_EQ(quarter.NameFor(EncodeEpochSeconds(2004, 3, 7, 14, 44, 0)), "/d/data1430.txt");

    TDayFile plain("yymm#ab", ".q", "");
    // With no extension the ".q" is appended, and an empty directory adds nothing. yymm for March
    // 2004 gives 0403.
    EXPECT_EQ(plain.Pattern(), "yymm#ab.q"); // '#' without two digits stays
    EXPECT_EQ(plain.Period(), 1);
    EXPECT_EQ(plain.NameFor(EncodeEpochSeconds(2004, 3, 7, 0, 0, 0)), "0403#ab.q");

    TDayFile zero("x#00hh", "", "");
    EXPECT_EQ(zero.Period(), 1); // a period of 0 is one unit
    EXPECT_FALSE(TDayFile("static.log", "", "").Dated());
}

TEST(LogServerTest, LifecycleNeverFails) {
    TDataStoreGroupSetup group;
    DefaultDataStoreGroupSetup(TSetupSite{"/nowhere/at/all/", ""}, "0", group);
    TLOGServer log(group);
    log.Init();
    // Init puts the dated log under the site's LOG directory. Connect succeeds and clears the
    // error even though that directory does not exist.
    EXPECT_EQ(log.DataLog()->Pattern(), "/nowhere/at/all/LOG/yyyymmdd.log");
    EXPECT_EQ(log.DefaultExtension(), ".log");
    EXPECT_FALSE(log.IsConnected());
    std::string error = "stale";
    EXPECT_TRUE(log.Connect("app", error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(log.IsConnected());
    EXPECT_EQ(log.ServerKind(), 1);
    EXPECT_TRUE(log.Disconnect());
}

TEST(DataServerTest, KindsWithoutABackEndBecomeAccess) {
    // The registry file does not exist, so no alias is defined.
    TDbEnvironment environment{"/tmp/", TRegistry("/nonexistent/registry.conf")};
    for (std::uint8_t kind :
         {kSourceNone, kSourceDeskDb, kSourceLogger, kSourceExcel, kSourceXml}) {
        TDataStoreGroupSetup group;
        group.DataSource = kind;
        std::string error;
        auto server = MakeDataServer(group, environment, error);
        ASSERT_NE(server, nullptr);
        // MakeDataServer rewrites the group's DataSource to kSourceAccess and serves it with the
        // database server (kind 2).
        EXPECT_EQ(group.DataSource, kSourceAccess) << int(kind);
        EXPECT_EQ(server->ServerKind(), 2);
    }
    for (std::uint8_t kind :
         {kSourceOracle, kSourceSqlServer, kSourcePostgres, kSourceHdb, kSourceInSql}) {
        TDataStoreGroupSetup group;
        group.DataSource = kind;
        std::string error;
        EXPECT_NE(MakeDataServer(group, environment, error), nullptr);
        EXPECT_EQ(group.DataSource, kind);
    }
}

// What the program never asks of a back end answers with success and empty outputs.
TEST(DataServerTest, UnusedOperationsGiveTheBaseDefaults) {
    TDataStoreGroupSetup group;
    TLOGServer log(group);
    TDbServer sql(group, TDbEnvironment{"/tmp/", TRegistry("/nonexistent/registry.conf")});
    // Both servers are checked through the base pointer. Each output starts as "stale" to show
    // that the call clears it.
    for (TGenServer* server : {static_cast<TGenServer*>(&log), static_cast<TGenServer*>(&sql)}) {
        std::string error = "stale", value = "stale";
        TNameList list{"stale"};
        EXPECT_TRUE(server->StoreValue("S", "WL", 0, "1", error));
        EXPECT_EQ(error, "");
        EXPECT_TRUE(server->ReadValue("S", "WL", 0, value, error));
        EXPECT_EQ(value, "");
        EXPECT_TRUE(server->SiteReport("S", list, error));
        EXPECT_TRUE(list.empty());
        EXPECT_TRUE(server->ExtraHook3(value));
        EXPECT_TRUE(server->PurgeOldData(0, error));
        EXPECT_TRUE(server->CheckVersionTable(error));
        EXPECT_TRUE(server->StationEnabled("S"));
    }
}

TEST(DbServerInputTest, DamagedAndReadOnlyDatabases) {
    test::TTempDir dir;
    TDbEnvironment environment{dir.Path(), TRegistry(dir.Path() + "registry.conf")};
    TDataStoreGroupSetup group;
    group.ODBCSource = "NBAccess";
    std::string error, message;

    // A file that is no database is reported and left as it was.
    const std::string damaged = "this is not a database, just text\n";
    dir.Write("NBAccess.sqlite", damaged);
    {
        TDbServer server(group, environment);
        server.Init();
        EXPECT_FALSE(server.Connect("app", error));
        // rfind at position 0 tests for a prefix; the engine's reason follows it.
        EXPECT_EQ(error.rfind("Error 504: Unable to connect to Nimbara data storage option - ", 0),
                  0u)
            << error;
        EXPECT_FALSE(server.IsConnected());
    }
    // The failed connect leaves the damaged file byte for byte as it was.
    EXPECT_EQ(test::ReadWholeFile(dir.Path() + "NBAccess.sqlite"), damaged);

    // A database opened read-only reads, and a write says why it failed.
    std::remove((dir.Path() + "NBAccess.sqlite").c_str());
    {
        TDbServer server(group, environment);
        server.Init();
        ASSERT_TRUE(server.Connect("app", error)) << error;
        TStationSetup station;
        DefaultStationSetup("S1", station);
        ASSERT_TRUE(server.WriteStation(station, message, error));
        // The writing connection is closed before the same file is opened again read-only.
        server.Disconnect();
    }
    const std::string key = std::string(kAliasesKey) + "\\READONLY";
    environment.Registry.WriteString(key, "Driver", "SQLITE");
    environment.Registry.WriteString(key, "Database", dir.Path() + "NBAccess.sqlite");
    // The READONLY alias points at the same file with the QSQLITE_OPEN_READONLY option, so reads
    // work and writes fail.
    environment.Registry.WriteString(key, "Options", "QSQLITE_OPEN_READONLY");
    group.ODBCSource = "READONLY";
    TDbServer readOnly(group, environment);
    readOnly.Init();
    ASSERT_TRUE(readOnly.Connect("app", error)) << error;
    TStationSetup station;
    EXPECT_TRUE(readOnly.ReadStation("S1", station, error));
    station.Comment = "changed";
    EXPECT_FALSE(readOnly.WriteStation(station, message, error));
    EXPECT_EQ(error.rfind("Error 631: Unable to save Station parameters to Database - S1\r\n", 0),
              0u)
        << error;

    // An alias nobody defined.
    group.ODBCSource = "NOSUCH";
    TDbServer unknown(group, environment);
    unknown.Init();
    EXPECT_FALSE(unknown.Connect("app", error));
    // An alias missing from the registry gives this exact text, with no engine reason added.
    EXPECT_EQ(error, "Error 504: Unable to connect to Nimbara data storage option - there is no "
                     "database alias \"NOSUCH\"");
}

} // namespace
} // namespace nb
