#include "db/ParameterTransfer.h"

#include "store/SetupDocument.h"
#include "tests/db/DbFixture.h"
#include "tests/support/ExpectItems.h"
#include "tests/support/RecordingProgress.h"

#include <algorithm>

namespace nb {
namespace {

class TRecordingTransfer : public ITransferProgress {
public:
    void AddStatusMessage(std::string_view text) override { Lines.emplace_back(text); }
    void Progress(std::size_t done, std::size_t total) override {
        if (total > 0)
            Steps.emplace_back(done, total);
    }
    bool Has(std::string_view line) const {
        return std::find(Lines.begin(), Lines.end(), line) != Lines.end();
    }
    std::vector<std::string> Lines;
    std::vector<std::pair<std::size_t, std::size_t>> Steps;
};

// A setup with a template station, a station with its own sensors, a decode chain
// of three and log info, a station without sensors, and two poll groups.
constexpr const char* kSetup = "[General]\nVersion=3\nStations=TPL,ST1,ST2\nDefaultStations=TPL\n"
                               "[STATION:TPL]\nSensors=LEVEL\n"
                               "[SENSOR:TPL:LEVEL]\nEnable=YES\nUnits=ft\n"
                               "[STATION:ST1]\nTemplate=STATION:TPL\nSensors=LEVEL,RAIN\n"
                               "LongName=River\n"
                               "[SENSOR:ST1:LEVEL]\nEnable=YES\nUnits=m\n"
                               "[SENSOR:ST1:RAIN]\nEnable=YES\n"
                               "[GOESTIMED:ST1:LEVEL]\nEnable=YES\nPos=2\n"
                               "More=GOESTIMED:ST1:LEVEL-1\n"
                               "[GOESTIMED:ST1:LEVEL-1]\nEnable=YES\nPos=4\n"
                               "More=GOESTIMED:ST1:LEVEL-2\n"
                               "[GOESTIMED:ST1:LEVEL-2]\nEnable=YES\nPos=7\n"
                               "[STATION:ST2]\n"
                               "[Loginfo:ST1]\nR1=LEVEL,RAIN\n"
                               "[RtuServer]\nPollGroups=1,2\n"
                               "[PollGroup:1]\nStations=ST1\n[PollGroup:2]\nStations=ST2\n";

class ParameterTransferTest : public test::TDbEngineTest {
protected:
    // A document loaded from text, with its own recording progress.
    struct TLoaded {
        test::TRecordingProgress Progress;
        TSetupDocument Document{Progress, Progress.Services()};
    };
    std::unique_ptr<TLoaded> Load(const std::string& name, const std::string& text) {
        auto loaded = std::make_unique<TLoaded>();
        EXPECT_TRUE(loaded->Document.LoadSetupFile(fDir.Write(name, text)));
        return loaded;
    }
    static std::vector<std::string> Sorted(const std::string& list) {
        std::vector<std::string> elements = ListElements(list);
        std::sort(elements.begin(), elements.end());
        return elements;
    }
    static std::string Value(TSetupDocument& document, const std::string& name) {
        return test::ItemValue(*document.Store(), name);
    }
};

TEST_P(ParameterTransferTest, ImportThenRefreshGivesTheSameParameters) {
    ASSERT_EQ(fConnectError, "");
    auto source = Load("source.ini", kSetup);
    TRecordingTransfer importing;
    TParameterTransfer(source->Document, *fServer, importing).Import();
    EXPECT_EQ(Rows("NB_SITES"), 3);
    EXPECT_EQ(Rows("NB_SITESENSORS"), 3);
    EXPECT_EQ(Rows("NB_SITESENSORSDECODE"), 3);
    EXPECT_EQ(Rows("NB_RECORDIDS"), 1);
    EXPECT_EQ(Rows("NB_POLLGROUPS"), 2);
    EXPECT_EQ(RawValue("SELECT TEMPLATE_FLAG FROM NB_SITES WHERE STATION_ID = 'TPL'").toInt(), 0);
    EXPECT_EQ(RawValue("SELECT TEMPLATE_NAME FROM NB_SITES WHERE STATION_ID = 'ST1'").toString(),
              "TPL");
    EXPECT_TRUE(importing.Has("Parameters for the template station TPL stored to database"));
    EXPECT_TRUE(importing.Has("Parameters for the sensor decode ST1.LEVEL-2 stored to database"));
    EXPECT_TRUE(importing.Has("Parameters for pollgroup 2 stored to database"));
    EXPECT_EQ(importing.Steps.back(), (std::pair<std::size_t, std::size_t>{5, 5}));
    EXPECT_EQ(Value(source->Document, "General,Version"), "3");

    // A setup that holds none of it reads it all back from the database.
    auto target = Load("target.ini", "[General]\nVersion=3\n[STATION:ST2]\nSensors=KEPT\n");
    TRecordingTransfer refreshing;
    // ST2 has no sensor rows: its "Sensors" item stays as it was and the refresh
    // reports the failure.
    EXPECT_FALSE(TParameterTransfer(target->Document, *fServer, refreshing).Refresh());
    TSetupDocument& back = target->Document;
    EXPECT_EQ(Sorted(Value(back, "General,Stations")),
              (std::vector<std::string>{"ST1", "ST2", "TPL"}));
    EXPECT_EQ(Value(back, "General,DefaultStations"), "TPL");
    EXPECT_EQ(Sorted(Value(back, "STATION:ST1,Sensors")),
              (std::vector<std::string>{"LEVEL", "RAIN"}));
    EXPECT_EQ(Value(back, "STATION:ST2,Sensors"), "KEPT");
    EXPECT_EQ(Sorted(Value(back, "RTUServer,PollGroups")), (std::vector<std::string>{"1", "2"}));
    test::ExpectItems(*back.Store(), {{"STATION:ST1,LongName", "River"},
                                      {"STATION:ST1,Template", "STATION:TPL"},
                                      {"SENSOR:ST1:LEVEL,Units", "m"},
                                      {"LOGINFO:ST1,R1", "LEVEL,RAIN"},
                                      {"PollGroup:1,Stations", "ST1"},
                                      // The chain comes back as LEVEL, LEVEL-1, LEVEL-2.
                                      {"GOESTIMED:ST1:LEVEL,Pos", "2"},
                                      {"GOESTIMED:ST1:LEVEL,More", "GOESTIMED:ST1:LEVEL-1"},
                                      {"GOESTIMED:ST1:LEVEL-1,Pos", "4"},
                                      {"GOESTIMED:ST1:LEVEL-1,More", "GOESTIMED:ST1:LEVEL-2"},
                                      {"GOESTIMED:ST1:LEVEL-2,Pos", "7"}});
    EXPECT_EQ(Value(back, "GOESTIMED:ST1:LEVEL-2,More"), ""); // the end of the chain
    EXPECT_TRUE(refreshing.Has("Station ST1 read from database..."));
    EXPECT_TRUE(refreshing.Has("Pollgroup 2 read from database..."));
}

// An import into a database that holds the rows already updates them.
TEST_P(ParameterTransferTest, ImportingTwiceUpdates) {
    ASSERT_EQ(fConnectError, "");
    auto source = Load("source.ini", kSetup);
    TRecordingTransfer first, second;
    TParameterTransfer(source->Document, *fServer, first).Import();
    source->Document.SetSetupValue("STATION:ST1,LongName", "Lake");
    TParameterTransfer(source->Document, *fServer, second).Import();
    EXPECT_EQ(Rows("NB_SITES"), 3);
    EXPECT_EQ(Rows("NB_SITESENSORSDECODE"), 3);
    EXPECT_EQ(RawValue("SELECT SITE_LONG_NAME FROM NB_SITES WHERE STATION_ID = 'ST1'").toString(),
              "Lake");
}

// A station whose own values equal the defaults while its template's differ:
// read back from the database they stay its own, whether the database gives the
// template before the station (PostgreSQL here) or after it (SQLite, by name).
TEST_P(ParameterTransferTest, OwnValuesStayOwnWhateverTheTemplateHolds) {
    ASSERT_EQ(fConnectError, "");
    auto source =
        Load("source.ini", "[General]\nVersion=3\nStations=ZTPL,ST1\nDefaultStations=ZTPL\n"
                           "[STATION:ZTPL]\nSensors=WL\nRDIBaseTime=19:00:00\nHoursAhead=0.5\n"
                           "[SENSOR:ZTPL:WL]\nEnable=YES\nUnits=ft\n"
                           "[GOESTIMED:ZTPL:WL]\nEnable=YES\nFormat=ASCII\n"
                           "[STATION:ST1]\nTemplate=STATION:ZTPL\nSensors=WL\n"
                           "RDIBaseTime=00:00:00\nHoursAhead=0.0\n"
                           "[SENSOR:ST1:WL]\nEnable=YES\nUnits=\n"
                           "[GOESTIMED:ST1:WL]\nEnable=YES\nFormat=6BIT\n");
    TRecordingTransfer importing, refreshing;
    ASSERT_TRUE(TParameterTransfer(source->Document, *fServer, importing).Import());
    auto target = Load("target.ini", "[General]\nVersion=3\n");
    EXPECT_TRUE(TParameterTransfer(target->Document, *fServer, refreshing).Refresh());
    for (const char* item : {"STATION:ST1,RDIBaseTime", "STATION:ST1,HoursAhead",
                             "SENSOR:ST1:WL,Units", "GOESTIMED:ST1:WL,Format"}) {
        std::string before, after;
        source->Document.GetSetupValue(item, "", before);
        target->Document.GetSetupValue(item, "", after);
        EXPECT_EQ(after, before) << item;
    }
}

// The disk fills while the first station's sensors are written. All or nothing:
// the import ends, and the database holds nothing of it, as the log says. Station
// by station: that station's batch is gone as a whole (no sensor rows without their
// station), the log says so, and the next station, which fits, is stored.
TEST_P(ParameterTransferTest, AnImportThatFillsTheDiskKeepsWhatItSays) {
    if (Postgres())
        GTEST_SKIP() << "PostgreSQL keeps a failed transaction until it is rolled back";
    std::string setup = "[General]\nVersion=3\nStations=BIG,SMALL\n[STATION:BIG]\nSensors=";
    for (int i = 0; i < 40; ++i)
        setup += (i ? ",S" : "S") + std::to_string(i);
    setup += "\n[STATION:SMALL]\nSensors=WL\n[SENSOR:SMALL:WL]\nEnable=YES\n";
    for (int i = 0; i < 40; ++i)
        setup += "[SENSOR:BIG:S" + std::to_string(i) + "]\nEnable=YES\nUnits=ft\n";
    using TMode = TParameterTransfer::TImportMode;
    for (const TMode mode : {TMode::AllOrNothing, TMode::EachStation}) {
        SCOPED_TRACE(mode == TMode::AllOrNothing ? "all or nothing" : "station by station");
        DropTables();
        fServer = Connected();
        ASSERT_EQ(fConnectError, "");
        LimitDatabaseGrowth(0);
        auto source = Load("source.ini", setup);
        TSetupDocument& document = source->Document;
        TRecordingTransfer importing;
        EXPECT_FALSE(
            TParameterTransfer(document, *fServer, importing, &document.Holdings()).Import(mode));
        const bool whole = mode == TMode::AllOrNothing;
        EXPECT_EQ(importing.Has("The import was undone: the database holds nothing of it"), whole);
        EXPECT_EQ(Rows("NB_SITESENSORS"), whole ? 0 : 1);
        EXPECT_EQ(
            RawValue("SELECT count(*) FROM NB_SITESENSORS WHERE STE_STATION_ID = 'BIG'").toInt(),
            0);
        EXPECT_EQ(RawValue("SELECT count(*) FROM NB_SITES WHERE STATION_ID = 'BIG'").toInt(), 0);
        EXPECT_EQ(Rows("NB_SITES"), whole ? 0 : 1);
        const auto undone = std::count_if(
            importing.Lines.begin(), importing.Lines.end(), [](const std::string& line) {
                return line.rfind("The database undid the transaction after a failure", 0) == 0;
            });
        EXPECT_EQ(undone, whole ? 0 : 1);
        // The first refusal ends an all-or-nothing import: no line for each write after it.
        const auto refused = std::count_if(
            importing.Lines.begin(), importing.Lines.end(), [](const std::string& line) {
                return line.find("not written: the database undid") != std::string::npos;
            });
        if (whole) {
            EXPECT_EQ(refused, 0);
        }
        // What the database lacks is not taken as held: the file keeps it.
        EXPECT_FALSE(document.Holdings().Holds("STATION:BIG"));
        EXPECT_FALSE(document.Holdings().Holds("SENSOR:BIG:S0"));
        EXPECT_EQ(document.Holdings().Holds("STATION:SMALL"), !whole);
        ASSERT_TRUE(document.SaveSetup(document.FileName()));
        const std::string saved = test::ReadWholeFile(document.FileName());
        EXPECT_NE(saved.find("[STATION:BIG]"), std::string::npos);
        EXPECT_NE(saved.find("[SENSOR:BIG:S0]"), std::string::npos);
        EXPECT_NE(saved.find("[SENSOR:BIG:S39]"), std::string::npos);
        EXPECT_EQ(saved.find("[STATION:SMALL]") == std::string::npos, !whole);
        fServer->Disconnect();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ParameterTransferTest,
                         ::testing::Values(TSqlEngine::SQLite, TSqlEngine::PostgreSQL),
                         test::EngineName);

} // namespace
} // namespace nb
