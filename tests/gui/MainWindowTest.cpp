/*
 * Drives the main window TNBSetupForm over a TNBSetupServer kept in a temp directory. Tests reach
 * it through commands found by object name, through server calls and through Qt events, and check
 * the window and the server. Server prompts go to a TRecordingPrompt, which gives a fixed answer
 * and records each prompt's text, so close and shutdown paths run without a user. Login uses a
 * scripted dialog that fills in fixed credentials.
 */
#include "app/gui/NBSetupForm.h"
#include "tests/support/RecordingPrompt.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <gtest/gtest.h>

namespace nb {
namespace {

class TScriptedLogin : public ILoginDialog {
public:
    // Fills both texts and accepts, with no window shown.
    bool AskLogin(std::string& name, std::string& password) override {
        name = "Alice";
        password = "Secret";
        return true;
    }
};

class MainWindowTest : public ::testing::Test {
protected:
    // Members are made in declaration order: fServer needs fDir's path, and fForm needs fServer.
    // They are destroyed in reverse order.
    MainWindowTest()
        : fServer(fDir.Path(), nullptr, TRegistry(fDir.Path() + "registry.conf")), fForm(fServer) {}

    test::TTempDir fDir;
    TNBSetupServer fServer;
    TNBSetupForm fForm;
};

// The menus and the tool bar as the window shows them: each menu's commands in
// order ("-" for a separator).
TEST_F(MainWindowTest, MenusAndToolBar) {
    // Lists actions as their object names, with "-" for a separator, joined by spaces.
    auto names = [](const QList<QAction*>& actions) {
        QStringList out;
        for (const QAction* action : actions)
            out << (action->isSeparator() ? QString("-") : action->objectName());
        return out.join(' ');
    };
    QStringList menus;
    // Each top-level entry is listed with the commands of its menu, e.g. "&Help: HelpShowIndex1
    // HelpShowContents1 - HelpAbout1".
    for (const QAction* entry : fForm.menuBar()->actions())
        menus << entry->text() + ": " + names(entry->menu()->actions());
    EXPECT_EQ(menus, (QStringList{
                         "&File: FileOpen1 FileSaveSetup1 FileLoginUser1 - FileExit1",
                         "&Options: MakeINIDefault1 SaveInterval1 BackupINI1 ResetAllParameters1 "
                         "ClearStatus1 LogStatus1",
                         "&DB Options: ImporttoDB1 DefaultDB1 ReadDBParams1 ReadDBPollgroups1 "
                         "ExportINIParms1 CheckMemory1",
                         "&Help: HelpShowIndex1 HelpShowContents1 - HelpAbout1",
                     }));
    const auto* tools = fForm.findChild<QToolBar*>("ToolBar");
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(names(tools->actions()), "FileOpen1 FileSaveSetup1 - MakeINIDefault1 ClearStatus1 "
                                       "LogStatus1 - HelpShowIndex1");
    EXPECT_TRUE(fForm.Command("LogStatus1")->isCheckable());
    EXPECT_EQ(fForm.Command("FileSaveSetup1")->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_FALSE(fForm.Command("FileOpen1")->icon().isNull());
}

TEST_F(MainWindowTest, ShowsTheSetupTheLogAndTheUser) {
    fServer.Accounts().AddUser("Alice", "Secret", "1000000000");
    const std::string file = fDir.Write("NIMBARA.INI", "[General]\nVersion=3\n");
    fServer.Start(file);
    TScriptedLogin login;
    fServer.SetLoginDialog(&login);
    // Logs in through the scripted dialog, after which the command offers "&LogOff".
    fForm.Command("FileLoginUser1")->trigger();
    fServer.AddStatusMessage("Setup saved");
    fServer.AddStatusMessage("COM Data change for Station Setup for ST1");

    EXPECT_EQ(fForm.windowTitle(), "NB Setup");
    EXPECT_EQ(fForm.UserPanel()->text(), "Alice\\FULL");
    EXPECT_EQ(fForm.Command("FileLoginUser1")->text(), "&LogOff");
    EXPECT_EQ(fForm.DataSourceLabel()->text(), "NONE ");
    EXPECT_EQ(fForm.HighDetailCheckBox()->text(), "All Messages");
    const QString memo = fForm.StatusMemo()->toPlainText();
    // The memo begins with the status log's first line.
    EXPECT_TRUE(memo.startsWith(QString::fromStdString(fServer.StatusLog().Lines().front())));
    // The memo shows the message followed by a full stop.
    EXPECT_TRUE(memo.contains("COM Data change for Station Setup for ST1."));
    EXPECT_TRUE(fForm.StatusMemo()->isReadOnly());
    for (const char* command :
         {"FileOpen1", "FileSaveSetup1", "FileExit1", "MakeINIDefault1", "SaveInterval1",
          "BackupINI1", "ClearStatus1", "LogStatus1", "CheckMemory1", "HelpShowIndex1",
          "HelpShowContents1", "HelpAbout1"})
        EXPECT_NE(fForm.Command(command), nullptr) << command;

    // The check box sets the status log's AllMessages.
    fForm.HighDetailCheckBox()->setChecked(true);
    EXPECT_TRUE(fServer.StatusLog().AllMessages());

    fForm.show();
    QApplication::processEvents();
    const QPixmap shot = fForm.grab();
    EXPECT_GE(shot.width(), 600);
    EXPECT_TRUE(shot.save("main-window.png"));
    // Cleared because login is a local that dies with this test body, while fServer lives on until
    // the fixture is destroyed.
    fServer.SetLoginDialog(nullptr);
}

TEST_F(MainWindowTest, BringToFrontRestoresAMinimisedWindow) {
    fForm.showMinimized();
    QApplication::processEvents();
    EXPECT_TRUE(fForm.isMinimized());
    fForm.BringToFront();
    QApplication::processEvents();
    EXPECT_FALSE(fForm.isMinimized());
    EXPECT_TRUE(fForm.isVisible());
}

TEST_F(MainWindowTest, DoubleClickClearsTheMemo) {
    fServer.AddStatusMessage("one");
    fForm.show();
    // A double click in the memo's viewport empties both the status log and the memo.
    QTest::mouseDClick(fForm.StatusMemo()->viewport(), Qt::LeftButton);
    EXPECT_TRUE(fServer.StatusLog().Lines().empty());
    EXPECT_TRUE(fForm.StatusMemo()->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, ACancelledCloseAfterAFailedSaveKeepsRunning) {
    const std::string directory = fDir.Path() + "gone/";
    std::filesystem::create_directory(directory);
    fServer.Start(fDir.Write("gone/NIMBARA.INI", "[General]\nVersion=3\n"));
    const QString caption = fForm.windowTitle();
    // The directory goes after Start, so the save at shutdown fails.
    std::filesystem::remove_all(directory);
    auto prompt = std::make_unique<test::TRecordingPrompt>(TPromptAnswer::Cancel);
    // The raw pointer is kept before ownership moves, to read the prompts afterwards.
    test::TRecordingPrompt* answering = prompt.get();
    fServer.SetPrompt(std::move(prompt));
    // The save error is asked about, Cancel is answered, and Shutdown returns false: the program
    // keeps running with its caption unchanged.
    EXPECT_FALSE(fServer.Shutdown(true));
    ASSERT_FALSE(answering->Prompts.empty());
    EXPECT_EQ(answering->Prompts.back().Text, "Error 301: Error saving setup.  Continue?");
    EXPECT_EQ(fForm.windowTitle(), caption);
    EXPECT_EQ(fServer.Caption(), caption.toStdString());
}

TEST_F(MainWindowTest, ACloseRequestOfAClientTakesTheShutdownPath) {
    const std::string file = fDir.Write("NIMBARA.INI", "; comment\n[General]\nVersion=3\n");
    fServer.Start(file);
    fServer.SetPrompt(std::make_unique<test::TRecordingPrompt>(TPromptAnswer::Ok));
    fForm.show();
    // processEvents lets the queued close run. The prompt answers Ok, so the window closes through
    // the shutdown.
    fServer.RequestClose();
    QApplication::processEvents();
    EXPECT_FALSE(fForm.isVisible());
    EXPECT_EQ(fServer.Document().Store()->Count(), 0u); // cleared after the final save
    // The saved file now starts with "[General]": the comment line before it was not written back.
    EXPECT_EQ(test::ReadWholeFile(file).rfind("[General]", 0), 0u);
}

// Closing the window while a long operation runs (an import letting the window
// paint) waits for it: the window stays, offers no command meanwhile, and closes
// through the shutdown once the work is done.
TEST_F(MainWindowTest, ClosingDuringALongOperationClosesAfterIt) {
    const std::string file = fDir.Write("NIMBARA.INI", "[General]\nVersion=3\n");
    fServer.Start(file);
    fServer.SetPrompt(std::make_unique<test::TRecordingPrompt>(TPromptAnswer::Ok));
    fForm.show();
    {
        // While the scope lives, commands are disabled and a close only waits: the window stays
        // open and the store keeps its contents.
        TOperationGuard::TScope import(fServer.Guard(), "the import");
        EXPECT_FALSE(fForm.findChild<QAction*>("FileSaveSetup1")->isEnabled());
        fForm.close();
        QApplication::processEvents();
        EXPECT_TRUE(fForm.isVisible());
        EXPECT_FALSE(fServer.HasShutDown());
        EXPECT_GT(fServer.Document().Store()->Count(), 0u);
    }
    // Leaving the scope lets the waiting close go on; two turns of the event loop run the stop and
    // then close the window.
    QApplication::processEvents(); // the stop runs, then the window closes
    QApplication::processEvents();
    EXPECT_TRUE(fServer.HasShutDown());
    EXPECT_FALSE(fForm.isVisible());
    EXPECT_TRUE(std::filesystem::exists(fDir.Path() + "NIMBARA.bak")); // the final save
}

TEST_F(MainWindowTest, ClosingAsksForConfirmation) {
    fServer.Start(fDir.Write("NIMBARA.INI", "[General]\nVersion=3\n"));
    auto prompt = std::make_unique<test::TRecordingPrompt>(TPromptAnswer::Cancel);
    test::TRecordingPrompt* answering = prompt.get();
    fServer.SetPrompt(std::move(prompt));
    QCloseEvent refused;
    // A close event sent straight to the form. The prompt answers Cancel, so the event is left
    // ignored.
    QApplication::sendEvent(&fForm, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_EQ(answering->Prompts.back().Text, "Are you sure you want to close this application?");
}

// Catches the files the window asks the desktop to show.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to Open, in order.
    QList<QUrl> Opened;
public slots:
    // Named as a slot because setUrlHandler calls it by its name, which needs Q_OBJECT and the moc
    // include at the end of the file.
    void Open(const QUrl& url) { Opened << url; }
};

// Help opens the home directory's help file when there is one, else the one
// installed with the program (bin/../share/doc/NBSetup, which the build tree has
// too).
TEST_F(MainWindowTest, HelpOpensTheHomeOrTheInstalledHelpFile) {
    TUrlCatcher catcher;
    // File URLs go to the catcher instead of the desktop.
    QDesktopServices::setUrlHandler("file", &catcher, "Open");
    // No help file is in the home directory yet, so the installed one opens.
    fForm.Command("HelpShowIndex1")->trigger();
    fDir.Write("NBSetup.html", "<p>our own help</p>");
    // Now the home directory's file exists and is opened instead.
    fForm.Command("HelpShowContents1")->trigger();
    // Removed before the checks, so the handler never outlives catcher.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.Opened.size(), 2);
    const QString installed =
        QFileInfo(QCoreApplication::applicationDirPath() + "/../share/doc/NBSetup/NBSetup.html")
            .absoluteFilePath();
    EXPECT_EQ(catcher.Opened[0].toLocalFile(), installed);
    EXPECT_TRUE(QFileInfo::exists(installed));
    EXPECT_EQ(catcher.Opened[1].toLocalFile(),
              QFileInfo(QString::fromStdString(fDir.Path()) + "NBSetup.html").absoluteFilePath());
}

} // namespace
} // namespace nb

#include "MainWindowTest.moc"
