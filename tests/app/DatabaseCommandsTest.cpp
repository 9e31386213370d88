/*
 * Tests the parameter database commands end to end against a SQLite file in a temporary directory.
 * A fixture builds the database, its commands, the mirror and the setup session as a start does,
 * then loads a setup file that names a database alias. The tests check the log, the document's
 * values, the saved file and the database's rows. MakeProgram stands for a restart, so a test can
 * load, save, rebuild and load again to see what survived. Side connections through Qt SQL change
 * or count the database's rows as another client would, while scripted prompts and dialogs answer
 * the commands' questions.
 */
#include "app/DatabaseCommands.h"

#include "app/DatabaseMirror.h"
#include "app/SetupSession.h"
#include "app/StatusLog.h"
#include "records/SensorRecords.h"
#include "store/Scramble.h"
#include "tests/support/ExpectItems.h"
#include "tests/support/RecordingPrompt.h"
#include "tests/support/TempDir.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace nb {
namespace {

// Each environment call returns without effect; only showing the main window normally is counted.
class TQuietEnvironment : public ISessionEnvironment {
public:
    void SetCaption(std::string_view) override {}
    void ShowMainWindowNormally() override { ++ShowNormalCalls; }
    void SetBusyCursor(bool) override {}
    void RaiseAppShutdown(std::string_view) override {}
    void ReinitialiseClients() override {}
    void WaitMilliseconds(int) override {}
    int ShowNormalCalls = 0;
};

class TRecordingTransfer : public ITransferProgress {
public:
    // Messages go into the shared log, so Logged finds transfer messages too; Totals counts
    // progress calls that report a nonzero total.
    explicit TRecordingTransfer(TStatusLog& log) : fLog(log) {}
    void AddStatusMessage(std::string_view text) override { fLog.AddStatusMessage(text); }
    void Progress(std::size_t, std::size_t total) override { Totals += total > 0; }
    int Totals = 0;

private:
    TStatusLog& fLog;
};

// A dialog that answers with a choice made in advance.
class TScriptedDialog : public IDefaultDatabaseDialog {
public:
    // Keeps the offered aliases and the choice it was shown before overwriting it with Answer, so
    // a test can check what the dialog was given; Ok false plays a cancel.
    bool Choose(const std::vector<std::string>& aliases, TDefaultDatabaseChoice& choice) override {
        Aliases = aliases;
        Shown = choice;
        choice = Answer;
        return Ok;
    }
    std::vector<std::string> Aliases;
    TDefaultDatabaseChoice Shown;
    TDefaultDatabaseChoice Answer;
    bool Ok = true;
};

// Two stations (one from a template) with sensors, a decode chain, log info and
// a poll group, kept in the file of a version-3 setup whose default database is
// DEFAULTDB.
constexpr const char* kSetup = "[General]\n"
                               "Version=3\n"
                               "Stations=TPL,S1,S2\n"
                               "DefaultStations=TPL\n"
                               "[DataServer]\n"
                               "DefaultDB=DEFAULTDB\n"
                               "[RTUServer]\n"
                               "PollGroups=7\n"
                               "[PollGroup:7]\n"
                               "Description=North\n"
                               "[STATION:TPL]\n"
                               "LongName=Template\n"
                               "Sensors=WL\n"
                               "[SENSOR:TPL:WL]\n"
                               "Enable=YES\n"
                               "Units=ft\n"
                               "[STATION:S1]\n"
                               "LongName=First River\n"
                               "Sensors=WL,RAIN\n"
                               "[SENSOR:S1:WL]\n"
                               "Enable=YES\n"
                               "Units=m\n"
                               "[SENSOR:S1:RAIN]\n"
                               "Enable=YES\n"
                               "Units=mm\n"
                               "[GOESTIMED:S1:WL]\n"
                               "Enable=YES\n"
                               "Size=5\n"
                               "More=GOESTIMED:S1:WLX\n"
                               "[GOESTIMED:S1:WLX]\n"
                               "Enable=YES\n"
                               "Size=7\n"
                               "[Loginfo:S1]\n"
                               "R1=WL,RAIN\n"
                               "[STATION:S2]\n"
                               "LongName=Second River\n"
                               "Template=STATION:TPL\n";

// Members are built in declaration order, so fDir, fRegistry and fLog exist before fTransfer and
// the program parts use them; the unique_ptrs are destroyed in reverse, session first, as in
// MakeProgram.
class DatabaseCommandsTest : public ::testing::Test {
protected:
    DatabaseCommandsTest() {
        // The registry is kept in a file inside the test's temporary directory.
        fRegistry = TRegistry(fDir.Path() + "registry.conf");
        MakeProgram();
    }

