/*
 * Checks TTopicReader against TSetupDocument::GetSetupValue, which serves as the reference: every
 * pairing of a topic and an item must give the same found flag, value and from-template flag. A
 * second test fills one topic with many items to exercise the reader's own lookup.
 */
#include "store/TopicReader.h"

#include "store/SetupDocument.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

// Every topic and item read through the reader gives what GetSetupValue gives:
// value, result and from-template flag, over the template shapes that occur
// (chains, self-reference, cycles, sensors through their station, template texts
// with commas, empty templates).
TEST(TopicReaderTest, ReadsAsGetSetupValueDoes) {
    test::TTempDir dir;
    test::TRecordingProgress host;
    TSetupDocument document(host, host.Services());
    ASSERT_TRUE(document.LoadSetupFile(dir.Write("NIMBARA.INI",
                                                 "[STATION:S1]\nTemplate=STATION:MID\nOwn=1\n"
                                                 "[STATION:MID]\nTemplate=STATION:TPL\nMid=2\n"
                                                 "[STATION:TPL]\nTemplate=STATION:TPL\nLongName=R\n"
                                                 "Units=ft\n"
                                                 "[SENSOR:TPL:WL]\nUnits=m\n[SENSOR:S2:WL]\n"
                                                 "Template=SENSOR:TPL:WL\nOwn=3\n"
                                                 "[STATION:COMMA]\nTemplate=STATION:TPL,Units\n"
                                                 "[STATION:EMPTY]\nTemplate=\n"
                                                 "[GOESTIMED:TPL:WL]\nSize=5\n"
                                                 "[LOOP:A]\nTemplate=LOOP:B\n[LOOP:B]\n"
                                                 "Template=LOOP:A\nX=b\n")));
    // Besides the template shapes, the topics include a lowercase name, an unknown topic and one
    // carrying a comma.
    const char* topics[] = {"STATION:S1",    "station:s1",      "STATION:MID",      "STATION:TPL",
                            "SENSOR:S1:WL",  "SENSOR:S2:WL",    "SENSOR:MID:WL",    "STATION:COMMA",
                            "STATION:EMPTY", "GOESTIMED:S1:WL", "GOESTIMED:MID:WL", "LOOP:A",
                            "LOOP:B",        "NOTOPIC",         "STATION:S1,extra"};
    // The items include a lowercase name, an item that no topic has, "*", an empty name and one
    // carrying a comma.
    const char* items[] = {"LongName", "units",   "Own", "Mid", "Template",  "Size",
                           "X",        "Missing", "*",   "",    "Units,More"};
    for (const char* topic : topics) {
        TTopicReader reader(document, topic);
        for (const char* item : items) {
            std::string expected, actual;
            bool expectedTemplate = false, actualTemplate = false;
            // The reference takes one "topic,item" string, so commas inside either part reach it
            // unsplit.
            const bool expectedFound = document.GetSetupValue(std::string(topic) + "," + item,
                                                              "dflt", expected, &expectedTemplate);
            const bool actualFound = reader.Find(item, "dflt", actual, &actualTemplate);
            // The trace names the topic and item pair in any failure of the checks below it.
            SCOPED_TRACE(std::string(topic) + " / " + item);
            EXPECT_EQ(actualFound, expectedFound);
            EXPECT_EQ(actual, expected);
            EXPECT_EQ(actualTemplate, expectedTemplate);
        }
    }
}

// A topic of many items: the reader's lookup table grows past its first size and
// resolves collisions; every item is found whatever its case, no other is.
TEST(TopicReaderTest, FindsEveryItemOfALargeTopic) {
    test::TTempDir dir;
    test::TRecordingProgress host;
    TSetupDocument document(host, host.Services());
    // The topic holds 300 items, named Field0 to Field299.
    std::string text = "[STATION:BIG]\n";
    for (int i = 0; i < 300; ++i)
        text += "Field" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
    ASSERT_TRUE(document.LoadSetupFile(dir.Write("NIMBARA.INI", text)));
    TTopicReader reader(document, "STATION:BIG");
    for (int i = 0; i < 300; ++i) {
        std::string value;
        // The case of the name is inverted, so each lookup must ignore case.
        EXPECT_TRUE(reader.Find("fIELD" + std::to_string(i), "", value));
        EXPECT_EQ(value, "v" + std::to_string(i));
    }
    std::string value;
    // A miss returns false and writes the default into value.
    EXPECT_FALSE(reader.Find("Field300", "dflt", value));
    EXPECT_EQ(value, "dflt");
    // "Field" is a prefix of every item but matches none.
    EXPECT_FALSE(reader.Find("Field", "dflt", value));
}

} // namespace
} // namespace nb
