#pragma once

#include "app/DatabaseCommands.h"
#include "app/DatabaseMirror.h"
#include "app/HeadlessPrompt.h"
#include "app/LoginState.h"
#include "app/OperationGuard.h"
#include "app/ServerCommands.h"
#include "app/SetupFileWatcher.h"
#include "app/SetupSession.h"
#include "app/StatusLog.h"
#include "app/SuiteLauncher.h"
#include "app/TransferReporter.h"
#include "app/UserAccounts.h"
#include "channels/com/ComEvents.h"
#include "channels/dde/DdeTransactions.h"
#include "store/StoreRegistry.h"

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

// Hands item-changed events to the automation channel once it runs.
class TItemChangeForwarder : public IItemChangeSink {
public:
    void SetTarget(IItemChangeSink* target) { fTarget = target; }
    bool SetItemChange(std::string_view appId, std::string_view itemName,
                       std::string_view value) override {
        return fTarget != nullptr && fTarget->SetItemChange(appId, itemName, value);
    }

private:
    IItemChangeSink* fTarget = nullptr;
};

// Hands the store's DDE advises to the DDE side once it runs. The service name is
// the one the DDE side registers, known before it runs.
class TDdeForwarder : public IDdeServer {
public:
    void SetTarget(IDdeServer* target) { fTarget = target; }
    IDdeServer* Target() const { return fTarget; }
    std::string ServiceName() const override { return std::string(kDdeService); }
    void AdviseItem(std::string_view service, std::string_view topic, std::string_view item,
                    std::string_view value) override {
        if (fTarget)
            fTarget->AdviseItem(service, topic, item, value);
    }
    void QueueAdvise(TDDEItem item) override {
        if (fTarget)
            fTarget->QueueAdvise(std::move(item));
    }

private:
    IDdeServer* fTarget = nullptr;
};

// The non-GUI owner of the setup: the setup session (document, loads, saves), the
// status log, the accounts and the login, the launcher, the timers, and the
// window's and the clients' side of a load (ISessionEnvironment). The commands of
// the menus are TServerCommands. The window, when there is one, is a view over
// it; a headless run makes the server alone.
class TNBSetupServer : public QObject, public IStatusSink, private ISessionEnvironment {
    Q_OBJECT
public:
    // homeDirectory ends with '/'. Every status line is also given to echo (a
    // headless run writes them to standard error). registry holds the accounts and
    // the default setup file.
    TNBSetupServer(std::string homeDirectory, TStatusLog::TLineListener echo,
                   TRegistry registry = TRegistry(), QObject* parent = nullptr);
    ~TNBSetupServer() override;

    TSetupSession& Session() { return *fSession; }
    TParameterDatabase& Database() { return fDatabase; }
    // The database procedures of the DB Options menu and of the clients' refresh.
    TDatabaseCommands& DatabaseCommands() { return fDatabaseCommands; }
    // Where clients' changes of the database's objects are written to it.
    TDatabaseMirror& DatabaseMirror() { return fMirror; }
    // How far an import or a refresh is (the window's progress bar; without a
    // window, status lines).
    TTransferReporter& TransferProgress() { return fTransferProgress; }
    TSetupDocument& Document() { return fSession->Document(); }
    TStatusLog& StatusLog() { return fStatusLog; }
    TUserAccounts& Accounts() { return fAccounts; }
    TLoginState& Login() { return fLogin; }
    TServerCommands& Commands() { return *fCommands; }
    const std::string& HomeDirectory() const { return fSession->HomeDirectory(); }
    const std::string& Caption() const { return fCaption; }
    IPrompt& Prompt() { return fPromptForwarder; }

    // IStatusSink
    void AddStatusMessage(std::string_view text) override;

    // Gives the server its bus: the suite launcher finds programs' windows on it.
    void AttachBus(QDBusConnection bus);
    TSuiteLauncher& Launcher() { return *fLauncher; }
    // Notices another program's edit of the setup file.
    TSetupFileWatcher& FileWatcher() { return *fFileWatcher; }

    // The client events, once the automation channel runs (null without a bus).
    void SetClientEvents(TComEvents* events);
    // The DDE side, once it runs: the store's advises go to it, and shutdown sends
    // it the reset code "9" and ends its services.
    void SetDdeServer(TDdeServer* dde);

    // Start-up after the window (if any) exists: the first load, the user set-up
    // and "Current_User". The timers that run from the start begin here.
    void Start(const std::string& setupFile);

    // The long operations' rule: what waits while one runs (OperationGuard.h).
    TOperationGuard& Guard() { return fGuard; }

    // Every request to stop (a stop signal, the window's close, File Exit, the
    // store's Abort) comes here: the shutdown runs now, or once a long operation
    // that runs is done. Stopped follows when it shut down.
    void RequestStop(bool confirmed = false);
    bool HasShutDown() const { return fShutDown; }

    // The shutdown itself. Asks for confirmation unless confirmed is set (a stop
    // signal is the administrator's own decision), tells the clients, saves
    // (asking whether to close anyway when that fails), and clears the store.
    // False when the program keeps running.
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
    // The registry of stores: the data-access address space.
    TStoreRegistry& Stores() { return fStores; }
    QTimer& DataStoreTimer() { return ftmrDataStore; }

    // Replaces the prompt (a window installs its message boxes).
    void SetPrompt(std::unique_ptr<IPrompt> prompt) { fPrompt = std::move(prompt); }
    // Replaces the login dialog (null: the headless one again).
    void SetLoginDialog(ILoginDialog* dialog) {
        fLoginForwarder.SetTarget(dialog ? dialog : &fLoginDialog);
    }

signals:
    void CloseRequested();
    // The shutdown that RequestStop ran is done: the program ends now.
    void Stopped();
    void CaptionChanged(const QString& caption);
    // The alias of the connected parameter database, or "NONE".
    void DataSourceChanged(const QString& caption);
    void ShowNormalRequested();

private:
    // Asks whether to load the setup file again after another program changed it
    // (only a window asks: headless, the status line says what to do).
    void OfferReload(const std::string& fileName);

    // ISessionEnvironment
    void SetCaption(std::string_view caption) override;
    void ShowMainWindowNormally() override { emit ShowNormalRequested(); }
    void SetBusyCursor(bool) override {}
    // The closing notice: OnAppShutdown to every client (failures swallowed).
    void RaiseAppShutdown(std::string_view appId) override;
    void ReinitialiseClients() override;
    void WaitMilliseconds(int milliseconds) override;

    TStoreServices StoreServices();
    // The shutdown is done: later calls are refused.
    void CloseGuard();

    TOperationGuard fGuard;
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
    bool fStopConfirmed = false;
    bool fOfferingReload = false;
    QTimer ftmrHeartBeat;
    QTimer fPulseTimer;
    QTimer ftmrDataStore;
    TComEvents* fEvents = nullptr;
    TItemChangeForwarder fItemChanges;
    TDdeForwarder fDdeForward;
    TDdeServer* fDde = nullptr;
    TParameterDatabase fDatabase;
    TTransferReporter fTransferProgress{*this};
    TDatabaseCommands fDatabaseCommands;
    TDatabaseMirror fMirror{fDatabase, fGuard, fStatusLog};
    TStoreRegistry fStores;
    std::unique_ptr<TSetupSession> fSession;
    std::unique_ptr<TSuiteLauncher> fLauncher;
    std::unique_ptr<TSetupFileWatcher> fFileWatcher;
    std::unique_ptr<TServerCommands> fCommands;
};

} // namespace nb
