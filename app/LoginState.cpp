/*
 * Tracks who is logged in and what they may do, and keeps the status panel text, the login caption
 * and a logoff timer in step. Start chooses between full access, when no users are configured, and
 * a logged-out state. LoginUser and LogOffUser change the user, store it through the accounts and
 * announce it. ApplyClientLogin takes a user set by a client. CheckPrivilege and ConfirmExit gate
 * actions on the access flags, and CommandRun restarts the timer after each command.
 */
#include "app/LoginState.h"

namespace nb {

TLoginState::TLoginState(TUserAccounts& accounts, IPrompt& prompt, ILoginDialog& dialog,
                         IStatusSink& status,
                         std::function<void(const std::string&, const std::string&)> announce,
                         QObject* parent)
    : QObject(parent), fAccounts(accounts), fPrompt(prompt), fDialog(dialog), fStatus(status),
      fAnnounce(std::move(announce)) {
    fLoginTimer.setObjectName("LoginTimer");
    fLoginTimer.setInterval(kLoginTimeoutMs);
    // When the timer fires after kLoginTimeoutMs, the user is logged off; LoginUser and CommandRun
    // restart it.
    connect(&fLoginTimer, &QTimer::timeout, this, &TLoginState::LogOffUser);
}

void TLoginState::Start() {
    // Without configured users, everyone gets full access and the login command is disabled.
    if (!fAccounts.UsersConfigured()) {
        GrantFullAccess();
        return;
    }
    fUserName = "NONE";
    fFlags = kAccessNone;
    fLoggedIn = false;
    fLoginEnabled = true;
    ShowUserInStatusBar(fUserName);
}

void TLoginState::ShowUserInStatusBar(const std::string& name) {
    // The panel shows "name\access", and "NONE\NONE" for a name the accounts do not know.
    if (name == "NONE")
        fStatusPanel = "NONE\\" + AccessName(fFlags);
    else if (fAccounts.UserExists(name))
        fStatusPanel = name + "\\" + AccessName(fFlags);
    else
        fStatusPanel = "NONE\\NONE";
}

bool TLoginState::LoginUser() {
    // The name is cleared first, so after a cancelled or failed login it stays empty.
    fUserName.clear();
    std::string name, password;
    if (!fDialog.AskLogin(name, password))
        return false;
    if (!fAccounts.CheckLogin(name, password, fAccessText, fFlags)) {
        TPromptRequest box;
        box.Caption = "NB Setup";
        box.Text = "Invalid user/password settings.";
        box.Icon = TPromptIcon::Error;
        fPrompt.Ask(box);
        return false;
    }
    fUserName = name;
    fLoginCaption = "&LogOff";
    fLoginEnabled = true;
    fLoggedIn = true;
    fLoginTimer.start();
    fAccounts.WriteCurrentUser(fUserName);
    ShowUserInStatusBar(fUserName);
    if (fAnnounce)
        fAnnounce(fUserName, fAccessText);
    return true;
}

void TLoginState::LogOffUser() {
    fLoginCaption = "&Login";
    fStatus.AddStatusMessage(fUserName + " logged off");
    fUserName = "NONE";
    fFlags = kAccessNone;
    fLoggedIn = false;
    fLoginTimer.stop();
    fStatusPanel = "NONE\\NONE";
    fAccounts.WriteCurrentUser("NONE");
    ShowUserInStatusBar(fUserName);
    if (fAnnounce)
        fAnnounce(fUserName, fAccessText);
}

bool TLoginState::GrantFullAccess() {
    fUserName = "NONE";
    fAccessText = "1000000000";
    fFlags = kAccessFull;
    fLoggedIn = false;
    fLoginTimer.stop();
    fLoginEnabled = false;
    fStatusPanel = "NONE\\FULL";
    return true;
}

void TLoginState::ApplyClientLogin(const std::string& user, const std::string& access,
                                   bool stopTimer) {
    fUserName = user;
    fAccessText = access;
    fFlags = AccessFlagsFromText(access);
    ShowUserInStatusBar(fUserName);
    // A client setting the user "NONE" logs out, and the caption becomes "&Login"; the timer is
    // never started here, only stopped when asked.
    fLoggedIn = user != "NONE";
    fLoginCaption = fLoggedIn ? "&LogOff" : "&Login";
    if (stopTimer)
        fLoginTimer.stop();
}

bool TLoginState::CheckPrivilege() {
    // With users configured, each privileged action asks for a login again.
    const bool passed = fAccounts.UsersConfigured() ? LoginUser() : GrantFullAccess();
    if (!passed)
        return false;
    // Only the full-access flag passes; a valid login without it gets the warning and false.
    if (fFlags & kAccessFull)
        return true;
    TPromptRequest box;
    box.Caption = "NB Setup";
    box.Text = "User does correct priviledges to perform action.";
    box.Icon = TPromptIcon::Warning;
    fPrompt.Ask(box);
    return false;
}

bool TLoginState::ConfirmExit() {
    // A second call while the exit question is open returns false at once instead of asking again.
    if (fConfirming)
        return false;
    fConfirming = true;
    bool allowed = false;
    try {
        TPromptRequest dialog;
        dialog.Caption = "Exit...";
        dialog.TimeoutMs = kExitTimeoutMs;
        dialog.StaysOnTop = true;
        // Flags of zero or with full access get the question; any other access gets only the
        // warning, and allowed stays false.
        if (fFlags == 0 || (fFlags & kAccessFull)) {
            dialog.Text = "Are you sure you want to close this application?";
            dialog.Buttons = TPromptButtons::OkCancel;
            dialog.Icon = TPromptIcon::Question;
            // Left alone, the question closes by itself and the program stays; a run
            // without a user (headless) takes the close request as meant.
            dialog.Default = TPromptAnswer::Ok;
            dialog.TimeoutAnswer = TPromptAnswer::Cancel;
            allowed = fPrompt.Ask(dialog) == TPromptAnswer::Ok;
        } else {
            dialog.Text = "You don't have the previlige to shut down the application.";
            dialog.Buttons = TPromptButtons::Ok;
            dialog.Icon = TPromptIcon::Warning;
            fPrompt.Ask(dialog);
        }
    } catch (const std::exception&) {
        allowed = true; // a failure while asking must not keep the program from closing
    }
    fConfirming = false;
    return allowed;
}

void TLoginState::LoginCommand() {
    // With no users configured and nobody logged in, the command does nothing.
    if (fLoggedIn)
        LogOffUser();
    else if (fAccounts.UsersConfigured())
        LoginUser();
}

void TLoginState::CommandRun() {
    // Each command while logged in restarts the timer, so the timeout counts from the last
    // command.
    if (fLoggedIn)
        fLoginTimer.start();
    else
        fLoginTimer.stop();
}

} // namespace nb
