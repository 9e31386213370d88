#pragma once

#include "db/GenServer.h"
#include "records/FieldTable.h"
#include "store/DatabaseHoldings.h"
#include "store/SetupAccess.h"
#include "store/SetupProgress.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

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
    // holdings, when given, learns which objects the database holds: each one a
    // read finds there, and each one written to it.
    TParameterTransfer(TSetupAccess& setup, TGenServer& server, ITransferProgress& progress,
                       TDatabaseHoldings* holdings = nullptr)
        : fSetup(setup), fServer(server), fProgress(progress), fHoldings(holdings) {}

    // The whole refresh: stations with their log info, sensors with their decode
    // chains, poll groups, default stations. False when any record failed (each
    // failure is a status line and the rest goes on). What the database lacks but
    // the setup file has (a section of its own and a place in its list) keeps its
    // place in the lists: the file is its only copy. What this read finds is added to the
    // holdings, which are complete when it returns true.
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

    // Writes into the database what the setup file has (a section of its own and a
    // place in its list) and the database lacks, never over what it holds: the
    // stations with their log info, sensors and decode chains; the sensors of the
    // stations it has; the decode chains of the sensors it has; the poll groups.
    // A station goes in one batch with what belongs to it. Each refusal is a status
    // line; what was refused stays in the file. Throws with the data server's
    // error when the database cannot be listed.
    struct TFileOnly {
        std::size_t Stations = 0, Sensors = 0, DecodeChains = 0, PollGroups = 0;
        std::size_t Refused = 0;
        std::size_t Written() const { return Stations + Sensors + DecodeChains + PollGroups; }
    };
    TFileOnly StoreFileOnlyObjects();

    // One object written to the database as the setup has it now (a client
    // changed it), each marked held once written: false when the database
    // refused it (the status line says why). An object the setup does not have is
    // no write and no failure.
    bool StoreStationRecord(const std::string& name);
    bool StoreSensorRecord(const std::string& station, const std::string& sensor);
    // The decode chain, of a sensor of the station, that the entry key of topic
    // belongs to.
    bool StoreDecodeEntry(std::string_view topic, const std::string& station,
                          const std::string& key);
    // The station's log info lines as the setup has them.
    bool StoreLogInfoItems(const std::string& station);
    bool StorePollGroup(const std::string& number);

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
    // A template station (flagged as one) or a station (with its template, its log
    // info), each with its sensors, in one batch; false when anything failed.
    bool StoreTemplateStation(const std::string& name);
    bool StoreListedStation(const std::string& name);
    // Runs work in one batch of the database; false when anything in it failed. A
    // batch whose end fails kept nothing: what it marked as held is held no more.
    bool InBatch(const std::function<void()>& work);
    // False when the database refused the sensor or one of its decode entries.
    bool StoreSensor(const std::string& station, const std::string& sensor,
                     const std::string& stationTemplate);
    // The sensor's record alone; inSetup false when the setup has no such sensor.
    bool WriteSensorRecord(const std::string& station, const std::string& sensor,
                           const std::string& stationTemplate, bool& inSetup);
    // The sensor's chains of every decode topic, or of the one given.
    void StoreDecodeChains(const std::string& station, const std::string& sensor,
                           std::string_view onlyTopic = {});
    // Whether the setup file has a section of its own for topic.
    bool FileHas(const std::string& topic) const;
    // Appends to list the elements of oldList (a list as the setup had it before
    // this read) that the database lacks (not in inDatabase) and the file has (a
    // section prefix + element).
    void KeepFileOnly(const std::string& oldList, const TNameList& inDatabase,
                      std::string_view prefix, std::string& list) const;
    void Hold(const std::string& topic) {
        if (!fHoldings)
            return;
        if (fBatchHolds && !fHoldings->Holds(topic))
            fBatchHolds->push_back(topic);
        fHoldings->Hold(topic);
    }
    // The station's log info lines as the setup file has them.
    void StoreLogInfo(const std::string& station);
    void Log(std::string_view line) { fProgress.AddStatusMessage(line); }
    // A refused write of the import: its status line, counted.
    void Fail(std::string_view line);
    // Whether an all-or-nothing import has met its first refusal: it writes nothing
    // more.
    bool Stopped() const { return fStopAtFirstFailure && fFailures > 0; }

    TSetupAccess& fSetup;
    TGenServer& fServer;
    ITransferProgress& fProgress;
    TDatabaseHoldings* fHoldings;
    std::size_t fFailures = 0;
    bool fStopAtFirstFailure = false;
    // The topics the running batch marked as held that were not held before.
    std::vector<std::string>* fBatchHolds = nullptr;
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
