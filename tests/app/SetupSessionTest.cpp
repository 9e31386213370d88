/*
 * Checks TSetupSession against recording implementations of the window, prompt and database
 * interfaces, then reads back what each one recorded. Every test builds a fresh session over a
 * temporary directory. It loads or switches setup files written there and inspects the caption,
 * the database calls, the save timer, the status log and the document's store. The fixture's Value
 * and Logged helpers read the store and the log, so the assertions never touch the session's
 * internals.
 */
#include "app/SetupSession.h"

#include "app/StatusLog.h"
#include "tests/support/RecordingPrompt.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nb {
namespace {

// The window and the clients, recorded.
class TRecordingEnvironment : public ISessionEnvironment {
public:
    void SetCaption(std::string_view caption) override { Caption = caption; }
    void ShowMainWindowNormally() override { ++ShowNormalCalls; }
    // Each call appends, so a busy cursor that is set and then cleared reads back as {true,
    // false}.
    void SetBusyCursor(bool busy) override { CursorStates.push_back(busy); }
    void RaiseAppShutdown(std::string_view appId) override { Shutdowns.emplace_back(appId); }
    void ReinitialiseClients() override { ++Reinitialisations; }
    // The delay is only recorded and no time passes, so the 500 ms wait in Switch costs the test
    // nothing.
    void WaitMilliseconds(int milliseconds) override { Waits.push_back(milliseconds); }

    std::string Caption;
    int ShowNormalCalls = 0;
    std::vector<bool> CursorStates;
    std::vector<std::string> Shutdowns;
    int Reinitialisations = 0;
    std::vector<int> Waits;
};

// Connect answers with Succeeds and counts its calls; a test sets Succeeds to false to make a load
// fail at the database step.
class TRecordingDatabase : public IParameterDatabase {
public:
    bool Connect(TSetupDocument&) override {
        ++ConnectCalls;
        return Succeeds;
    }
    void Release(TSetupDocument&) override { ++ReleaseCalls; }

    bool Succeeds = true;
    int ConnectCalls = 0;
    int ReleaseCalls = 0;
};

class SetupSessionTest : public ::testing::Test {
protected:
    // The value starts empty, so a name that PeekValue does not fill reads as an empty string; the
    // time stamp is discarded.
    std::string Value(std::string_view name) {
        std::string value;
        THostDateTime stamp;
        fSession.Document().Store()->PeekValue(name, value, stamp);
        return value;
    }
    // Whether the status log holds a line ending with text and its full stop.
    bool Logged(const std::string& text) const {
        // Lines are matched by their end because each one begins with a date and time stamp.
        for (const std::string& line : fLog.Lines())
            if (line.ends_with(text + "."))
                return true;
        return false;
    }

    test::TTempDir fDir;
    TStatusLog fLog;
    test::TRecordingPrompt fPrompt;
    TRecordingEnvironment fEnvironment;
    TRecordingDatabase fDatabase;
    TOperationGuard fGuard;
    // Declared last because members are built in declaration order, so every object the session is
    // handed a reference to already exists.
    TSetupSession fSession{fDir.Path(), fLog, fPrompt, fEnvironment, fDatabase, fGuard, {}};
};

TEST_F(SetupSessionTest, ALoadSetsTheCaptionConnectsReadsTheSystemRecordsAndStartsTheTimer) {
    // Windows line ends are used here; the other files use bare newlines, so both kinds go through
    // the reader.
    const std::string file = fDir.Write("NIMBARA.INI", "[General]\r\nVersion=3\r\n"
                                                       "SystemName=North\r\n");
    EXPECT_TRUE(fSession.Load(file));
    // The caption stays bare for this default file name; the second load below shows that any
    // other file adds " - " and its path.
    EXPECT_EQ(fEnvironment.Caption, "NB Setup"); // the default file
    EXPECT_EQ(fDatabase.ConnectCalls, 1);
    EXPECT_TRUE(fPrompt.Prompts.empty());
    // With no UpdateInterval in the file the save runs every 600000 ms, ten minutes;
    // UpdateInterval=60 below gives 60000, so the setting counts seconds.
    EXPECT_EQ(fSession.SaveTimer().interval(), 600000);
    EXPECT_TRUE(fSession.SaveTimer().isActive());
    EXPECT_TRUE(Logged("Reading - " + file));

    const TSystemRecordCopies& records = fSession.SystemRecords();
    EXPECT_EQ(records.General.Version, "3");
    // The log path is derived from the session's home directory with "LOG/" appended.
    EXPECT_EQ(records.General.LogPath, fDir.Path() + "LOG/");
    // The load seeds "DataServer,DefaultDB" empty, and the read finds it.
    EXPECT_EQ(records.DataServer.DefaultDB, "");
    EXPECT_GT(records.DataServer.Modified, 0);
    // A new poll group belongs to the system read.
    EXPECT_EQ(fSession.Document().Site().SystemName, "North");
    EXPECT_EQ(fSession.Document().Site().HomeDirectory, fDir.Path());

    const std::string other = fDir.Write("other.ini", "[SetupServer]\nUpdateInterval=60\n");
    EXPECT_TRUE(fSession.Load(other));
    EXPECT_EQ(fEnvironment.Caption, "NB Setup - " + other);
    EXPECT_EQ(fSession.SaveTimer().interval(), 60000);
}

// A version other than 3 still loads and returns true, but it shows one OK prompt, shows the
// window and never connects.
TEST_F(SetupSessionTest, VersionOtherThan3AsksAndSkipsTheDatabase) {
    const std::string file = fDir.Write("NIMBARA.INI", "[General]\nVersion=2\n");
    EXPECT_TRUE(fSession.Load(file));
    ASSERT_EQ(fPrompt.Prompts.size(), 1u);
    EXPECT_EQ(fPrompt.Prompts[0].Text, "Current Ini version is 3, this INI vession is 2. \r\n"
                                       "Please select Default Database option before continuing.");
    EXPECT_EQ(fPrompt.Prompts[0].Buttons, TPromptButtons::Ok);
    EXPECT_EQ(fEnvironment.ShowNormalCalls, 1);
    EXPECT_EQ(fDatabase.ConnectCalls, 0);
    EXPECT_EQ(fSession.Document().SetupVersion(), "2");
}

// The window is still shown once even though the connect fails and the load returns false.
TEST_F(SetupSessionTest, DatabaseFailureFailsTheLoad) {
    fDatabase.Succeeds = false;
    EXPECT_FALSE(fSession.Load(fDir.Write("NIMBARA.INI", "[General]\nVersion=3\n")));
    EXPECT_EQ(fEnvironment.ShowNormalCalls, 1);
}

// A file that could not be read connects nothing, and the periodic save still
// runs (it refuses to write over the unread file).
TEST_F(SetupSessionTest, AFailedReadDoesNotConnect) {
    // A directory named like a setup file opens but is refused at the read, with error 101 rather
    // than error 100.
    const std::string directory = fDir.Path() + "dir.ini";
    std::filesystem::create_directory(directory);
    const struct {
        std::string File;
        std::string Line;
    } cases[] = {
        {fDir.Path() + "no/such/dir/NIMBARA.INI",
         "Error 100: Unable to open file " + fDir.Path() +
             "no/such/dir/NIMBARA.INI - No such file or directory"},
        {directory, "Error 101: Unable to read file " + directory + " - not a regular file"},
    };
    // Both cases run on the same session, so ConnectCalls staying at 0 covers both failed reads
    // together.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        EXPECT_FALSE(fSession.Load(c.File));
        EXPECT_TRUE(Logged(c.Line));
        EXPECT_EQ(fDatabase.ConnectCalls, 0);
        EXPECT_EQ(fSession.SaveTimer().interval(), 600000);
        EXPECT_TRUE(fSession.SaveTimer().isActive());
    }
}

