#pragma once

#include "app/NBSetupServer.h"
#include "channels/com/ComOwner.h"

// The server as the automation objects see it.

namespace nb {

class TComOwnerAdapter : public IComOwner, public IEditHost {
public:
    explicit TComOwnerAdapter(TNBSetupServer& server) : fServer(server) {}

    TSetupAccess& Access() override { return fServer.Document(); }
    void RequestLine(std::string_view line) override {
        if (fServer.StatusLog().AllMessages())
            fServer.AddStatusMessage(line);
    }
    void ErrorLine(std::string_view line) override { fServer.AddStatusMessage(line); }
    bool LoadSetup(const std::string& fileName, bool newFile) override {
        return fServer.Document().OpenSetupFile(fileName, newFile);
    }
    bool SaveSetup() override { return fServer.SaveSetup(); }
    std::string LastSaveError() override { return fServer.Document().LastSaveError(); }
    void CurrentUser(std::string& user, std::string& access) override {
        user = fServer.Login().UserName();
        access = fServer.Login().AccessText();
    }

    void ApplyClientLogin(const std::string& user, const std::string& access,
                          bool stopLoginTimer) override {
        fServer.Login().ApplyClientLogin(user, access, stopLoginTimer);
    }

    IEditHost& EditHost() override { return *this; }
    // No parameter database is connected in this version: its steps fail as they
    // do when none was chosen.
    bool DatabaseConnected() override { return fServer.ParameterDatabaseConnected(); }
    bool DatabaseWriteStation(const TStationSetup&) override { throw TNoDataServer(); }
    bool DatabaseWriteSensor(const TSensorSetup&) override { throw TNoDataServer(); }
    bool DatabaseWritePollGroup(const TPollGroupSetup&) override { throw TNoDataServer(); }
    // Without a parameter database there is nothing to read again; the database
    // brings the refresh of its stations, sensors and poll groups.
    void RefreshFromDatabase(bool pollGroupsOnly) override {
        if (!pollGroupsOnly)
            fServer.ConnectParameterDatabase();
    }
    std::string StartSuiteApplications() override {
        return fServer.Launcher().StartSuiteApplications();
    }

    // IEditHost
    bool DatabaseDeleteStation(std::string_view) override { throw TNoDataServer(); }
    bool DatabaseDeleteSensor(std::string_view, std::string_view) override {
        throw TNoDataServer();
    }
    bool DatabaseDeletePollGroup(std::string_view) override { throw TNoDataServer(); }
    // The DDE channel is not built yet: there are no DDE items to remove.
    void RemoveDdeItem(std::string_view) override {}

private:
    TNBSetupServer& fServer;
};

} // namespace nb
