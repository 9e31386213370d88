#pragma once

#include "app/LoginState.h"
#include "app/SetupSession.h"
#include "platform/qt/Registry.h"

#include <QDateTime>
#include <functional>
#include <string>
#include <string_view>

namespace nb {

// The main window's commands that act on the setup: File Save, the dated backup,
// Make INI Default, the save interval and Re&Initialize Params. They reach the
// setup through the session and ask their questions through the prompt.
class TServerCommands {
public:
    // reinitialiseClients sends the reinitialise command to the clients.
    TServerCommands(TSetupSession& session, TLoginState& login, TRegistry& registry,
                    IPrompt& prompt, std::function<void()> reinitialiseClients);

    // File Save: saves the current file and confirms with "Setup saved.".
    bool SaveSetup();
    // The dated backup copy: the current file name without its extension,
    // " yyyymmdd hhmm" of now and ".INI"; the current file is saved, then copied.
    bool BackupSetup();
    // The dated backup name of a setup file at a local date and time.
    static std::string BackupCopyName(const std::string& fileName, const QDateTime& time);
    // Export DB Parms to INI: the setup with the database's parameters, as version
    // 2, saved to the current file name without its extension, " Export", the
    // local date and time " yyyymmdd hhmm" and ".INI".
    bool ExportDatabaseParameters();
    static std::string ExportCopyName(const std::string& fileName, const QDateTime& time);
    // Make INI Default: after the privilege check and a Yes, the current file
    // becomes the registry's Default_INI ("Error 302" when that fails).
    bool MakeSetupDefault();
    // The save interval in whole minutes, as the dialog shows it.
    int SaveIntervalMinutes() const;
    // The dialog's OK: false (the field turns red) unless text is a whole number of
    // minutes from 0 (no periodic save) to 35,791; otherwise sets the interval,
    // stores it in seconds as "SetupServer,UpdateInterval" and restarts the timer.
    bool ApplySaveInterval(std::string_view text);
    // Re&Initialize Params: "GENERAL,RESETSETUP" := "2" with a notification even
    // when unchanged, then the reinitialise command to the clients.
    void ReInitialize();

private:
    // The dated backup (a save, then a copy) or export (the version-2 save) with
    // its confirmation or error box.
    bool SaveDatedCopy(bool exported);

    TSetupSession& fSession;
    TLoginState& fLogin;
    TRegistry& fRegistry;
    IPrompt& fPrompt;
    std::function<void()> fReinitialiseClients;
};

} // namespace nb