    // The program's parts as a start makes them (a restart makes them again).
    void MakeProgram() {
        // Resets run in reverse construction order: the session is given the commands, and the
        // commands and mirror are given the database, so no part outlives what it refers to.
        fSession.reset();
        fMirror.reset();
        fCommands.reset();
        fDatabase.reset();
        fDatabase =
            std::make_unique<TParameterDatabase>(fLog, TDbEnvironment{fDir.Path(), fRegistry});
        // The caption callback keeps what the commands would put in the title, e.g. "NBAccess"
        // after connecting or "NONE" after failing.
        fCommands = std::make_unique<TDatabaseCommands>(
            *fDatabase, fTransfer, fPrompt, fGuard,
            [this](const std::string& caption) { fCaption = caption; });
        fMirror = std::make_unique<TDatabaseMirror>(*fDatabase, fGuard, fLog);
        TStoreServices services;
        // The mirror hears the store's changes through services and is attached to the new
        // document; Commit later writes those changes to the database.
        services.Changes = fMirror.get();
        fSession = std::make_unique<TSetupSession>(fDir.Path(), fLog, fPrompt, fEnvironment,
                                                   *fCommands, fGuard, services);
        fMirror->Attach(fSession->Document());
    }

    std::string File(const std::string& alias) {
        std::string text = kSetup;
        // "DEFAULTDB" is 9 characters, replaced by the alias; an empty alias leaves "DefaultDB="
        // with no value. The written file's path is returned for Load.
        text.replace(text.find("DEFAULTDB"), 9, alias);
        return fDir.Write("NIMBARA.INI", text);
    }
    // A registry alias of the built-in database file, opened read-only.
    void AddReadOnlyAlias() {
        // A second alias over the same file: the tables exist, but SQLite refuses every write, as
        // the failure tests need.
        const std::string key = std::string(kAliasesKey) + "\\RO";
        fRegistry.WriteString(key, "Database", fDir.Path() + "NBAccess.sqlite");
        fRegistry.WriteString(key, "Options", "QSQLITE_OPEN_READONLY");
    }
    std::string Value(std::string_view name) {
        // An empty default, so a missing item and an empty value read alike.
        std::string value;
        fSession->Document().GetSetupValue(name, "", value);
        return value;
    }
    bool Logged(const std::string& text) const {
        // A substring of any logged line counts.
        for (const std::string& line : fLog.Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Runs SQL on the built-in database beside the program, as another client would.
    void Execute(const std::string& sql) {
        {
            // The braces end the QSqlDatabase and QSqlQuery before removeDatabase, as Qt needs to
            // release the connection "side" without it still being in use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "side");
            db.setDatabaseName(QString::fromStdString(fDir.Path() + "NBAccess.sqlite"));
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(QString::fromStdString(sql))) << sql;
        }
        QSqlDatabase::removeDatabase("side");
    }
    int Count(const std::string& table) {
        // -1 when the file will not open or the query fails, e.g. for a missing table; 0 means an
        // existing empty table.
        int count = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "side");
            db.setDatabaseName(QString::fromStdString(fDir.Path() + "NBAccess.sqlite"));
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(QString::fromStdString("SELECT COUNT(*) FROM " + table)) &&
                    query.next())
                    count = query.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase("side");
        return count;
    }
    std::string SavedFile() {
        // A failed save is reported as a test failure, and the text read is then whatever file was
        // already there.
        EXPECT_TRUE(fSession->Save());
        std::ifstream in(fDir.Path() + "NIMBARA.INI");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test::TTempDir fDir;
    TRegistry fRegistry;
    TStatusLog fLog;
    test::TRecordingPrompt fPrompt;
    TQuietEnvironment fEnvironment;
    TRecordingTransfer fTransfer{fLog};
    TOperationGuard fGuard;
    std::string fCaption;
    std::unique_ptr<TParameterDatabase> fDatabase;
    std::unique_ptr<TDatabaseCommands> fCommands;
    std::unique_ptr<TDatabaseMirror> fMirror;
    std::unique_ptr<TSetupSession> fSession;
};

TEST_F(DatabaseCommandsTest, AnEmptyDatabaseGetsTheFilesParametersAndKeepsThemOverARestart) {
    // The first load finds the database empty and imports the file's stations, sensors, decode
    // chains and poll groups into it.
    ASSERT_TRUE(fSession->Load(File("NBAccess")));
    EXPECT_TRUE(Logged("holds no stations or poll groups yet"));
    EXPECT_TRUE(Logged("INI values imported to NBAccess"));
    EXPECT_EQ(fCaption, "NBAccess");
    // A progress report with a nonzero total shows the import reported through ITransferProgress.
    EXPECT_GT(fTransfer.Totals, 0);
    EXPECT_EQ(Value("General,Stations"), "TPL,S1,S2");
    // Now the database holds them: the save leaves them out of the file.
    const std::string saved = SavedFile();
    EXPECT_EQ(saved.find("[STATION:S1]"), std::string::npos);
    EXPECT_EQ(saved.find("[GOESTIMED:S1:WL]"), std::string::npos);

    // A restart: new parts over the same database and the saved file, with the log cleared so only
    // the second load's lines are checked.
    MakeProgram();
    fLog.Clear();
    ASSERT_TRUE(fSession->Load(fDir.Path() + "NIMBARA.INI"));
    EXPECT_FALSE(Logged("holds no stations or poll groups yet"));
    // The file spelled the log topic Loginfo:S1; it comes back from the database as LOGINFO:S1,
    // and the chain link WLX as WL-1.
    test::ExpectItems(*fSession->Document().Store(),
                      {{"General,Stations", "TPL,S1,S2"},
                       {"General,DefaultStations", "TPL"},
                       {"STATION:S1,LongName", "First River"},
                       // A station's sensors come in the database's order.
                       {"STATION:S1,Sensors", "RAIN,WL"},
                       {"SENSOR:S1:RAIN,Units", "mm"},
                       {"STATION:S2,Template", "STATION:TPL"},
                       // The decode chain comes back under the sensor's keys.
                       {"GOESTIMED:S1:WL,Size", "5"},
                       {"GOESTIMED:S1:WL,More", "GOESTIMED:S1:WL-1"},
                       {"GOESTIMED:S1:WL-1,Size", "7"},
                       {"LOGINFO:S1,R1", "WL,RAIN"},
                       {"RTUServer,PollGroups", "7"},
                       {"PollGroup:7,Description", "North"}});
    EXPECT_EQ(Value("SENSOR:S2:WL,Units"), "ft"); // through its template

    // The export (a version-2 save) writes the database's parameters into a file
    // of their own again.
    ASSERT_TRUE(fSession->Document().SaveSetupVersion2(fDir.Path() + "EXPORT.INI"));
    std::ifstream in(fDir.Path() + "EXPORT.INI");
    std::stringstream exported;
    exported << in.rdbuf();
    for (const char* section : {"[STATION:S1]", "[SENSOR:S1:RAIN]", "[GOESTIMED:S1:WL-1]",
                                "[LOGINFO:S1]", "[PollGroup:7]"})
        EXPECT_NE(exported.str().find(section), std::string::npos) << section;
    // Version=2 marks the export as a file that carries its own parameters.
    EXPECT_NE(exported.str().find("Version=2"), std::string::npos);
}

TEST_F(DatabaseCommandsTest, AFailedImportLeavesTheParametersInTheFile) {
    // The database file exists, with its tables, but may not be written.
    ASSERT_TRUE(fSession->Load(File("NBAccess")));
    // A separate connection empties the tables the first load filled, so the read-only load meets
    // an empty database and tries an import.
    QSqlDatabase wipe = QSqlDatabase::addDatabase("QSQLITE", "wipe");
    wipe.setDatabaseName(QString::fromStdString(fDir.Path() + "NBAccess.sqlite"));
    ASSERT_TRUE(wipe.open());
    for (const char* table :
         {"NB_SITES", "NB_SITESENSORS", "NB_SITESENSORSDECODE", "NB_POLLGROUPS", "NB_RECORDIDS"})
        QSqlQuery(wipe).exec(QString("DELETE FROM %1").arg(table));
    // The connection is closed and the handle dropped before removeDatabase, so Qt can release the
    // name "wipe".
    wipe.close();
    wipe = QSqlDatabase();
    QSqlDatabase::removeDatabase("wipe");

    AddReadOnlyAlias();
    MakeProgram();
    fLog.Clear();
    // The same file through the read-only alias: the import fails and is rolled back.
    ASSERT_TRUE(fSession->Load(File("RO")));
    EXPECT_TRUE(Logged("The import was undone"));
    EXPECT_TRUE(Logged("The setup file keeps its stations, sensors and poll groups"));
    EXPECT_EQ(Value("General,Stations"), "TPL,S1,S2");
    // The database holds none of these parts, so the save keeps all of them in the file.
    const std::string saved = SavedFile();
    EXPECT_NE(saved.find("[STATION:S1]"), std::string::npos);
    EXPECT_NE(saved.find("[GOESTIMED:S1:WLX]"), std::string::npos);
    EXPECT_NE(saved.find("[PollGroup:7]"), std::string::npos);
}

TEST_F(DatabaseCommandsTest, WhatTheFileHasAndTheDatabaseLacksIsWrittenToIt) {
    ASSERT_TRUE(fSession->Load(File("NBAccess")));
    // Another setup naming the same database, with a station of its own that the
    // database does not hold: it goes into the database, nothing else is written.
    MakeProgram();
    // OTHER.INI holds S1 with a different LongName and a station ONLY that the database lacks.
    fDir.Write("OTHER.INI", "[General]\nVersion=3\nStations=S1,ONLY\n[STATION:S1]\nLongName=old\n"
                            "[STATION:ONLY]\nLongName=x\n[DataServer]\nDefaultDB=NBAccess\n");
    ASSERT_TRUE(fSession->Load(fDir.Path() + "OTHER.INI"));
    EXPECT_TRUE(Logged("The setup file held 1 station(s), 0 sensor(s), 0 decode chain(s) and 0 "
                       "poll group(s) that the database NBAccess lacked: they were written to it"));
    // ONLY joins the database's station list; S1 keeps the database's LongName, not the file's
    // "old".
    EXPECT_EQ(Value("General,Stations"), "TPL,S1,ONLY,S2");
    EXPECT_EQ(Value("STATION:ONLY,LongName"), "x");
    // Never over what the database holds.
    EXPECT_EQ(Value("STATION:S1,LongName"), "First River");
    const std::string saved = SavedFile();
    // ONLY now lives in the database, so the save leaves it out.
    EXPECT_EQ(saved.find("[STATION:ONLY]"), std::string::npos) << saved;
}

// A database that holds a station but none of its sensor rows: the file keeps the
// sensors as long as the database cannot take them, and gives them to it when it
// can; no save in between loses them.
TEST_F(DatabaseCommandsTest, SensorsTheDatabaseLacksStayInTheFileUntilItHasThem) {
    ASSERT_TRUE(fSession->Load(File("NBAccess")));
    // Both the sensor rows and the decode rows of S1 go, leaving station S1 without sensors or
    // chain.
    Execute("DELETE FROM NB_SITESENSORS WHERE STE_STATION_ID = 'S1'");
    Execute("DELETE FROM NB_SITESENSORSDECODE WHERE STATION = 'S1'");

    // The setup file still has them; the database may not be written.
    AddReadOnlyAlias();
    MakeProgram();
    fLog.Clear();
    ASSERT_TRUE(fSession->Load(File("RO")));
    EXPECT_TRUE(Logged("could not be written to it (the lines above say why): they stay in the "
                       "setup file"));
    // The sensors are read from the file, in its order WL,RAIN.
    EXPECT_EQ(Value("STATION:S1,Sensors"), "WL,RAIN");
    EXPECT_EQ(Value("SENSOR:S1:RAIN,Units"), "mm");
    std::string saved = SavedFile();
    for (const char* kept : {"[STATION:S1]", "[SENSOR:S1:WL]", "[SENSOR:S1:RAIN]",
                             "[GOESTIMED:S1:WL]", "Stations=TPL,S1,S2"})
        EXPECT_NE(saved.find(kept), std::string::npos) << kept;
    // What the database still holds is left out of the save: S2, TPL's sensor and the poll group.
    for (const char* dropped : {"[STATION:S2]", "[SENSOR:TPL:WL]", "[PollGroup:7]"})
        EXPECT_EQ(saved.find(dropped), std::string::npos) << dropped;

    // A start that may write gives them to the database; the next save drops them.
    fDir.Write("NIMBARA.INI",
               std::regex_replace(saved, std::regex("DefaultDB=RO"), "DefaultDB=NBAccess"));
    // The saved file now names the writable alias NBAccess, so this start can write the two
    // sensors of S1.
    MakeProgram();
    fLog.Clear();
    ASSERT_TRUE(fSession->Load(fDir.Path() + "NIMBARA.INI"));
    // Only WL and RAIN of S1 are counted as missing; station, chains and poll group are reported
    // as none.
    EXPECT_TRUE(Logged("The setup file held 0 station(s), 2 sensor(s), 0 decode chain(s) and 0 "
                       "poll group(s) that the database NBAccess lacked"));
    saved = SavedFile();
    EXPECT_EQ(saved.find("[SENSOR:S1:WL]"), std::string::npos) << saved;
    // A further restart reads them back from the database: RAIN,WL in its order and the chain's
    // second link as WL-1.
    MakeProgram();
    ASSERT_TRUE(fSession->Load(fDir.Path() + "NIMBARA.INI"));
    EXPECT_EQ(Value("STATION:S1,Sensors"), "RAIN,WL");
    EXPECT_EQ(Value("SENSOR:S1:RAIN,Units"), "mm");
    EXPECT_EQ(Value("GOESTIMED:S1:WL-1,Size"), "7");
}

// A client's change of an object the database keeps is written there: it is what
// the next start reads, whatever the file says.
TEST_F(DatabaseCommandsTest, ChangesOfTheDatabasesObjectsReachIt) {
    ASSERT_TRUE(fSession->Load(File("NBAccess")));
    TSetupDocument& setup = fSession->Document();
    // Each change is committed on its own; SCOPED_TRACE names the item in any failure.
    struct TChange {
        const char* Item;
        const char* Value;
    } changes[] = {
        {"STATION:S1,LongName", "Renamed River"},
        {"STATION:S2,Template", ""}, // the template taken away
        {"SENSOR:S1:RAIN,Units", "in"},
        {"GOESTIMED:S1:WL-1,Size", "9"},
        {"PollGroup:7,Description", "South"},
        {"LOGINFO:S1,R1", "RAIN"},
    };
    for (const TChange& change : changes) {
        SCOPED_TRACE(change.Item);
        // An empty Template value takes the template away in the database and reads as "" after
        // the restart.
        setup.SetSetupValue(change.Item, change.Value);
        std::string error;
        EXPECT_TRUE(fMirror->Commit(error)) << error;
    }
    // A record written at once, as a client's put does.
    TSensorSetup wl;
    DefaultSensorSetup("S1", "WL", wl);
    // Defaults first, then the stored values over them, so only Units differs in what is written
    // back.
    ReadSensorSetup(setup, "S1", "WL", wl);
    wl.Units = "cm";
    WriteSensorSetup(setup, "S1", "WL", wl);
    std::string error;
    EXPECT_TRUE(fMirror->Commit(error)) << error;
    // Its text is not needed: the save gives the restart a file to load, while the values checked
    // come from the database.
    SavedFile();

    MakeProgram();
    ASSERT_TRUE(fSession->Load(fDir.Path() + "NIMBARA.INI"));
    for (const TChange& change : changes)
        EXPECT_EQ(Value(change.Item), change.Value) << change.Item;
    EXPECT_EQ(Value("SENSOR:S1:WL,Units"), "cm");
}

// A change the database refuses is taken back, and the caller is told why.
TEST_F(DatabaseCommandsTest, AChangeTheDatabaseRefusesIsTakenBack) {
    ASSERT_TRUE(fSession->Load(File("NBAccess")));
    // A trigger on the side connection refuses only an update that sets the long name to REFUSED,
    // with the message "not this name".
    Execute("CREATE TRIGGER refuse BEFORE UPDATE ON NB_SITES WHEN NEW.SITE_LONG_NAME = 'REFUSED' "
            "BEGIN SELECT RAISE(ABORT, 'not this name'); END");
    TSetupDocument& setup = fSession->Document();
    setup.SetSetupValue("STATION:S1,LongName", "REFUSED");
    setup.SetSetupValue("STATION:S2,LongName", "Accepted");
    std::string error;
    // Both changes are pending; the commit fails for S1's, and the error names its topic and the
    // trigger's message.
    EXPECT_FALSE(fMirror->Commit(error));
    EXPECT_NE(error.find("STATION:S1"), std::string::npos) << error;
    EXPECT_NE(error.find("not this name"), std::string::npos) << error;
    EXPECT_TRUE(Logged("not this name"));
    // S1 returns to the database's value, while S2's accepted change stays.
    EXPECT_EQ(Value("STATION:S1,LongName"), "First River");
    EXPECT_EQ(Value("STATION:S2,LongName"), "Accepted");
    // Nothing is left to commit.
    EXPECT_TRUE(fMirror->Commit(error));
}

// A file cut short by a NUL would give the database defaults for what it lost.
TEST_F(DatabaseCommandsTest, APartlyReadFileIsNotImported) {
    std::string text = File("NBAccess");
    std::string cut = test::ReadWholeFile(text);
    // The explicit length of 10 keeps both NULs, where a C-string constructor would stop at the
    // first; they go right before [STATION:S1], so the reader loses everything from there.
    cut.insert(cut.find("[STATION:S1]"), std::string("\0\0garbage\n", 10));
    fDir.Write("NIMBARA.INI", cut);
    ASSERT_TRUE(fSession->Load(fDir.Path() + "NIMBARA.INI"));
    EXPECT_TRUE(Logged("was only partly read: nothing of it is written to the database"));
    EXPECT_FALSE(Logged("INI values imported"));
    // 0 rather than -1: the tables exist but hold no rows.
    EXPECT_EQ(Count("NB_SITES"), 0);
    EXPECT_EQ(Count("NB_POLLGROUPS"), 0);
}

TEST_F(DatabaseCommandsTest, NoAliasOrAnUnknownOne) {
    // An empty alias connects no server, and the file keeps its station sections.
    ASSERT_TRUE(fSession->Load(File("")));
    EXPECT_EQ(fDatabase->Server(), nullptr);
    EXPECT_TRUE(Logged("No default database is selected"));
    EXPECT_NE(SavedFile().find("[STATION:S1]"), std::string::npos);

    MakeProgram();
    // An alias missing from the registry fails the load, yet the file's values are still read, and
    // the caption becomes NONE.
    EXPECT_FALSE(fSession->Load(File("NOSUCH")));
    EXPECT_EQ(fCaption, "NONE");
    // fEnvironment is not rebuilt by MakeProgram, so this counts calls over both loads.
    EXPECT_EQ(fEnvironment.ShowNormalCalls, 1);
    EXPECT_TRUE(Logged("Error 504: Unable to connect to Nimbara data storage option - there is "
                       "no database alias \"NOSUCH\""));
    EXPECT_EQ(Value("General,Stations"), "TPL,S1,S2");
    EXPECT_NE(SavedFile().find("[STATION:S1]"), std::string::npos);
}

TEST_F(DatabaseCommandsTest, ChoosingTheDefaultDatabaseConnectsStoresTheSettingsAndImports) {
    // "Version=3" is 9 characters; the copy becomes a version-2 file, after whose load no server
    // is connected.
    fDir.Write("V2.INI",
               std::string(kSetup).replace(std::string(kSetup).find("Version=3"), 9, "Version=2"));
    ASSERT_TRUE(fSession->Load(fDir.Path() + "V2.INI"));
    ASSERT_EQ(fDatabase->Server(), nullptr);

    TScriptedDialog dialog;
    // Shown keeps the alias the file named, DEFAULTDB, before this answer replaces it.
    dialog.Answer.Alias = "NBAccess";
    dialog.Answer.UserName = "alice";
    dialog.Answer.Password = "s3cret";
    dialog.Answer.TypeText = "ACCESS";
    // The queued answers accept the two questions about importing.
    fPrompt.QueuedAnswers = {TPromptAnswer::Yes, TPromptAnswer::Ok};
    ASSERT_TRUE(fCommands->SelectDefaultDatabase(fSession->Document(), dialog));
    EXPECT_EQ(dialog.Shown.Alias, "DEFAULTDB");
    EXPECT_EQ(dialog.Aliases.front(), "NBAccess");

    EXPECT_TRUE(Logged("Connected to database NBAccess."));
    EXPECT_EQ(fCaption, "NBAccess");
    EXPECT_EQ(Value("DataServer,DefaultDB"), "NBAccess");
    EXPECT_EQ(Value("DataServer,DefaultUser"), "alice");
    EXPECT_EQ(Value("DataServer,DefaultDataSource"), "ACCESS");
    EXPECT_EQ(Value("DataServer,StoreGroups"), "1");
    EXPECT_EQ(Value("DataStoreGroup:1,ODBCSource"), "NBAccess");
    std::string password;
    // The stored password is in a scrambled text form, and PasswordFromTextForm turns it back into
    // s3cret.
    EXPECT_TRUE(PasswordFromTextForm(Value("DataServer,DefaultPass"), password));
    EXPECT_EQ(password, "s3cret");
    // The scrambled text form never reaches the log.
    EXPECT_TRUE(Logged("encrypt pass = "));
    // Neither the scrambled form nor anything containing it may appear in any log line.
    EXPECT_FALSE(Logged(Value("DataServer,DefaultPass")));

    ASSERT_EQ(fPrompt.Prompts.size(), 3u); // the version box, then the two questions
    EXPECT_EQ(fPrompt.Prompts[1].Text,
              "Default database selected.  Continue and import settings to DB?");
    EXPECT_EQ(fPrompt.Prompts[2].Text, "Continue with import of station, sensor, pollgroup INI "
                                       "information to setup database?");
    EXPECT_TRUE(Logged("Parameters for the sensor decode S1.WLX stored to database"));
    // The import raises the setup to version 3, and the save then leaves the stations out.
    EXPECT_EQ(Value("General,Version"), "3");
    EXPECT_EQ(SavedFile().find("[STATION:S1]"), std::string::npos);
}

TEST_F(DatabaseCommandsTest, CommandsThatNeedAConnectedDatabase) {
    // Answers Ok to every prompt, including the "not selected" message.
    fPrompt.Always = TPromptAnswer::Ok;
    ASSERT_TRUE(fSession->Load(File("")));
    // With no alias, no command can reach a server.
    EXPECT_FALSE(fCommands->ImportToDatabase(fSession->Document()));
    EXPECT_EQ(fPrompt.Prompts.back().Text, "Database is not selected.");
    EXPECT_FALSE(fCommands->ReadPollGroups(fSession->Document()));

    TScriptedDialog cancelled;
    cancelled.Ok = false;
    // A cancelled dialog returns false and leaves the program without a server.
    EXPECT_FALSE(fCommands->SelectDefaultDatabase(fSession->Document(), cancelled));
    EXPECT_EQ(fDatabase->Server(), nullptr);
}

TEST_F(DatabaseCommandsTest, ReadingThePollGroupsAgain) {
    ASSERT_TRUE(fSession->Load(File("NBAccess")));
    TPollGroupSetup group;
    ASSERT_TRUE(ReadPollGroupSetup(fSession->Document(), "7", group));
    group.Description = "Changed in the database";
    std::string message, error;
    // Written straight through the server, so only the database holds the new description.
    ASSERT_TRUE(fDatabase->Server()->WritePollGroup(group, message, error)) << error;
    // With the list emptied, the test shows that ReadPollGroups restores both the list and the
    // group's items.
    fSession->Document().SetSetupValue("RTUServer,PollGroups", "");
    EXPECT_TRUE(fCommands->ReadPollGroups(fSession->Document()));
    EXPECT_EQ(Value("PollGroup:7,Description"), "Changed in the database");
    EXPECT_EQ(Value("RTUServer,PollGroups"), "7");
}

} // namespace
} // namespace nb
