/*
 * Connects the setup's default database, reads its objects into the setup, imports the setup into
 * it and lets the user pick another default database. Every method reads the DataServer settings
 * from the setup through DataServerSettings and opens the server through the shared
 * TParameterDatabase. Long steps run inside a TOperationGuard scope, while questions to the
 * operator are asked outside one. Status lines go to the progress sink, and the caption callback
 * learns the connected alias or "NONE". Connect hands the setup's objects to the database before
 * reading back, through GiveDatabaseTheFilesObjects.
 */
#include "app/DatabaseCommands.h"

#include "records/Enumerations.h"
#include "records/GroupRecords.h"
#include "records/SystemRecords.h"
#include "store/Formatter.h"
#include "store/ScopedFlag.h"
#include "store/Scramble.h"
#include "store/SetupDocument.h"
#include "store/TextHelpers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <exception>
#include <optional>

namespace nb {
namespace {

// The defaults come first and the setup's values are laid over them, so a key the setup lacks
// keeps its default.
TDataServerSetup DataServerSettings(TSetupDocument& setup) {
    TDataServerSetup settings;
    DefaultDataServerSetup(settings);
    ReadDataServerSetup(setup, settings);
    return settings;
}

// The data-store group the data server is made from: the defaults of group
// "0" or "1" with the default database's kind, alias, user and password.
TDataStoreGroupSetup DefaultDatabaseGroup(TSetupDocument& setup, const TDataServerSetup& settings,
                                          std::string_view groupName) {
    // Only the connection fields are taken from the DataServer settings; the rest keeps the
    // defaults of the named group.
    TDataStoreGroupSetup group;
    DefaultDataStoreGroupSetup(setup.Site(), groupName, group);
    group.DataSource = settings.DefaultDataSource;
    group.ODBCSource = settings.DefaultDB;
    group.ODBCUser = settings.DefaultUser;
    group.ODBCPass = settings.DefaultPass;
    return group;
}

// Only the file name, without its directory; Connect passes it to Open, while
// SelectDefaultDatabase passes "NBSetup".
std::string ExecutableName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
}

} // namespace

TDatabaseCommands::TDatabaseCommands(TParameterDatabase& database, ITransferProgress& progress,
                                     IPrompt& prompt, TOperationGuard& guard,
                                     std::function<void(const std::string&)> captionChanged)
    : fDatabase(database), fProgress(progress), fPrompt(prompt), fGuard(guard),
      fCaptionChanged(std::move(captionChanged)) {}

void TDatabaseCommands::SetCaption(const std::string& caption) {
    if (fCaptionChanged)
        fCaptionChanged(caption);
}

void TDatabaseCommands::Release(TSetupDocument& setup) {
    // The holdings are cleared before the server is dropped, so no object stays marked as held by
    // a database that is no longer connected.
    setup.Holdings().Clear();
    fDatabase.SetServer(nullptr);
    SetCaption("NONE ");
}

bool TDatabaseCommands::Connect(TSetupDocument& setup) {
    TOperationGuard::TScope operation(fGuard, "the connection to the parameter database");
    // Clearing the holdings first means that only what this connection's read finds is marked as
    // held.
    setup.Holdings().Clear();
    const TDataServerSetup settings = DataServerSettings(setup);
    // An alias made only of blanks counts as empty: no server is set, and the call still succeeds.
    if (TrimBlanks(settings.DefaultDB).empty()) {
        fDatabase.SetServer(nullptr);
        Log("No default database is selected: the stations, sensors and poll groups stay in "
            "the setup file");
        return true;
    }
    std::string error;
    // Connect always builds the server from the defaults of group "0", whatever PrimaryStore chose
    // earlier.
    if (!fDatabase.Open(DefaultDatabaseGroup(setup, settings, "0"), ExecutableName(), error)) {
        SetCaption("NONE");
        Log(error);
        return false;
    }
    // Failures while reading are status lines; the connection stands.
    try {
        TGenServer& server = *fDatabase.Server();
        // Refresh runs only when the hand-over returned true. After a failed all-or-nothing import
        // nothing is read back, so the setup keeps its own objects.
        if (GiveDatabaseTheFilesObjects(setup, server, settings.DefaultDB))
            TParameterTransfer(setup, server, fProgress, &setup.Holdings()).Refresh();
    } catch (const std::exception& failure) {
        // Only std::exception is caught here; once the server is open, the caption is set and true
        // is returned even when the read failed.
        Log(std::string("Reading the parameter database failed - ") + failure.what());
    }
    SetCaption(settings.DefaultDB);
    return true;
}

