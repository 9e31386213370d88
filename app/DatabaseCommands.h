#pragma once

#include "app/OperationGuard.h"
#include "app/ParameterDatabase.h"
#include "db/ParameterTransfer.h"
#include "store/StoreServices.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

class TSetupDocument;

// What the Default Database dialog asks for.
struct TDefaultDatabaseChoice {
    std::string Alias;
    std::string UserName;
    std::string Password;
    // A database kind as the dialog lists it ("ACCESS", "ORACLE", ...); empty: none chosen.
    std::string TypeText;
    // The default database also becomes data-store group "1".
    bool PrimaryStore = true;
};

// The Default Database dialog: shows the choice (the alias names to pick from)
// and lets the user change it; false when cancelled.
class IDefaultDatabaseDialog {
public:
    virtual ~IDefaultDatabaseDialog() = default;
    virtual bool Choose(const std::vector<std::string>& aliases,
                        TDefaultDatabaseChoice& choice) = 0;
};

// The database kinds the dialog offers.
inline constexpr const char* kDatabaseTypes[] = {"ACCESS", "ORACLE", "SQLSERVER", "HDB", "INSQL"};

// The main window's database procedures: connecting the setup's default database
// and reading its stations, sensors and poll groups into the setup; the import of
// the setup's parameters into it; the choice of the default database. Status lines
// and progress go to progress; questions to prompt. The data-source caption (the
// connected alias, or "NONE") goes to captionChanged. Each is a long operation
// under guard.
class TDatabaseCommands : public IParameterDatabase {
public:
    TDatabaseCommands(TParameterDatabase& database, ITransferProgress& progress, IPrompt& prompt,
                      TOperationGuard& guard,
                      std::function<void(const std::string&)> captionChanged);

    // IParameterDatabase. Connect: an empty DefaultDB connects nothing and the
    // file keeps its parameters (true). A database that holds no station or poll
    // group yet while the setup has some is given the setup's first, all or
    // nothing, so that reading it back loses none of them; should that fail, the
    // setup keeps its own and reads nothing back. One that holds some is given
    // what the file has and it lacks. An object leaves the file (at a version-3
    // save) only once a read found it in the database.
    bool Connect(TSetupDocument& setup) override;
    void Release(TSetupDocument& setup) override;

    // Read DB Poll&groups and ResetDBPollGroups: the poll groups again; false when
    // no database is connected or a group failed.
    bool ReadPollGroups(TSetupDocument& setup);
    // &Import INI to DB: asks, then stores the setup's parameters in the database;
    // false when cancelled or when no database is selected.
    bool ImportToDatabase(TSetupDocument& setup);
    // Select &Default Database: the dialog, the connection to the chosen database,
    // the settings, and the offer to import. False when cancelled or not connected.
    bool SelectDefaultDatabase(TSetupDocument& setup, IDefaultDatabaseDialog& dialog);

private:
    void SetCaption(const std::string& caption);
    void Log(std::string_view line) { fProgress.AddStatusMessage(line); }
    // A database that holds nothing yet gets the setup's stations, sensors and
    // poll groups, all or nothing; false when that failed (nothing may be read
    // back then). One that holds some gets what the setup file has and it lacks,
    // object by object. A file that was only partly read gives it nothing.
    bool GiveDatabaseTheFilesObjects(TSetupDocument& setup, TGenServer& server,
                                     const std::string& alias);

    TParameterDatabase& fDatabase;
    ITransferProgress& fProgress;
    IPrompt& fPrompt;
    TOperationGuard& fGuard;
    std::function<void(const std::string&)> fCaptionChanged;
};

} // namespace nb
