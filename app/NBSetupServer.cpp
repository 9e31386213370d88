#include "app/NBSetupServer.h"

#include "records/SystemRecords.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace nb {

TNBSetupServer::TNBSetupServer(std::string homeDirectory, TStatusLog::TLineListener echo,
                               TRegistry registry, QObject* parent)
    : QObject(parent), fHome(std::move(homeDirectory)),
      fPrompt(std::make_unique<THeadlessPrompt>(*this)), fAccounts(std::move(registry)),
      fLogin(fAccounts, fPromptForwarder, fLoginDialog, *this, nullptr), fDocument(*this) {
    fStatusLog.SetLineListener(std::move(echo));
    SetHomeDirectory(fHome);
    DefaultGeneralSetup(GeneralCopy());
    if (fHome.empty() || fHome.back() != '/')
        fHome.push_back('/');
    fUpdateTimer.setObjectName("UpdateTimer");
    connect(&fUpdateTimer, &QTimer::timeout, this, &TNBSetupServer::SaveOnTimer);
}

TNBSetupServer::~TNBSetupServer() = default;

void TNBSetupServer::AddStatusMessage(std::string_view text) {
    fStatusLog.AddStatusMessage(text);
}

TStoreServices TNBSetupServer::StoreServices() {
    TStoreServices services;
    services.Prompt = &fPromptForwarder;
    services.RequestClose = [this] {
        QMetaObject::invokeMethod(this, &TNBSetupServer::CloseRequested, Qt::QueuedConnection);
    };
    return services;
}

void TNBSetupServer::SetCaption(std::string_view caption) {
    fCaption.assign(caption);
    QCoreApplication::setApplicationName(QString::fromStdString(fCaption));
}

bool TNBSetupServer::ConnectParameterDatabase() {
    // No data server is configured in this build: there is nothing to connect, and
    // the stations, sensors and groups stay in the setup file.
    return true;
}

void TNBSetupServer::StartSaveTimer(int intervalMs) {
    // An interval of 0 stops the periodic save.
    if (intervalMs > 0)
        fUpdateTimer.start(intervalMs);
    else
        fUpdateTimer.stop();
}

void TNBSetupServer::ProcessPendingEvents() {
    QCoreApplication::processEvents();
}

void TNBSetupServer::WaitMilliseconds(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void TNBSetupServer::SetupRead() {
    TGeneralSetup general;
    DefaultGeneralSetup(general);
    ReadGeneralSetup(fDocument, general);
    GeneralCopy() = general;
    TDataServerSetup data;
    DefaultDataServerSetup(data);
    ReadDataServerSetup(fDocument, data);
    DataServerCopy() = data;
}

bool TNBSetupServer::SaveSetup() {
    return fDocument.SaveSetup(fDocument.FileName());
}

void TNBSetupServer::SaveOnTimer() {
    if (SaveSetup()) {
        if (fStatusLog.AllMessages())
            AddStatusMessage("Setup saved");
    } else {
        AddStatusMessage("Error 301: Error saving setup");
    }
}

} // namespace nb