bool TDatabaseCommands::GiveDatabaseTheFilesObjects(TSetupDocument& setup, TGenServer& server,
                                                    const std::string& alias) {
    // A file cut short would give the database defaults for what it lost.
    if (setup.FileState() == TSetupDocument::TFileState::PartlyRead) {
        Log("The setup file " + setup.FileName() +
            " was only partly read: nothing of it is written to the database " + alias +
            " until it is loaded again whole, or saved with File Save after checking it");
        // Returning true still lets Connect refresh, so a partly read file gives the database
        // nothing yet takes its objects back from it.
        return true;
    }
    std::string error;
    TParameterTransfer transfer(setup, server, fProgress, &setup.Holdings());
    if (DatabaseHoldsParameters(server, error)) {
        const TParameterTransfer::TFileOnly written = transfer.StoreFileOnlyObjects();
        const auto n = [](std::size_t count) { return std::to_string(count); };
        // The summary is logged only when something was written. For example, 2 stations and 1
        // poll group missing from the database give one line naming those counts.
        if (written.Written() > 0)
            Log("The setup file held " + n(written.Stations) + " station(s), " +
                n(written.Sensors) + " sensor(s), " + n(written.DecodeChains) +
                " decode chain(s) and " + n(written.PollGroups) +
                " poll group(s) that the database " + alias + " lacked: they were written to it");
        if (written.Refused > 0)
            Log(n(written.Refused) + " of the setup file's objects that the database " + alias +
                " lacks could not be written to it (the lines above say why): they stay in the "
                "setup file");
        return true;
    }
    // When neither side holds anything, nothing is imported, and Connect goes on to read the empty
    // database.
    if (!SetupHoldsParameters(setup))
        return true;
    Log("The database " + alias +
        " holds no stations or poll groups yet: the stations, sensors and poll groups of the "
        "setup file are imported into it first");
    // AllOrNothing is used here because reading back after a partial import would lose the setup
    // objects that were not stored.
    if (!transfer.Import(TParameterTransfer::TImportMode::AllOrNothing)) {
        Log("The setup file keeps its stations, sensors and poll groups: they could not be "
            "imported into " +
            alias + ", and nothing is read from it");
        return false;
    }
    Log("INI values imported to " + alias);
    return true;
}

bool TDatabaseCommands::ReadPollGroups(TSetupDocument& setup) {
    TOperationGuard::TScope operation(fGuard, "the read of the poll groups");
    if (!fDatabase.Connected()) {
        Log("No parameter database is connected: there are no poll groups to read");
        return false;
    }
    return TParameterTransfer(setup, *fDatabase.Server(), fProgress, &setup.Holdings())
        .ReadPollGroups();
}

bool TDatabaseCommands::ImportToDatabase(TSetupDocument& setup) {
    // The questions come before the work: while a question waits for the operator,
    // the clients are served.
    if (fPrompt.Ask({.Caption = "NB Setup",
                     .Text = "Continue with import of station, sensor, pollgroup INI "
                             "information to setup database?",
                     .Buttons = TPromptButtons::OkCancel,
                     .Icon = TPromptIcon::Information,
                     .Default = TPromptAnswer::Ok}) != TPromptAnswer::Ok)
        return false;
    // The warning is asked outside the guard, and the import never starts.
    if (!fDatabase.Connected()) {
        fPrompt.Ask({.Caption = "NB Setup",
                     .Text = "Database is not selected.",
                     .Buttons = TPromptButtons::Ok,
                     .Icon = TPromptIcon::Warning});
        return false;
    }
    TOperationGuard::TScope operation(fGuard, "the import into the parameter database");
    const TDataServerSetup settings = DataServerSettings(setup);
    // The menu import uses Import's default mode, not the all-or-nothing mode that Connect uses.
    const bool stored =
        TParameterTransfer(setup, *fDatabase.Server(), fProgress, &setup.Holdings()).Import();
    // The log line and the caption come whether or not everything was stored; only the return
    // value and the holdings show a partial import.
    Log("INI values imported to " + settings.DefaultDB);
    SetCaption(settings.DefaultDB);
    // The import marked what it stored; once it stored everything, all the setup
    // had is in the database.
    if (stored)
        setup.HoldEveryDatabaseObject();
    return stored;
}

