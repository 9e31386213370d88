#pragma once

#include "records/DecodeRecords.h"
#include "records/GroupRecords.h"
#include "records/SensorRecords.h"
#include "records/StationRecords.h"
#include "store/TimeModel.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The data server: one polymorphic object for all database work. The parameter
// operations (stations, sensors, decode entries, poll groups, log info, template
// flags) are what NBSetup uses; the measurement, quality and look-up operations
// belong to the suite's data store and answer with the base defaults here
// (success, empty outputs). The virtual operations are declared in the order
// every back end keeps.
//
// Every operation that reports returns a boolean and its texts through out
// parameters: message is a success line for the status log, error a failure text.
// An operation clears the texts it owns before it starts, and the lists it fills.
// No exception leaves an operation, except from a constructor.

namespace nb {

class TSetupAccess;
using TNameList = std::vector<std::string>;

class TGenServer {
public:
    // Copies group (the database kind, the alias in ODBCSource, the user name, the
    // scrambled password, the station lists, the log path and file).
    explicit TGenServer(TDataStoreGroupSetup group);
    virtual ~TGenServer();
    TGenServer(const TGenServer&) = delete;
    TGenServer& operator=(const TGenServer&) = delete;

    virtual bool IsConnected() const { return true; }
    virtual void IdleHook() {}
    virtual void SetSuspended(bool suspended) { fSuspended = suspended; }
    // Not a slot of the interface: the longest a statement waits for a lock that
    // another program holds on the database before it fails. The base has none.
    virtual void SetLockWait(int /*milliseconds*/) {}
    // Prepares what Connect needs (the SQL back ends: alias, user and password).
    virtual void Init() {}
    virtual bool Connect(std::string_view appName, std::string& error);
    // The measurement filter of the data store.
    virtual bool ShouldStore(std::string_view decodeType, std::string_view station,
                             std::string_view sensor, TEpochSeconds timeTag);
    // 1 for the base and the log server, 2 for the SQL back ends.
    virtual int ServerKind() const { return 1; }
    virtual bool Reopen(std::string& error);
    virtual bool Disconnect() { return true; }
    virtual bool DeleteDataFile(std::string_view) { return true; }
    virtual bool DataTableUsed(std::string_view) { return true; }
    virtual bool ReadValue(std::string_view station, std::string_view sensor, TEpochSeconds time,
                           std::string& value, std::string& error);
    virtual bool StoreValue(std::string_view, std::string_view, TEpochSeconds, std::string_view,
                            std::string& error);
    virtual bool StoreAlarmFlags(std::string_view, std::string_view, TEpochSeconds, int,
                                 std::string& error);
    virtual bool StoreSatelliteQuality(std::string_view, TEpochSeconds, std::string_view,
                                       std::string& error);
    virtual bool StoreRtuQuality(std::string_view, TEpochSeconds, std::string_view,
                                 std::string& error);
    virtual bool StoreBatteryQuality(std::string_view, TEpochSeconds, float, std::string& error);
    virtual bool QualityHook() { return true; }
    virtual bool UpdateLastUpdate(std::string_view, TEpochSeconds, std::string& error);
    virtual bool StoreLastValue(std::string_view, std::string_view, TEpochSeconds, std::string_view,
                                std::string& error);
    virtual bool UpdateLastPoll(std::string_view, TEpochSeconds, std::string& error);
    virtual bool StoreLogMessage(std::string_view, std::string_view, std::string& error);
    virtual bool ListStations(bool enabledOnly, TNameList& list, std::string& error);
    virtual bool ListSensors(std::string_view station, bool enabledOnly, std::string& error,
                             TNameList& list);
    virtual bool ExtraHook1(std::string& text);
    virtual bool ExtraHook2(std::string& text);
    virtual bool ExtraHook3(std::string& text);
    virtual bool ExtraHook4(std::string& text);
    virtual bool ListEnabledSensorsOfSite(std::string_view station, TNameList& list,
                                          std::string& error);
    virtual bool SiteReport(std::string_view station, TNameList& lines, std::string& error);
    virtual bool ExtraHook5() { return true; }
    // The decimals, and whether the station and sensor are enabled, as the setup
    // says (the setup given with SetSetup; without one: 2, true and true).
    virtual int RightDigits(std::string_view station, std::string_view sensor);
    virtual bool StationEnabled(std::string_view station);
    virtual bool SensorEnabled(std::string_view station, std::string_view sensor);
    virtual bool DataTableName(std::string_view station, std::string_view sensor,
                               std::string& table, bool isText);
    virtual bool FormatValueLine(std::string_view, std::string_view, TEpochSeconds,
                                 std::string_view, std::string& line);
    virtual bool DecodeTimeTag(std::string_view, TEpochSeconds& time, std::string& error);
    virtual bool ResolveWildcards(std::string_view pattern, std::string& resolved);
    virtual bool PurgeOldData(TEpochSeconds, std::string& error);
    virtual bool GetRatingTable(std::string_view, std::string_view, std::string& table);
    virtual bool GetShift(std::string_view, std::string_view, float& shift);
    virtual bool GetOffset(std::string_view, std::string_view, float& offset);
    virtual bool GetElevation(std::string_view, float& elevation);
    virtual bool GetStationCoefficients(std::string_view, std::vector<float>& coefficients);
    virtual bool GetSensorCoefficients(std::string_view, std::string_view,
                                       std::vector<float>& coefficients);
    virtual bool GetStationGPNumbers(std::string_view, std::vector<float>& numbers);
    virtual bool GetSensorGPNumbers(std::string_view, std::string_view,
                                    std::vector<float>& numbers);
    virtual bool CheckSensor(std::string_view, std::string_view, std::string& error);
    virtual bool ReadStation(std::string_view name, TStationSetup& station, std::string& error);
    virtual bool WriteStation(const TStationSetup& station, std::string& message,
                              std::string& error);
    virtual bool DeleteStation(std::string_view name, std::string& message, std::string& error);
    virtual bool ReadSensor(std::string_view station, std::string_view sensor, std::string& error,
                            TSensorSetup& sensorSetup);
    virtual bool WriteSensor(const TSensorSetup& sensorSetup, std::string& message,
                             std::string& error);
    virtual bool DeleteSensor(std::string_view station, std::string_view sensor, std::string& error,
                              std::string& message);
    virtual bool ListPollGroups(bool enabledOnly, TNameList& list, std::string& error);
    virtual bool ReadPollGroup(std::string_view number, TPollGroupSetup& pollGroup,
                               std::string& error);
    virtual bool WritePollGroup(const TPollGroupSetup& pollGroup, std::string& message,
                                std::string& error);
    virtual bool DeletePollGroup(std::string_view number, std::string& message, std::string& error);
    virtual bool ReadSensorDecode(std::string_view topic, std::string_view station,
                                  std::string& error, TSensorDecodeSetup& decodeSetup,
                                  std::string_view seqNum, std::string_view sensor);
    virtual bool WriteSensorDecode(const TSensorDecodeSetup& decodeSetup, std::string_view sensor,
                                   std::string& error, std::string& message);
    virtual bool DeleteSensorDecode(std::string_view, std::string_view, std::string_view, int,
                                    std::string& error);
    virtual bool MaxDecodeSeqNum(std::string_view, std::string_view, std::string_view, int& seqNum,
                                 std::string& error);
    virtual bool ListDecodeTopics(std::string_view station, std::string_view sensor,
                                  std::string& error, TNameList& list);
    virtual bool ListLogInfo(std::string_view station, TNameList& list, std::string& error);
    virtual bool ReadLogInfo(std::string_view station, std::string_view recordId,
                             std::string& error, std::string& sensors);
    virtual bool WriteLogInfo(std::string_view station, std::string_view recordId,
                              std::string& error, std::string& message, std::string_view sensors);
    virtual bool DeleteLogInfo(std::string_view, std::string_view, std::string& error);
    virtual bool ListStationsByTemplateFlag(int flag, TNameList& list, std::string& error);
    virtual bool SetTemplateFlag(std::string_view station, int flag, std::string& error,
                                 std::string& message);
    virtual bool ClearTemplateFlag(std::string_view, std::string& error);
    virtual bool UnassignTemplate(std::string_view, std::string& error);
    virtual bool RenameTemplate(std::string_view, std::string_view, std::string& error);
    virtual bool UpdateTemplateStations(std::string_view, std::string& error);
    virtual bool UpdateTemplateSensors(std::string_view, std::string& error);
    virtual bool AssignTemplate(std::string_view station, std::string_view sensor,
                                std::string& error, std::string& message,
                                std::string_view templateName);
    virtual bool ListDecodeSeqNums(std::string_view topic, std::string_view station,
                                   std::string& error, TNameList& list, std::string_view sensor);
    virtual bool MarkDecodeTemplate(std::string_view, std::string_view, std::string_view,
                                    std::string& error);
    virtual bool ClearSensorDecode(std::string_view, std::string_view, std::string_view,
                                   std::string& error);
    virtual bool ListTemplateUsers(std::string_view, TNameList& list, std::string& error);
    virtual bool RemoveTemplateRows(std::string_view, std::string& error);
    virtual bool CheckVersionTable(std::string& error);

