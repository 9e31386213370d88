#pragma once

#include "records/FieldTable.h"
#include "store/SetupAccess.h"

#include <cstdint>
#include <span>
#include <string>

// Sensor decode entries: how a sensor's values are cut out of a message of one
// kind, in topic kind:station:sensor. Entries chain through More.

namespace nb {

// The four message kinds, in the order they are always handled.
inline constexpr std::string_view kDecodeKinds[] = {"GOESTIMED", "GOESRANDOM", "INTLTIMED",
                                                    "INTLRANDOM"};

struct TSensorDecodeSetup {
    std::string Topic, Station, Sensor;
    bool Enable = false;
    std::string Format;
    std::int32_t SeqNum = 0;
    bool RelativeTime = false, RelativePos = false, AddBase = false;
    std::uint16_t Size = 0, BitSize = 0;
    std::int32_t Bound1 = 0, Bound2 = 0;
    std::string BlockID;
    std::int32_t Pos = 0, BitPos = 0, Next = 0, BitNext = 0;
    std::uint16_t Amount = 0;
    std::int32_t DeltaTime = 0, OffsetTime = 0, RoundOffTime = 0;
    std::uint16_t SkipBlank = 0, SkipComma = 0, SkipLF = 0, SkipPlus = 0;
    bool IgnoreCase = false;
    std::string More, TemplateName;
};

std::span<const TFieldDef<TSensorDecodeSetup>> SensorDecodeSetupFields();

std::string DecodeTopic(std::string_view kind, std::string_view station, std::string_view sensor);

void DefaultSensorDecodeSetup(std::string_view kind, std::string_view station,
                              std::string_view sensor, TSensorDecodeSetup& record);
// False when the entry has no ",Enable" item, own or inherited through templates;
// the record is then left as passed.
bool ReadSensorDecodeSetup(TSetupAccess& access, std::string_view kind, std::string_view station,
                           std::string_view sensor, TSensorDecodeSetup& record);
void WriteSensorDecodeSetup(TSetupAccess& access, std::string_view kind, std::string_view station,
                            std::string_view sensor, const TSensorDecodeSetup& record,
                            TRecordWrite mode = TRecordWrite::Update);

// Copies the decode chains of sensor of template station templateStation to
// station, for every kind.
void CopyDecodeChains(TSetupAccess& access, std::string_view station,
                      std::string_view templateStation, std::string_view sensor);
// Removes the decode chains of sensor of station, for every kind.
void RemoveDecodeChains(TSetupAccess& access, std::string_view station, std::string_view sensor);

} // namespace nb
