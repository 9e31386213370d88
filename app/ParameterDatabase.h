#pragma once

#include "db/GenServer.h"
#include "store/SetupProgress.h"

#include <memory>

namespace nb {

// The parameter database as a setup session uses it: connected when a version-3
// setup is loaded, and asked whether it holds the stations, sensors and groups
// (a save may then leave them out of the file).
class IParameterDatabase {
public:
    virtual ~IParameterDatabase() = default;
    // Connects; false on failure (the load then fails).
    virtual bool Connect() = 0;
    virtual bool Connected() const = 0;
};

// The program's current data server, when there is one, and the database steps
// of the edits and adds that go through it: each throws TNoDataServer while no
// data server is connected; the data server's success line goes to the status
// log, its failure to the status log and to the caller.
class TParameterDatabase : public IParameterDatabase {
public:
    explicit TParameterDatabase(IStatusSink& status) : fStatus(status) {}
    ~TParameterDatabase() override;

    // Replaces the current data server (disconnecting the old one); null: none.
    void SetServer(std::unique_ptr<TGenServer> server);
    TGenServer* Server() const { return fServer.get(); }

    // No default database is chosen at load yet: a load connects nothing, and the
    // stations, sensors and groups stay in the setup file.
    bool Connect() override { return true; }
    bool Connected() const override { return fServer && fServer->IsConnected(); }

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
    std::unique_ptr<TGenServer> fServer;
};

} // namespace nb
