#pragma once

#include "app/HeadlessPrompt.h"
#include "app/StatusLog.h"
#include "store/SetupDocument.h"
#include "store/SetupHost.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

namespace nb {

// The non-GUI owner of the setup: the document (store, image, access layer), the
// timers and the status sink. The window, when there is one, is a view over it;
// a headless run makes the server alone.
class TNBSetupServer : public QObject, public ISetupHost {
    Q_OBJECT
public:
    // homeDirectory ends with '/'. Every status line is also given to echo (a
    // headless run writes them to standard error).
    TNBSetupServer(std::string homeDirectory, TStatusLog::TLineListener echo,
                   QObject* parent = nullptr);
    ~TNBSetupServer() override;

    TSetupDocument& Document() { return fDocument; }
    TStatusLog& StatusLog() { return fStatusLog; }
    // The setup file used when none is named: the home directory + NIMBARA.INI.
    std::string DefaultSetupFile() const { return fHome + "NIMBARA.INI"; }
    QTimer& UpdateTimer() { return fUpdateTimer; }
    const std::string& Caption() const { return fCaption; }

    // ISetupHost
    void AddStatusMessage(std::string_view text) override;
    IPrompt& Prompt() override { return *fPrompt; }
    TStoreServices StoreServices() override;
    std::string HomeDirectory() const override { return fHome; }
    void SetCaption(std::string_view caption) override;
    void ShowMainWindowNormally() override {}
    bool ConnectParameterDatabase() override;
    bool ParameterDatabaseConnected() const override { return false; }
    void StartSaveTimer(int intervalMs) override;
    void ProcessPendingEvents() override;
    void ClearStatusLog() override { fStatusLog.Clear(); }
    void SetBusyCursor(bool) override {}
    void RaiseAppShutdown(std::string_view) override {}
    void WaitMilliseconds(int milliseconds) override;
    bool SaveSetup() override;
    void ReinitialiseClients() override {}

    // The periodic save: the current setup file, "Error 301" on failure.
    void SaveOnTimer();

    // Replaces the prompt (a window installs its message boxes).
    void SetPrompt(std::unique_ptr<IPrompt> prompt) { fPrompt = std::move(prompt); }

signals:
    void CloseRequested();

private:
    std::string fHome;
    TStatusLog fStatusLog;
    std::unique_ptr<IPrompt> fPrompt;
    std::string fCaption;
    QTimer fUpdateTimer;
    TSetupDocument fDocument;
};

} // namespace nb
