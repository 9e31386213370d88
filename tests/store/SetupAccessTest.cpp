/*
 * Checks how setup names split into a topic and an item, and how a loaded setup document reads and
 * writes items through its store. The fixture loads one INI text and turns AutoAdd off, so every
 * test starts from the same store. That text holds template stations, a station whose template has
 * no items, and looping template chains. Reads go through GetSetupValue with the default "dflt"
 * and report whether the value was found and whether a template supplied it. Writes go through
 * SetSetupValue, SetSetupValueUnsaved and SetSetupValues, and the tests then check the store's
 * values, its saving marks, the file image and the advises recorded by the progress object.
 */
#include "store/ItemNames.h"
#include "store/Scanner.h"
#include "store/SetupDocument.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace nb {
namespace {

// Each case gives a raw name, the topic and item SplitItemName should yield, and whether the name
// is the wildcard form. An empty name and an empty topic both fall back to General,Error. A name
// without a comma, or with only a trailing comma, becomes an item of General. A third field is
// dropped, and CR or LF cuts a field short.
TEST(SplitItemNameTest, Rules) {
    struct TCase {
        const char* Name;
        const char* Topic;
        const char* Item;
        bool Wildcard;
    } cases[] = {
        {"General,Version", "General", "Version", false},
        {"", "General", "Error", false},
        {",x", "General", "Error", false},
        {"Version", "General", "Version", false},
        {"STATION:A,", "General", "STATION:A", false},
        {"A,B,C", "A", "B", false},
        {"STATION:A,*", "STATION:A", "*", true},
        {"A\r,B", "General", "A", false},
        {"A,B\nC,D", "A", "B", false},
    };
    for (const TCase& c : cases) {
        std::string topic, item, normalised;
        // The normalised name is the topic and item joined by one comma, whatever the raw spelling
        // was.
        EXPECT_EQ(SplitItemName(c.Name, topic, item, normalised), c.Wildcard) << c.Name;
        EXPECT_EQ(topic, c.Topic) << c.Name;
        EXPECT_EQ(item, c.Item) << c.Name;
        EXPECT_EQ(normalised, std::string(c.Topic) + "," + c.Item) << c.Name;
        // The same as the scan that defines it.
        std::string scannedTopic, scannedItem;
        // The "%P%P" scan reads two fields, each ending at a comma or a line break. It is compared
        // only when both fields are non-empty, because the split fills empty parts with General or
        // Error while the scan leaves them empty.
        ScanText(c.Name, "%P%P", &scannedTopic, &scannedItem);
        if (!scannedTopic.empty() && !scannedItem.empty()) {
            EXPECT_EQ(topic, scannedTopic) << c.Name;
            EXPECT_EQ(item, scannedItem) << c.Name;
        }
    }
}

// A loaded setup with a template station TPL, a station ST1 that follows it, and a
// station ST2 without template.
class SetupAccessTest : public ::testing::Test {
protected:
    // TPL carries Units and Name, and its sensor WL carries Units. ST1 names TPL as its Template,
    // and EMPTYT names a topic with no items. LOOP:A names itself, while LOOP:B and LOOP:C name
    // each other, and only LOOP:C holds an item x.
    void SetUp() override {
        const std::string file = fDir.Write("NIMBARA.INI", "[General]\n"
                                                           "Version=3\n"
                                                           "[STATION:TPL]\n"
                                                           "Units=ft\n"
                                                           "Name=Template\n"
                                                           "[STATION:ST1]\n"
                                                           "Template=STATION:TPL\n"
                                                           "Name=River\n"
                                                           "[STATION:EMPTYT]\n"
                                                           "Template=STATION:NOITEMS\n"
                                                           "[SENSOR:TPL:WL]\n"
                                                           "Units=m\n"
                                                           "[LOOP:A]\n"
                                                           "Template=LOOP:A\n"
                                                           "[LOOP:B]\n"
                                                           "Template=LOOP:C\n"
                                                           "[LOOP:C]\n"
                                                           "Template=LOOP:B\n"
                                                           "x=in C\n");
        ASSERT_TRUE(fDocument.LoadSetupFile(file));
        // With AutoAdd off, the write tests can show that SetSetupValue still creates a new item
        // on its own.
        fDocument.Store()->SetAutoAdd(false, "");
    }

