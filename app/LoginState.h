#pragma once

#include "app/UserAccounts.h"
#include "store/SetupProgress.h"
#include "store/StoreServices.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

namespace nb {

// The login dialog: user name and password, or nothing when cancelled.
class ILoginDialog {
public:
    virtual ~ILoginDialog() = default;
    virtual bool AskLogin(std::string& userName, std::string& password) = 0;
};

// Who is logged in and what they may do: the login and log-off flow, the gate of
// privileged commands, the exit confirmation and the inactivity log-off.
class TLoginState : public QObject {
    Q_OBJECT
public:
    static constexpr int kLoginTimeoutMs = 600000;
    static constexpr int kExitTimeoutMs = 180000;

    // announce tells the clients of every login and log-off (user, access text).
    TLoginState(TUserAccounts& accounts, IPrompt& prompt, ILoginDialog& dialog, IStatusSink& status,
                std::function<void(const std::string&, const std::string&)> announce,
                QObject* parent = nullptr);

    // Start-up: full access without accounts, otherwise nobody and no access.
    void Start();

    bool LoginUser();
    void LogOffUser();
    bool GrantFullAccess();
    // A client's UserLoginChange: user and access become the current ones, logged
    // in unless the user is "NONE"; the login time-out stops when stopTimer.
    void ApplyClientLogin(const std::string& user, const std::string& access, bool stopTimer);
    // Runs the login (with accounts) and answers whether the user has full access;
    // shows the warning box when not.
    bool CheckPrivilege();
    // The exit confirmation; false while another one is showing.
    bool ConfirmExit();
    // The Login command: log off when logged in, else log in when accounts exist.
    void LoginCommand();
    // Every command of the main window: keeps a login alive for ten more minutes.
    void CommandRun();

    const std::string& UserName() const { return fUserName; }
    const std::string& AccessText() const { return fAccessText; }
    int AccessFlags() const { return fFlags; }
    bool LoggedIn() const { return fLoggedIn; }
    // Status panel 0: user and access name.
    const std::string& StatusPanel() const { return fStatusPanel; }
    const std::string& LoginCommandCaption() const { return fLoginCaption; }
    bool LoginCommandEnabled() const { return fLoginEnabled; }
    QTimer& LoginTimer() { return fLoginTimer; }

private:
    void ShowUserInStatusBar(const std::string& name);

    TUserAccounts& fAccounts;
    IPrompt& fPrompt;
    ILoginDialog& fDialog;
    IStatusSink& fStatus;
    std::function<void(const std::string&, const std::string&)> fAnnounce;
    std::string fUserName = "NONE";
    std::string fAccessText;
    int fFlags = kAccessNone;
    bool fLoggedIn = false;
    bool fConfirming = false;
    std::string fStatusPanel = "NONE\\NONE";
    std::string fLoginCaption = "&Login";
    bool fLoginEnabled = true;
    QTimer fLoginTimer;
};

} // namespace nb
