#pragma once

#include "records/FieldTable.h"
#include "store/SetupAccess.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Sensors: topic SENSOR:station:sensor, listed in the station's ",Sensors" item.
// A sensor inherits through its own ",Template" and through its station's
// template. Its tag name is listed in TAGINFO:station (tag -> sensor) and its
// alert identifier in ALERTID (identifier -> station.sensor).

namespace nb {

struct TSensorSetup {
    std::string Station, Sensor, Equation, TagName, RecordID, Raw;
    bool Enable = false;
    std::uint16_t RightDigits = 0;
    bool IsText = false;
    std::int32_t RoundOffTime = 0, DataStoreInterval = 0, AlertID = 0;
    std::uint8_t AlertType = 0;
    std::string TemplateName;
    std::uint16_t LeftDigits = 0;
    std::string Units;
    std::uint8_t Status = 0;
    float Reference1 = 0, Reference2 = 0;
    std::string DataTable, Description, Manufacturer, ModelNumber, SHEFPECode, ParamCode,
        AltParamCode1, AltParamCode2, RatingTable;
    float Offset = 0, Shift = 0;
    float HighHighLimit = 0;
    std::uint8_t HighHighAlarm = 0;
    float HighLimit = 0;
    std::uint8_t HighAlarm = 0;
    float LowLimit = 0;
    std::uint8_t LowAlarm = 0;
    float LowLowLimit = 0;
    std::uint8_t LowLowAlarm = 0;
    float ROCLimit = 0;
    std::uint8_t ROCAlarm = 0;
    std::int32_t ROCInterval = 0;
    float Deadband = 0;
    std::int32_t NoChangeInterval = 0;
    std::uint8_t NoChangeAlarm = 0;
    std::string TextLimit;
    std::uint8_t TextAlarm = 0;
    float StdDevLimit = 0;
    std::uint8_t StdDevAlarm = 0;
    std::int32_t StdDevInterval = 0;
    float AvgLimit = 0;
    std::uint8_t AvgAlarm = 0;
    std::int32_t AvgInterval = 0;
    float Coefficient1 = 0, Coefficient2 = 0, Coefficient3 = 0, Coefficient4 = 0, Coefficient5 = 0,
          GPNumber1 = 0, GPNumber2 = 0;
    std::string GPString1, GPString2, UniqueKey, DataExchNum, MIKE11Label1, MIKE11Label2;
    std::int32_t EnhancedAlarmInterval = 0;
    bool TemplateStatus = false;
    std::int32_t MBBaseRegister = 0;
    std::uint8_t MBRegisterType = 0, MBTagType = 0, MBMSW = 0;
    bool UseRejectHigh = false;
    float RejectHighLimit = 0;
    bool UseRejectLow = false;
    float RejectLowLimit = 0;
};

// The sensor's fields in the order of its exchange array.
std::span<const TFieldDef<TSensorSetup>> SensorSetupFields();

std::string SensorTopic(std::string_view station, std::string_view sensor);

// Every field to its default except Enable, which keeps its value.
void DefaultSensorSetup(std::string_view station, std::string_view sensor, TSensorSetup& record);
// False when the sensor is not in its station's ",Sensors" list (read through
// templates); the record is then left as passed.
bool ReadSensorSetup(TSetupAccess& access, std::string_view station, std::string_view sensor,
                     TSensorSetup& record);
// Writes with the template-aware rule and keeps the tag-name and alert indexes;
// does not add the sensor to the station's list. No stamp.
void WriteSensorSetup(TSetupAccess& access, std::string_view station, std::string_view sensor,
                      const TSensorSetup& record, TRecordWrite mode = TRecordWrite::Update);

} // namespace nb
