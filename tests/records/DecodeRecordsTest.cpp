/*
 * Tests reading and writing of per-sensor decode setups held in a loaded setup document. It covers
 * the defaults, lookup through a station's template, the rules that decide which fields a write
 * stores or resets, and copying and removal of section chains linked by More items. Each test
 * loads setup text through the fixture, then checks items by their "topic,field" names with Value,
 * Modified and ExpectItems.
 */
#include "records/DecodeRecords.h"

#include "tests/support/LoadedSetupTest.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

class DecodeRecordsTest : public test::TLoadedSetupTest {
protected:
    // Matching the topic followed by its comma keeps a topic such as GOESTIMED:S1:A from also
    // taking the items of GOESTIMED:S1:A2.
    std::vector<std::string> ItemsOf(const std::string& topic) {
        std::vector<std::string> names;
        fDocument.Store()->ForEachWithPrefix(
            topic + ",", [&](const TDataItem& item) { names.push_back(item.Name()); });
        return names;
    }
};

TEST_F(DecodeRecordsTest, DefaultsReadAndTimes) {
    // S1 has no decode section of its own but names STATION:TPL as its template, while S2 has its
    // own section whose two time fields cannot be parsed.
    Load("[STATION:S1]\nTemplate=STATION:TPL\n[GOESTIMED:TPL:A]\nEnable=YES\nSize=5\n"
         "[GOESTIMED:S2:B]\nEnable=NO\nDeltaTime=bad\nRoundOffTime=bad\n");
    TSensorDecodeSetup entry;
    DefaultSensorDecodeSetup("GOESTIMED", "S1", "A", entry);
    EXPECT_EQ(entry.Format, "6BIT");
    EXPECT_EQ(entry.DeltaTime, -900);
    EXPECT_EQ(entry.RoundOffTime, 900);
    EXPECT_EQ(entry.Next, 3);
    // Found through the station's template.
    ASSERT_TRUE(ReadSensorDecodeSetup(fDocument, "GOESTIMED", "S1", "A", entry));
    EXPECT_TRUE(entry.Enable);
    EXPECT_EQ(entry.Size, 5);
    EXPECT_EQ(entry.Station, "S1");
    // Scan errors give 900 for both DeltaTime and RoundOffTime.
    DefaultSensorDecodeSetup("GOESTIMED", "S2", "B", entry);
    // Both unparseable times read as 900, so DeltaTime does not keep its -900 default on a scan
    // error.
    ASSERT_TRUE(ReadSensorDecodeSetup(fDocument, "GOESTIMED", "S2", "B", entry));
    EXPECT_EQ(entry.DeltaTime, 900);
    EXPECT_EQ(entry.RoundOffTime, 900);
    // No Enable item, own or inherited: not found, record untouched.
    TSensorDecodeSetup missing;
    missing.Format = "keep";
    // INTLTIMED has no section for S1 or its template, so the read fails and must leave the record
    // as it was.
    EXPECT_FALSE(ReadSensorDecodeSetup(fDocument, "INTLTIMED", "S1", "A", missing));
    EXPECT_EQ(missing.Format, "keep");
}

TEST_F(DecodeRecordsTest, WriteRules) {
    Load("[General]\nStations=S1\n");
    TSensorDecodeSetup entry;
    DefaultSensorDecodeSetup("GOESTIMED", "S1", "A", entry);
    // Everything equal to the stored and the default values: only Enable is stored.
    WriteSensorDecodeSetup(fDocument, "GOESTIMED", "S1", "A", entry);
    // A record equal to the defaults leaves exactly one item under the topic.
    EXPECT_EQ(ItemsOf("GOESTIMED:S1:A"), std::vector<std::string>{"GOESTIMED:S1:A,Enable"});

    entry.DeltaTime = 0;
    entry.Size = 7;
    WriteSensorDecodeSetup(fDocument, "GOESTIMED", "S1", "A", entry);
    // A zero DeltaTime is written as -00:15:00 and reads back as -900, so zero is not stored as
    // itself.
    EXPECT_EQ(Value("GOESTIMED:S1:A,DeltaTime"), "-00:15:00");
    EXPECT_EQ(Value("GOESTIMED:S1:A,Size"), "7");
    TSensorDecodeSetup back;
    DefaultSensorDecodeSetup("GOESTIMED", "S1", "A", back);
    ASSERT_TRUE(ReadSensorDecodeSetup(fDocument, "GOESTIMED", "S1", "A", back));
    EXPECT_EQ(back.DeltaTime, -900);
    EXPECT_EQ(back.Size, 7);

    entry.DeltaTime = -1800;
    WriteSensorDecodeSetup(fDocument, "GOESTIMED", "S1", "A", entry);
    // A non-default negative time is stored with its sign: -1800 seconds is -00:30:00.
    EXPECT_EQ(Value("GOESTIMED:S1:A,DeltaTime"), "-00:30:00");
    // Back to the default: stored once (it differs from the stored 7), then, equal
    // to both, reset so that the key leaves the file.
    entry.Size = 3;
    WriteSensorDecodeSetup(fDocument, "GOESTIMED", "S1", "A", entry);
    EXPECT_EQ(Value("GOESTIMED:S1:A,Size"), "3");
    EXPECT_TRUE(Modified("GOESTIMED:S1:A,Size"));
    WriteSensorDecodeSetup(fDocument, "GOESTIMED", "S1", "A", entry);
    EXPECT_FALSE(Modified("GOESTIMED:S1:A,Size"));
}

