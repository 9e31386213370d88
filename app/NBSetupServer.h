#pragma once

#include "app/HeadlessPrompt.h"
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
    using TStatusWriter = std::function<void(const std::string&)>;

    // homeDirectory ends with '/'. Status lines go to statusWriter.
    TNBSetupServer(std::string homeDirectory, TStatusWriter statusWriter,
                   QObject* parent = nullptr);
    ~TNBSetupServer() override;

    TSetupDocument& Document() { return fDocument; }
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
    void ClearStatusLog() override {}
    void SetBusyCursor(bool) override {}
    void RaiseAppShutdown(std::string_view) override {}
    void WaitMilliseconds(int milliseconds) override;
    bool SaveSetup() override;
    void ReinitialiseClients() override {}

    // The "All Messages" switch: trace lines such as "Setup saved" are shown only
    // while it is on.
    bool AllMessages() const { return fAllMessages; }
    void SetAllMessages(bool on) { fAllMessages = on; }

    // The periodic save: the current setup file, "Error 301" on failure.
    void SaveOnTimer();

    // Replaces the prompt (a window installs its message boxes).
    void SetPrompt(std::unique_ptr<IPrompt> prompt) { fPrompt = std::move(prompt); }

signals:
    void CloseRequested();

private:
    std::string fHome;
    TStatusWriter fStatusWriter;
    std::unique_ptr<IPrompt> fPrompt;
    std::string fCaption;
    bool fAllMessages = false;
    QTimer fUpdateTimer;
    TSetupDocument fDocument;
};

} // namespace nb
