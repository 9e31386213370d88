/*
 * Exercises the topic edit functions on a loaded setup document, with a recording edit host in
 * place of the parameter database and the DDE server. The fixture loads one setup in which station
 * ABC is a prefix of ABCD and COM1 is named from several lists. Each test calls one edit and then
 * checks the store's items, the sections of the document's image and the host's recorded calls.
 * The FilterList cases at the end need no document.
 */
#include "store/TopicEditing.h"

#include "platform/core/TextCase.h"
#include "store/SetupDocument.h"
#include "tests/support/ExpectItems.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

// The database's answer is set by Database: Accepts and Refuses record the call and return true or
// false, and Missing throws TNoDataServer. DdeRemoved collects every item name the edit asks to
// drop from DDE.
class TRecordingEditHost : public IEditHost {
public:
    enum class TDatabase { Accepts, Refuses, Missing } Database = TDatabase::Accepts;
    std::vector<std::string> DdeRemoved, DatabaseCalls;

    bool DatabaseDeleteStation(std::string_view station) override {
        return Ask("station " + std::string(station));
    }
    bool DatabaseDeleteSensor(std::string_view station, std::string_view sensor) override {
        return Ask("sensor " + std::string(station) + "." + std::string(sensor));
    }
    bool DatabaseDeletePollGroup(std::string_view group) override {
        return Ask("pollgroup " + std::string(group));
    }
    void RemoveDdeItem(std::string_view name) override { DdeRemoved.emplace_back(name); }

private:
    // The throw comes before the push, so a missing database leaves DatabaseCalls unchanged.
    bool Ask(std::string call) {
        if (Database == TDatabase::Missing)
            throw TNoDataServer();
        DatabaseCalls.push_back(std::move(call));
        return Database == TDatabase::Accepts;
    }
};

class TopicEditingTest : public ::testing::Test {
protected:
    // Station ABC shares a prefix with ABCD and appears in lists, a UNITS value and per-sensor
    // sections. This lets each test see that only whole names are matched.
    void SetUp() override {
        ASSERT_TRUE(fDocument.LoadSetupFile(fDir.Write(
            "NIMBARA.INI", "[General]\nVersion=3\nStations=ABC,ABCD\n"
                           "[Station:ABC]\nSensors=WL,RAIN\nComPort=COM1\n"
                           "[Station:ABCD]\nSensors=WL\nComPort=COM1\n"
                           "[Sensor:ABC:WL]\nUnits=ft\n[Sensor:ABC:RAIN]\nUnits=mm\n"
                           "[Sensor:ABCD:WL]\nUnits=m\n[GOESTIMED:ABC:WL]\nEnable=YES\n"
                           "[Taginfo:ABC]\nWL=WL\n[UNITS]\n101=ABC\n102=ABCD\n"
                           "[PollGroup:1]\nStations=ABC,ABCD\n[PollGroup:2]\nStations=ABC\n"
                           "[DataServer]\nDataFiles=ABC\nStoreGroups=1,2\n"
                           "[RtuServer]\nComPort=COM1,COM2\nPollGroups=1,2\n"
                           "[XLink]\nComPort=COM1\n[COM1]\nType=Direct\nBaud=9600\n")));
    }
    // Reads the store, giving "<missing>" for an absent item.
    std::string Value(std::string_view name) { return test::ItemValue(*fDocument.Store(), name); }
    void ExpectItems(std::initializer_list<std::pair<std::string_view, std::string_view>> items) {
        test::ExpectItems(*fDocument.Store(), items);
    }
    // Asks the document's image, which is kept apart from the store, so both must be checked after
    // an edit.
    bool InImage(std::string_view section) { return fDocument.Image().SectionExists(section); }

    test::TTempDir fDir;
    test::TRecordingProgress fProgress;
    // Members are built in declaration order, so fDir and fProgress exist before the document that
    // uses fProgress.
    TSetupDocument fDocument{fProgress, fProgress.Services()};
    TRecordingEditHost fEdit;
};