    // Not slots of the interface above: group the writes between BeginBatch and
    // EndBatch into one transaction for bulk work (an import). A batch of
    // EachStatement still lets each statement succeed or fail on its own and the
    // rest go on; one of AllOrNothing keeps nothing unless it all succeeds, and
    // CancelBatch drops it. A batch begun inside another one joins it. The base has
    // nothing to group.
    enum class TBatchMode { EachStatement, AllOrNothing };
    virtual bool BeginBatch(std::string& error, TBatchMode mode = TBatchMode::EachStatement);
    virtual bool EndBatch(std::string& error);
    virtual void CancelBatch() {}

    // Nor is this: a station's sensors with their decode chains in one call, as
    // ListSensors, ReadSensor, ListDecodeTopics, ListDecodeSeqNums and
    // ReadSensorDecode give them one by one (which the base does); a back end with
    // SQL reads them in a few statements. A failure of one sensor, chain or entry
    // is a line in errors and the rest goes on (a sensor that could not be read is
    // left out, an entry that could not be read leaves its place empty). False when
    // the station's sensors could not be listed, or it has none.
    struct TDecodeChain {
        std::string Topic;
        std::vector<std::optional<TSensorDecodeSetup>> Entries; // in sequence order
    };
    struct TStationSensor {
        std::string Name;
        TSensorSetup Setup;
        std::vector<TDecodeChain> Chains;
    };
    virtual bool ReadStationSensors(std::string_view station, std::vector<TStationSensor>& sensors,
                                    std::vector<std::string>& errors);

    const TDataStoreGroupSetup& Group() const { return fGroup; }
    bool Suspended() const { return fSuspended; }
    const std::string& RealTimeStations() const { return fRealTimeStations; }
    const std::string& TimeTagStations() const { return fTimeTagStations; }
    // The setup the station and sensor look-ups read (none: their defaults).
    void SetSetup(TSetupAccess* setup) { fSetup = setup; }

protected:
    // Takes the group's station lists (every back end does at Connect).
    void TakeStationLists();
    // ReadStationSensors' start: clears its outputs and lists the station's
    // sensors (in the order they are read back); false when there are none.
    bool ListStationSensors(std::string_view station, std::vector<TStationSensor>& sensors,
                            std::vector<std::string>& errors, TNameList& names);
    std::recursive_mutex& Lock() { return fLock; }

    TDataStoreGroupSetup fGroup;

private:
    bool fSuspended = false;
    std::recursive_mutex fLock;
    std::string fRealTimeStations;
    std::string fTimeTagStations;
    TSetupAccess* fSetup = nullptr;
};

} // namespace nb
