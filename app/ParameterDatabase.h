#pragma once

#include "db/Aliases.h"
#include "db/GenServer.h"
#include "store/SetupProgress.h"

#include <memory>

namespace nb {

class TSetupDocument;

// The parameter database as a setup session uses it: connected when a version-3
// setup is loaded, let go when another setup is loaded.
class IParameterDatabase {
public:
    virtual ~IParameterDatabase() = default;
    // Connects the setup's default database and reads its stations, sensors and
    // groups into the setup; false when it could not connect.
    virtual bool Connect(TSetupDocument& setup) = 0;
    // Another setup is being loaded: the data server of the one before goes.
    virtual void Release(TSetupDocument& setup) = 0;
};

// The program's current data server, when there is one, and the database steps
// of the edits and adds that go through it: each throws TNoDataServer while no
// data server is connected; the data server's success line goes to the status
// log, its failure to the status log and to the caller.
class TParameterDatabase {
public:
    TParameterDatabase(IStatusSink& status, TDbEnvironment environment)
        : fStatus(status), fEnvironment(std::move(environment)) {}
    ~TParameterDatabase();

    const TDbEnvironment& Environment() const { return fEnvironment; }
    // Replaces the current data server (disconnecting the old one); null: none.
    void SetServer(std::unique_ptr<TGenServer> server);
    // How long a statement waits for a lock another program holds on the
    // database, for the current data server and the next ones: long inside a long
    // operation, which holds the clients anyway; short otherwise, so that a
    // database locked by another program answers "locked" before the clients
    // notice the wait.
    void SetLockWait(int milliseconds);
    static constexpr int kLongOperationLockWaitMs = 5000;
    static constexpr int kCallLockWaitMs = 250;
    TGenServer* Server() const { return fServer.get(); }
    bool Connected() const { return fServer && fServer->IsConnected(); }
    // Makes the data server for group, initialises and connects it with appName;
    // it replaces the current one even when the connection fails. False with the
    // reason in error when it could not be made or connected.
    bool Open(TDataStoreGroupSetup group, std::string_view appName, std::string& error);

    // The writes of added objects: false never; a refusal throws with the data
    // server's numbered error.
    bool WriteStation(const TStationSetup& record);
    bool WriteSensor(const TSensorSetup& record);
    bool WritePollGroup(const TPollGroupSetup& record);
    // The deletes of the edits: false (with the error in the status log) when the
    // data server refuses.
    bool DeleteStation(std::string_view station);
    bool DeleteSensor(std::string_view station, std::string_view sensor);
    bool DeletePollGroup(std::string_view group);

private:
    TGenServer& Require() const;
    // Logs the outcome; true when ok.
    bool Report(bool ok, const std::string& message, const std::string& error);

    IStatusSink& fStatus;
    TDbEnvironment fEnvironment;
    std::unique_ptr<TGenServer> fServer;
    int fLockWaitMs = kCallLockWaitMs;
};

} // namespace nb
