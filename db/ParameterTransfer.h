#pragma once

#include "db/GenServer.h"
#include "records/FieldTable.h"
#include "store/SetupAccess.h"
#include "store/SetupProgress.h"

#include <cstddef>
#include <string>

// Moving the stations, sensors, decode entries, log info and poll groups between
// the setup store and the parameter database: the refresh reads the database into
// the store, the import writes the store into the database.

namespace nb {

// What a refresh or an import reports as it goes: status lines, and after each
// station (and sensor, and poll group) how far it is; the owner lets the window
// and the clients through there.
class ITransferProgress : public IStatusSink {
public:
    virtual void Progress(std::size_t done, std::size_t total) = 0;
};

class TParameterTransfer {
public:
    TParameterTransfer(TSetupAccess& setup, TGenServer& server, ITransferProgress& progress)
        : fSetup(setup), fServer(server), fProgress(progress) {}

    // The whole refresh: stations with their log info, sensors with their decode
    // chains, poll groups, default stations. False when any record failed (each
    // failure is a status line and the rest goes on).
    bool Refresh();
    bool ReadStations();
    bool ReadSensors();
    bool ReadPollGroups();
    void ReadDefaultStations();

    // Stores every template station, station, sensor, decode entry, log-info line
    // and poll group of the setup into the database, a station with its sensors in
    // one batch; failures are status lines and the import goes on. The setup is a
    // version-3 setup afterwards. False when the database refused anything.
    // AllOrNothing stores everything in one transaction, ends at the first refusal
    // and then stores nothing (the setup's version is left as it was).
    enum class TImportMode { EachStation, AllOrNothing };
    bool Import(TImportMode mode = TImportMode::EachStation);

private:
    bool SetupIsVersion3() const;
    // Exact for a record with a template (of its own, or its station's).
    static TRecordWrite WriteModeFor(std::string_view templateName,
                                     std::string_view otherTemplate = {});
    void WriteDecodeChain(const std::string& station, const std::string& sensor,
                          const std::string& stationTemplate, TGenServer::TDecodeChain& chain);
    // Reads the station from the setup and writes it into the database; a failure
    // is a status line.
    bool StoreStation(const std::string& name, TStationSetup& station);
    void StoreSensor(const std::string& station, const std::string& sensor,
                     const std::string& stationTemplate);
    void StoreDecodeChains(const std::string& station, const std::string& sensor);
    void StoreLogInfo(const std::string& station);
    void Log(std::string_view line) { fProgress.AddStatusMessage(line); }
    // A refused write of the import: its status line, counted.
    void Fail(std::string_view line);

    TSetupAccess& fSetup;
    TGenServer& fServer;
    ITransferProgress& fProgress;
    std::size_t fFailures = 0;
};

// Whether the database holds any station or poll group; throws with the data
// server's error when it cannot tell.
bool DatabaseHoldsParameters(TGenServer& server, std::string& error);
// Whether the setup lists any station, template station or poll group.
bool SetupHoldsParameters(TSetupAccess& setup);

// The decode topics a sensor's entries are kept under, in the order they are moved.
inline constexpr const char* kDecodeTopics[] = {"GOESTIMED", "GOESRANDOM", "INTLTIMED",
                                                "INTLRANDOM"};

} // namespace nb