// Switch announces shutdown with id "0", waits 500 ms, saves the old file, reinitialises the
// clients and shows a busy cursor while it loads the new file.
TEST_F(SetupSessionTest, SwitchTellsTheClientsSavesAndLoads) {
    const std::string first = fDir.Write("a.ini", "[A]\nk=1\n");
    fSession.Load(first);
    fSession.Document().SetSetupValue("A,k", "changed");
    const std::string next = fDir.Write("b.ini", "[B]\nk=2\n");
    fSession.AddStatusMessage("before");
    fSession.Switch(next, false);
    EXPECT_FALSE(Logged("before")); // the log is cleared for the new file
    EXPECT_EQ(fEnvironment.Shutdowns, std::vector<std::string>{"0"});
    EXPECT_EQ(fEnvironment.Waits, std::vector<int>{500});
    // The edit made to a.ini before the switch reaches the disk, so Switch saves the old document
    // before it loads the next one.
    EXPECT_NE(test::ReadWholeFile(first).find("k=changed"), std::string::npos); // saved
    EXPECT_EQ(fEnvironment.Reinitialisations, 1);
    EXPECT_EQ(fEnvironment.CursorStates, (std::vector<bool>{true, false}));
    EXPECT_EQ(fSession.Document().FileName(), next);
    EXPECT_EQ(Value("B,k"), "2");
    // The old file's keys are gone, so the store is replaced by the new file's contents and not
    // merged with them.
    EXPECT_FALSE(fSession.Document().Store()->ItemExists("A,k"));

    // With create-new the file is emptied first, and the log is kept.
    const std::string fresh = fDir.Write("c.ini", "[C]\nk=3\n");
    fSession.AddStatusMessage("kept");
    // With createNew set, c.ini is truncated before it is loaded, so neither its own key nor the
    // previous file's key survives.
    fSession.Switch(fresh, true);
    EXPECT_FALSE(fSession.Document().Store()->ItemExists("C,k"));
    EXPECT_FALSE(fSession.Document().Store()->ItemExists("B,k"));
    EXPECT_EQ(test::ReadWholeFile(fresh), "");
    EXPECT_TRUE(Logged("kept"));
}

// What a client names must not block the program or destroy a file: a name that
// is no regular file is refused before anything changes, and a new file is never
// made through a symbolic link.
TEST_F(SetupSessionTest, SwitchRefusesWhatItMustNotTouch) {
    const std::string current = fDir.Write("a.ini", "[A]\nk=1\n");
    fSession.Load(current);
    const std::string fifo = fDir.Path() + "fifo.ini";
    // Opening a FIFO for reading would wait for a writer, so this case shows the type check comes
    // before any open.
    mkfifo(fifo.c_str(), 0600);
    const std::string victim = fDir.Write("victim.ini", "[Keep]\nk=1\n");
    const std::string link = fDir.Path() + "link.ini";
    // The relative target resolves in the link's own directory, so the link points at victim.ini.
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
        EXPECT_FALSE(fSession.Switch(c.Name, c.CreateNew));
        EXPECT_TRUE(Logged(c.Line));
        // After each refusal the session still holds the file it had and that file's values.
        EXPECT_EQ(fSession.Document().FileName(), current);
        EXPECT_EQ(Value("A,k"), "1");
    }
    // No client was told of a shutdown, so every refusal happened before the switch began.
    EXPECT_TRUE(fEnvironment.Shutdowns.empty());
    EXPECT_EQ(test::ReadWholeFile(victim), "[Keep]\nk=1\n");
}

} // namespace
} // namespace nb
