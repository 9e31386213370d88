#include "app/NBSetupServer.h"

#include "store/ScopedFlag.h"
#include "store/TextHelpers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <utility>

namespace nb {

TNBSetupServer::TNBSetupServer(std::string homeDirectory, TStatusLog::TLineListener echo,
                               TRegistry registry, QObject* parent)
    : QObject(parent), fPrompt(std::make_unique<THeadlessPrompt>(*this)),
      fAccounts(std::move(registry)),
      fLogin(fAccounts, fPromptForwarder, fLoginForwarder, *this,
             // A login or log-off on this window tells the clients.
             [this](const std::string& user, const std::string& access) {
                 if (fEvents)
                     fEvents->UserLoginChange(kServerAppID, user, access);
             }),
      fDatabase(*this, TDbEnvironment{DirectoryWithSlash(homeDirectory), fAccounts.Registry()}),
      fDatabaseCommands(fDatabase, fTransferProgress, fPromptForwarder, fGuard,
                        [this](const std::string& caption) {
                            emit DataSourceChanged(QString::fromStdString(caption));
                        }) {
    fStatusLog.SetLineListener(std::move(echo));
    fSession = std::make_unique<TSetupSession>(
        std::move(homeDirectory), fStatusLog, fPromptForwarder,
        static_cast<ISessionEnvironment&>(*this), fDatabaseCommands, fGuard, StoreServices());
    fMirror.Attach(Document());
    // A database another program keeps locked makes a client's call fail soon,
    // not wait on the main loop; a long operation may wait.
    connect(&fGuard, &TOperationGuard::BusyChanged, this, [this](bool busy) {
        fDatabase.SetLockWait(busy ? TParameterDatabase::kLongOperationLockWaitMs
                                   : TParameterDatabase::kCallLockWaitMs);
    });
    // A data-access write of a database object is made there as well.
    fStores.SetCommit([this](std::string& error) { return fMirror.Commit(error); });
    fCommands = std::make_unique<TServerCommands>(*fSession, fLogin, fAccounts.Registry(),
                                                  fPromptForwarder, [this] {
                                                      if (fEvents)
                                                          fEvents->ResetAllWithLastAppID();
                                                  });
    // The offer to load an edited file again waits for a long operation to end.
    fFileWatcher = std::make_unique<TSetupFileWatcher>(
        Document(), fStatusLog, [this](const std::string& fileName) {
            fGuard.RunWhenFree([this, fileName] { OfferReload(fileName); });
        });
    ftmrHeartBeat.setObjectName("tmrHeartBeat");
    ftmrHeartBeat.setInterval(60000);
    // Tests shorten the heart beat through the environment.
    if (bool ok = false; qEnvironmentVariableIntValue("NBSETUP_HEARTBEAT_MS", &ok) > 0 && ok)
        ftmrHeartBeat.setInterval(qEnvironmentVariableIntValue("NBSETUP_HEARTBEAT_MS"));
    fPulseTimer.setObjectName("PulseTimer");
    fPulseTimer.setInterval(200);
    ftmrDataStore.setObjectName("tmrDataStore");
    ftmrDataStore.setInterval(500);
    // The heart beat tells the clients NBSetup is alive; the OPC update pass and
    // the data-store watchdog do their work once their channels exist. The pulse
    // stops itself while it works and starts again afterwards, also after a failure.
    connect(&ftmrHeartBeat, &QTimer::timeout, this, [this] {
        if (fEvents)
            fEvents->RaiseHeartBeat(kServerAppID);
    });
    connect(&fPulseTimer, &QTimer::timeout, this, [this] {
        fPulseTimer.stop();
        fPulseTimer.start();
    });
    fLauncher = std::make_unique<TSuiteLauncher>(
        HomeDirectory(), Document(), fSession->SystemRecords(), *this, QDBusConnection(QString()));
    connect(&ftmrDataStore, &QTimer::timeout, this, [this] { fLauncher->DataStoreWatchdog(); });
}

TNBSetupServer::~TNBSetupServer() = default;

void TNBSetupServer::AttachBus(QDBusConnection bus) {
    fLauncher->SetBus(std::move(bus));
}

void TNBSetupServer::SetClientEvents(TComEvents* events) {
    fEvents = events;
    fItemChanges.SetTarget(events);
}

void TNBSetupServer::AddStatusMessage(std::string_view text) {
    fStatusLog.AddStatusMessage(text);
}

void TNBSetupServer::SetDdeServer(TDdeServer* dde) {
    fDde = dde;
    fDdeForward.SetTarget(dde);
}

TStoreServices TNBSetupServer::StoreServices() {
    TStoreServices services;
    services.DdeServer = &fDdeForward;
    services.ItemChanges = &fItemChanges;
    services.Changes = &fMirror;
    services.Prompt = &fPromptForwarder;
    services.Registry = &fStores;
    services.RequestClose = [this] {
        QMetaObject::invokeMethod(this, &TNBSetupServer::CloseRequested, Qt::QueuedConnection);
    };
    return services;
}

void TNBSetupServer::SetCaption(std::string_view caption) {
    fCaption.assign(caption);
    QCoreApplication::setApplicationName(QString::fromStdString(fCaption));
    emit CaptionChanged(QString::fromStdString(fCaption));
}

void TNBSetupServer::Start(const std::string& setupFile) {
    ftmrHeartBeat.start();
    fPulseTimer.start();
    ftmrDataStore.start();
    fSession->Load(setupFile);
    fLogin.Start();
    fAccounts.WriteCurrentUser(fLogin.UserName());
    fFileWatcher->Start();
}

void TNBSetupServer::OfferReload(const std::string& fileName) {
    // Without a window nobody can answer: the status line has said what to do. A
    // question already open (a second edit while it waits) is the one to answer.
    if (dynamic_cast<THeadlessPrompt*>(fPrompt.get()) || fOfferingReload)
        return;
    TScopedFlag offering(fOfferingReload);
    TPromptRequest question;
    question.Caption = "NB Setup";
    question.Text = "The setup file " + fileName +
                    " was changed by another program.\r\n\r\nLoad it again to take the "
                    "change? NB Setup's setup, with what it has not saved yet, is kept beside it "
                    "in " +
                    Document().AsideFileName() +
                    ".\r\n\r\nNo keeps NB Setup's setup: File Save replaces the file with it.";
    question.Buttons = TPromptButtons::YesNo;
    question.Icon = TPromptIcon::Question;
    question.Default = TPromptAnswer::No;
    if (fPrompt->Ask(question) == TPromptAnswer::Yes && Document().FileName() == fileName)
        fSession->Switch(fileName, false);
}

void TNBSetupServer::RequestStop(bool confirmed) {
    // A stop that waits for a long operation keeps the strongest request made.
    fStopConfirmed = fStopConfirmed || confirmed;
    fGuard.RequestStop([this] {
        const bool confirmedStop = std::exchange(fStopConfirmed, false);
        if (Shutdown(confirmedStop))
            emit Stopped();
    });
}

bool TNBSetupServer::Shutdown(bool confirmed) {
    // Once shut down, later close requests (the windows closing as the program
    // quits) find nothing left to do.
    if (fShutDown)
        return true;
    // A close request while the shutdown runs (a second signal during its wait)
    // leaves it to finish.
    if (fShuttingDown)
        return false;
    TScopedFlag running(fShuttingDown);
    if (!confirmed && !fLogin.ConfirmExit())
        return false;
    // Clients' calls during the shutdown's wait run after it: refused once it is
    // done. (While the operator is asked to confirm, they are served.)
    TOperationGuard::TScope operation(fGuard, "NB Setup's shutdown");
    // The final save says what happens to an edit of the file; no offer comes now.
    fFileWatcher->Stop();
    const std::string caption = fCaption;
    try {
        SetCaption(kShuttingDownCaption);
        ftmrDataStore.stop();
        fLauncher->StopForGood();
        RaiseAppShutdown(kServerAppID);
        WaitMilliseconds(500);
        // The reset code "9" is for the DDE clients alone: only the server item is
        // set, so the store's item keeps its value and linked automation clients
        // get no item event for it.
        if (fDde) {
            fDde->SetServerItem(fDdeForward.ServiceName(), "DATA", "9", "GENERAL,RESETSETUP");
            fDde->ShutDownServices();
        }
        if (!fSession->Save()) {
            fFinalSaveError = Document().LastSaveError();
            if (fFinalSaveError.empty())
                fFinalSaveError = "Error 301: Error saving setup";
            TPromptRequest question;
            question.Caption = "NB Setup";
            question.Text = "Error 301: Error saving setup.  Continue?";
            question.Buttons = TPromptButtons::OkCancel;
            question.Icon = TPromptIcon::Error;
            question.Default = TPromptAnswer::Ok;
            if (Prompt().Ask(question) == TPromptAnswer::Cancel) {
                fFinalSaveError.clear();
                SetCaption(caption);
                fFileWatcher->Start();
                return false;
            }
            CloseGuard();
            return true;
        }
        if (TNBSetupDatabase* store = Document().Store())
            store->Clear();
    } catch (const std::exception& error) {
        // An unexpected failure while shutting down still closes, and says why.
        AddStatusMessage(std::string("Error while shutting down - ") + error.what());
    } catch (...) {
        AddStatusMessage("Error while shutting down");
    }
    CloseGuard();
    return true;
}

void TNBSetupServer::CloseGuard() {
    fShutDown = true;
    fGuard.Close("NB Setup has shut down; the call was not run");
}

void TNBSetupServer::WaitMilliseconds(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void TNBSetupServer::RaiseAppShutdown(std::string_view appId) {
    try {
        if (fEvents)
            fEvents->RaiseShutdown(appId);
    } catch (const std::exception& error) {
        AddStatusMessage(std::string("COM - App Shutdown event not sent - ") + error.what());
    }
}

void TNBSetupServer::ReinitialiseClients() {
    fCommands->ReInitialize();
}

} // namespace nb
