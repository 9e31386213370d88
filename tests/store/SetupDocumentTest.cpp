#include "store/SetupDocument.h"

#include "platform/core/TextCase.h"
#include "tests/support/RecordingSetupHost.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nb {
namespace {

class SetupDocumentTest : public ::testing::Test {
protected:
    SetupDocumentTest() { fHost.Home = fDir.Path(); }

    std::string Value(std::string_view name) {
        std::string value;
        THostDateTime stamp;
        fDocument.Store()->PeekValue(name, value, stamp);
        return value;
    }
    bool Exists(std::string_view name) { return fDocument.Store()->ItemExists(name); }
    bool Modified(std::string_view name) {
        TNBSetupDatabase& store = *fDocument.Store();
        for (std::size_t i = 0; i < store.Count(); ++i)
            if (EqualNoCase(store.ItemAt(i)->Name, name))
                return store.ItemAt(i)->Modified;
        return false;
    }

    test::TTempDir fDir;
    test::TRecordingSetupHost fHost;
    TSetupDocument fDocument{fHost};
};

TEST_F(SetupDocumentTest, LoadsKeysSeedsAndReports) {
    const std::string file = fDir.Write("NIMBARA.INI", "[General]\r\n"
                                                       "Version=3\r\n"
                                                       " Name  = a = b \r\n"
                                                       "[Template]\r\n"
                                                       "Sensor=Custom\r\n");
    EXPECT_TRUE(fDocument.LoadSetupFile(file));
    EXPECT_EQ(Value("General,Name"), "a = b");
    EXPECT_EQ(Value("Template,Sensor"), "Custom"); // the file overrides the seed
    EXPECT_EQ(Value("Template,Argos"), "Station");
    EXPECT_EQ(Value("DDE,GOESRT"), "DECODER|DATA!*");
    EXPECT_EQ(Value("DDE,RTUTT"), "RTUSERVE|DATA!*");
    EXPECT_TRUE(Exists("DataServer,DefaultDB"));
    EXPECT_EQ(Value("SetupLoad"), "OK");
    EXPECT_EQ(Value("GENERAL,RESETSETUP"), "0");
    EXPECT_EQ(Value("General,INIFilename"), file);
    EXPECT_EQ(fDocument.SetupVersion(), "3");
    EXPECT_EQ(fHost.Caption, "NB Setup");
    EXPECT_EQ(fHost.ConnectCalls, 1);
    EXPECT_TRUE(fHost.Prompts.empty());
    EXPECT_EQ(fHost.SaveTimerIntervals, std::vector<int>{600000});
    EXPECT_EQ(fHost.StatusLines.front(), "Reading - " + file);
    // The count is taken before the load adds General,INIFilename.
    EXPECT_EQ(fHost.StatusLines.back(),
              "Total lines read - " + std::to_string(fDocument.Store()->Count() - 1));
    // Non-empty values read or seeded are marked for the next save; empty ones not.
    EXPECT_TRUE(Modified("General,Name"));
    EXPECT_TRUE(Modified("DDE,GOESRT"));
    EXPECT_FALSE(Modified("DataServer,DefaultDB"));
}

TEST_F(SetupDocumentTest, SectionAndKeyRules) {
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
    EXPECT_EQ(fDocument.Image().ReadSections(), (std::vector<std::string>{"Dup", "Keys", "dup"}));
    // The last line of a repeated key wins; the first spelling names the item.
    EXPECT_EQ(Value("Keys,k"), "2");
    EXPECT_FALSE(Exists("Keys,[open"));
    // The unclosed bracket and the "=value" line both give the item "Keys,".
    EXPECT_TRUE(Exists("Keys,"));
    EXPECT_EQ(Value("Keys,"), "empty");
    EXPECT_FALSE(Exists(",k"));
    EXPECT_FALSE(Exists("Empty,"));
    EXPECT_EQ(fHost.Caption, "NB Setup - " + file);
}

TEST_F(SetupDocumentTest, ARepeatedSectionWhoseLastOccurrenceIsEmptyLoadsTheEarlierOne) {
    const std::string file = fDir.Write("setup.ini", "[A]\nk=1\n[A]\n");
    EXPECT_TRUE(fDocument.LoadSetupFile(file));
    EXPECT_EQ(Value("A,k"), "1");
    EXPECT_EQ(fDocument.Image().ReadSections(), std::vector<std::string>{"A"});
}

TEST_F(SetupDocumentTest, KeyLessLineWithoutValueLoadsEmpty) {
    const std::string file = fDir.Write("setup.ini", "[S]\n[not closed\n");
    EXPECT_TRUE(fDocument.LoadSetupFile(file));
    EXPECT_TRUE(Exists("S,"));
    EXPECT_EQ(Value("S,"), "");
}

TEST_F(SetupDocumentTest, MissingFileIsCreatedEmpty) {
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
    const std::string file = fDir.Path() + "no/such/dir/NIMBARA.INI";
    EXPECT_FALSE(fDocument.LoadSetupFile(file));
    EXPECT_TRUE(fHost.HasStatusLine("Error 100: Unable to open file " + file +
                                    " - No such file or directory"));
    EXPECT_EQ(Value("SetupLoad"), "OK");
    EXPECT_EQ(fHost.ConnectCalls, 0);
    EXPECT_EQ(fHost.SaveTimerIntervals, std::vector<int>{600000});
}

TEST_F(SetupDocumentTest, UnreadableFileReportsError101AndIsMarked) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads files whatever their mode";
    const std::string file = fDir.Write("NIMBARA.INI", "[General]\nVersion=3\n");
    chmod(file.c_str(), 0);
    EXPECT_FALSE(fDocument.LoadSetupFile(file));
    EXPECT_TRUE(
        fHost.HasStatusLine("Error 101: Unable to read file " + file + " - Permission denied"));
    EXPECT_TRUE(fDocument.ReadFailed());
    EXPECT_EQ(fHost.ConnectCalls, 0);
}

