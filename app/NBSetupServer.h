#pragma once

#include "app/HeadlessPrompt.h"
#include "app/LoginState.h"
#include "app/StatusLog.h"
#include "app/SuiteLauncher.h"
#include "app/UserAccounts.h"
#include "channels/com/ComEvents.h"
#include "store/SetupDocument.h"
#include "store/SetupHost.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

namespace nb {

// The login dialog of a run without a display: nobody can type, so it is
// cancelled, and the request is noted in the status log.
class THeadlessLoginDialog : public ILoginDialog {
public:
    explicit THeadlessLoginDialog(IStatusSink& status) : fStatus(status) {}
    bool AskLogin(std::string&, std::string&) override {
        fStatus.AddStatusMessage("Database Login: no user to log in without a display [Cancel]");
        return false;
    }

private:
    IStatusSink& fStatus;
};

// Hands the login to whichever dialog is installed now (the window's, or the
// headless one).
class TLoginDialogForwarder : public ILoginDialog {
public:
    explicit TLoginDialogForwarder(ILoginDialog* target) : fTarget(target) {}
    void SetTarget(ILoginDialog* target) { fTarget = target; }
    bool AskLogin(std::string& userName, std::string& password) override {
        return fTarget->AskLogin(userName, password);
    }

private:
    ILoginDialog* fTarget;
};

// Hands every question to whichever prompt is installed now, so that the store
// keeps a valid prompt when the window replaces the headless one.
class TPromptForwarder : public IPrompt {
public:
    explicit TPromptForwarder(std::unique_ptr<IPrompt>& target) : fTarget(target) {}
    TPromptAnswer Ask(const TPromptRequest& request) override { return fTarget->Ask(request); }

private:
    std::unique_ptr<IPrompt>& fTarget;
};

// The non-GUI owner of the setup: the document (store, image, access layer), the
// status log, the login state and the timers. The window, when there is one, is a
// view over it; a headless run makes the server alone.
class TNBSetupServer : public QObject, public ISetupHost {
    Q_OBJECT
public:
    // homeDirectory ends with '/'. Every status line is also given to echo (a
    // headless run writes them to standard error). registry holds the accounts and
    // the default setup file.
    TNBSetupServer(std::string homeDirectory, TStatusLog::TLineListener echo,
                   TRegistry registry = TRegistry(), QObject* parent = nullptr);
    ~TNBSetupServer() override;

    TSetupDocument& Document() { return fDocument; }
    TStatusLog& StatusLog() { return fStatusLog; }
    TUserAccounts& Accounts() { return fAccounts; }
    TLoginState& Login() { return fLogin; }
    // The setup file used when none is named: the home directory + NIMBARA.INI.
    std::string DefaultSetupFile() const { return fHome + "NIMBARA.INI"; }
    QTimer& UpdateTimer() { return fUpdateTimer; }
    const std::string& Caption() const { return fCaption; }

    // ISetupHost
    void AddStatusMessage(std::string_view text) override;
    IPrompt& Prompt() override { return fPromptForwarder; }
    TStoreServices StoreServices() override;
    std::string HomeDirectory() const override { return fHome; }
    void SetCaption(std::string_view caption) override;
    void ShowMainWindowNormally() override { emit ShowNormalRequested(); }
    bool ConnectParameterDatabase() override;
    bool ParameterDatabaseConnected() const override { return false; }
    void StartSaveTimer(int intervalMs) override;
    void ProcessPendingEvents() override;
    void ClearStatusLog() override { fStatusLog.Clear(); }
    void SetBusyCursor(bool) override {}
    // The closing notice: OnAppShutdown to every client (failures swallowed).
    void RaiseAppShutdown(std::string_view appId) override;
    void WaitMilliseconds(int milliseconds) override;
    bool SaveSetup() override;
    void ReinitialiseClients() override { ReInitializeCommand(); }
    // Refreshes the process-wide General and DataServer records.
    void SetupRead() override;

