#include "app/NBSetupServer.h"
#include "tests/support/RecordingPrompt.h"
#include "tests/support/TempDir.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace nb {
namespace {

class ServerCommandsTest : public ::testing::Test {
protected:
    ServerCommandsTest()
        : fServer(
              fDir.Path(), [this](const std::string& line) { fLines.push_back(line); },
              TRegistry(fDir.Path() + "registry.conf")) {
        auto prompt = std::make_unique<test::TRecordingPrompt>();
        fPrompt = prompt.get();
        fServer.SetPrompt(std::move(prompt));
        fFile = fDir.Write("NIMBARA.INI", "[General]\r\nVersion=3\r\n");
        fServer.Session().Load(fFile);
        fServer.Login().Start();
    }

    bool Logged(std::string_view text) const {
        for (const std::string& line : fLines)
            if (line.size() >= text.size() &&
                line.compare(line.size() - text.size(), text.size(), text) == 0)
                return true;
        return false;
    }

    test::TTempDir fDir;
    std::vector<std::string> fLines;
    TNBSetupServer fServer;
    test::TRecordingPrompt* fPrompt = nullptr;
    std::string fFile;
};

TEST_F(ServerCommandsTest, DatedCopyNames) {
    const QDateTime time(QDate(2004, 3, 7), QTime(14, 5));
    EXPECT_EQ(TServerCommands::BackupCopyName("/a/NIMBARA.INI", time),
              "/a/NIMBARA 20040307 1405.INI");
    EXPECT_EQ(TServerCommands::BackupCopyName("/a.b/setup", time), "/a.b/setup 20040307 1405.INI");
    EXPECT_EQ(TServerCommands::ExportCopyName("/SETUP/NIMBARA.INI",
                                              QDateTime(QDate(2009, 3, 2), QTime(14, 5))),
              "/SETUP/NIMBARA Export 20090302 1405.INI");
}

// The export writes the setup as version 2 with every section, the database's too,
// and leaves the store's version alone.
TEST_F(ServerCommandsTest, ExportWritesAVersion2CopyWithEverySection) {
    fServer.Document().SetSetupValue("STATION:S1,LongName", "River");
    ASSERT_TRUE(fServer.Commands().ExportDatabaseParameters());
    const std::string& text = fPrompt->Prompts.back().Text;
    ASSERT_EQ(text.rfind("DB Parameters saved to " + fDir.Path() + "NIMBARA Export ", 0), 0u)
        << text;
    const std::string copy =
        test::ReadWholeFile(text.substr(std::string("DB Parameters saved to ").size()));
    EXPECT_NE(copy.find("Version=2"), std::string::npos);
    EXPECT_NE(copy.find("[STATION:S1]\r\nLongName=River"), std::string::npos);
    std::string version;
    fServer.Document().GetSetupValue("General,Version", "", version);
    EXPECT_EQ(version, "3");

    // A setup that cannot be written gives the error box.
    std::filesystem::remove_all(fDir.Path());
    EXPECT_FALSE(fServer.Commands().ExportDatabaseParameters());
    EXPECT_EQ(fPrompt->Prompts.back().Text.rfind("Unable to save DB setup information to ", 0), 0u);
    EXPECT_EQ(fPrompt->Prompts.back().Icon, TPromptIcon::Error);
}

TEST_F(ServerCommandsTest, SaveAndBackupCommands) {
    EXPECT_TRUE(fServer.Commands().SaveSetup());
    EXPECT_EQ(fPrompt->Prompts.back().Text, "Setup saved.");
    EXPECT_TRUE(fServer.Commands().BackupSetup());
    const std::string& text = fPrompt->Prompts.back().Text;
    ASSERT_EQ(text.rfind("Setup saved to " + fDir.Path() + "NIMBARA ", 0), 0u) << text;
    const std::string copy = text.substr(std::string("Setup saved to ").size());
    EXPECT_EQ(copy.substr(copy.size() - 4), ".INI");
    EXPECT_EQ(test::ReadWholeFile(copy), test::ReadWholeFile(fFile));
}

// A file cut short by a NUL is written over only when the operator says so with
// File Save; the periodic save leaves it alone until then.
TEST_F(ServerCommandsTest, OnlyFileSaveWritesOverAPartlyReadFile) {
    const std::string text("[General]\r\nVersion=3\r\n\0[Later]\r\nk=1\r\n", 37);
    const std::string cut = fDir.Write("CUT.INI", text);
    fServer.Session().Load(cut);
    fServer.Session().SaveOnTimer();
    EXPECT_TRUE(Logged("Error 301: Error saving setup."));
    EXPECT_EQ(test::ReadWholeFile(cut), text);
    EXPECT_TRUE(fServer.Commands().SaveSetup());
    EXPECT_EQ(fPrompt->Prompts.back().Text, "Setup saved.");
    EXPECT_EQ(test::ReadWholeFile(cut).find("[Later]"), std::string::npos);
}

TEST_F(ServerCommandsTest, PeriodicSaveReportsFailureAndTracesSuccess) {
    fServer.Session().SaveOnTimer();
    EXPECT_FALSE(Logged("Setup saved."));
    fServer.StatusLog().SetAllMessages(true);
    fServer.Session().SaveOnTimer();
    EXPECT_TRUE(Logged("Setup saved."));
    std::filesystem::remove_all(fDir.Path());
    fServer.Session().SaveOnTimer();
    EXPECT_TRUE(Logged("Error 301: Error saving setup."));
}

TEST_F(ServerCommandsTest, MakeSetupDefault) {
    fPrompt->QueuedAnswers = {TPromptAnswer::No};
    EXPECT_FALSE(fServer.Commands().MakeSetupDefault());
    std::string value;
    EXPECT_FALSE(fServer.Accounts().Registry().ReadString(kSettingsKey, "Default_INI", value));
    fPrompt->QueuedAnswers = {TPromptAnswer::Yes};
    EXPECT_TRUE(fServer.Commands().MakeSetupDefault());
    std::string upper = fFile;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(fPrompt->Prompts.back().Text,
              "Are you sure you would like set the default loadded INI file as " + upper);
    EXPECT_TRUE(fServer.Accounts().Registry().ReadString(kSettingsKey, "Default_INI", value));
    EXPECT_EQ(value, fFile); // in its own letter case
}

TEST_F(ServerCommandsTest, MakeSetupDefaultNeedsFullAccess) {
    fServer.Accounts().AddUser("Reader", "pw", "2");
    fServer.Login().Start();
    // The headless login is cancelled: nothing is asked or written.
    EXPECT_FALSE(fServer.Commands().MakeSetupDefault());
    EXPECT_TRUE(fPrompt->Prompts.empty());
    EXPECT_TRUE(Logged("Database Login: no user to log in without a display [Cancel]."));
}

TEST_F(ServerCommandsTest, SaveInterval) {
    EXPECT_EQ(fServer.Commands().SaveIntervalMinutes(), 10);
    EXPECT_TRUE(fServer.Commands().ApplySaveInterval("5"));
    EXPECT_EQ(fServer.Session().SaveTimer().interval(), 300000);
    EXPECT_TRUE(fServer.Session().SaveTimer().isActive());
    std::string value;
    fServer.Document().GetSetupValue("SetupServer,UpdateInterval", "", value);
    EXPECT_EQ(value, "300");
    EXPECT_EQ(fServer.Commands().SaveIntervalMinutes(), 5);

    EXPECT_TRUE(fServer.Commands().ApplySaveInterval("0")); // stops the periodic save
    EXPECT_FALSE(fServer.Session().SaveTimer().isActive());

    for (const char* bad : {"abc", "-5", "1099511627776", "35792", ""}) {
        EXPECT_FALSE(fServer.Commands().ApplySaveInterval(bad)) << bad;
        fServer.Document().GetSetupValue("SetupServer,UpdateInterval", "", value);
        EXPECT_EQ(value, "0") << bad;
    }
}

} // namespace
} // namespace nb

