/*
 * Checks how TSetupDocument loads an INI file into its store. It covers the parsing of sections
 * and keys, with repeats, odd lines and section names that sort unlike their full names. It also
 * covers the seeded defaults and General entries the load adds, and the status lines for files
 * that cannot be created or read. The save interval, reloads, advise counts that survive a reload
 * or a store renewal, event pumping during long loads and a refused nested load are tested too.
 * Each test gets a temporary directory and a recording progress object that collects status lines,
 * prompts, advises and event pump counts. The helpers read an item's value, existence and saving
 * mark straight from the store.
 */
#include "store/SetupDocument.h"

#include "platform/core/TextCase.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nb {
namespace {

class SetupDocumentTest : public ::testing::Test {
protected:
    // PeekValue also hands back a timestamp, which these tests do not use.
    std::string Value(std::string_view name) {
        std::string value;
        THostDateTime stamp;
        fDocument.Store()->PeekValue(name, value, stamp);
        return value;
    }
    bool Exists(std::string_view name) { return fDocument.Store()->ItemExists(name); }
    // Matches the name without case, and gives false both for a missing item and for one without a
    // saving mark.
    bool Modified(std::string_view name) {
        TNBSetupDatabase& store = *fDocument.Store();
        for (std::size_t i = 0; i < store.Count(); ++i)
            if (EqualNoCase(store.ItemAt(i).Name(), name))
                return store.ItemAt(i).Modified();
        return false;
    }