TEST_F(SetupDocumentTest, DirectoryInPlaceOfTheFileReportsError101) {
    // A directory exists but cannot be read as a file: the same path as a file
    // without read permission, and testable as root.
    const std::string file = fDir.Path() + "dir.ini";
    std::filesystem::create_directory(file);
    EXPECT_FALSE(fDocument.LoadSetupFile(file));
    EXPECT_TRUE(
        fHost.HasStatusLine("Error 101: Unable to read file " + file + " - not a regular file"));
    EXPECT_TRUE(fDocument.ReadFailed());
    EXPECT_EQ(Value("SetupLoad"), "");
    EXPECT_EQ(fHost.ConnectCalls, 0);
}

TEST_F(SetupDocumentTest, VersionOtherThan3AsksAndSkipsTheDatabase) {
    const std::string file = fDir.Write("NIMBARA.INI", "[General]\nVersion=2\n");
    EXPECT_TRUE(fDocument.LoadSetupFile(file));
    ASSERT_EQ(fHost.Prompts.size(), 1u);
    EXPECT_EQ(fHost.Prompts[0].Text, "Current Ini version is 3, this INI vession is 2. \r\n"
                                     "Please select Default Database option before continuing.");
    EXPECT_EQ(fHost.Prompts[0].Buttons, TPromptButtons::Ok);
    EXPECT_EQ(fHost.ShowNormalCalls, 1);
    EXPECT_EQ(fHost.ConnectCalls, 0);
    EXPECT_EQ(fDocument.SetupVersion(), "2");
}

TEST_F(SetupDocumentTest, DatabaseFailureFailsTheLoad) {
    fHost.ConnectSucceeds = false;
    const std::string file = fDir.Write("NIMBARA.INI", "[General]\nVersion=3\n");
    EXPECT_FALSE(fDocument.LoadSetupFile(file));
    EXPECT_EQ(fHost.ShowNormalCalls, 1);
}

TEST_F(SetupDocumentTest, SaveInterval) {
    struct TCase {
        const char* Value;
        int Expected;
    } cases[] = {{"60", 60000},  {"abc", 600000},      {"0", 600000},
                 {"-5", 600000}, {"99999999", 600000}, {"$10", 16000}};
    for (const TCase& c : cases) {
        fHost.SaveTimerIntervals.clear();
        const std::string file =
            fDir.Write("NIMBARA.INI", std::string("[SetupServer]\nUpdateInterval=") + c.Value);
        fDocument.LoadSetupFile(file);
        EXPECT_EQ(fHost.SaveTimerIntervals, std::vector<int>{c.Expected}) << c.Value;
        EXPECT_EQ(fDocument.SaveIntervalMs(), c.Expected) << c.Value;
    }
}

TEST_F(SetupDocumentTest, ReloadingClearsTheStore) {
    fDocument.LoadSetupFile(fDir.Write("a.ini", "[A]\nk=1\n"));
    fDocument.LoadSetupFile(fDir.Write("b.ini", "[B]\nk=2\n"));
    EXPECT_FALSE(Exists("A,k"));
    EXPECT_EQ(Value("B,k"), "2");
}

TEST_F(SetupDocumentTest, LongLoadsLetEventsThrough) {
    std::string text = "[Big]\n";
    for (int i = 0; i < 200000; ++i)
        text += "key" + std::to_string(i) + "=value\n";
    fDocument.LoadSetupFile(fDir.Write("big.ini", text));
    EXPECT_EQ(Value("Big,key199999"), "value");
    EXPECT_GT(fHost.EventPumps, 0);
}

