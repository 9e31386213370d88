/*
 * Describes every sensor setup field once, as a table entry tying a TSensorSetup member to an item
 * under the sensor's topic, and drives defaulting, reading and writing of sensor records from that
 * one table. A read first checks that the sensor is listed in its station's ",Sensors" item. It
 * then fills the record through ReadFields against freshly built defaults and derives
 * TemplateStatus from the store. A write builds the same defaults, reads the stored record only
 * for an update, and passes both to WriteFieldsTemplateAware with a callback that says where each
 * indexed field's index item lives.
 */
#include "records/SensorRecords.h"

#include "records/FieldBuilders.h"
#include "records/StationRecords.h"
#include "records/TemplateAwareWrite.h"
#include "store/Formatter.h"

#include <vector>

namespace nb {

using namespace fields;

namespace {

using R = TSensorSetup;

// Passed as the decimals argument of every float field built with Number, so limits, references,
// coefficients and reject limits all share one precision.
constexpr int kDecimals = 5;

// Shorthand for a plain string field; the default text is empty unless given, as DataTable gives
// its own.
TFieldDef<R> S(std::string_view name, std::string R::*member, std::string_view item,
               std::string_view defaultText = "") {
    return F<R>(name, K::String, member, item, defaultText);
}

TFieldDef<R> Number(std::string_view name, float R::*member, std::string_view item) {
    return Real<R>(name, member, item, "0", kDecimals);
}

// Alarm fields are enums of the AlarmType kind whose default text is "None".
TFieldDef<R> Alarm(std::string_view name, std::uint8_t R::*member, std::string_view item) {
    return E<R>(name, member, item, "None", TEnumKind::AlarmType);
}

// Time field whose scanError is passed straight through to Time; ZeroText is also set so a zero
// value has the text "00:00:00". RoundOffTime passes 900 here and DataStoreInterval passes 0.
TFieldDef<R> Clock(std::string_view name, std::int32_t R::*member, std::string_view item,
                   std::int32_t scanError) {
    TFieldDef<R> field = Time<R>(name, member, item, "00:00:00", scanError);
    field.ZeroText = "00:00:00";
    return field;
}

// Takes the field by value, sets its Index and returns the copy, so it can wrap any builder inline
// in the table; the index name is what WriteSensorSetup's callback later receives.
TFieldDef<R> Indexed(TFieldDef<R> field, std::string_view index) {
    field.Index = index;
    return field;
}

// Index of TagName; WriteSensorSetup does not use this text as a topic but sends the tag name to a
// per-station topic.
constexpr std::string_view kTagIndex = "TAGINFO";
constexpr std::string_view kAlertIndex = "ALERTID";

} // namespace

// The function-local static vector is initialised once on the first call and lives until exit, so
// the returned span stays valid for every caller. Entry order is the exchange-array order, so
// inserting or moving an entry shifts every later field. Station and Sensor have no item and are
// kNotStored; readers fill them from the arguments.
std::span<const TFieldDef<TSensorSetup>> SensorSetupFields() {
    static const std::vector<TFieldDef<R>> fields = {
        F<R>("Station", K::String, &R::Station, "", "", kNotStored),
        F<R>("Sensor", K::String, &R::Sensor, "", "", kNotStored),
        S("Equation", &R::Equation, ",Equation"),
        Indexed(S("TagName", &R::TagName, ",TagName"), kTagIndex),
        S("RecordID", &R::RecordID, ",RecordID"),
        S("Raw", &R::Raw, ",Raw"),
        F<R>("Enable", K::Bool, &R::Enable, ",Enable", "NO", kAlwaysStore | kNoDefault),
        F<R>("RightDigits", K::UInt16, &R::RightDigits, ",RightDigits", "2"),
        F<R>("IsText", K::Bool, &R::IsText, ",IsText", "NO"),
        Clock("RoundOffTime", &R::RoundOffTime, ",RoundOffTime", 900),
        Clock("DataStoreInterval", &R::DataStoreInterval, ",DataStoreInterval", 0),
        Indexed(F<R>("AlertID", K::Int32, &R::AlertID, ",AlertID", "0"), kAlertIndex),
        E<R>("AlertType", &R::AlertType, ",AlertType", "Normal", TEnumKind::AlertType),
        S("TemplateName", &R::TemplateName, ",Template"),
        F<R>("LeftDigits", K::UInt16, &R::LeftDigits, ",LeftDigits", "1"),
        S("Units", &R::Units, ",Units"),
        E<R>("Status", &R::Status, ",Status", "None", TEnumKind::StatusType),
        Number("Reference1", &R::Reference1, ",Reference1"),
        Number("Reference2", &R::Reference2, ",Reference2"),
        S("DataTable", &R::DataTable, ",DataTable", "NB_DATA1"),
        S("Description", &R::Description, ",Description"),
        S("Manufacturer", &R::Manufacturer, ",Manufacturer"),
        S("ModelNumber", &R::ModelNumber, ",ModelNumber"),
        S("SHEFPECode", &R::SHEFPECode, ",SHEFPECode"),
        S("ParamCode", &R::ParamCode, ",ParamCode"),
        S("AltParamCode1", &R::AltParamCode1, ",AltParamCode1"),
        S("AltParamCode2", &R::AltParamCode2, ",AltParamCode2"),
        S("RatingTable", &R::RatingTable, ",RatingTable"),
        Number("Offset", &R::Offset, ",Offset"),
        Number("Shift", &R::Shift, ",Shift"),
        Number("HighHighLimit", &R::HighHighLimit, ",HighHighLimit"),
        Alarm("HighHighAlarm", &R::HighHighAlarm, ",HighHighAlarm"),
        Number("HighLimit", &R::HighLimit, ",HighLimit"),
        Alarm("HighAlarm", &R::HighAlarm, ",HighAlarm"),
        Number("LowLimit", &R::LowLimit, ",LowLimit"),
        Alarm("LowAlarm", &R::LowAlarm, ",LowAlarm"),
        Number("LowLowLimit", &R::LowLowLimit, ",LowLowLimit"),
        Alarm("LowLowAlarm", &R::LowLowAlarm, ",LowLowAlarm"),
        Number("ROCLimit", &R::ROCLimit, ",ROCLimit"),
        Alarm("ROCAlarm", &R::ROCAlarm, ",ROCAlarm"),
        F<R>("ROCInterval", K::Int32, &R::ROCInterval, ",ROCInterval", "0"),
        Number("Deadband", &R::Deadband, ",Deadband"),
        F<R>("NoChangeInterval", K::Int32, &R::NoChangeInterval, ",NoChangeInterval", "0"),
        Alarm("NoChangeAlarm", &R::NoChangeAlarm, ",NoChangeAlarm"),
        S("TextLimit", &R::TextLimit, ",TextLimit"),
        Alarm("TextAlarm", &R::TextAlarm, ",TextAlarm"),
        Number("StdDevLimit", &R::StdDevLimit, ",StdDevLimit"),
        Alarm("StdDevAlarm", &R::StdDevAlarm, ",StdDevAlarm"),
        F<R>("StdDevInterval", K::Int32, &R::StdDevInterval, ",StdDevInterval", "0"),
        Number("AvgLimit", &R::AvgLimit, ",AvgLimit"),
        Alarm("AvgAlarm", &R::AvgAlarm, ",AvgAlarm"),
        F<R>("AvgInterval", K::Int32, &R::AvgInterval, ",AvgInterval", "0"),
        Number("Coefficient1", &R::Coefficient1, ",Coefficient1"),
        Number("Coefficient2", &R::Coefficient2, ",Coefficient2"),
        Number("Coefficient3", &R::Coefficient3, ",Coefficient3"),
        Number("Coefficient4", &R::Coefficient4, ",Coefficient4"),
        Number("Coefficient5", &R::Coefficient5, ",Coefficient5"),
        Number("GPNumber1", &R::GPNumber1, ",GPNumber1"),
        Number("GPNumber2", &R::GPNumber2, ",GPNumber2"),
        S("GPString1", &R::GPString1, ",GPString1"),
        S("GPString2", &R::GPString2, ",GPString2"),
        S("UniqueKey", &R::UniqueKey, ",UniqueKey"),
        S("DataExchNum", &R::DataExchNum, ",DataExchNum"),
        S("MIKE11Label1", &R::MIKE11Label1, ",MIKE11Label1"),
        S("MIKE11Label2", &R::MIKE11Label2, ",MIKE11Label2"),
        // Written, never read: a read gives 0, as the clients that set it expect.
        F<R>("EnhancedAlarmInterval", K::Int32, &R::EnhancedAlarmInterval, ",EnhancedAlarmInterval",
             "0", kWriteOnly),
        // Computed by the read.
        F<R>("TemplateStatus", K::Bool, &R::TemplateStatus, "", "NO", kNotStored),
        F<R>("MBBaseRegister", K::Int32, &R::MBBaseRegister, ",MBBaseRegister", "0"),
        E<R>("MBRegisterType", &R::MBRegisterType, ",MBRegisterType", "Input Register",
             TEnumKind::MBRegisterType),
        E<R>("MBTagType", &R::MBTagType, ",MBTagType", "Float", TEnumKind::MBTagType),
        E<R>("MBMSW", &R::MBMSW, ",MBMSW", "Low Reg", TEnumKind::MBMSWType),
        F<R>("UseRejectHigh", K::Bool, &R::UseRejectHigh, ",UseRejectHigh", "NO"),
        Number("RejectHighLimit", &R::RejectHighLimit, ",RejectHighLimit"),
        F<R>("UseRejectLow", K::Bool, &R::UseRejectLow, ",UseRejectLow", "NO"),
        Number("RejectLowLimit", &R::RejectLowLimit, ",RejectLowLimit"),
    };
    return fields;
}

// AssignTemplate stores this same text as a template copy's TemplateName and UnAssignTemplate
// scans it back with "%s:%s:%p", so its shape must stay in step with that scan.
std::string SensorTopic(std::string_view station, std::string_view sensor) {
    return FormatText("SENSOR:%p:%p", station, sensor);
}

// DefaultFields applies the table defaults first and the assignments after it override them, so a
// new sensor's TagName starts equal to its sensor name: sensor "T1" gets tag "T1".
void DefaultSensorSetup(std::string_view station, std::string_view sensor, TSensorSetup& record) {
    DefaultFields(record, SensorSetupFields());
    record.Station.assign(station);
    record.Sensor.assign(sensor);
    record.TagName.assign(sensor);
}

namespace {

bool ReadSensor(TSetupAccess& access, std::string_view station, std::string_view sensor,
                TSensorSetup& record, std::vector<bool>* inherited) {
    // The guard lives for the whole read and is released on every return, including the early
    // false one.
    TAutoAddOff autoAddOff(access);
    std::string sensors;
    // If the ",Sensors" item cannot be read or the sensor is not in it (ListPosition gives 0), the
    // function returns false before record is touched.
    if (!access.GetSetupValue(StationTopic(station) + ",Sensors", "", sensors) ||
        ListPosition(sensor, sensors) == 0)
        return false;
    // Built for this station and sensor, so the TagName fallback is the sensor name rather than
    // empty.
    TSensorSetup defaults;
    DefaultSensorSetup(station, sensor, defaults);
    // Station and Sensor are kNotStored, so ReadFields does not fill them; they come from the
    // arguments via the defaults.
    record.Station = defaults.Station;
    record.Sensor = defaults.Sensor;
    const std::string topic = SensorTopic(station, sensor);
    // inherited is forwarded as given: null from ReadSensorSetup, a vector from an update write.
    // TemplateStatus is set after this: a sensor with its own ",Enable" item and an empty
    // TemplateName gets false, while a missing ",Enable" or any TemplateName gives true.
    ReadFields(access, topic, record, SensorSetupFields(), defaults, inherited);
    // A sensor takes its settings from a template when it has no ",Enable" of its
    // own, or names a template.
    record.TemplateStatus =
        !access.Store()->ItemExists(topic + ",Enable") || !record.TemplateName.empty();
    return true;
}

} // namespace

// Public read that wants no inheritance flags, hence nullptr.
bool ReadSensorSetup(TSetupAccess& access, std::string_view station, std::string_view sensor,
                     TSensorSetup& record) {
    return ReadSensor(access, station, sensor, record, nullptr);
}

void WriteSensorSetup(TSetupAccess& access, std::string_view station, std::string_view sensor,
                      const TSensorSetup& record, TRecordWrite mode) {
    // The write is given the same fallbacks a read of this sensor would use.
    TSensorSetup defaults;
    DefaultSensorSetup(station, sensor, defaults);
    // stored starts as the defaults and, for any mode but Update, stays so while inherited stays
    // empty. For an unlisted sensor the update read returns false and also leaves stored as the
    // defaults.
    TSensorSetup stored = defaults;
    std::vector<bool> inherited;
    // Only an update compares with what is stored. An identifier's old index item
    // is found by reading the identifier itself, so a copy and an exact write need
    // not read the record first.
    if (mode == TRecordWrite::Update)
        ReadSensor(access, station, sensor, stored, &inherited);
    // The lambda captures station and sensor by reference and maps each index name in the table to
    // the topic and key of its index item.
    WriteFieldsTemplateAware(
        access, SensorTopic(station, sensor), record, SensorSetupFields(), stored, defaults,
        inherited,
        [&](std::string_view index) {
            // TagName goes to the station's own topic built from "TAGINFO:%p" and the station,
            // keyed by the bare sensor name.
            if (index == kTagIndex)
                return TIndexTarget{FormatText("TAGINFO:%p", station), std::string(sensor)};
            // The only other indexed field is AlertID, whose index topic is "ALERTID" itself,
            // keyed by station and sensor joined with a dot.
            return TIndexTarget{std::string(index), FormatText("%p.%p", station, sensor)};
        },
        mode);
}

} // namespace nb
