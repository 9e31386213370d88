#pragma once

#include "app/OperationGuard.h"
#include "app/ParameterDatabase.h"
#include "records/SystemRecords.h"
#include "store/SetupDocument.h"

#include <QTimer>
#include <string>
#include <string_view>

namespace nb {

class TStatusLog;

// The window and the clients, as a setup session needs them around a load.
class ISessionEnvironment {
public:
    virtual ~ISessionEnvironment() = default;
    // The window: its caption (also the application's title), restoring it from
    // its minimised start, the busy cursor.
    virtual void SetCaption(std::string_view caption) = 0;
    virtual void ShowMainWindowNormally() = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // The clients: the closing notice with an application identifier, and the
    // reinitialise command once a new setup is loaded.
    virtual void RaiseAppShutdown(std::string_view appId) = 0;
    virtual void ReinitialiseClients() = 0;
    // Waits while the event loop keeps running (the clients let go of the setup).
    virtual void WaitMilliseconds(int milliseconds) = 0;
};

// The owner's steps around a setup: the load with what follows it (the caption,
// the version question, the parameter database, the system records, the save
// timer), the switch to another setup file with the clients told before and
// after, and the periodic save. The document reads and saves; the session decides
// what happens around that. The parameter database connects here.
class TSetupSession : public ISetupProgress {
public:
    // homeDirectory ends with '/' (one is added otherwise). Status lines go to
    // statusLog; the stores are built with services. The load, the switch and the
    // database's refresh are long operations under guard.
    TSetupSession(std::string homeDirectory, TStatusLog& statusLog, IPrompt& prompt,
                  ISessionEnvironment& environment, IParameterDatabase& database,
                  TOperationGuard& guard, TStoreServices services);

    TSetupDocument& Document() { return fDocument; }
    const TSetupDocument& Document() const { return fDocument; }
    const std::string& HomeDirectory() const { return fHome; }
    // The setup file used when none is named: the home directory + NIMBARA.INI.
    std::string DefaultSetupFile() const { return fHome + "NIMBARA.INI"; }
    // The General and DataServer records as the last successful load read them.
    const TSystemRecordCopies& SystemRecords() const { return fSystemRecords; }

    // The whole load: the caption, the file (through the document), the system
    // records; a version other than "3" is said in an information box and leaves
    // the database unconnected, "3" connects it. Then the save timer starts with
    // the setup's interval. False when reading or connecting failed.
    bool Load(const std::string& fileName);
    // Switches to another setup file: tells the clients to shut down, saves the
    // current setup, loads the new file and tells the clients to reinitialise.
    // With createNew the file is created (or emptied) first. A name the document
    // refuses changes nothing. False when refused or when the load failed.
    bool Switch(const std::string& fileName, bool createNew);
    // Saves the current setup to the current file; false when that failed.
    bool Save();
    // The periodic save: "Setup saved" in the full log, "Error 301" on failure;
    // after a long operation that runs now.
    void SaveOnTimer();
    // (Re)starts the periodic save with the interval; 0 stops it.
    void StartSaveTimer(int intervalMs);
    QTimer& SaveTimer() { return fSaveTimer; }

    // Connects the parameter database (a version-3 load, a refresh); false on
    // failure.
    bool ConnectParameterDatabase();

    // ISetupProgress
    void AddStatusMessage(std::string_view text) override;
    void LoadProgress() override;

private:
    void SetCaptionFor(const std::string& fileName);

    std::string fHome;
    TStatusLog& fStatusLog;
    IPrompt& fPrompt;
    ISessionEnvironment& fEnvironment;
    IParameterDatabase& fDatabase;
    TOperationGuard& fGuard;
    TSystemRecordCopies fSystemRecords;
    QTimer fSaveTimer;
    TSetupDocument fDocument;
};

} // namespace nb
