#pragma once

#include "records/FieldTable.h"
#include "store/SetupAccess.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

// Poll groups (topic "PollGroup:n", listed in "RtuServer,PollGroups") and data-store
// groups (topic "DataStoreGroup:n", listed in "DataServer,StoreGroups"). Group
// names are decimal numbers.

namespace nb {

// The topics of a poll group and of a data-store group.
std::string PollGroupTopic(std::string_view name);
std::string StoreGroupTopic(std::string_view name);

// A group name that is not a decimal number: the defaults, and with them reads,
// writes and adds, fail with it.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TPollGroupSetup {
    std::uint16_t Number = 0;
    std::string Name, Stations, Clients, Control;
    bool ControlOnly = false, Enable = false;
    std::int32_t BaseTime = 0, Interval = 0;
    std::uint8_t TimeSync = 0;
    std::int32_t TimeLimit = 0;
    std::uint8_t PollType = 0;
    bool OverrideOrder = false;
    std::string Description, LogFile, LogPath, TimeSyncPort, Owner;
    bool ResetRatingTable = false;
    std::int32_t Modified = 0;
};

struct TDataStoreGroupSetup {
    std::uint16_t Number = 0;
    std::string Name;
    bool Enable = false;
    std::string DataPath, DataFiles;
    std::uint8_t DataSource = 0;
    std::string ODBCSource, ODBCUser, ODBCPass;
    std::int32_t DataLimit = 0;
    std::string TimeTag, RealTime, LogPath, LogOutputFile;
    std::uint8_t AppendName = 0;
    std::string Description;
    bool StoreAll = false, SpareFlag = false;
    std::int32_t Modified = 0;
};

std::span<const TFieldDef<TPollGroupSetup>> PollGroupSetupFields();
std::span<const TFieldDef<TDataStoreGroupSetup>> DataStoreGroupSetupFields();

// Throw EConvertError when name is not a decimal group number. A poll group's
// owner is the site's system name; a data-store group's log path begins with its
// home directory.
void DefaultPollGroupSetup(const TSetupSite& site, std::string_view name, TPollGroupSetup& record);
bool ReadPollGroupSetup(TSetupAccess& access, std::string_view name, TPollGroupSetup& record);
void WritePollGroupSetup(TSetupAccess& access, std::string_view name,
                         const TPollGroupSetup& record);

void DefaultDataStoreGroupSetup(const TSetupSite& site, std::string_view name,
                                TDataStoreGroupSetup& record);
bool ReadDataStoreGroupSetup(TSetupAccess& access, std::string_view name,
                             TDataStoreGroupSetup& record);
void WriteDataStoreGroupSetup(TSetupAccess& access, std::string_view name,
                              const TDataStoreGroupSetup& record);

} // namespace nb