namespace nb {
namespace {

// Another program's edit of the loaded file is noticed before any save: said once
// in the status log, and offered for loading again where a user can answer.
class SetupFileWatcherTest : public ServerCommandsTest {
protected:
    SetupFileWatcherTest() {
        // Every edit's notice is the watcher's to say: the status log's counting of
        // repeated lines (tested on its own) would hold back the second of two alike.
        fServer.StatusLog().SetRepeatIntervalMs(0);
    }
    void Edit(const std::string& name) {
        // An editor that writes a new file in place of the old one.
        std::filesystem::remove(fFile);
        fDir.Write("NIMBARA.INI", "[General]\r\nVersion=3\r\nName=" + name + "\r\n");
    }
    std::string Name() {
        std::string name;
        fServer.Document().GetSetupValue("General,Name", "", name);
        return name;
    }
    int Notices() const {
        int count = 0;
        for (const std::string& line : fLines)
            count += line.find("was changed by another program; NB Setup does not save over "
                               "it") != std::string::npos;
        return count;
    }
};

TEST_F(SetupFileWatcherTest, LoadAgainTakesTheEditAndKeepsOursAside) {
    fServer.Document().SetSetupValue("General,Name", "ours");
    fServer.FileWatcher().Check();
    EXPECT_TRUE(fPrompt->Prompts.empty()); // no edit, nothing to say
    Edit("edited");
    fPrompt->QueuedAnswers = {TPromptAnswer::Yes};
    fServer.FileWatcher().Check();
    ASSERT_EQ(fPrompt->Prompts.size(), 1u);
    EXPECT_EQ(fPrompt->Prompts[0].Buttons, TPromptButtons::YesNo);
    EXPECT_EQ(fPrompt->Prompts[0].Default, TPromptAnswer::No);
    EXPECT_EQ(Notices(), 1);
    EXPECT_EQ(Name(), "edited");
    EXPECT_NE(test::ReadWholeFile(fServer.Document().AsideFileName()).find("Name=ours"),
              std::string::npos);
    // The loaded edit is NB Setup's own now: nothing more to say or ask.
    fServer.FileWatcher().Check();
    EXPECT_EQ(fPrompt->Prompts.size(), 1u);
    EXPECT_EQ(Notices(), 1);
}

TEST_F(SetupFileWatcherTest, KeepingOursAsksOncePerEdit) {
    fServer.Document().SetSetupValue("General,Name", "ours");
    Edit("edited");
    fPrompt->Always = TPromptAnswer::No;
    fServer.FileWatcher().Check();
    fServer.FileWatcher().Check();
    EXPECT_EQ(fPrompt->Prompts.size(), 1u);
    EXPECT_EQ(Name(), "ours");
    Edit("edited again");
    fServer.FileWatcher().Check();
    EXPECT_EQ(fPrompt->Prompts.size(), 2u);
    EXPECT_EQ(Notices(), 2);
    // The operator's File Save replaces the file, and the watch is quiet again.
    ASSERT_TRUE(fServer.Commands().SaveSetup());
    EXPECT_NE(test::ReadWholeFile(fFile).find("Name=ours"), std::string::npos);
    const std::size_t asked = fPrompt->Prompts.size(); // with "Setup saved."
    fServer.FileWatcher().Check();
    EXPECT_EQ(fPrompt->Prompts.size(), asked);
    EXPECT_EQ(Notices(), 2);
}

// A prompt that runs something while its question waits (as a window's event loop
// does), answering No.
class TWaitingPrompt : public IPrompt {
public:
    TPromptAnswer Ask(const TPromptRequest&) override {
        ++Asked;
        if (auto during = std::exchange(During, nullptr))
            during();
        return TPromptAnswer::No;
    }
    std::function<void()> During;
    int Asked = 0;
};

// A second edit while the question waits is said, but not asked again on top of it.
TEST_F(SetupFileWatcherTest, ASecondEditWhileTheQuestionWaitsIsNotAskedAgain) {
    auto prompt = std::make_unique<TWaitingPrompt>();
    TWaitingPrompt* waiting = prompt.get();
    fServer.SetPrompt(std::move(prompt));
    Edit("edited");
    waiting->During = [this] {
        Edit("edited again");
        fServer.FileWatcher().Check();
    };
    fServer.FileWatcher().Check();
    EXPECT_EQ(waiting->Asked, 1);
    EXPECT_EQ(Notices(), 2);
}

// Without a window the status line is all: no question is put to nobody.
TEST_F(SetupFileWatcherTest, HeadlessOnlySaysIt) {
    fServer.SetPrompt(std::make_unique<THeadlessPrompt>(fServer));
    Edit("edited");
    fServer.FileWatcher().Check();
    EXPECT_EQ(Notices(), 1);
    EXPECT_EQ(fLines.back().find("[No]"), std::string::npos) << fLines.back();
    EXPECT_EQ(Name(), "");
}

} // namespace
} // namespace nb
