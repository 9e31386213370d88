/*
 * Reads, writes and defaults the setup records of poll groups and data-store groups, each
 * described by a static field table that maps record members to items under the group's topic.
 * Defaulting parses the group name into its number first, so a non-numeric name throws before
 * anything else happens. Reads first check that the name is in the owning list item, then build
 * defaults and let ReadFields fill the record. Writes build the same defaults and hand them to
 * WriteFields with the record.
 */
#include "records/GroupRecords.h"

#include "records/FieldBuilders.h"
#include "records/SystemRecords.h"

#include <vector>

namespace nb {
namespace {

using namespace fields;

// Every character must be a decimal digit and the value must lie in 0..65535: "007" gives 7, while
// "70000" and "-3" throw.
std::uint16_t GroupNumber(std::string_view name) {
    const std::int32_t number = IntFromText(name, -1);
    if (number < 0 || number > 65535 || name.find_first_not_of("0123456789") != name.npos)
        throw EConvertError("'" + std::string(name) + "' is not a valid integer value");
    return static_cast<std::uint16_t>(number);
}

// A group exists while its number is in its list.
bool Listed(TSetupAccess& access, std::string_view listItem, std::string_view name) {
    std::string list;
    // A missing list item counts as not listed, and a position of 0 means the name is absent from
    // the list.
    return access.GetSetupValue(listItem, "", list) && ListPosition(name, list) != 0;
}

} // namespace

// The name is appended unchanged, e.g. "PollGroup:12"; the group's items live under this topic.
std::string PollGroupTopic(std::string_view name) {
    return "PollGroup:" + std::string(name);
}
std::string StoreGroupTopic(std::string_view name) {
    return "DataStoreGroup:" + std::string(name);
}

// Built once on first call and returned as a span over static storage. Number and Name are
// kNotStored and have no item, because they come from the group name; every other row names its
// item by a suffix beginning with a comma.
std::span<const TFieldDef<TPollGroupSetup>> PollGroupSetupFields() {
    using R = TPollGroupSetup;
    static const std::vector<TFieldDef<R>> fields = {
        F<R>("Number", K::UInt16, &R::Number, "", "0", kNotStored),
        F<R>("Name", K::String, &R::Name, "", "", kNotStored),
        F<R>("Stations", K::String, &R::Stations, ",Stations", ""),
        F<R>("Clients", K::String, &R::Clients, ",Clients", ""),
        F<R>("Control", K::String, &R::Control, ",Control", ""),
        F<R>("ControlOnly", K::Bool, &R::ControlOnly, ",ControlOnly", "NO"),
        F<R>("Enable", K::Bool, &R::Enable, ",Enable", "YES", kAlwaysStore),
        Time<R>("BaseTime", &R::BaseTime, ",BaseTime", "00:00:00", 0),
        Time<R>("Interval", &R::Interval, ",Interval", "00:15:00", 0),
        E<R>("TimeSync", &R::TimeSync, ",TimeSync", "No", TEnumKind::TimeSyncMode),
        Time<R>("TimeLimit", &R::TimeLimit, ",TimeLimit", "00:00:00", 0),
        E<R>("PollType", &R::PollType, ",PollType", "None", TEnumKind::PollType),
        F<R>("OverrideOrder", K::Bool, &R::OverrideOrder, ",OverrideOrder", "NO"),
        F<R>("Description", K::String, &R::Description, ",Description", ""),
        F<R>("LogFile", K::String, &R::LogFile, ",LogFile", "RLP.LOG"),
        // Read and written under one item, so that a written path reads back.
        F<R>("LogPath", K::String, &R::LogPath, ",LogPath", "\\FLASH DISK\\"),
        F<R>("TimeSyncPort", K::String, &R::TimeSyncPort, ",TimeSyncPort", "None"),
        F<R>("Owner", K::String, &R::Owner, ",Owner", ""),
        F<R>("ResetRatingTable", K::Bool, &R::ResetRatingTable, ",ResetRatingTable", "NO"),
        Stamp<R>(&R::Modified, ",Modified"),
    };
    return fields;
}

// Data-store group arrays take their element order from this table, so moving a row moves an array
// element.
std::span<const TFieldDef<TDataStoreGroupSetup>> DataStoreGroupSetupFields() {
    using R = TDataStoreGroupSetup;
    static const std::vector<TFieldDef<R>> fields = {
        F<R>("Number", K::UInt16, &R::Number, "", "0", kNotStored),
        F<R>("Name", K::String, &R::Name, "", "", kNotStored),
        F<R>("Enable", K::Bool, &R::Enable, ",Enable", "NO", kAlwaysStore),
        F<R>("DataPath", K::String, &R::DataPath, ",DataPath", ""),
        F<R>("DataFiles", K::String, &R::DataFiles, ",DataFiles", ""),
        E<R>("DataSource", &R::DataSource, ",DataSource", "None", TEnumKind::DataSourceType),
        F<R>("ODBCSource", K::String, &R::ODBCSource, ",ODBCSource", ""),
        F<R>("ODBCUser", K::String, &R::ODBCUser, ",ODBCUser", ""),
        F<R>("ODBCPass", K::String, &R::ODBCPass, ",ODBCPass", ""),
        F<R>("DataLimit", K::Int32, &R::DataLimit, ",DataLimit", "0"),
        F<R>("TimeTag", K::String, &R::TimeTag, ",TimeTag", "*"),
        F<R>("RealTime", K::String, &R::RealTime, ",RealTime", "*"),
        F<R>("LogPath", K::String, &R::LogPath, ",LogPath", "LOG/", kHomeDefault),
        F<R>("LogOutputFile", K::String, &R::LogOutputFile, ",LogOutputFile", "yyyymmdd.log"),
        E<R>("AppendName", &R::AppendName, ",AppendName", "None", TEnumKind::AppendNameMode),
        F<R>("Description", K::String, &R::Description, ",Description", ""),
        F<R>("StoreAll", K::Bool, &R::StoreAll, ",StoreAll", "NO"),
        F<R>("SpareFlag", K::Bool, &R::SpareFlag, "", "NO", kNotStored),
        Stamp<R>(&R::Modified, ",Modified"),
    };
    return fields;
}

// The number is parsed before DefaultFields runs, so a bad name throws with the record untouched.
void DefaultPollGroupSetup(const TSetupSite& site, std::string_view name, TPollGroupSetup& record) {
    const std::uint16_t number = GroupNumber(name);
    DefaultFields(record, PollGroupSetupFields());
    record.Number = number;
    record.Name.assign(name);
    record.Owner = site.SystemName;
}

bool ReadPollGroupSetup(TSetupAccess& access, std::string_view name, TPollGroupSetup& record) {
    // The guard lives until return, so the list check and every field read run under it.
    TAutoAddOff autoAddOff(access);
    // The list is checked before the name is parsed: an unlisted name returns false even when it
    // is not numeric, while a listed non-numeric name throws EConvertError.
    if (!Listed(access, "RtuServer,PollGroups", name))
        return false;
    TPollGroupSetup defaults;
    DefaultPollGroupSetup(access.Site(), name, defaults);
    // Number and Name have no stored items, so they are copied from the defaults.
    record.Number = defaults.Number;
    record.Name = defaults.Name;
    ReadFields(access, PollGroupTopic(name), record, PollGroupSetupFields(), defaults);
    return true;
}

void WritePollGroupSetup(TSetupAccess& access, std::string_view name,
                         const TPollGroupSetup& record) {
    // Defaults are built first, so a non-numeric name throws before WriteFields writes anything.
    TPollGroupSetup defaults;
    DefaultPollGroupSetup(access.Site(), name, defaults);
    WriteFields(access, PollGroupTopic(name), record, PollGroupSetupFields(), defaults);
}

void DefaultDataStoreGroupSetup(const TSetupSite& site, std::string_view name,
                                TDataStoreGroupSetup& record) {
    const std::uint16_t number = GroupNumber(name);
    // Passing the home directory makes the LogPath default begin with it, e.g. home "/srv/nb/"
    // gives "/srv/nb/LOG/".
    DefaultFields(record, DataStoreGroupSetupFields(), site.HomeDirectory);
    record.Number = number;
    record.Name.assign(name);
}

bool ReadDataStoreGroupSetup(TSetupAccess& access, std::string_view name,
                             TDataStoreGroupSetup& record) {
    TAutoAddOff autoAddOff(access);
    if (!Listed(access, "DataServer,StoreGroups", name))
        return false;
    TDataStoreGroupSetup defaults;
    DefaultDataStoreGroupSetup(access.Site(), name, defaults);
    ReadFields(access, StoreGroupTopic(name), record, DataStoreGroupSetupFields(), defaults);
    return true;
}

void WriteDataStoreGroupSetup(TSetupAccess& access, std::string_view name,
                              const TDataStoreGroupSetup& record) {
    TDataStoreGroupSetup defaults;
    DefaultDataStoreGroupSetup(access.Site(), name, defaults);
    WriteFields(access, StoreGroupTopic(name), record, DataStoreGroupSetupFields(), defaults);
}

} // namespace nb
