/*
 * Tests TParameterDatabase against a data server. With no server set, each step throws
 * TNoDataServer. With a TDbServer on the built-in SQLite database of a temporary home, writes and
 * deletes succeed and each adds one line to the recording status sink. On a read-only database, a
 * refused write throws with its numbered reason, while a refused delete returns false; both log
 * the reason.
 */
#include "app/ParameterDatabase.h"

#include "db/DbServer.h"
#include "store/Scramble.h"
#include "store/TopicEditing.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

// Keeps every status line in arrival order, so tests can compare the whole sequence.
class TRecordingStatus : public IStatusSink {
public:
    void AddStatusMessage(std::string_view text) override { Lines.emplace_back(text); }
    std::vector<std::string> Lines;
};

class ParameterDatabaseTest : public ::testing::Test {
protected:
    // A data server on the built-in SQLite database of a temporary home, opened
    // read-only when asked.
    std::unique_ptr<TGenServer> Server(bool readOnly = false) {
        TDbEnvironment environment{fDir.Path(), TRegistry(fDir.Path() + "registry.conf")};
        TDataStoreGroupSetup group;
        group.ODBCSource = "NBAccess";
        if (readOnly) {
            // The read-only case adds an "RO" alias for the NBAccess.sqlite file with the
            // read-only open option, and the group uses that alias as its source.
            const std::string key = std::string(kAliasesKey) + "\\RO";
            environment.Registry.WriteString(key, "Database", fDir.Path() + "NBAccess.sqlite");
            environment.Registry.WriteString(key, "Options", "QSQLITE_OPEN_READONLY");
            group.ODBCSource = "RO";
        }
        auto server = std::make_unique<TDbServer>(group, environment);
        server->Init();
        std::string error;
        // A failed Connect only records a failure; the server is still returned.
        EXPECT_TRUE(server->Connect("test", error)) << error;
        return server;
    }

    test::TTempDir fDir;
    TRecordingStatus fStatus;
    // Starts with no server until SetServer hands it one.
    TParameterDatabase fDatabase{
        fStatus, TDbEnvironment{fDir.Path(), TRegistry(fDir.Path() + "registry.conf")}};
};

TEST_F(ParameterDatabaseTest, WithoutADataServerEveryStepSaysSo) {
    TStationSetup station;
    DefaultStationSetup("S1", station);
    EXPECT_FALSE(fDatabase.Connected());
    EXPECT_THROW(fDatabase.WriteStation(station), TNoDataServer);
    EXPECT_THROW(fDatabase.DeleteSensor("S1", "WL"), TNoDataServer);
    EXPECT_THROW(fDatabase.DeletePollGroup("1"), TNoDataServer);
}

TEST_F(ParameterDatabaseTest, StepsGoToTheDataServerAndAreLogged) {
    fDatabase.SetServer(Server());
    ASSERT_TRUE(fDatabase.Connected());
    TStationSetup station;
    DefaultStationSetup("S1", station);
    EXPECT_TRUE(fDatabase.WriteStation(station));
    TSensorSetup sensor;
    DefaultSensorSetup("S1", "WL", sensor);
    EXPECT_TRUE(fDatabase.WriteSensor(sensor));
    EXPECT_TRUE(fDatabase.DeleteSensor("S1", "WL"));
    EXPECT_TRUE(fDatabase.DeleteStation("S1"));
    EXPECT_EQ(fStatus.Lines, (std::vector<std::string>{"Updated Station Setup for S1",
                                                       "Inserted Sensor Setup for \"S1.WL\"",
                                                       "Deleted Sensor Setup for \"S1.WL\"",
                                                       "Deleted station Setup for S1"}));

    // A write the database refuses ends with its numbered reason, also in the log.
    fDatabase.SetServer(Server(true));
    // rfind(prefix, 0) == 0 means the text starts with that prefix.
    try {
        fDatabase.WriteStation(station);
        ADD_FAILURE() << "a read-only database took the write";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Error 631: ", 0), 0u) << error.what();
    }
    EXPECT_EQ(fStatus.Lines.back().rfind("Error 631: ", 0), 0u);
    // A delete the database refuses gives false rather than throwing.
    EXPECT_FALSE(fDatabase.DeletePollGroup("1"));
    EXPECT_EQ(fStatus.Lines.back().rfind("Error 646: Unable to delete PollGroup Setup for 1", 0),
              0u)
        << fStatus.Lines.back();
}

} // namespace
} // namespace nb
