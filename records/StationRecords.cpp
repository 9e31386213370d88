/*
 * Declares the station setup field table and uses it to default, read and write TStationSetup
 * records under each station's topic. A read checks that the station is in "General,Stations"
 * through a per-thread cached lookup, renames an old site type in the store, then fills the record
 * through ReadFields against defaults built for that station. A write mirrors the sensor write:
 * defaults, a stored read only for an update, and WriteFieldsTemplateAware with a callback that
 * files every identifier under a topic named by its index, keyed by the station name. The table is
 * a static built on first use and shared by all callers.
 */
#include "records/StationRecords.h"

#include "records/FieldBuilders.h"
#include "records/TemplateAwareWrite.h"
#include "store/Formatter.h"

#include <unordered_set>
#include <vector>

namespace nb {

using namespace fields;

namespace {

using R = TStationSetup;

// Zero text for Time fields built by Clock.
constexpr std::string_view kZeroTime = "00:00:00";
// Zero text for DateTime fields built by Clock.
constexpr std::string_view kZeroDateTime = "00/00/0000 00:00:00";

// Times and date-times: 0 has a text of its own, and a text that does not scan
// reads as 0.
TFieldDef<R> Clock(std::string_view name, TFieldKind kind, std::int32_t R::*member,
                   std::string_view item, unsigned flags = 0) {
    // kScanErrorValue is added to whatever flags the caller passes, such as kNowDefault for
    // LastPoll and InstallDate's none; the default text is always empty.
    TFieldDef<R> field = F<R>(name, kind, member, item, "", flags | kScanErrorValue);
    // Any kind other than Time gets the date-time zero text; only Time and DateTime are passed
    // here.
    field.ZeroText = kind == K::Time ? kZeroTime : kZeroDateTime;
    return field;
}

// String field with an empty default, tagged with its index name; UnitID, SatID, MBDeviceID,
// IMEIID and SMSID use it, and WriteStationSetup's callback maps each of those names to an index
// topic.
TFieldDef<R> Identifier(std::string_view name, std::string R::*member, std::string_view item,
                        std::string_view index) {
    TFieldDef<R> field = F<R>(name, K::String, member, item, "");
    field.Index = index;
    return field;
}

} // namespace

// Entry order is the exchange-array order, so moving an entry shifts every later field. Station is
// kReadOnly and is set by the read from the argument; the Modified stamp comes last.
std::span<const TFieldDef<TStationSetup>> StationSetupFields() {
    static const std::vector<TFieldDef<R>> fields = {
        F<R>("Station", K::String, &R::Station, ",Station", "", kReadOnly),
        Identifier("UnitID", &R::UnitID, ",UnitID", "UNITS"),
        Identifier("SatID", &R::SatID, ",SatID", "SATID"),
        // Written, never read: a read leaves the default, as the stored files and
        // the clients that write it expect nothing back.
        F<R>("OrbID", K::String, &R::OrbID, ",OrbID", "", kWriteOnly),
        F<R>("IPAddress", K::String, &R::IPAddress, ",IPAddress", ""),
        F<R>("SetupFile", K::String, &R::SetupFile, ",SetupFile", ""),
        F<R>("RadioPath", K::String, &R::RadioPath, ",RadioPath", ""),
        F<R>("PhoneNumber", K::String, &R::PhoneNumber, ",PhoneNumber", ""),
        F<R>("UserName", K::String, &R::UserName, ",UserName", ""),
        F<R>("Password", K::String, &R::Password, ",Password", ""),
        F<R>("ComPort", K::String, &R::ComPort, ",ComPort", ""),
        F<R>("AckDelay", K::String, &R::AckDelay, ",AckDelay", ""),
        F<R>("ResponseTimeout", K::String, &R::ResponseTimeout, ",ResponseTimeout", ""),
        F<R>("Sensors", K::String, &R::Sensors, ",Sensors", ""),
        F<R>("ModemInitString", K::String, &R::ModemInitString, ",ModemInitString", ""),
        F<R>("ModemHangupString", K::String, &R::ModemHangupString, ",ModemHangupString", ""),
        E<R>("SiteType", &R::SiteType, ",SiteType", "RX30", TEnumKind::SiteType, kAlwaysStore),
        E<R>("PollType", &R::PollType, ",PollType", "None", TEnumKind::PollType),
        F<R>("Enable", K::Bool, &R::Enable, ",Enable", "YES", kAlwaysStore),
        F<R>("LoginReqd", K::Bool, &R::LoginReqd, ",LoginReqd", "NO"),
        F<R>("QuickProto", K::Bool, &R::QuickProto, ",QuickProto", "YES"),
        F<R>("AutoProto", K::Bool, &R::AutoProto, ",AutoProto", "YES"),
        Clock("LastPoll", K::DateTime, &R::LastPoll, ",LastPoll", kNowDefault),
        F<R>("Concentrate", K::Bool, &R::Concentrate, ",Concentrate", "NO"),
        Real<R>("HoursAhead", &R::HoursAhead, ",HoursAhead", "0", 1),
        Clock("RDIBaseTime", K::Time, &R::RDIBaseTime, ",RDIBaseTime"),
        Clock("RDIInterval", K::Time, &R::RDIInterval, ",RDIInterval"),
        Clock("RDIDwell", K::Time, &R::RDIDwell, ",RDIDwell"),
        F<R>("TemplateName", K::String, &R::TemplateName, ",Template", ""),
        E<R>("Status", &R::Status, ",Status", "None", TEnumKind::StatusType),
        F<R>("LongName", K::String, &R::LongName, ",LongName", ""),
        F<R>("SiteCode", K::Int32, &R::SiteCode, ",SiteCode", "0"),
        F<R>("USGSID", K::String, &R::USGSID, ",USGSID", ""),
        F<R>("Reservoir", K::String, &R::Reservoir, ",Reservoir", ""),
        Real<R>("RiverMile", &R::RiverMile, ",RiverMile", "0", 1),
        F<R>("Comment", K::String, &R::Comment, ",Comment", ""),
        Clock("InstallDate", K::DateTime, &R::InstallDate, ",InstallDate"),
        F<R>("Agency", K::String, &R::Agency, ",Agency", ""),
        F<R>("Country", K::String, &R::Country, ",Country", ""),
        F<R>("District", K::String, &R::District, ",District", ""),
        F<R>("City", K::String, &R::City, ",City", ""),
        F<R>("State", K::String, &R::State, ",State", ""),
        F<R>("County", K::String, &R::County, ",County", ""),
        F<R>("Basin", K::String, &R::Basin, ",Basin", ""),
        Real<R>("Latitude", &R::Latitude, ",Latitude", "0", 5),
        Real<R>("Longitude", &R::Longitude, ",Longitude", "0", 5),
        Real<R>("Elevation", &R::Elevation, ",Elevation", "0", 2),
        Real<R>("Coefficient1", &R::Coefficient1, ",Coefficient1", "0", 4),
        Real<R>("Coefficient2", &R::Coefficient2, ",Coefficient2", "0", 4),
        Real<R>("Coefficient3", &R::Coefficient3, ",Coefficient3", "0", 4),
        F<R>("PrimaryChannel", K::Int32, &R::PrimaryChannel, ",PrimaryChannel", "0"),
        F<R>("RandomChannel", K::Int32, &R::RandomChannel, ",RandomChannel", "0"),
        Clock("ReportingTime", K::Time, &R::ReportingTime, ",ReportingTime"),
        Clock("ReportingInterval", K::Time, &R::ReportingInterval, ",ReportingInterval"),
        Clock("LastUpdate", K::DateTime, &R::LastUpdate, ",LastUpdate"),
        F<R>("TimeZone", K::String, &R::TimeZone, ",TimeZone", ""),
        F<R>("GMTOffset", K::Int32, &R::GMTOffset, ",GMTOffset", "0"),
        F<R>("SHEFID", K::String, &R::SHEFID, ",SHEFID", ""),
        F<R>("AltCharID1", K::String, &R::AltCharID1, ",AltCharID1", ""),
        F<R>("AltCharID2", K::String, &R::AltCharID2, ",AltCharID2", ""),
        F<R>("GPString1", K::String, &R::GPString1, ",GPString1", ""),
        F<R>("GPString2", K::String, &R::GPString2, ",GPString2", ""),
        Real<R>("GPNumber1", &R::GPNumber1, ",GPNumber1", "0", 4),
        Real<R>("GPNumber2", &R::GPNumber2, ",GPNumber2", "0", 4),
        F<R>("PicFileName", K::String, &R::PicFileName, ",PicFileName", ""),
        Real<R>("WeightFactor", &R::WeightFactor, ",WeightFactor", "0", 4),
        Identifier("MBDeviceID", &R::MBDeviceID, ",MBDeviceID", "MBDEVID"),
        F<R>("MBConsecutiveRegisters", K::Bool, &R::MBConsecutiveRegisters,
             ",MBConsecutiveRegisters", "NO"),
        F<R>("MBBaseRegister", K::Int32, &R::MBBaseRegister, ",MBBaseRegister", "1"),
        E<R>("MBRegisterType", &R::MBRegisterType, ",MBRegisterType", "None",
             TEnumKind::MBRegisterType),
        F<R>("MBRegisterCount", K::Int32, &R::MBRegisterCount, ",MBRegisterCount", "0"),
        // Written as a decimal, never read, like OrbID.
        F<R>("MSGParity", K::UInt8, &R::MSGParity, ",MSGParity", "1", kWriteOnly),
        Identifier("IMEIID", &R::IMEIID, ",IMEIID", "IMEIID"),
        Identifier("SMSID", &R::SMSID, ",SMSID", "SMSID"),
        F<R>("LogFile", K::String, &R::LogFile, ",LogFile", "[default]"),
        Stamp<R>(&R::Modified, ",Modified"),
    };
    return fields;
}

// AssignTemplate stores this same text as a station's ",Template" value.
std::string StationTopic(std::string_view station) {
    return FormatText("STATION:%p", station);
}

// Station is overwritten after the table defaults, so the defaults always carry the requested
// name.
void DefaultStationSetup(std::string_view station, TStationSetup& record) {
    DefaultFields(record, StationSetupFields());
    record.Station.assign(station);
}

namespace {

// ListPosition(station, stations) != 0, for the long station list every station
// read consults: the list's names are kept in a set until the list changes.
bool Listed(const std::string& stations, std::string_view station) {
    // Each thread keeps its own copy of the last long list and its names, so no locking is needed
    // and one thread's list never invalidates another's cache.
    thread_local std::string cachedList;
    thread_local std::unordered_set<std::string> names;
    // Lists under 256 characters are scanned directly; building the set only pays off for long
    // lists.
    if (stations.size() < 256)
        return ListPosition(station, stations) != 0;
    // The cache is rebuilt only when the list text differs from the cached copy; an unchanged list
    // costs one string comparison per call.
    if (stations != cachedList) {
        names.clear();
        // Names are stored upper-cased and the lookup upper-cases the station too, so "Dam1" in
        // the list matches a request for "DAM1".
        for (const std::string& name : ListElements(stations))
            names.insert(ToUpperAscii(name));
        cachedList = stations;
    }
    return names.count(ToUpperAscii(station)) > 0;
}

bool ReadStation(TSetupAccess& access, std::string_view station, TStationSetup& record,
                 std::vector<bool>* inherited) {
    // The guard lives for the whole read and is released on every return, including the early
    // false one.
    TAutoAddOff autoAddOff(access);
    std::string stations;
    // Returns false before record is touched when the list cannot be read or the station is not in
    // it.
    if (!access.GetSetupValue("General,Stations", "", stations) || !Listed(stations, station))
        return false;
    TStationSetup defaults;
    DefaultStationSetup(station, defaults);
    const std::string topic = StationTopic(station);

    // The old site type name is renamed in the store itself, quietly: not marked
    // for saving, no notification.
    std::string siteType;
    // Checked before ReadFields so the read below already sees the new name; the match ignores
    // case, so "QuorLite" is renamed too.
    if (access.GetSetupValue(topic + ",SiteType", "", siteType) &&
        EqualNoCase(siteType, "QUORLITE"))
        access.Store()->SetValue(topic + ",SiteType", "RX30");

    // Station is kReadOnly, so it is set here from the argument via the defaults.
    record.Station = defaults.Station;
    // inherited is forwarded as given: null from ReadStationSetup, a vector from an update write.
    ReadFields(access, topic, record, StationSetupFields(), defaults, inherited);
    return true;
}

} // namespace

// Public read that wants no inheritance flags, hence nullptr.
bool ReadStationSetup(TSetupAccess& access, std::string_view station, TStationSetup& record) {
    return ReadStation(access, station, record, nullptr);
}

void WriteStationSetup(TSetupAccess& access, std::string_view station, const TStationSetup& record,
                       TRecordWrite mode) {
    TStationSetup defaults;
    DefaultStationSetup(station, defaults);
    // stored starts as the defaults and, for any mode but Update or for an unlisted station, stays
    // so while inherited stays empty.
    TStationSetup stored = defaults;
    std::vector<bool> inherited;
    // Only an update compares with what is stored. An identifier's old index item
    // is found by reading the identifier itself, so a copy and an exact write need
    // not read the record first.
    if (mode == TRecordWrite::Update)
        ReadStation(access, station, stored, &inherited);
    // Copied once so the lambda builds each key from an owned string.
    const std::string name(station);
    WriteFieldsTemplateAware(
        access, StationTopic(station), record, StationSetupFields(), stored, defaults, inherited,
        [&](std::string_view index) {
            // Every index maps to a topic of its own name keyed by the station: UnitID for station
            // "S1" goes to topic "UNITS" with key "S1".
            return TIndexTarget{std::string(index), name};
        },
        mode);
}

} // namespace nb