// One database call is expected, naming only ABC. Every ABC section goes, and the UNITS value
// naming ABC goes. PollGroup:2's list held only ABC, so its item is removed rather than left
// empty.
TEST_F(TopicEditingTest, DeleteStationLeavesTheLongerNameAlone) {
    ASSERT_TRUE(DeleteStation(fDocument, fEdit, "ABC"));
    EXPECT_EQ(fEdit.DatabaseCalls, std::vector<std::string>{"station ABC"});
    EXPECT_EQ(Value("General,Stations"), "ABCD");
    for (const char* gone :
         {"Station:ABC,Sensors", "Sensor:ABC:WL,Units", "Sensor:ABC:RAIN,Units",
          "GOESTIMED:ABC:WL,Enable", "Taginfo:ABC,WL", "PollGroup:2,Stations", "UNITS,101"})
        EXPECT_EQ(Value(gone), "<missing>") << gone;
    ExpectItems({
        {"PollGroup:1,Stations", "ABCD"},
        {"Station:ABCD,Sensors", "WL"},
        {"Sensor:ABCD:WL,Units", "m"},
        {"UNITS,102", "ABCD"},
        {"DataServer,DataFiles", "ABC"} // never touched
    });
    EXPECT_FALSE(InImage("Station:ABC"));
    EXPECT_FALSE(InImage("Sensor:ABC:WL"));
    EXPECT_FALSE(InImage("Taginfo:ABC"));
    EXPECT_TRUE(InImage("Station:ABCD"));
    // Deleting a station asks no DDE removals.
    EXPECT_TRUE(fEdit.DdeRemoved.empty());
}

// A refused call returns false and a missing database throws. Either way the item count, the image
// sections and the poll group list must stay as loaded.
TEST_F(TopicEditingTest, DatabaseRefusalOrAbsenceChangesNothing) {
    const std::size_t count = fDocument.Store()->Count();
    fEdit.Database = TRecordingEditHost::TDatabase::Refuses;
    EXPECT_FALSE(DeleteStation(fDocument, fEdit, "ABC"));
    EXPECT_FALSE(DeleteSensor(fDocument, fEdit, "ABC", "WL"));
    EXPECT_FALSE(DeletePollGroup(fDocument, fEdit, "1"));
    fEdit.Database = TRecordingEditHost::TDatabase::Missing;
    EXPECT_THROW(DeleteStation(fDocument, fEdit, "ABC"), TNoDataServer);
    EXPECT_THROW(DeletePollGroup(fDocument, fEdit, "1"), TNoDataServer);
    EXPECT_EQ(fDocument.Store()->Count(), count);
    EXPECT_TRUE(InImage("Station:ABC"));
    EXPECT_TRUE(InImage("PollGroup:1"));
    EXPECT_EQ(Value("RtuServer,PollGroups"), "1,2");
}

// Only ABC's WL goes, with its GOESTIMED section. RAIN stays, and so does ABCD's own WL.
TEST_F(TopicEditingTest, DeleteSensorOfOneStation) {
    ASSERT_TRUE(DeleteSensor(fDocument, fEdit, "ABC", "WL"));
    ExpectItems({{"Station:ABC,Sensors", "RAIN"},
                 {"Sensor:ABC:WL,Units", "<missing>"},
                 {"GOESTIMED:ABC:WL,Enable", "<missing>"},
                 {"Sensor:ABC:RAIN,Units", "mm"},
                 {"Station:ABCD,Sensors", "WL"},
                 {"Sensor:ABCD:WL,Units", "m"}});
}

// Port lists lose the entry but keep the item, even when it ends up empty. This differs from the
// station delete above, where an emptied poll group list is removed.
TEST_F(TopicEditingTest, DeleteComPortKeepsEmptiedLists) {
    ASSERT_TRUE(DeleteComPort(fDocument, fEdit, "COM1"));
    EXPECT_EQ(Value("COM1,Type"), "<missing>");
    EXPECT_FALSE(InImage("COM1"));
    ExpectItems({{"RtuServer,ComPort", "COM2"},
                 {"XLink,ComPort", ""}, // named only that port: empty, not dropped
                 {"Station:ABC,ComPort", ""}});
    // The removed DDE names come in the order Baud, Type.
    EXPECT_EQ((std::vector<std::string>{"COM1,Baud", "COM1,Type"}), fEdit.DdeRemoved);
}