    // A result equal to "dflt" means nothing was found. The ok flag is written only when a pointer
    // is given, and fromTemplate is passed on to GetSetupValue as given.
    std::string Read(std::string_view name, bool* ok = nullptr, bool* fromTemplate = nullptr) {
        std::string value;
        const bool result = fDocument.GetSetupValue(name, "dflt", value, fromTemplate);
        if (ok)
            *ok = result;
        return value;
    }

    test::TTempDir fDir;
    test::TRecordingProgress fProgress;
    TSetupDocument fDocument{fProgress, fProgress.Services()};
};

TEST_F(SetupAccessTest, ReadsWithTemplateFallback) {
    // The flags start opposite to their expected values, so each expectation shows that the call
    // really wrote them.
    bool ok = false, fromTemplate = true;
    EXPECT_EQ(Read("STATION:ST1,Name", &ok, &fromTemplate), "River");
    EXPECT_TRUE(ok);
    EXPECT_FALSE(fromTemplate);
    // Names match without regard to case. ST1 has no Units, so the value comes from STATION:TPL
    // through ST1's Template item, and fromTemplate turns true.
    EXPECT_EQ(Read("station:st1,units", &ok, &fromTemplate), "ft");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(fromTemplate);
    // A sensor of a station that follows a template reads the template's sensor.
    EXPECT_EQ(Read("SENSOR:ST1:WL,Units", &ok, &fromTemplate), "m");
    EXPECT_TRUE(fromTemplate);
    // '-' switches fallback off.
    EXPECT_EQ(Read("-STATION:ST1,Units", &ok, &fromTemplate), "dflt");
    // The default came back, and since no template step was taken, fromTemplate stays false.
    EXPECT_FALSE(ok);
    EXPECT_FALSE(fromTemplate);
    // A missing item with no template gives the default.
    EXPECT_EQ(Read("STATION:ST2,Units", &ok), "dflt");
    EXPECT_FALSE(ok);
    // A template chain that loops ends after its 33 steps.
    EXPECT_EQ(Read("LOOP:A,x", &ok, &fromTemplate), "dflt");
    EXPECT_FALSE(ok);
    // fromTemplate is true even though nothing was found, because template steps were taken before
    // giving up.
    EXPECT_TRUE(fromTemplate);
    // In a cycle of two, a value one step away is found and a missing one is not.
    EXPECT_EQ(Read("LOOP:B,x", &ok), "in C");
    EXPECT_TRUE(ok);
    EXPECT_EQ(Read("LOOP:B,y", &ok), "dflt");
    EXPECT_FALSE(ok);
    // Reads never create items.
    EXPECT_FALSE(fDocument.Store()->ItemExists("STATION:ST2,Template"));
    EXPECT_FALSE(fDocument.Store()->ItemExists("STATION:ST2,Units"));
}

// Even with AutoAdd on, reads of a missing station, a missing sensor and a wildcard on a missing
// topic leave the store's item count unchanged.
TEST_F(SetupAccessTest, ReadsNeverCreateEvenWithAutoAddOn) {
    fDocument.Store()->SetAutoAdd(true, "");
    const std::size_t before = fDocument.Store()->Count();
    Read("STATION:NONE,Units");
    Read("SENSOR:NONE:X,Units");
    Read("NOTOPIC,*");
    EXPECT_EQ(fDocument.Store()->Count(), before);
}

TEST_F(SetupAccessTest, WildcardListsTheTopicsItems) {
    bool ok = false, fromTemplate = true;
    // The wildcard value joins the topic's item names with commas in name order, not file order:
    // the file lists ST1's Template before its Name.
    EXPECT_EQ(Read("STATION:ST1,*", &ok, &fromTemplate), "Name,Template");
    EXPECT_TRUE(ok);
    EXPECT_FALSE(fromTemplate);
    EXPECT_EQ(Read("Station:Tpl,*"), "Name,Units");
    // No items: the template's items, found with one template step.
    EXPECT_EQ(Read("SENSOR:ST1:WL,*", &ok, &fromTemplate), "Units");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(fromTemplate);
    // Nothing found: an empty value, not the default.
    EXPECT_EQ(Read("STATION:ST2,*", &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(Read("-SENSOR:ST1:WL,*", &ok), "");
    EXPECT_FALSE(ok);
    // A template whose topic has no items either: empty, after one template step.
    EXPECT_EQ(Read("SENSOR:EMPTYT:WL,*", &ok, &fromTemplate), "");
    EXPECT_FALSE(ok);
    EXPECT_TRUE(fromTemplate);
    // General gathers the names without a comma as well.
    const std::string general = Read("General,*");
    EXPECT_NE(general.find("SetupLoad"), std::string::npos);
    EXPECT_NE(general.find("Version"), std::string::npos);
}

// ResolveTemplate gives the same item under the template named by the station's Template item. For
// a STATION topic it replaces the whole topic; for SENSOR and GOESTIMED topics it replaces the
// station part. It returns false for General, for ST2 (which has no Template), and for an unknown
// topic kind even when the station has a template.
TEST_F(SetupAccessTest, ResolveTemplateSteps) {
    std::string resolved;
    EXPECT_TRUE(fDocument.ResolveTemplate("STATION:ST1,Units", resolved));
    EXPECT_EQ(resolved, "STATION:TPL,Units");
    EXPECT_TRUE(fDocument.ResolveTemplate("SENSOR:ST1:WL,Units", resolved));
    EXPECT_EQ(resolved, "SENSOR:TPL:WL,Units");
    EXPECT_TRUE(fDocument.ResolveTemplate("GOESTIMED:ST1,x", resolved));
    EXPECT_EQ(resolved, "GOESTIMED:TPL,x");
    EXPECT_FALSE(fDocument.ResolveTemplate("General,Version", resolved));
    EXPECT_FALSE(fDocument.ResolveTemplate("SENSOR:ST2:WL,Units", resolved));
    EXPECT_FALSE(fDocument.ResolveTemplate("UNKNOWN:ST1,x", resolved));
}

TEST_F(SetupAccessTest, WritesDetectChangesAndNotify) {
    TNBSetupDatabase& store = *fDocument.Store();
    // The advise link makes changes to ST1,Name visible in Advises. The list is then cleared of
    // anything recorded so far, and the item's saving mark is cleared.
    store.AdviseStart("STATION:ST1,Name");
    fProgress.Advises.clear();
    store.SetModified("STATION:ST1,Name", false);

    // Writing the same value publishes nothing. Writing "RIVER" over "River" publishes one advise,
    // so values compare with case even though names match without it.
    EXPECT_TRUE(fDocument.SetSetupValue("STATION:ST1,Name", "River"));
    EXPECT_TRUE(fProgress.Advises.empty());

    EXPECT_TRUE(fDocument.SetSetupValue("STATION:ST1,Name", "RIVER"));
    EXPECT_EQ(fProgress.Advises, std::vector<std::string>{"NBSetup|DATA!STATION:ST1,Name=RIVER"});

    // With the third argument true, the call returns true but the stored value stays as it was.
    EXPECT_TRUE(fDocument.SetSetupValue("STATION:ST1,Name", "skipped", true));
    std::string value;
    fDocument.GetSetupValue("STATION:ST1,Name", "", value);
    EXPECT_EQ(value, "RIVER");

    // A new item is created even with AutoAdd off, and marked for saving.
    EXPECT_TRUE(fDocument.SetSetupValue("New,Item", ""));
    EXPECT_TRUE(store.ItemExists("New,Item"));

    // STATION:ST2,Name did not exist, and the write creates it.
    EXPECT_TRUE(fDocument.SetTopicItem("STATION:ST2", "Name", "Lake"));
    fDocument.GetSetupValue("STATION:ST2,Name", "", value);
    EXPECT_EQ(value, "Lake");
}

// SetSetupValueUnsaved changes the store's value but drops the key from the file image and leaves
// the item's saving mark clear. For a missing name it returns true and creates nothing.
TEST_F(SetupAccessTest, UnsavedWritesLeaveTheFileImage) {
    TNBSetupDatabase& store = *fDocument.Store();
    EXPECT_TRUE(fDocument.Image().ValueExists("STATION:ST1", "Name"));
    EXPECT_TRUE(fDocument.SetSetupValueUnsaved("STATION:ST1,Name", "Db"));
    std::string value;
    fDocument.GetSetupValue("STATION:ST1,Name", "", value);
    EXPECT_EQ(value, "Db");
    EXPECT_FALSE(fDocument.Image().ValueExists("STATION:ST1", "Name"));
    // Finds ST1,Name by its exact spelling in order to read its saving mark.
    std::size_t index = 0;
    for (; index < store.Count(); ++index)
        if (store.ItemAt(index).Name() == "STATION:ST1,Name")
            break;
    EXPECT_FALSE(store.ItemAt(index).Modified());
    // A missing item stays missing.
    EXPECT_TRUE(fDocument.SetSetupValueUnsaved("STATION:ST9,Name", "x"));
    EXPECT_FALSE(store.ItemExists("STATION:ST9,Name"));
}

// A record's writes in one pass do what the writes one by one do: values, saving
// marks, the file image, notifications. A name the file cannot carry ends them:
// those before it in name order stay done, the rest are not.
TEST_F(SetupAccessTest, WritesInOnePassAsOneByOne) {
    // ST1,Name is advised and ST1,Template's saving mark is cleared. This lets the batch show both
    // an advised change and an unchanged write that leaves the mark clear.
    TNBSetupDatabase& store = *fDocument.Store();
    store.AdviseStart("STATION:ST1,Name");
    store.SetModified("STATION:ST1,Template", false);
    fProgress.Advises.clear();
    using TResult = TNBDataBase::TStoreResult;
    // Each write holds a name, a value and whether to save; false takes the unsaved path.
    // SetSetupValues fills in each entry's Result.
    std::vector<TSetupAccess::TItemWrite> writes{
        {"STATION:ST1,Units", "m", true},              // new
        {"STATION:ST1,Name", "Lake", true},            // changed, advised
        {"STATION:ST1,Template", "STATION:TPL", true}, // unchanged
        {"STATION:TPL,Units", "ft", false},            // unsaved: leaves the file
        {"STATION:ST9,Name", "x", false},              // unsaved: stays missing
    };
    EXPECT_TRUE(fDocument.SetSetupValues(writes));
    const TResult expected[] = {TResult::Changed, TResult::ChangedWatched, TResult::Unchanged,
                                TResult::Changed, TResult::Missing};
    for (std::size_t i = 0; i < writes.size(); ++i)
        EXPECT_EQ(writes[i].Result, expected[i]) << writes[i].Name;
    // The '-' prefix reads without template fallback, so "m" must come from the newly created
    // item.
    EXPECT_EQ(Read("-STATION:ST1,Units"), "m");
    EXPECT_EQ(Read("STATION:ST1,Name"), "Lake");
    EXPECT_FALSE(store.ItemExists("STATION:ST9,Name"));
    EXPECT_FALSE(fDocument.Image().ValueExists("STATION:TPL", "Units"));
    EXPECT_TRUE(fDocument.Image().ValueExists("STATION:ST1", "Template"));
    EXPECT_EQ(fProgress.Advises, std::vector<std::string>{"NBSetup|DATA!STATION:ST1,Name=Lake"});
    // Reads an item's saving mark by exact name, and fails the test if the item is absent.
    auto modified = [&](std::string_view name) {
        for (std::size_t i = 0; i < store.Count(); ++i)
            if (store.ItemAt(i).Name() == name)
                return store.ItemAt(i).Modified();
        ADD_FAILURE() << name;
        return false;
    };
    // The new and changed saved writes are marked. The unchanged write and the unsaved write are
    // not.
    EXPECT_TRUE(modified("STATION:ST1,Units"));
    EXPECT_TRUE(modified("STATION:ST1,Name"));
    EXPECT_FALSE(modified("STATION:ST1,Template"));
    EXPECT_FALSE(modified("STATION:TPL,Units"));

    // The key "B=x" holds '=', so the file cannot carry it, and SetSetupValues throws
    // TBadItemName. Writes go in name order A, B=x, C, so A is stored before the throw while C,
    // though listed first, is not.
    std::vector<TSetupAccess::TItemWrite> refused{
        {"STATION:ST2,C", "3", true}, {"STATION:ST2,B=x", "2", true}, {"STATION:ST2,A", "1", true}};
    EXPECT_THROW(fDocument.SetSetupValues(refused), TBadItemName);
    EXPECT_TRUE(store.ItemExists("STATION:ST2,A"));
    EXPECT_FALSE(store.ItemExists("STATION:ST2,B=x"));
    EXPECT_FALSE(store.ItemExists("STATION:ST2,C"));
}

} // namespace
} // namespace nb
