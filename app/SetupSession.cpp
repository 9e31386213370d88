/*
 * Runs the steps around loading, switching and periodically saving a setup, while the document
 * does the actual reading and writing. Each long step holds a TOperationGuard scope, and nested
 * steps add their own: Switch calls Load, and Load calls ConnectParameterDatabase, all inside the
 * outer scope. LoadProgress lets the event loop run during a load. That is why calls arriving
 * meanwhile must wait on the guard, and why the timed save checks Busy first.
 */
#include "app/SetupSession.h"

#include "app/StatusLog.h"
#include "platform/core/TextCase.h"
#include "store/TextHelpers.h"

#include <QCoreApplication>

namespace nb {

TSetupSession::TSetupSession(std::string homeDirectory, TStatusLog& statusLog, IPrompt& prompt,
                             ISessionEnvironment& environment, IParameterDatabase& database,
                             TOperationGuard& guard, TStoreServices services)
    : fHome(DirectoryWithSlash(std::move(homeDirectory))), fStatusLog(statusLog), fPrompt(prompt),
      fEnvironment(environment), fDatabase(database), fGuard(guard),
      fDocument(*this, std::move(services)) {
    // Until a load reads the General record, the site has no system name.
    fDocument.SetSite(TSetupSite{fHome, std::string()});
    DefaultGeneralSetup(fDocument.Site(), fSystemRecords.General);
    DefaultDataServerSetup(fSystemRecords.DataServer);
    fSaveTimer.setObjectName("UpdateTimer");
    QObject::connect(&fSaveTimer, &QTimer::timeout, [this] { SaveOnTimer(); });
}

void TSetupSession::AddStatusMessage(std::string_view text) {
    fStatusLog.AddStatusMessage(text);
}

void TSetupSession::LoadProgress() {
    QCoreApplication::processEvents();
}

void TSetupSession::SetCaptionFor(const std::string& fileName) {
    fEnvironment.SetCaption(EqualNoCase(fileName, DefaultSetupFile()) ? std::string("NB Setup")
                                                                      : "NB Setup - " + fileName);
}

bool TSetupSession::Load(const std::string& fileName) {
    if (fDocument.Loading()) {
        AddStatusMessage("Setup load already in progress - " + fileName + " not loaded");
        return false;
    }
    // The scope is taken only after the re-entry check, so a refused load never marks the guard
    // busy.
    TOperationGuard::TScope operation(fGuard, "the load of " + fileName);
    // The data server belongs to the setup it was connected for.
    fDatabase.Release(fDocument);
    SetCaptionFor(fileName);
    bool result = fDocument.LoadSetupFile(fileName);
    if (result) {
        fSystemRecords = ReadSystemRecordCopies(fDocument);
        // A new poll group belongs to this system.
        fDocument.SetSite(TSetupSite{fHome, fSystemRecords.General.SystemName});
        // A version other than "3" only asks for the database choice; result stays true and the
        // database stays released.
        if (fDocument.SetupVersion() != "3") {
            TPromptRequest box;
            box.Caption = "NB Setup";
            box.Text = "Current Ini version is 3, this INI vession is 2. \r\nPlease select "
                       "Default Database option before continuing.";
            box.Buttons = TPromptButtons::Ok;
            box.Icon = TPromptIcon::Information;
            fPrompt.Ask(box);
            fEnvironment.ShowMainWindowNormally();
        } else if (!ConnectParameterDatabase()) {
            fEnvironment.ShowMainWindowNormally();
            result = false;
        }
    }
    // This runs whether or not the load succeeded, with whatever interval the document then holds.
    StartSaveTimer(fDocument.SaveIntervalMs());
    return result;
}

bool TSetupSession::Switch(const std::string& fileName, bool createNew) {
    TOperationGuard::TScope operation(fGuard, "the switch to " + fileName);
    if (!fDocument.PrepareSwitch(fileName, createNew))
        return false;
    if (!createNew) {
        fStatusLog.Clear();
        fEnvironment.SetBusyCursor(true);
    }
    // The clients are told to close and given 500 ms, with the event loop running, to let go of
    // the setup before it is saved and replaced.
    fEnvironment.RaiseAppShutdown("0");
    fEnvironment.WaitMilliseconds(500);
    if (TNBSetupDatabase* store = fDocument.Store())
        store->SetValue("SetupLoad", "");
    // The store is renewed only after a successful save.
    if (Save())
        fDocument.RenewStore();
    const bool loaded = Load(fileName);
    fEnvironment.ReinitialiseClients();
    fEnvironment.SetBusyCursor(false);
    return loaded;
}

bool TSetupSession::Save() {
    return fDocument.SaveSetup(fDocument.FileName());
}

void TSetupSession::SaveOnTimer() {
    if (fGuard.Busy()) {
        // During an operation the save is queued on the guard; when it runs it checks Busy again
        // and may queue itself once more.
        fGuard.RunWhenFree([this] { SaveOnTimer(); });
        return;
    }
    if (Save()) {
        if (fStatusLog.AllMessages())
            AddStatusMessage("Setup saved");
    } else {
        AddStatusMessage("Error 301: Error saving setup");
    }
}

void TSetupSession::StartSaveTimer(int intervalMs) {
    if (intervalMs > 0)
        fSaveTimer.start(intervalMs);
    else
        fSaveTimer.stop();
}

bool TSetupSession::ConnectParameterDatabase() {
    TOperationGuard::TScope operation(fGuard, "the read of the parameter database");
    return fDatabase.Connect(fDocument);
}

} // namespace nb