// A topic of "*" means every topic holding that item, and an item of "*" means the whole topic. A
// single-item delete also drops the value from the image and asks for its DDE removal.
TEST_F(TopicEditingTest, DeleteTopicItemForms) {
    DeleteTopicItem(fDocument, fEdit, "*", "Units");
    EXPECT_EQ(Value("Sensor:ABC:WL,Units"), "<missing>");
    EXPECT_EQ(Value("Sensor:ABCD:WL,Units"), "<missing>");
    DeleteTopicItem(fDocument, fEdit, "Station:ABC", "*");
    EXPECT_EQ(Value("Station:ABC,Sensors"), "<missing>");
    EXPECT_EQ(Value("Station:ABC,ComPort"), "<missing>");
    EXPECT_FALSE(InImage("Station:ABC"));
    EXPECT_EQ(Value("Station:ABCD,Sensors"), "WL");
    DeleteTopicItem(fDocument, fEdit, "UNITS", "101");
    EXPECT_EQ(Value("UNITS,101"), "<missing>");
    EXPECT_FALSE(fDocument.Image().ValueExists("UNITS", "101"));
    EXPECT_EQ(fEdit.DdeRemoved.back(), "UNITS,101");
}

TEST_F(TopicEditingTest, RenameTopicMovesItemsAndListEntries) {
    // The rename moves each item to the new topic and rewrites list entries in place: COM9 keeps
    // COM1's place before COM2.
    ASSERT_TRUE(RenameTopic(fDocument, fEdit, "COM1", "COM9"));
    ExpectItems({{"COM9,Type", "Direct"}, {"COM9,Baud", "9600"}, {"COM1,Type", "<missing>"}});
    EXPECT_FALSE(InImage("COM1"));
    ExpectItems({{"RtuServer,ComPort", "COM9,COM2"},
                 {"XLink,ComPort", "COM9"},
                 {"Station:ABC,ComPort", "COM9"}});
    // Every other item is still found: the store stayed sorted.
    EXPECT_EQ(Value("General,Stations"), "ABC,ABCD");
    EXPECT_EQ(Value("UNITS,102"), "ABCD");
    // previous starts empty, so the first item always passes. The strict "less than" also rejects
    // two items with the same name in any case.
    std::string previous;
    fDocument.Store()->ForEach([&](TDataItem& item) {
        EXPECT_LT(CompareNoCase(previous, item.Name()), 0) << item.Name();
        previous = item.Name();
    });
}

// A poll group delete goes through the database host and edits RtuServer's list. A data store
// group delete takes no host and edits DataServer's list.
TEST_F(TopicEditingTest, GroupDeletesEditTheirLists) {
    ASSERT_TRUE(DeletePollGroup(fDocument, fEdit, "1"));
    EXPECT_EQ(Value("RtuServer,PollGroups"), "2");
    EXPECT_FALSE(InImage("PollGroup:1"));
    ASSERT_TRUE(DeleteDataStoreGroup(fDocument, "2"));
    EXPECT_EQ(Value("DataServer,StoreGroups"), "1");
}

// FilterList drops every entry equal to Name, ignoring case, and sets dropped only when one went.
// "AB" and "A B" are not "A". A line break ends the list, so "C" after CR LF is dropped along with
// the matched "B".
TEST(FilterListTest, Cases) {
    struct Case {
        const char *List, *Name, *Result;
        bool Dropped;
    };
    const Case cases[] = {{"A,B,A", "a", "B", true},
                          {"A", "A", "", true},
                          {"AB,A B", "A", "AB,A B", false},
                          {"A,B\r\nC", "B", "A", true}};
    for (const Case& c : cases) {
        bool dropped = false;
        EXPECT_EQ(FilterList(c.List, c.Name, dropped), c.Result) << c.List;
        EXPECT_EQ(dropped, c.Dropped) << c.List;
    }
}

} // namespace
} // namespace nb