TEST_F(DecodeRecordsTest, WritingBackAnInheritedValueKeepsItInherited) {
    Load("[STATION:S1]\nTemplate=STATION:TPL\n[GOESTIMED:TPL:A]\nEnable=YES\nSize=5\n"
         "[GOESTIMED:S1:A]\nEnable=YES\nPos=9\n");
    TSensorDecodeSetup entry;
    DefaultSensorDecodeSetup("GOESTIMED", "S1", "A", entry);
    ASSERT_TRUE(ReadSensorDecodeSetup(fDocument, "GOESTIMED", "S1", "A", entry));
    EXPECT_EQ(entry.Size, 5); // from the template
    WriteSensorDecodeSetup(fDocument, "GOESTIMED", "S1", "A", entry);
    // Writing back an unchanged inherited value stores nothing on S1, so later changes to the
    // template still reach it.
    EXPECT_EQ(Value("GOESTIMED:S1:A,Size"), "<missing>"); // still inherits
    EXPECT_EQ(Value("GOESTIMED:S1:A,Pos"), "9");          // its own value stays
    // Changing only the template changes what S1 reads, which shows that the write did not store a
    // copy.
    fDocument.SetSetupValue("GOESTIMED:TPL:A,Size", "6");
    ASSERT_TRUE(ReadSensorDecodeSetup(fDocument, "GOESTIMED", "S1", "A", entry));
    EXPECT_EQ(entry.Size, 6);
    // A changed value is the station's own from then on.
    entry.Size = 8;
    WriteSensorDecodeSetup(fDocument, "GOESTIMED", "S1", "A", entry);
    EXPECT_EQ(Value("GOESTIMED:S1:A,Size"), "8");
}

TEST_F(DecodeRecordsTest, TemplateChains) {
    Load("[GOESTIMED:TPL:A]\nEnable=YES\nMore=GOESTIMED:TPL:A2\n"
         "[GOESTIMED:TPL:A2]\nEnable=YES\nPos=20\nMore=GOESTIMED:TPL:A3\n"
         "[INTLTIMED:TPL:A]\nEnable=YES\n");
    // Copies the decode chains of template TPL's sensor A to station S1, renaming the sections and
    // their More links to S1; a chain ends at the first linked section that does not exist.
    CopyDecodeChains(fDocument, "S1", "TPL", "A");
    // The head of the copied chain records the template section it came from in a Template item.
    ExpectItems({{"GOESTIMED:S1:A,More", "GOESTIMED:S1:A2"},
                 {"GOESTIMED:S1:A,Template", "GOESTIMED:TPL:A"},
                 {"GOESTIMED:S1:A2,Pos", "20"},
                 {"GOESTIMED:S1:A2,More", "GOESTIMED:S1:A3"}, // A3 does not exist: ends
                 {"INTLTIMED:S1:A,Enable", "YES"}});
    // The template has no GOESRANDOM section, so none is made for S1.
    EXPECT_TRUE(ItemsOf("GOESRANDOM:S1:A").empty());

    // Removal follows the More links from S1's sections, so the linked A2 goes too, while the
    // template's sections stay.
    RemoveDecodeChains(fDocument, "S1", "A");
    EXPECT_TRUE(ItemsOf("GOESTIMED:S1:A").empty());
    EXPECT_TRUE(ItemsOf("GOESTIMED:S1:A2").empty());
    EXPECT_TRUE(ItemsOf("INTLTIMED:S1:A").empty());
    EXPECT_FALSE(ItemsOf("GOESTIMED:TPL:A").empty()); // the template keeps its own
}

} // namespace
} // namespace nb
