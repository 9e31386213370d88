/*
 * Checks how access texts turn into flags and names, how user accounts are kept in a registry
 * file, and how TLoginState gates commands. Accounts live in a registry file inside a temporary
 * directory. The fixture builds the login state lazily, so a test can add accounts before Start
 * reads them. A scripted dialog supplies name and password pairs in order. A callback records each
 * login as the user name and the unscrambled access text, and the recording progress object keeps
 * the prompts and status lines for the assertions.
 */
#include "app/LoginState.h"
#include "app/UserAccounts.h"
#include "store/Scramble.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <deque>
#include <gtest/gtest.h>

namespace nb {
namespace {

// A leading 1 gives full access and a leading 2 gives read-only. A leading 3 reads the later
// digits, and the expected flags fit 1 << (2 × position + digit): "32" gives 16, and "3120000000"
// gives 8 | 64. Anything unreadable gives none.
TEST(AccessTest, TextsAndNames) {
    struct TCase {
        const char* Text;
        int Flags;
        const char* Name;
    } cases[] = {
        {"1000000000", kAccessFull, "FULL"},
        {"2", kAccessReadOnly, "READ-ONLY"},
        {"3120000000", 8 | 64, "CUSTOM"},
        {"3000000000", 0, "NONE"},
        {"32", 16, "CUSTOM"},
        {"30000000002", 4194304, "CUSTOM"},
        {"300000000001", 0, "NONE"}, // position 11 is not used
        {"", kAccessNone, "NONE"},
        {"x", kAccessNone, "NONE"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(AccessFlagsFromText(c.Text), c.Flags) << c.Text;
        EXPECT_EQ(AccessName(AccessFlagsFromText(c.Text)), c.Name) << c.Text;
    }
    // NONE is chosen over FULL when both bits are set.
    EXPECT_EQ(AccessName(kAccessFull | kAccessNone), "NONE");
}

// Answers are consumed front first. An empty queue acts as Cancel, and Shown counts every time the
// dialog opens, including the cancelled ones.
class TScriptedLogin : public ILoginDialog {
public:
    bool AskLogin(std::string& name, std::string& password) override {
        ++Shown;
        if (Answers.empty())
            return false;
        auto [n, p] = Answers.front();
        Answers.pop_front();
        name = n;
        password = p;
        return true;
    }
    std::deque<std::pair<std::string, std::string>> Answers;
    int Shown = 0;
};

class UsersTest : public ::testing::Test {
protected:
    // fDir is declared before fAccounts, so the directory exists when this initialiser builds the
    // registry path.
    UsersTest() : fAccounts(TRegistry(fDir.Path() + "registry.conf")) {}

    // Built on first use, so a test can add accounts before Start. fProgress is passed in two
    // places, and the tests read both its prompts and its status lines.
    TLoginState& Login() {
        if (!fLogin)
            fLogin = std::make_unique<TLoginState>(
                fAccounts, fProgress, fDialog, fProgress,
                [this](const std::string& user, const std::string& access) {
                    // The callback receives the access record in scrambled form, so it is
                    // unscrambled here to get readable text such as "Alice/1000000000".
                    fAnnounced.push_back(user + "/" + UnscrambleRecord(access));
                });
        return *fLogin;
    }

    test::TTempDir fDir;
    TUserAccounts fAccounts;
    test::TRecordingProgress fProgress;
    TScriptedLogin fDialog;
    std::vector<std::string> fAnnounced;
    std::unique_ptr<TLoginState> fLogin;
};

TEST_F(UsersTest, AccountsInTheRegistry) {
    EXPECT_FALSE(fAccounts.UsersConfigured());
    // The built-in account is reported as existing even before any user is added.
    EXPECT_TRUE(fAccounts.UserExists("ServiceOperator"));
    ASSERT_TRUE(fAccounts.AddUser("Alice", "Secret", "1000000000"));
    ASSERT_TRUE(fAccounts.AddUser("bob", "pw", "2000000000"));
    EXPECT_TRUE(fAccounts.UsersConfigured());
    EXPECT_TRUE(fAccounts.UserExists("Alice"));
    EXPECT_FALSE(fAccounts.UserExists("alice")); // names are case-sensitive
    EXPECT_EQ(fAccounts.ListUsers(), (std::vector<std::string>{"Alice", "bob"}));
    EXPECT_EQ(fAccounts.AccessTextOf("bob"), "2000000000");

    std::string access;
    int flags = kAccessNone;
    EXPECT_TRUE(fAccounts.CheckLogin("Alice", "Secret", access, flags));
    EXPECT_EQ(flags, kAccessFull);
    EXPECT_EQ(UnscrambleRecord(access), "1000000000");
    EXPECT_FALSE(fAccounts.CheckLogin("Alice", "secret", access, flags));
    EXPECT_FALSE(fAccounts.CheckLogin("alice", "Secret", access, flags));
    EXPECT_FALSE(fAccounts.CheckLogin("nobody", "x", access, flags));
    // The built-in account logs in without the registry and leaves the flags.
    flags = kAccessReadOnly;
    EXPECT_TRUE(fAccounts.CheckLogin("ServiceOperator", "PresetAccessKey", access, flags));
    EXPECT_EQ(flags, kAccessReadOnly);
    // An administrator can switch it off.
    fAccounts.Registry().WriteString(kSettingsKey, "BuiltInAccount", "NO");
    EXPECT_FALSE(fAccounts.CheckLogin("ServiceOperator", "PresetAccessKey", access, flags));
    EXPECT_FALSE(fAccounts.UserExists("ServiceOperator"));

    // A password record holding NUL bytes reads as its bytes, and never matches
    // a shorter password.
    fAccounts.Registry().WriteString(std::string(kUsersKey) + "\\nul", "Password",
                                     ScrambleRecord(std::string("a\0b", 3)));
    EXPECT_FALSE(fAccounts.CheckLogin("nul", "a", access, flags));
    EXPECT_TRUE(fAccounts.CheckLogin("nul", std::string("a\0b", 3), access, flags));

    // The current user is stored under the program's own key, not under the users key.
    fAccounts.WriteCurrentUser("Alice");
    std::string current;
    EXPECT_TRUE(fAccounts.Registry().ReadString(kNimbaraKey, "Current_User", current));
    EXPECT_EQ(current, "Alice");

    EXPECT_TRUE(fAccounts.RemoveUser("bob"));
    // Removing a user a second time returns false because the entry is already gone.
    EXPECT_FALSE(fAccounts.RemoveUser("bob"));
    EXPECT_FALSE(fAccounts.UserExists("bob"));
}

// With no accounts configured, every privilege check passes without opening the dialog, and the
// login command is disabled.
TEST_F(UsersTest, WithoutAccountsEveryoneHasFullAccess) {
    Login().Start();
    EXPECT_EQ(Login().StatusPanel(), "NONE\\FULL");
    EXPECT_FALSE(Login().LoginCommandEnabled());
    EXPECT_TRUE(Login().CheckPrivilege());
    EXPECT_EQ(fDialog.Shown, 0);
    EXPECT_EQ(Login().AccessText(), "1000000000");
}

TEST_F(UsersTest, LoginLogOffAndPrivileges) {
    fAccounts.AddUser("Alice", "Secret", "1000000000");
    fAccounts.AddUser("Reader", "pw", "2000000000");
    Login().Start();
    EXPECT_EQ(Login().UserName(), "NONE");
    EXPECT_EQ(Login().StatusPanel(), "NONE\\NONE");

    // Cancel, then a wrong password.
    EXPECT_FALSE(Login().LoginUser());
    fDialog.Answers = {{"Alice", "wrong"}};
    EXPECT_FALSE(Login().LoginUser());
    EXPECT_EQ(fProgress.Prompts.back().Text, "Invalid user/password settings.");

    fDialog.Answers = {{"Alice", "Secret"}};
    EXPECT_TRUE(Login().LoginUser());
    EXPECT_TRUE(Login().LoggedIn());
    EXPECT_EQ(Login().LoginCommandCaption(), "&LogOff");
    EXPECT_EQ(Login().StatusPanel(), "Alice\\FULL");
    EXPECT_TRUE(Login().LoginTimer().isActive());
    // A logged-in user is logged off after 600000 ms, ten minutes, without a command.
    EXPECT_EQ(Login().LoginTimer().interval(), 600000);
    EXPECT_EQ(fAnnounced.back(), "Alice/1000000000");

    // While someone is logged in, the login command logs off without opening the dialog.
    Login().LoginCommand(); // logged in: logs off
    EXPECT_FALSE(Login().LoggedIn());
    EXPECT_EQ(Login().LoginCommandCaption(), "&Login");
    EXPECT_TRUE(fProgress.HasStatusLine("Alice logged off"));
    EXPECT_EQ(Login().StatusPanel(), "NONE\\NONE");
    EXPECT_FALSE(Login().LoginTimer().isActive());
    std::string current;
    fAccounts.Registry().ReadString(kNimbaraKey, "Current_User", current);
    EXPECT_EQ(current, "NONE");

    // A read-only user passes the login but not the privilege check.
    fDialog.Answers = {{"Reader", "pw"}};
    EXPECT_FALSE(Login().CheckPrivilege());
    EXPECT_EQ(fProgress.Prompts.back().Text, "User does correct priviledges to perform action.");
    // The dialog is shown at every privileged command.
    fDialog.Answers = {{"Alice", "Secret"}};
    EXPECT_TRUE(Login().CheckPrivilege());
    // Five openings: the cancel, the wrong password, Alice's login, Reader at the first check and
    // Alice at the second; the log-off opened none.
    EXPECT_EQ(fDialog.Shown, 5);
}

TEST_F(UsersTest, InactivityLogsOff) {
    fAccounts.AddUser("Alice", "Secret", "1");
    Login().Start();
    fDialog.Answers = {{"Alice", "Secret"}};
    ASSERT_TRUE(Login().LoginUser());
    // The interval is cut to 20 ms so the inactivity log-off comes quickly. The loop then pumps
    // events at most 100 times and stops once the user is logged off.
    Login().LoginTimer().setInterval(20);
    Login().CommandRun();
    for (int i = 0; i < 100 && Login().LoggedIn(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10), usleep(2000);
    EXPECT_FALSE(Login().LoggedIn());
    EXPECT_TRUE(fProgress.HasStatusLine("Alice logged off"));
}

TEST_F(UsersTest, ExitConfirmation) {
    // Full access (or no accounts): a question that a time-out answers with Cancel.
    Login().Start();
    fProgress.QueuedAnswers = {TPromptAnswer::Ok};
    EXPECT_TRUE(Login().ConfirmExit());
    EXPECT_EQ(fProgress.Prompts.back().Caption, "Exit...");
    EXPECT_EQ(fProgress.Prompts.back().Text, "Are you sure you want to close this application?");
    // The exit question closes itself after 180000 ms, three minutes, and a time-out counts as
    // Cancel.
    EXPECT_EQ(fProgress.Prompts.back().TimeoutMs, 180000);
    EXPECT_EQ(fProgress.Prompts.back().TimeoutAnswer, TPromptAnswer::Cancel);
    EXPECT_TRUE(Login().ConfirmExit()); // headless: the default answer, OK

    // Accounts and nobody logged in: the no-privilege box, and the program stays.
    fAccounts.AddUser("Alice", "Secret", "1");
    // Start is called again so the state sees the account that now exists.
    Login().Start();
    fProgress.QueuedAnswers = {TPromptAnswer::Ok};
    EXPECT_FALSE(Login().ConfirmExit());
    EXPECT_EQ(fProgress.Prompts.back().Text,
              "You don't have the previlige to shut down the application.");
    EXPECT_EQ(fProgress.Prompts.back().Buttons, TPromptButtons::Ok);
}

// The prompt calls ConfirmExit again while the first question is still open; the nested call must
// return false and leave the outer answer of OK standing.
TEST_F(UsersTest, ASecondCloseRequestWhileAskingIsRefused) {
    class TNestedPrompt : public IPrompt {
    public:
        TPromptAnswer Ask(const TPromptRequest&) override {
            if (Login && !Nested) {
                Nested = true;
                NestedResult = Login->ConfirmExit();
            }
            return TPromptAnswer::Ok;
        }
        TLoginState* Login = nullptr;
        bool Nested = false;
        bool NestedResult = true;
    } prompt;
    TLoginState login(fAccounts, prompt, fDialog, fProgress, nullptr);
    login.Start();
    prompt.Login = &login;
    EXPECT_TRUE(login.ConfirmExit());
    EXPECT_FALSE(prompt.NestedResult);
}

} // namespace
} // namespace nb