// A host whose event pump serves a client asking for another file mid-load.
class TReentrantHost : public test::TRecordingSetupHost {
public:
    void ProcessPendingEvents() override {
        test::TRecordingSetupHost::ProcessPendingEvents();
        if (Document && !Other.empty()) {
            NestedResults.push_back(Document->LoadSetupFile(Other));
            Document->OpenSetupFile(Other, true);
        }
    }
    TSetupDocument* Document = nullptr;
    std::string Other;
    std::vector<bool> NestedResults;
};

TEST_F(SetupDocumentTest, ALoadIsNotRestartedFromInsideItself) {
    TReentrantHost host;
    host.Home = fDir.Path();
    TSetupDocument document(host);
    host.Document = &document;
    host.Other = fDir.Write("other.ini", "[Other]\nk=1\n");
    std::string text = "[Big]\n";
    for (int i = 0; i < 100000; ++i)
        text += "key" + std::to_string(i) + "=value\n";
    const std::string big = fDir.Write("big.ini", text);
    EXPECT_TRUE(document.LoadSetupFile(big));
    ASSERT_FALSE(host.NestedResults.empty());
    EXPECT_FALSE(host.NestedResults[0]);
    EXPECT_TRUE(
        host.HasStatusLine("Setup load already in progress - " + host.Other + " not loaded"));
    EXPECT_EQ(std::filesystem::file_size(host.Other), 12u); // not emptied
    EXPECT_EQ(document.FileName(), big);
    EXPECT_TRUE(document.Store()->ItemExists("Big,key99999"));
}

TEST_F(SetupDocumentTest, OpenSetupFileSwitchesFiles) {
    fDocument.LoadSetupFile(fDir.Write("a.ini", "[A]\nk=1\n"));
    const std::string next = fDir.Write("b.ini", "[B]\nk=2\n");
    fDocument.OpenSetupFile(next, false);
    EXPECT_EQ(fHost.StatusClears, 1);
    EXPECT_EQ(fHost.Shutdowns, std::vector<std::string>{"0"});
    EXPECT_EQ(fHost.Waits, std::vector<int>{500});
    EXPECT_EQ(fHost.SaveCalls, 1);
    EXPECT_EQ(fHost.Reinitialisations, 1);
    EXPECT_EQ(fHost.CursorStates, (std::vector<bool>{true, false}));
    EXPECT_EQ(fDocument.FileName(), next);
    EXPECT_EQ(Value("B,k"), "2");
    EXPECT_FALSE(Exists("A,k"));

    // With create-new the file is emptied first.
    fDocument.OpenSetupFile(next, true);
    EXPECT_EQ(std::filesystem::file_size(next), 0u);
    EXPECT_FALSE(Exists("B,k"));
    EXPECT_EQ(fHost.StatusClears, 1);
}

// What a client names must not block the program or destroy a file: a name that
// is no regular file is refused before anything changes, and a new file is never
// made through a symbolic link.
TEST_F(SetupDocumentTest, OpenSetupFileRefusesWhatItMustNotTouch) {
    const std::string current = fDir.Write("a.ini", "[A]\nk=1\n");
    fDocument.LoadSetupFile(current);
    const std::string fifo = fDir.Path() + "fifo.ini";
    mkfifo(fifo.c_str(), 0600);
    const std::string victim = fDir.Write("victim.ini", "[Keep]\nk=1\n");
    const std::string link = fDir.Path() + "link.ini";
    symlink("victim.ini", link.c_str());
    const struct {
        std::string Name;
        bool CreateNew;
        std::string Line;
    } cases[] = {
        {fifo, false, "Error 101: Unable to read file " + fifo + " - not a regular file"},
        {"/dev/zero", false, "Error 101: Unable to read file /dev/zero - not a regular file"},
        {fifo, true, "Error 100: Unable to open file " + fifo + " - not a regular file"},
        {link, true, "Error 100: Unable to open file " + link + " - it is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(fDocument.OpenSetupFile(c.Name, c.CreateNew));
        EXPECT_EQ(fHost.StatusLines.back(), c.Line);
        EXPECT_EQ(fDocument.FileName(), current);
        EXPECT_EQ(Value("A,k"), "1");
    }
    EXPECT_TRUE(fHost.Shutdowns.empty());
    EXPECT_EQ(test::ReadWholeFile(victim), "[Keep]\nk=1\n");
}

TEST_F(SetupDocumentTest, BytesOfAnyEncodingArriveUnchanged) {
    const std::string file =
        fDir.Write("enc.ini", "[Enc]\ncp1252=caf\xe9\nutf8=caf\xc3\xa9\nbad=\xff\xfe\x80\n");
    fDocument.LoadSetupFile(file);
    EXPECT_EQ(Value("Enc,cp1252"), "caf\xe9");
    EXPECT_EQ(Value("Enc,utf8"), "caf\xc3\xa9");
    EXPECT_EQ(Value("Enc,bad"), "\xff\xfe\x80");
}

TEST_F(SetupDocumentTest, HugeLinesAndManySections) {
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