bool TDatabaseCommands::SelectDefaultDatabase(TSetupDocument& setup,
                                              IDefaultDatabaseDialog& dialog) {
    // The current settings seed the dialog, and the user's choice then overwrites them in this
    // copy.
    TDataServerSetup settings = DataServerSettings(setup);
    TDefaultDatabaseChoice choice;
    choice.Alias = settings.DefaultDB;
    choice.UserName = settings.DefaultUser;
    // The stored password is in its text form; the dialog gets it turned back through
    // PasswordFromTextForm.
    PasswordFromTextForm(settings.DefaultPass, choice.Password);
    choice.TypeText = EnumText(TEnumKind::DataSourceType, settings.DefaultDataSource);
    if (!dialog.Choose(AliasNames(fDatabase.Environment()), choice))
        return false;

    settings.DefaultDB = choice.Alias;
    settings.DefaultUser = choice.UserName;
    settings.DefaultPass = PasswordTextForm(choice.Password);
    // The password's text form is only a scrambling of it: it stays out of the log.
    Log("encrypt pass = (not shown)");
    // An empty type text stores 0; any other text is looked up in the DataSourceType enumeration.
    settings.DefaultDataSource = static_cast<std::uint8_t>(
        choice.TypeText.empty() ? 0 : EnumFromText(TEnumKind::DataSourceType, choice.TypeText));

    // The connection is the long part; the dialog before it and the question after
    // it leave the clients served.
    std::optional<TOperationGuard::TScope> operation;
    operation.emplace(fGuard, "the connection to the default database");
    setup.Holdings().Clear();
    TDataStoreGroupSetup group =
        DefaultDatabaseGroup(setup, settings, choice.PrimaryStore ? "1" : "0");
    std::string error;
    // When Open fails, none of the chosen settings is written to the setup, but the holdings have
    // already been cleared.
    if (!fDatabase.Open(group, "NBSetup", error)) {
        Log(error);
        return false;
    }
    Log(FormatText("Connected to database %p.", choice.Alias));
    SetCaption(settings.DefaultDB);
    // The setup keeps the type as the dialog's text, not the numeric DefaultDataSource, and the
    // password in its text form.
    setup.SetSetupValue("DataServer,DefaultDataSource", choice.TypeText);
    setup.SetSetupValue("DataServer,DefaultDB", choice.Alias);
    setup.SetSetupValue("DataServer,DefaultUser", choice.UserName);
    setup.SetSetupValue("DataServer,DefaultPass", settings.DefaultPass);
    // Only with PrimaryStore is group "1" enabled, written out and named as the one store group.
    if (choice.PrimaryStore) {
        group.Enable = true;
        setup.SetSetupValue("DataServer,StoreGroups", "1");
        WriteDataStoreGroupSetup(setup, "1", group);
    }
    setup.SetSetupValueUnsaved("DataServer,DataFiles", "");
    setup.SetSetupValueUnsaved("DataServer,DataLimit", "0");
    setup.SetSetupValueUnsaved("DataServer,TimeTag", "*");
    setup.SetSetupValueUnsaved("DataServer,RealTime", "*");
    operation.reset();

    // The answer to the import question does not change the result: once the connection stands,
    // true is returned, and ImportToDatabase asks its own question again.
    if (fPrompt.Ask({.Caption = "NB Setup",
                     .Text = "Default database selected.  Continue and import settings to DB?",
                     .Buttons = TPromptButtons::YesNo,
                     .Icon = TPromptIcon::Question,
                     .Default = TPromptAnswer::Yes}) == TPromptAnswer::Yes)
        ImportToDatabase(setup);
    return true;
}

} // namespace nb