    // Gives the server its bus: the suite launcher finds programs' windows on it.
    void AttachBus(QDBusConnection bus);
    TSuiteLauncher& Launcher() { return *fLauncher; }

    // The client events, once the automation channel runs (null without a bus).
    void SetClientEvents(TComEvents* events) { fEvents = events; }
    // Re&Initialize Params: "GENERAL,RESETSETUP" := "2" with a notification even
    // when unchanged, then ResetAllParams with LastAppID on the running object.
    void ReInitializeCommand();

    // The periodic save: the current setup file, "Error 301" on failure.
    void SaveOnTimer();

    // Start-up after the window (if any) exists: the first load, the user set-up
    // and "Current_User". The timers that run from the start begin here.
    void Start(const std::string& setupFile);

    // The shutdown path of every close request. Asks for confirmation unless
    // confirmed is set (a stop signal is the administrator's own decision), tells
    // the clients, saves (asking whether to close anyway when that fails), and
    // clears the store. False when the program keeps running.
    bool Shutdown(bool confirmed = false);
    // Why the final save of a shutdown failed (empty when it succeeded or none ran):
    // the program then ends with a failure status.
    const std::string& FinalSaveError() const { return fFinalSaveError; }
    // Asks the window (or, headless, the event loop) to close through Shutdown.
    void RequestClose() { emit CloseRequested(); }

    static constexpr const char* kShuttingDownCaption =
        "*** Shutting Down NB Setup ... Please Wait ***";
    QTimer& HeartBeatTimer() { return ftmrHeartBeat; }
    QTimer& PulseTimer() { return fPulseTimer; }
    QTimer& DataStoreTimer() { return ftmrDataStore; }

    // File Save: saves the current file and confirms with "Setup saved.".
    bool SaveSetupCommand();
    // The dated backup copy: the current file name without its extension,
    // " yyyymmdd hhmm" of now and ".INI"; the current file is saved, then copied.
    bool BackupSetupCommand();
    // The dated backup name of a setup file at a local date and time.
    static std::string BackupCopyName(const std::string& fileName, const QDateTime& time);
    // Make INI Default: after the privilege check and a Yes, the current file
    // becomes the registry's Default_INI ("Error 302" when that fails).
    bool MakeSetupDefaultCommand();
    // The save interval in whole minutes, as the dialog shows it.
    int SaveIntervalMinutes() const;
    // The dialog's OK: false (the field turns red) unless text is a whole number of
    // minutes from 0 (no periodic save) to 35,791; otherwise sets the interval,
    // stores it in seconds as "SetupServer,UpdateInterval" and restarts the timer.
    bool ApplySaveInterval(std::string_view text);

    // Replaces the prompt (a window installs its message boxes).
    void SetPrompt(std::unique_ptr<IPrompt> prompt) { fPrompt = std::move(prompt); }
    // Replaces the login dialog (null: the headless one again).
    void SetLoginDialog(ILoginDialog* dialog) {
        fLoginForwarder.SetTarget(dialog ? dialog : &fLoginDialog);
    }

signals:
    void CloseRequested();
    void CaptionChanged(const QString& caption);
    void ShowNormalRequested();

private:
    std::string fHome;
    TStatusLog fStatusLog;
    std::unique_ptr<IPrompt> fPrompt;
    TPromptForwarder fPromptForwarder{fPrompt};
    TUserAccounts fAccounts;
    THeadlessLoginDialog fLoginDialog{*this};
    TLoginDialogForwarder fLoginForwarder{&fLoginDialog};
    TLoginState fLogin;
    std::string fCaption;
    bool fShutDown = false;
    std::string fFinalSaveError;
    bool fShuttingDown = false;
    QTimer fUpdateTimer;
    QTimer ftmrHeartBeat;
    QTimer fPulseTimer;
    QTimer ftmrDataStore;
    TComEvents* fEvents = nullptr;
    std::unique_ptr<TSuiteLauncher> fLauncher;
    TSetupDocument fDocument;
};

} // namespace nb
