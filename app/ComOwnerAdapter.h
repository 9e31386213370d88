#pragma once

#include "app/DatabaseCommands.h"
#include "app/DatabaseMirror.h"
#include "app/LoginState.h"
#include "app/ParameterDatabase.h"
#include "app/SetupSession.h"
#include "app/StatusLog.h"
#include "app/SuiteLauncher.h"
#include "channels/com/ComOwner.h"
#include "channels/dde/DdeTransactions.h"

#include <functional>

// The program as the automation objects and the DDE side see it: the setup
// session, the parameter database, the status log, the login and the launcher,
// each handed over on its own.

namespace nb {

class TComOwnerAdapter : public IComOwner, public IEditHost, public IDdeOwner {
public:
    TComOwnerAdapter(TSetupSession& session, TParameterDatabase& database,
                     TDatabaseCommands& databaseCommands, TDatabaseMirror& mirror,
                     TStatusLog& statusLog, TLoginState& login, TSuiteLauncher& launcher)
        : fSession(session), fDatabase(database), fDatabaseCommands(databaseCommands),
          fMirror(mirror), fStatusLog(statusLog), fLogin(login), fLauncher(launcher) {}

    TSetupAccess& Access() override { return fSession.Document(); }
    const TGeneralSetup& SystemGeneral() override { return fSession.SystemRecords().General; }
    void RequestLine(std::string_view line) override {
        if (fStatusLog.AllMessages())
            fStatusLog.AddStatusMessage(line);
    }
    void ErrorLine(std::string_view line) override { fStatusLog.AddStatusMessage(line); }
    bool LoadSetup(const std::string& fileName, bool newFile) override {
        return fSession.Switch(fileName, newFile);
    }
    bool SaveSetup() override { return fSession.Save(); }
    std::string LastSaveError() override { return fSession.Document().LastSaveError(); }
    void CurrentUser(std::string& user, std::string& access) override {
        user = fLogin.UserName();
        access = fLogin.AccessText();
    }

    void ApplyClientLogin(const std::string& user, const std::string& access,
                          bool stopLoginTimer) override {
        fLogin.ApplyClientLogin(user, access, stopLoginTimer);
    }

    IEditHost& EditHost() override { return *this; }
    // The DDE side once it runs, and how its queued advises reach the main thread.
    void SetDde(TDdeServer* dde, std::function<void()> wakeMainThread) {
        fDde = dde;
        fWakeMainThread = std::move(wakeMainThread);
    }
    void WakeMainThread() override {
        if (fWakeMainThread)
            fWakeMainThread();
    }
    // The database steps go to the current data server (TNoDataServer without one).
    bool DatabaseConnected() override { return fDatabase.Connected(); }
    // An added object is in the database: nothing is left to write for it.
    bool DatabaseWriteStation(const TStationSetup& record) override {
        return Written(fDatabase.WriteStation(record), StationTopic(record.Station));
    }
    bool DatabaseWriteSensor(const TSensorSetup& record) override {
        return Written(fDatabase.WriteSensor(record), SensorTopic(record.Station, record.Sensor));
    }
    bool DatabaseWritePollGroup(const TPollGroupSetup& record) override {
        return Written(fDatabase.WritePollGroup(record),
                       PollGroupTopic(std::to_string(record.Number)));
    }
    // A client's changes of the database's objects are written there.
    bool CommitChanges(std::string& error) override { return fMirror.Commit(error); }
    // ResetDBParams connects the default database again and reads everything;
    // ResetDBPollGroups reads the poll groups of the connected one.
    void RefreshFromDatabase(bool pollGroupsOnly) override {
        if (pollGroupsOnly)
            fDatabaseCommands.ReadPollGroups(fSession.Document());
        else
            fSession.ConnectParameterDatabase();
    }
    std::string StartSuiteApplications() override { return fLauncher.StartSuiteApplications(); }

    // IEditHost
    bool DatabaseDeleteStation(std::string_view station) override {
        return fDatabase.DeleteStation(station);
    }
    bool DatabaseDeleteSensor(std::string_view station, std::string_view sensor) override {
        return fDatabase.DeleteSensor(station, sensor);
    }
    bool DatabaseDeletePollGroup(std::string_view group) override {
        return fDatabase.DeletePollGroup(group);
    }
    void RemoveDdeItem(std::string_view item) override {
        if (fDde)
            fDde->RemoveServerItem(fDde->ServiceName(), "DATA", item);
    }

private:
    bool Written(bool written, const std::string& topic) {
        if (written)
            fMirror.Written(topic);
        return written;
    }

    TSetupSession& fSession;
    TParameterDatabase& fDatabase;
    TDatabaseCommands& fDatabaseCommands;
    TDatabaseMirror& fMirror;
    TStatusLog& fStatusLog;
    TLoginState& fLogin;
    TSuiteLauncher& fLauncher;
    TDdeServer* fDde = nullptr;
    std::function<void()> fWakeMainThread;
};

} // namespace nb