    test::TTempDir fDir;
    test::TRecordingProgress fProgress;
    TSetupDocument fDocument{fProgress, fProgress.Services()};
};

// Section names with commas, or with characters that sort before one, make the
// whole names sort otherwise than the sections do, and two sections can give the
// same item: the load gives the store what assigning every key in file order
// would, the last of equal names winning.
TEST_F(SetupDocumentTest, SectionNamesWithCommasLoadAsAssignedInFileOrder) {
    // Sections such as "A,b", "A!", "a,B,", "A-" and "A+B" put punctuation next to the comma, so
    // the joined names sort otherwise than the section names. "A" with key "b,c" and "A,b" with
    // key "c" both give the name "A,b,c".
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>
        sections = {{"A", {{"b,c", "1"}, {"x", "2"}, {"b", "0"}}},
                    {"A,b", {{"c", "3"}, {"d", "4"}}},
                    {"A!", {{"k", "5"}}},
                    {"a,B,", {{"", "6"}, {"e", "7"}}},
                    {"A-", {{"k", "8"}}},
                    {"A+B", {{"k", "9"}}}};
    std::string text;
    // A plain store with AutoAdd on serves as the model. Assigning every key in file order gives
    // the wanted contents, with the last assignment of a name winning.
    TNBDataBase expected(0, 0, TStoreServices{});
    expected.SetAutoAdd(true, "");
    for (const auto& [name, keys] : sections) {
        text += "[" + name + "]\n";
        for (const auto& [key, value] : keys) {
            text += key + "=" + value + "\n";
            expected.SetValue(name + "," + key, value);
        }
    }
    ASSERT_TRUE(fDocument.LoadSetupFile(fDir.Write("NIMBARA.INI", text)));
    std::vector<std::string> loaded, wanted;
    // Keeps only names starting with A, so the comparison covers this file's sections and not the
    // other items the load adds.
    fDocument.Store()->ForEach([&](const TDataItem& item) {
        if (StartsWithNoCase(item.Name(), "A"))
            loaded.push_back(item.Name() + "=" + std::string(item.Value()));
    });
    expected.ForEach([&](const TDataItem& item) {
        wanted.push_back(item.Name() + "=" + std::string(item.Value()));
    });
    EXPECT_EQ(loaded, wanted);
    // "A,b,c" is assigned 1 from section A and then 3 from section "A,b". The later line wins.
    EXPECT_EQ(Value("A,b,c"), "3");
}

TEST_F(SetupDocumentTest, LoadsKeysSeedsAndReports) {
    // The lines end in CRLF. The key and value are trimmed of surrounding blanks, and only the
    // first '=' splits them, so " Name  = a = b " gives the value "a = b".
    const std::string file = fDir.Write("NIMBARA.INI", "[General]\r\n"
                                                       "Version=3\r\n"
                                                       " Name  = a = b \r\n"
                                                       "[Template]\r\n"
                                                       "Sensor=Custom\r\n");
    EXPECT_TRUE(fDocument.LoadSetupFile(file));
    EXPECT_EQ(Value("General,Name"), "a = b");
    EXPECT_EQ(Value("Template,Sensor"), "Custom"); // the file overrides the seed
    // Template,Argos and the DDE and DataServer entries are not in the file; the load seeds them.
    EXPECT_EQ(Value("Template,Argos"), "Station");
    EXPECT_EQ(Value("DDE,GOESRT"), "DECODER|DATA!*");
    EXPECT_EQ(Value("DDE,RTUTT"), "RTUSERVE|DATA!*");
    EXPECT_TRUE(Exists("DataServer,DefaultDB"));
    EXPECT_EQ(Value("SetupLoad"), "OK");
    EXPECT_EQ(Value("GENERAL,RESETSETUP"), "0");
    EXPECT_EQ(Value("General,INIFilename"), file);
    EXPECT_EQ(fDocument.SetupVersion(), "3");
    EXPECT_TRUE(fProgress.Prompts.empty());
    // With no UpdateInterval key, the save interval stays at its default of 600000 ms.
    EXPECT_EQ(fDocument.SaveIntervalMs(), 600000);
    EXPECT_EQ(fProgress.StatusLines.front(), "Reading - " + file);
    // The count is taken before the load adds General,INIFilename.
    EXPECT_EQ(fProgress.StatusLines.back(),
              "Total lines read - " + std::to_string(fDocument.Store()->Count() - 1));
    // Non-empty values read or seeded are marked for the next save; empty ones not.
    EXPECT_TRUE(Modified("General,Name"));
    EXPECT_TRUE(Modified("DDE,GOESRT"));
    EXPECT_FALSE(Modified("DataServer,DefaultDB"));
}

TEST_F(SetupDocumentTest, SectionAndKeyRules) {
    // The text has a key before any section, a section repeated as Dup and dup, a keyless Empty
    // section, and a key repeated as k and K. It also has a line "[open" without a closing bracket
    // and a line "=empty" without a key.
    const std::string file = fDir.Write("setup.ini", "k=before\n"
                                                     "[Dup]\nold=1\nshared=old\n"
                                                     "[Empty]\n"
                                                     "[Keys]\nk=1\nK=2\n[open\n=empty\n"
                                                     "[dup]\nshared=new\nfresh=2\n");
    EXPECT_TRUE(fDocument.LoadSetupFile(file));
    // Only the last occurrence of a repeated section is loaded; both stay in the file.
    EXPECT_FALSE(Exists("Dup,old"));
    EXPECT_EQ(Value("Dup,shared"), "new");
    EXPECT_EQ(Value("Dup,fresh"), "2");
    // The image lists sections in file order with their own spelling. It leaves out the keyless
    // Empty section and the key that comes before any section.
    EXPECT_EQ(fDocument.Image().ReadSections(), (std::vector<std::string>{"Dup", "Keys", "dup"}));
    // The last line of a repeated key wins; the first spelling names the item.
    EXPECT_EQ(Value("Keys,k"), "2");
    EXPECT_FALSE(Exists("Keys,[open"));
    // The unclosed bracket and the "=value" line both give the item "Keys,".
    EXPECT_TRUE(Exists("Keys,"));
    EXPECT_EQ(Value("Keys,"), "empty");
    // The key before any section is not loaded, and the keyless section gives no item.
    EXPECT_FALSE(Exists(",k"));
    EXPECT_FALSE(Exists("Empty,"));
}

TEST_F(SetupDocumentTest, ARepeatedSectionWhoseLastOccurrenceIsEmptyLoadsTheEarlierOne) {
    // The last [A] has no keys, so the earlier occurrence with k=1 is loaded, and the image lists
    // A only once.
    const std::string file = fDir.Write("setup.ini", "[A]\nk=1\n[A]\n");
    EXPECT_TRUE(fDocument.LoadSetupFile(file));
    EXPECT_EQ(Value("A,k"), "1");
    EXPECT_EQ(fDocument.Image().ReadSections(), std::vector<std::string>{"A"});
}

TEST_F(SetupDocumentTest, KeyLessLineWithoutValueLoadsEmpty) {
    // "[not closed" has no '=', so it gives an empty key with an empty value: the item "S," exists
    // and is empty.
    const std::string file = fDir.Write("setup.ini", "[S]\n[not closed\n");
    EXPECT_TRUE(fDocument.LoadSetupFile(file));
    EXPECT_TRUE(Exists("S,"));
    EXPECT_EQ(Value("S,"), "");
}

TEST_F(SetupDocumentTest, MissingFileIsCreatedEmpty) {
    // The path does not exist yet. The load creates it as an empty file and succeeds with only the
    // items it adds itself.
    const std::string file = fDir.Path() + "NIMBARA.INI";
    EXPECT_TRUE(fDocument.LoadSetupFile(file));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_EQ(Value("SetupLoad"), "OK");
    // The 17 seeds, GENERAL,RESETSETUP and GENERAL,INIFilename.
    EXPECT_EQ(fDocument.Store()->Count(), 19u);
    EXPECT_EQ(fDocument.SetupVersion(), "3"); // no version key counts as version 3
}

TEST_F(SetupDocumentTest, UncreatableFileReportsError100AndLoadsEmpty) {
    // A path under missing directories cannot be created. The load returns false and reports Error
    // 100 with the system's reason, yet SetupLoad is still "OK" and the interval keeps its
    // default.
    const std::string file = fDir.Path() + "no/such/dir/NIMBARA.INI";
    EXPECT_FALSE(fDocument.LoadSetupFile(file));
    EXPECT_TRUE(fProgress.HasStatusLine("Error 100: Unable to open file " + file +
                                        " - No such file or directory"));
    EXPECT_EQ(Value("SetupLoad"), "OK");
    EXPECT_EQ(fDocument.SaveIntervalMs(), 600000);
}

TEST_F(SetupDocumentTest, UnreadableFileReportsError101AndIsMarked) {
    // A root process reads a file whatever its mode, so removing the permissions would prove
    // nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads files whatever their mode";
    const std::string file = fDir.Write("NIMBARA.INI", "[General]\nVersion=3\n");
    // Mode 0 removes read permission. The load fails with Error 101 and sets ReadFailed.
    chmod(file.c_str(), 0);
    EXPECT_FALSE(fDocument.LoadSetupFile(file));
    EXPECT_TRUE(
        fProgress.HasStatusLine("Error 101: Unable to read file " + file + " - Permission denied"));
    EXPECT_TRUE(fDocument.ReadFailed());
}

TEST_F(SetupDocumentTest, DirectoryInPlaceOfTheFileReportsError101) {
    // A directory exists but cannot be read as a file: the same path as a file
    // without read permission, and testable as root.
    const std::string file = fDir.Path() + "dir.ini";
    std::filesystem::create_directory(file);
    EXPECT_FALSE(fDocument.LoadSetupFile(file));
    EXPECT_TRUE(fProgress.HasStatusLine("Error 101: Unable to read file " + file +
                                        " - not a regular file"));
    EXPECT_TRUE(fDocument.ReadFailed());
    // Unlike the Error 100 case, after a read failure SetupLoad is left empty.
    EXPECT_EQ(Value("SetupLoad"), "");
}

TEST_F(SetupDocumentTest, VersionIsNoted) {
    EXPECT_TRUE(fDocument.LoadSetupFile(fDir.Write("NIMBARA.INI", "[General]\nVersion=2\n")));
    EXPECT_EQ(fDocument.SetupVersion(), "2");
    EXPECT_TRUE(fProgress.Prompts.empty()); // the owner decides what a version means
}

TEST_F(SetupDocumentTest, SaveInterval) {
    struct TCase {
        const char* Value;
        int Expected;
    } cases[] = {{"60", 60000},  {"abc", 600000},      {"0", 600000},
                 {"-5", 600000}, {"99999999", 600000}, {"$10", 16000}};
    for (const TCase& c : cases) {
        const std::string file =
            fDir.Write("NIMBARA.INI", std::string("[SetupServer]\nUpdateInterval=") + c.Value);
        // Each case rewrites the same file and reloads the same document.
        fDocument.LoadSetupFile(file);
        EXPECT_EQ(fDocument.SaveIntervalMs(), c.Expected) << c.Value;
    }
}

TEST_F(SetupDocumentTest, ReloadingClearsTheStore) {
    fDocument.LoadSetupFile(fDir.Write("a.ini", "[A]\nk=1\n"));
    // Loading a second file removes every item of the first.
    fDocument.LoadSetupFile(fDir.Write("b.ini", "[B]\nk=2\n"));
    EXPECT_FALSE(Exists("A,k"));
    EXPECT_EQ(Value("B,k"), "2");
}

// DDE clients keep their advise links through a reload and a switch of file: the
// reset code "0" of the load reaches them, and so do later changes, while the
// load's own writes publish nothing.
TEST_F(SetupDocumentTest, AdviseCountsOutliveReloadsAndRenewals) {
    // GMT is advised twice, so its count is 2, and A,Gone is advised while it does not exist.
    const std::string file = fDir.Write("a.ini", "[A]\nk=1\n[General]\nGMT=3\n");
    fDocument.LoadSetupFile(file);
    TNBSetupDatabase& before = *fDocument.Store();
    before.AdviseStart("GENERAL,RESETSETUP");
    before.AdviseStart("General,GMT");
    before.AdviseStart("General,GMT");
    before.AdviseStart("A,Gone"); // advised while missing
    // The first pass reloads into the same store, and the second calls RenewStore first. In both,
    // the advise list keeps the three names and their counts, the load publishes only
    // RESETSETUP=0, and a later write still publishes.
    for (const bool renew : {false, true}) {
        SCOPED_TRACE(renew ? "renewed" : "cleared");
        fProgress.Advises.clear();
        if (renew)
            fDocument.RenewStore();
        fDocument.LoadSetupFile(file);
        EXPECT_EQ(fProgress.Advises, std::vector<std::string>{"NBSetup|DATA!GENERAL,RESETSETUP=0"});
        TNBSetupDatabase& store = *fDocument.Store();
        std::vector<std::pair<std::string, std::int32_t>> counts;
        for (TNBDataBase::TAdvised& item : store.Advised()) {
            // Names are uppercased so the comparison does not depend on the spelling the store
            // keeps.
            for (char& c : item.Name)
                c = UpperAscii(c);
            counts.emplace_back(item.Name, item.Count);
        }
        EXPECT_EQ(counts, (std::vector<std::pair<std::string, std::int32_t>>{
                              {"A,GONE", 1}, {"GENERAL,GMT", 2}, {"GENERAL,RESETSETUP", 1}}));
        EXPECT_EQ(Value("General,GMT"), "3");
        fDocument.SetSetupValue("General,GMT", "5");
        // The advise carries the name as it was spelled in the SetSetupValue call.
        EXPECT_EQ(fProgress.Advises.back(), "NBSetup|DATA!General,GMT=5");
    }
}

TEST_F(SetupDocumentTest, LongLoadsLetEventsThrough) {
    // 200000 keys make the load long enough for the progress object's event pump to run at least
    // once.
    std::string text = "[Big]\n";
    for (int i = 0; i < 200000; ++i)
        text += "key" + std::to_string(i) + "=value\n";
    fDocument.LoadSetupFile(fDir.Write("big.ini", text));
    EXPECT_EQ(Value("Big,key199999"), "value");
    EXPECT_GT(fProgress.EventPumps, 0);
}

// An owner whose event pump serves a client asking for another file mid-load.
class TReentrantHost : public test::TRecordingProgress {
public:
    // On each progress callback during a load, the host asks the same document to load another
    // file and then to prepare a switch to it. It records both results.
    void LoadProgress() override {
        test::TRecordingProgress::LoadProgress();
        if (Document && !Other.empty()) {
            NestedResults.push_back(Document->LoadSetupFile(Other));
            NestedResults.push_back(Document->PrepareSwitch(Other, true));
        }
    }
    TSetupDocument* Document = nullptr;
    std::string Other;
    std::vector<bool> NestedResults;
};

TEST_F(SetupDocumentTest, ALoadIsNotRestartedFromInsideItself) {
    TReentrantHost host;
    // The document reports to the host, so the nested calls happen while the big load is still
    // running.
    TSetupDocument document(host, host.Services());
    host.Document = &document;
    host.Other = fDir.Write("other.ini", "[Other]\nk=1\n");
    std::string text = "[Big]\n";
    for (int i = 0; i < 100000; ++i)
        text += "key" + std::to_string(i) + "=value\n";
    const std::string big = fDir.Write("big.ini", text);
    EXPECT_TRUE(document.LoadSetupFile(big));
    ASSERT_FALSE(host.NestedResults.empty());
    // Both nested calls return false and a status line names the refused file. "[Other]\nk=1\n"
    // keeps its 12 bytes, and the outer load finishes with the big file as its file name.
    EXPECT_FALSE(host.NestedResults[0]);
    EXPECT_FALSE(host.NestedResults[1]);
    EXPECT_TRUE(
        host.HasStatusLine("Setup load already in progress - " + host.Other + " not loaded"));
    EXPECT_EQ(std::filesystem::file_size(host.Other), 12u); // not emptied
    EXPECT_EQ(document.FileName(), big);
    EXPECT_TRUE(document.Store()->ItemExists("Big,key99999"));
}

TEST_F(SetupDocumentTest, BytesOfAnyEncodingArriveUnchanged) {
    // Latin-1 bytes, UTF-8 sequences and invalid byte runs are stored exactly as read.
    const std::string file =
        fDir.Write("enc.ini", "[Enc]\ncp1252=caf\xe9\nutf8=caf\xc3\xa9\nbad=\xff\xfe\x80\n");
    fDocument.LoadSetupFile(file);
    EXPECT_EQ(Value("Enc,cp1252"), "caf\xe9");
    EXPECT_EQ(Value("Enc,utf8"), "caf\xc3\xa9");
    EXPECT_EQ(Value("Enc,bad"), "\xff\xfe\x80");
}

TEST_F(SetupDocumentTest, HugeLinesAndManySections) {
    // The text has one value of 4 << 20 = 4194304 bytes and 100000 sections, of which only the
    // odd-numbered ones hold a key. SectionCount gives Long plus those 50000, so sections without
    // keys are not counted.
    std::string text = "[Long]\nk=" + std::string(4 << 20, 'x') + "\n";
    for (int i = 0; i < 100000; ++i)
        text += "[S" + std::to_string(i) + "]\n" + (i % 2 ? "k=v\n" : "");
    fDocument.LoadSetupFile(fDir.Write("big.ini", text));
    EXPECT_EQ(Value("Long,k").size(), std::size_t{4} << 20);
    EXPECT_EQ(Value("S99999,k"), "v");
    EXPECT_EQ(fDocument.Image().SectionCount(), 1u + 50000u);
}

} // namespace
} // namespace nb
