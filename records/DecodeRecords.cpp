/*
 * Describes the fields of a sensor decode entry and uses that table to read, write, copy and
 * remove entries stored under topic kind:station:sensor. Reads and writes go through the shared
 * table-driven ReadFields and WriteFieldsTemplateAware, with defaults from
 * DefaultSensorDecodeSetup. Copy and remove walk each kind's chain by following More from one
 * entry to the next. A walk stops at an entry with no Enable item, at an empty next sensor, or
 * after 1000 links. For an Update write, ReadDecode also records which fields came from a
 * template.
 */
#include "records/DecodeRecords.h"

#include "records/FieldBuilders.h"
#include "records/TemplateAwareWrite.h"
#include "store/Formatter.h"
#include "store/Scanner.h"

#include <vector>

namespace nb {

using namespace fields;

namespace {

// A Time field that also writes a value of 0 as zeroText instead of TimeText(0); each use here
// passes its default text as zeroText, so 0 writes the same text as the default.
template <class R>
TFieldDef<R> ClockField(std::string_view name, std::int32_t R::*member, std::string_view item,
                        std::string_view defaultText, std::int32_t scanError,
                        std::string_view zeroText) {
    TFieldDef<R> field = Time<R>(name, member, item, defaultText, scanError);
    field.ZeroText = zeroText;
    return field;
}

// The sensor named by a chain link kind:station:sensor.
std::string NextSensor(const std::string& more) {
    // Only the third part is kept; kind and station are scanned and dropped, so a link naming
    // another station still gives just its sensor.
    std::string kind, station, sensor;
    ScanText(more, "%s:%s:%p", &kind, &station, &sensor);
    return sensor;
}

} // namespace

// Built once, on the first call; the span points into the static vector, so it stays valid for
// every later call.
std::span<const TFieldDef<TSensorDecodeSetup>> SensorDecodeSetupFields() {
    using R = TSensorDecodeSetup;
    // Topic, Station and Sensor have no item; DefaultSensorDecodeSetup fills them from the
    // arguments. Enable carries kAlwaysStore, and its item is what a read checks to decide whether
    // the entry exists.
    static const std::vector<TFieldDef<R>> fields = {
        F<R>("Topic", K::String, &R::Topic, "", "", kNotStored),
        F<R>("Station", K::String, &R::Station, "", "", kNotStored),
        F<R>("Sensor", K::String, &R::Sensor, "", "", kNotStored),
        F<R>("Enable", K::Bool, &R::Enable, ",Enable", "NO", kAlwaysStore),
        F<R>("Format", K::String, &R::Format, ",Format", "6BIT"),
        F<R>("SeqNum", K::Int32, &R::SeqNum, ",SeqNum", "0"),
        F<R>("RelativeTime", K::Bool, &R::RelativeTime, ",RelativeTime", "NO"),
        F<R>("RelativePos", K::Bool, &R::RelativePos, ",RelativePos", "NO"),
        F<R>("AddBase", K::Bool, &R::AddBase, ",AddBase", "NO"),
        F<R>("Size", K::UInt16, &R::Size, ",Size", "3"),
        F<R>("BitSize", K::UInt16, &R::BitSize, ",BitSize", "0"),
        F<R>("Bound1", K::Int32, &R::Bound1, ",Bound1", "0"),
        F<R>("Bound2", K::Int32, &R::Bound2, ",Bound2", "0"),
        F<R>("BlockID", K::String, &R::BlockID, ",BlockID", ""),
        F<R>("Pos", K::Int32, &R::Pos, ",Pos", "1"),
        F<R>("BitPos", K::Int32, &R::BitPos, ",BitPos", "1"),
        F<R>("Next", K::Int32, &R::Next, ",Next", "3"),
        F<R>("BitNext", K::Int32, &R::BitNext, ",BitNext", "0"),
        F<R>("Amount", K::UInt16, &R::Amount, ",Amount", "0"),
        ClockField<R>("DeltaTime", &R::DeltaTime, ",DeltaTime", "-00:15:00", 900, "-00:15:00"),
        ClockField<R>("OffsetTime", &R::OffsetTime, ",OffsetTime", "00:00:00", 0, "00:00:00"),
        ClockField<R>("RoundOffTime", &R::RoundOffTime, ",RoundOffTime", "00:15:00", 900,
                      "00:15:00"),
        F<R>("SkipBlank", K::UInt16, &R::SkipBlank, ",SkipBlank", "0"),
        F<R>("SkipComma", K::UInt16, &R::SkipComma, ",SkipComma", "0"),
        F<R>("SkipLF", K::UInt16, &R::SkipLF, ",SkipLF", "0"),
        F<R>("SkipPlus", K::UInt16, &R::SkipPlus, ",SkipPlus", "0"),
        F<R>("IgnoreCase", K::Bool, &R::IgnoreCase, ",IgnoreCase", "NO"),
        F<R>("More", K::String, &R::More, ",More", ""),
        // Written, never read: a read leaves it as the caller passed it.
        F<R>("TemplateName", K::String, &R::TemplateName, ",Template", "", kWriteOnly),
    };
    return fields;
}

// Joins the three parts with ':' into the key prefix that every ",Item" of the entry is qualified
// with.
std::string DecodeTopic(std::string_view kind, std::string_view station, std::string_view sensor) {
    return FormatText("%p:%p:%p", kind, station, sensor);
}

void DefaultSensorDecodeSetup(std::string_view kind, std::string_view station,
                              std::string_view sensor, TSensorDecodeSetup& record) {
    // DefaultFields also resets the unstored identity fields, so they are assigned after it.
    DefaultFields(record, SensorDecodeSetupFields());
    record.Topic.assign(kind);
    record.Station.assign(station);
    record.Sensor.assign(sensor);
}

namespace {

bool ReadDecode(TSetupAccess& access, std::string_view kind, std::string_view station,
                std::string_view sensor, TSensorDecodeSetup& record, std::vector<bool>* inherited) {
    // AutoAdd stays off until this function returns, including the early return.
    TAutoAddOff autoAddOff(access);
    const std::string topic = DecodeTopic(kind, station, sensor);
    std::string enable;
    // No Enable item, own or inherited, means no entry: the record is returned untouched.
    if (!access.GetSetupValue(topic + ",Enable", "", enable))
        return false;
    TSensorDecodeSetup defaults;
    DefaultSensorDecodeSetup(kind, station, sensor, defaults);
    // Only the identity fields are taken from the defaults; ReadFields gives every other missing
    // item its default. TemplateName is write-only and keeps the caller's value.
    record.Topic = defaults.Topic;
    record.Station = defaults.Station;
    record.Sensor = defaults.Sensor;
    // When inherited is non-null, it ends with one flag per table row, true where the value came
    // from a template.
    ReadFields(access, topic, record, SensorDecodeSetupFields(), defaults, inherited);
    return true;
}

} // namespace

bool ReadSensorDecodeSetup(TSetupAccess& access, std::string_view kind, std::string_view station,
                           std::string_view sensor, TSensorDecodeSetup& record) {
    // Passes no inherited vector; only a write needs those flags.
    return ReadDecode(access, kind, station, sensor, record, nullptr);
}

void WriteSensorDecodeSetup(TSetupAccess& access, std::string_view kind, std::string_view station,
                            std::string_view sensor, const TSensorDecodeSetup& record,
                            TRecordWrite mode) {
    TSensorDecodeSetup defaults;
    DefaultSensorDecodeSetup(kind, station, sensor, defaults);
    // Starts as the defaults. If the entry does not exist yet, the Update read returns false, and
    // this copy and an empty inherited vector are what the write compares against.
    TSensorDecodeSetup stored = defaults;
    std::vector<bool> inherited;
    // Only an update compares with what is stored: a decode entry has no index
    // items to move, so a copy and an exact write need not read it first.
    if (mode == TRecordWrite::Update)
        ReadDecode(access, kind, station, sensor, stored, &inherited);
    // Copy and Exact pass the defaults as the stored record, together with an empty inherited
    // vector.
    WriteFieldsTemplateAware(access, DecodeTopic(kind, station, sensor), record,
                             SensorDecodeSetupFields(), stored, defaults, inherited, {}, mode);
}

void CopyDecodeChains(TSetupAccess& access, std::string_view station,
                      std::string_view templateStation, std::string_view sensor) {
    // Chains are copied kind by kind; a sensor may have a chain in some kinds and none in others.
    for (std::string_view kind : kDecodeKinds) {
        std::string name(sensor);
        // A chain that loops back on itself ends once every link was copied.
        for (int links = 0; links < 1000; ++links) {
            TSensorDecodeSetup entry;
            DefaultSensorDecodeSetup(kind, templateStation, name, entry);
            // The first link with no Enable item ends this kind's chain; if it is the sensor
            // itself, nothing is copied.
            if (!ReadSensorDecodeSetup(access, kind, templateStation, name, entry))
                break;
            entry.Station.assign(station);
            std::string next;
            if (!entry.More.empty()) {
                std::string moreKind, moreStation;
                // The link is re-pointed at the target station, so the copied chain continues
                // inside the copy rather than back in the template station.
                ScanText(entry.More, "%s:%s:%p", &moreKind, &moreStation, &next);
                entry.More = DecodeTopic(moreKind, station, next);
            }
            // Names the template link that this copy came from.
            entry.TemplateName = DecodeTopic(kind, templateStation, name);
            WriteSensorDecodeSetup(access, kind, station, name, entry, TRecordWrite::Copy);
            // next stays empty when More is empty or names no sensor.
            if (next.empty())
                break;
            name = next;
        }
    }
}

void RemoveDecodeChains(TSetupAccess& access, std::string_view station, std::string_view sensor) {
    for (std::string_view kind : kDecodeKinds) {
        std::string name(sensor);
        // The 1000-link cap ends a chain that loops back on itself.
        for (int links = 0; links < 1000; ++links) {
            TSensorDecodeSetup entry;
            DefaultSensorDecodeSetup(kind, station, name, entry);
            if (!ReadSensorDecodeSetup(access, kind, station, name, entry))
                break;
            // Taken before DropTopic, which removes the More item along with the rest of the
            // topic.
            const std::string next = entry.More.empty() ? std::string() : NextSensor(entry.More);
            access.DropTopic(DecodeTopic(kind, station, name));
            if (next.empty())
                break;
            name = next;
        }
    }
}

} // namespace nb
