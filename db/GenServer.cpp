/*
 * The base data server's behaviour: nearly every operation does nothing, clears the outputs it
 * owns and reports success, so a back end overrides only what it supports and inherits harmless
 * answers for the rest. RightDigits, StationEnabled and SensorEnabled read keys from the setup
 * given with SetSetup and fall back to fixed answers without one. ReadStationSensors builds a
 * station's sensors and decode chains purely through the virtual one-by-one reads, so any back end
 * that overrides ListSensors, ReadSensor, ListDecodeTopics, ListDecodeSeqNums and ReadSensorDecode
 * gets it without further code. Connect takes the group's station lists before it reports success.
 */
#include "db/GenServer.h"

#include "store/SetupAccess.h"
#include "store/TextHelpers.h"

namespace nb {
namespace {

// The base default of a reporting operation: nothing to do, success, texts empty.
bool Done(std::string& text) {
    // Clearing here keeps a caller from seeing text left over from an earlier call; the result is
    // always true.
    text.clear();
    return true;
}

// The list form clears both outputs, so a caller looping over the result of a default sees no
// names at all.
bool Done(TNameList& list, std::string& error) {
    list.clear();
    error.clear();
    return true;
}

} // namespace

// Only the group is stored here; the station lists stay empty until TakeStationLists runs at
// Connect.
TGenServer::TGenServer(TDataStoreGroupSetup group) : fGroup(std::move(group)) {}

TGenServer::~TGenServer() = default;

// Copies the two strings, so a change made to fGroup later shows in RealTimeStations and
// TimeTagStations only after the next Connect.
void TGenServer::TakeStationLists() {
    fRealTimeStations = fGroup.RealTime;
    fTimeTagStations = fGroup.TimeTag;
}

// The application name is ignored; the only effect of connecting the base is taking the station
// lists.
bool TGenServer::Connect(std::string_view, std::string& error) {
    TakeStationLists();
    return Done(error);
}

// The base filter lets every measurement through, whatever its type, station, sensor or time tag.
bool TGenServer::ShouldStore(std::string_view, std::string_view, std::string_view, TEpochSeconds) {
    return true;
}

bool TGenServer::Reopen(std::string& error) {
    return Done(error);
}

bool TGenServer::ReadValue(std::string_view, std::string_view, TEpochSeconds, std::string& value,
                           std::string& error) {
    // The value is emptied as well as the error, so a failed look-up in a caller cannot reuse a
    // stale reading.
    value.clear();
    return Done(error);
}

bool TGenServer::StoreValue(std::string_view, std::string_view, TEpochSeconds, std::string_view,
                            std::string& error) {
    return Done(error);
}

bool TGenServer::StoreAlarmFlags(std::string_view, std::string_view, TEpochSeconds, int,
                                 std::string& error) {
    return Done(error);
}

bool TGenServer::StoreSatelliteQuality(std::string_view, TEpochSeconds, std::string_view,
                                       std::string& error) {
    return Done(error);
}

bool TGenServer::StoreRtuQuality(std::string_view, TEpochSeconds, std::string_view,
                                 std::string& error) {
    return Done(error);
}

bool TGenServer::StoreBatteryQuality(std::string_view, TEpochSeconds, float, std::string& error) {
    return Done(error);
}

bool TGenServer::UpdateLastUpdate(std::string_view, TEpochSeconds, std::string& error) {
    return Done(error);
}

bool TGenServer::StoreLastValue(std::string_view, std::string_view, TEpochSeconds, std::string_view,
                                std::string& error) {
    return Done(error);
}

bool TGenServer::UpdateLastPoll(std::string_view, TEpochSeconds, std::string& error) {
    return Done(error);
}

bool TGenServer::StoreLogMessage(std::string_view, std::string_view, std::string& error) {
    return Done(error);
}

// The list operations all answer with an empty list and success, so a caller iterating them does
// nothing.
bool TGenServer::ListStations(bool, TNameList& list, std::string& error) {
    return Done(list, error);
}

bool TGenServer::ListSensors(std::string_view, bool, std::string& error, TNameList& list) {
    return Done(list, error);
}

// The four numbered hooks only clear their text and succeed.
bool TGenServer::ExtraHook1(std::string& text) {
    return Done(text);
}
bool TGenServer::ExtraHook2(std::string& text) {
    return Done(text);
}
bool TGenServer::ExtraHook3(std::string& text) {
    return Done(text);
}
bool TGenServer::ExtraHook4(std::string& text) {
    return Done(text);
}

bool TGenServer::ListEnabledSensorsOfSite(std::string_view, TNameList& list, std::string& error) {
    return Done(list, error);
}

bool TGenServer::SiteReport(std::string_view, TNameList& lines, std::string& error) {
    return Done(lines, error);
}

// Without a setup the answer is 2. With one, station "ST1" and sensor "S2" look up
// "SENSOR:ST1:S2,RightDigits" with "2" as the setup's default, and IntFromText converts the text
// with 2 as its fallback.
int TGenServer::RightDigits(std::string_view station, std::string_view sensor) {
    if (!fSetup)
        return 2;
    std::string text;
    fSetup->GetSetupValue(
        "SENSOR:" + std::string(station) + ":" + std::string(sensor) + ",RightDigits", "2", text);
    return IntFromText(text, 2);
}

// Without a setup every station counts as enabled; with one, the default is empty, so a station
// whose key is absent counts as disabled, and only the exact text "YES" enables it ("yes" does
// not).
bool TGenServer::StationEnabled(std::string_view station) {
    if (!fSetup)
        return true;
    std::string text;
    fSetup->GetSetupValue("STATION:" + std::string(station) + ",Enable", "", text);
    return text == "YES";
}

// Same rule as StationEnabled, on the key "SENSOR:<station>:<sensor>,Enable": no setup means
// enabled, otherwise only an exact "YES".
bool TGenServer::SensorEnabled(std::string_view station, std::string_view sensor) {
    if (!fSetup)
        return true;
    std::string text;
    fSetup->GetSetupValue("SENSOR:" + std::string(station) + ":" + std::string(sensor) + ",Enable",
                          "", text);
    return text == "YES";
}

// The table name comes back empty; the text flag plays no part here.
bool TGenServer::DataTableName(std::string_view, std::string_view, std::string& table, bool) {
    return Done(table);
}

bool TGenServer::FormatValueLine(std::string_view, std::string_view, TEpochSeconds,
                                 std::string_view, std::string& line) {
    return Done(line);
}

bool TGenServer::DecodeTimeTag(std::string_view, TEpochSeconds& time, std::string& error) {
    // A time tag decodes to zero seconds, with success.
    time = 0;
    return Done(error);
}

bool TGenServer::ResolveWildcards(std::string_view pattern, std::string& resolved) {
    // With nothing to expand, the pattern comes back unchanged.
    resolved.assign(pattern);
    return true;
}

bool TGenServer::PurgeOldData(TEpochSeconds, std::string& error) {
    return Done(error);
}

bool TGenServer::GetRatingTable(std::string_view, std::string_view, std::string& table) {
    return Done(table);
}

bool TGenServer::GetShift(std::string_view, std::string_view, float& shift) {
    // The numeric look-ups answer zero (or an empty vector below) and succeed, so a calculation
    // using them leaves values unchanged by a shift or offset.
    shift = 0;
    return true;
}

bool TGenServer::GetOffset(std::string_view, std::string_view, float& offset) {
    offset = 0;
    return true;
}

bool TGenServer::GetElevation(std::string_view, float& elevation) {
    elevation = 0;
    return true;
}

bool TGenServer::GetStationCoefficients(std::string_view, std::vector<float>& coefficients) {
    coefficients.clear();
    return true;
}

bool TGenServer::GetSensorCoefficients(std::string_view, std::string_view,
                                       std::vector<float>& coefficients) {
    coefficients.clear();
    return true;
}

bool TGenServer::GetStationGPNumbers(std::string_view, std::vector<float>& numbers) {
    numbers.clear();
    return true;
}

bool TGenServer::GetSensorGPNumbers(std::string_view, std::string_view,
                                    std::vector<float>& numbers) {
    numbers.clear();
    return true;
}

bool TGenServer::CheckSensor(std::string_view, std::string_view, std::string& error) {
    return Done(error);
}

// Only the error is cleared: the record passed in is left as the caller filled it, not reset.
bool TGenServer::ReadStation(std::string_view, TStationSetup&, std::string& error) {
    return Done(error);
}

// Write and delete operations clear the success message too, so no status line is logged for them.
bool TGenServer::WriteStation(const TStationSetup&, std::string& message, std::string& error) {
    message.clear();
    return Done(error);
}

bool TGenServer::DeleteStation(std::string_view, std::string& message, std::string& error) {
    message.clear();
    return Done(error);
}

bool TGenServer::ReadSensor(std::string_view, std::string_view, std::string& error, TSensorSetup&) {
    return Done(error);
}

bool TGenServer::WriteSensor(const TSensorSetup&, std::string& message, std::string& error) {
    message.clear();
    return Done(error);
}

bool TGenServer::DeleteSensor(std::string_view, std::string_view, std::string& error,
                              std::string& message) {
    message.clear();
    return Done(error);
}

bool TGenServer::ListPollGroups(bool, TNameList& list, std::string& error) {
    return Done(list, error);
}

bool TGenServer::ReadPollGroup(std::string_view, TPollGroupSetup&, std::string& error) {
    return Done(error);
}

bool TGenServer::WritePollGroup(const TPollGroupSetup&, std::string& message, std::string& error) {
    message.clear();
    return Done(error);
}

bool TGenServer::DeletePollGroup(std::string_view, std::string& message, std::string& error) {
    message.clear();
    return Done(error);
}

bool TGenServer::ReadSensorDecode(std::string_view, std::string_view, std::string& error,
                                  TSensorDecodeSetup&, std::string_view, std::string_view) {
    return Done(error);
}

bool TGenServer::WriteSensorDecode(const TSensorDecodeSetup&, std::string_view, std::string& error,
                                   std::string& message) {
    message.clear();
    return Done(error);
}

bool TGenServer::DeleteSensorDecode(std::string_view, std::string_view, std::string_view, int,
                                    std::string& error) {
    return Done(error);
}

bool TGenServer::MaxDecodeSeqNum(std::string_view, std::string_view, std::string_view, int& seqNum,
                                 std::string& error) {
    // With no decode entries the highest sequence number is reported as 0.
    seqNum = 0;
    return Done(error);
}

bool TGenServer::ListDecodeTopics(std::string_view, std::string_view, std::string& error,
                                  TNameList& list) {
    return Done(list, error);
}

bool TGenServer::ListLogInfo(std::string_view, TNameList& list, std::string& error) {
    return Done(list, error);
}

bool TGenServer::ReadLogInfo(std::string_view, std::string_view, std::string& error,
                             std::string& sensors) {
    sensors.clear();
    return Done(error);
}

bool TGenServer::WriteLogInfo(std::string_view, std::string_view, std::string& error,
                              std::string& message, std::string_view) {
    message.clear();
    return Done(error);
}

bool TGenServer::DeleteLogInfo(std::string_view, std::string_view, std::string& error) {
    return Done(error);
}

bool TGenServer::ListStationsByTemplateFlag(int, TNameList& list, std::string& error) {
    return Done(list, error);
}

bool TGenServer::SetTemplateFlag(std::string_view, int, std::string& error, std::string& message) {
    message.clear();
    return Done(error);
}

bool TGenServer::ClearTemplateFlag(std::string_view, std::string& error) {
    return Done(error);
}

bool TGenServer::UnassignTemplate(std::string_view, std::string& error) {
    return Done(error);
}

bool TGenServer::RenameTemplate(std::string_view, std::string_view, std::string& error) {
    return Done(error);
}

bool TGenServer::UpdateTemplateStations(std::string_view, std::string& error) {
    return Done(error);
}

bool TGenServer::UpdateTemplateSensors(std::string_view, std::string& error) {
    return Done(error);
}

bool TGenServer::AssignTemplate(std::string_view, std::string_view, std::string& error,
                                std::string& message, std::string_view) {
    message.clear();
    return Done(error);
}

bool TGenServer::ListDecodeSeqNums(std::string_view, std::string_view, std::string& error,
                                   TNameList& list, std::string_view) {
    return Done(list, error);
}

bool TGenServer::MarkDecodeTemplate(std::string_view, std::string_view, std::string_view,
                                    std::string& error) {
    return Done(error);
}

bool TGenServer::ClearSensorDecode(std::string_view, std::string_view, std::string_view,
                                   std::string& error) {
    return Done(error);
}

bool TGenServer::ListTemplateUsers(std::string_view, TNameList& list, std::string& error) {
    return Done(list, error);
}

bool TGenServer::RemoveTemplateRows(std::string_view, std::string& error) {
    return Done(error);
}

bool TGenServer::CheckVersionTable(std::string& error) {
    return Done(error);
}

// The mode is ignored: the base has nothing to group, so beginning, ending and cancelling a batch
// all succeed.
bool TGenServer::BeginBatch(std::string& error, TBatchMode) {
    return Done(error);
}

bool TGenServer::EndBatch(std::string& error) {
    return Done(error);
}

bool TGenServer::ListStationSensors(std::string_view station, std::vector<TStationSensor>& sensors,
                                    std::vector<std::string>& errors, TNameList& names) {
    sensors.clear();
    errors.clear();
    std::string error;
    // ListSensors is virtual, so a back end's own list is used; enabledOnly is false so disabled
    // sensors are read too. The result follows ListSensors alone: success with no names still
    // returns true.
    if (ListSensors(station, false, error, names))
        return true;
    // An error is recorded only when the failing call left text in it, so errors may stay empty on
    // a false return.
    if (!error.empty())
        errors.push_back(error);
    return false;
}

bool TGenServer::ReadStationSensors(std::string_view station, std::vector<TStationSensor>& sensors,
                                    std::vector<std::string>& errors) {
    TNameList names;
    // On a failed listing the outputs are already cleared, so the caller gets no sensors and at
    // most one error line.
    if (!ListStationSensors(station, sensors, errors, names))
        return false;
    // One error string is shared by every call below; each operation clears it before it starts,
    // so a pushed text belongs to the call that just failed.
    std::string error;
    for (const std::string& name : names) {
        TStationSensor sensor{name, {}, {}};
        // A sensor whose setup cannot be read is left out of sensors entirely, and the loop moves
        // to the next name.
        if (!ReadSensor(station, name, error, sensor.Setup)) {
            errors.push_back(error);
            continue;
        }
        TNameList topics;
        // A failed topic listing is recorded, but the sensor is still kept, with chains only for
        // whatever topics came back.
        if (!ListDecodeTopics(station, name, error, topics))
            errors.push_back(error);
        for (const std::string& topic : topics) {
            TNameList numbers;
            // When a topic's sequence numbers cannot be listed, no chain is added for it at all,
            // unlike a failed entry below.
            if (!ListDecodeSeqNums(topic, station, error, numbers, name)) {
                errors.push_back(error);
                continue;
            }
            // The chain is added before its entries are read, so chains keep the order of the
            // topic list even when entries fail.
            TDecodeChain& chain = sensor.Chains.emplace_back(TDecodeChain{topic, {}});
            for (const std::string& number : numbers) {
                TSensorDecodeSetup decode;
                // A failed entry still takes its place as an empty optional, so positions match
                // the numbers listed: for numbers 1, 2 and 3 with 2 failing, Entries holds the
                // first entry, nothing, then the third.
                if (ReadSensorDecode(topic, station, error, decode, number, name)) {
                    chain.Entries.emplace_back(std::move(decode));
                } else {
                    errors.push_back(error);
                    chain.Entries.emplace_back();
                }
            }
        }
        sensors.push_back(std::move(sensor));
    }
    // Once the listing succeeded the result is true even if every sensor failed; those failures
    // show only in errors.
    return true;
}

} // namespace nb
