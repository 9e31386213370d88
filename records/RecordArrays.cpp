#include "records/RecordArrays.h"

#include "records/ArrayForm.h"

#include <vector>

namespace nb {
namespace {

// The element order of a record whose elements follow its declared field order.
template <class R>
std::vector<std::string_view> DeclaredOrder(std::span<const TFieldDef<R>> fields) {
    std::vector<std::string_view> order;
    for (const TFieldDef<R>& field : fields)
        order.push_back(field.Name);
    return order;
}

constexpr std::string_view kGeneralOrder[] = {"Version",
                                              "DataPath",
                                              "SetupPath",
                                              "TablePath",
                                              "LogPath",
                                              "RawPath",
                                              "Stations",
                                              "Use24Hour",
                                              "MaxDDEData",
                                              "MaxAutoData",
                                              "MaxDDETime",
                                              "MaxAutoTime",
                                              "GMT",
                                              "DecodeAll",
                                              "RtuServer",
                                              "Decoder",
                                              "Mux",
                                              "SpareFlag1",
                                              "DDS",
                                              "DataStore",
                                              "DefaultStations",
                                              "DefaultSensors",
                                              "IniFilename",
                                              "GMTToLocal",
                                              "CustomGMT",
                                              "UseNoValueIndicator",
                                              "NoValueIndicator",
                                              "AllNoValue",
                                              "SystemName",
                                              "SpareFlag2",
                                              "IsINSAT",
                                              "IsMSG",
                                              "MBRtuServer",
                                              "EnableLogging",
                                              "LoggingDays",
                                              "XLinkServer",
                                              "Modified"};

constexpr std::string_view kDecoderOrder[] = {
    "Run",         "Clients",     "AutoPath",   "BaseTime",      "AutoInterval",
    "QualityPath", "QualityName", "LogQuality", "SaveDataItems", "Modified"};

constexpr std::string_view kXLinkOrder[] = {"ComPort",       "Run",       "RawPath", "RawFile",
                                            "SaveDataItems", "SpareText", "Modified"};

constexpr std::string_view kPollGroupOrder[] = {
    "Number",      "Name",     "Stations",      "Clients",          "Control",
    "ControlOnly", "Enable",   "BaseTime",      "Interval",         "TimeSync",
    "TimeLimit",   "PollType", "OverrideOrder", "Description",      "TimeSyncPort",
    "LogFile",     "LogPath",  "Owner",         "ResetRatingTable", "Modified"};

template <class R>
const std::vector<std::string_view>& Declared(std::span<const TFieldDef<R>> fields) {
    static const std::vector<std::string_view> order = DeclaredOrder(fields);
    return order;
}

} // namespace

TVariant RecordToArray(const TGeneralSetup& r) {
    return RecordToArrayByTable(r, GeneralSetupFields(), std::span(kGeneralOrder));
}
HRESULT ArrayToRecord(const TVariant& a, TGeneralSetup& r) {
    return ArrayToRecordByTable(a, r, GeneralSetupFields(), std::span(kGeneralOrder));
}

// The RTU-server and decoder records do not take their stamp from a client, so
// their arrays may be one element shorter.
TVariant RecordToArray(const TRTUServerSetup& r) {
    return RecordToArrayByTable(r, RTUServerSetupFields(),
                                std::span(Declared(RTUServerSetupFields())));
}
HRESULT ArrayToRecord(const TVariant& a, TRTUServerSetup& r) {
    return ArrayToRecordByTable(a, r, RTUServerSetupFields(),
                                std::span(Declared(RTUServerSetupFields())), true);
}

TVariant RecordToArray(const TDecoderSetup& r) {
    return RecordToArrayByTable(r, DecoderSetupFields(), std::span(kDecoderOrder));
}
HRESULT ArrayToRecord(const TVariant& a, TDecoderSetup& r) {
    return ArrayToRecordByTable(a, r, DecoderSetupFields(), std::span(kDecoderOrder), true);
}

TVariant RecordToArray(const TXLinkSetup& r) {
    return RecordToArrayByTable(r, XLinkSetupFields(), std::span(kXLinkOrder));
}
HRESULT ArrayToRecord(const TVariant& a, TXLinkSetup& r) {
    return ArrayToRecordByTable(a, r, XLinkSetupFields(), std::span(kXLinkOrder));
}

TVariant RecordToArray(const TPollGroupSetup& r) {
    return RecordToArrayByTable(r, PollGroupSetupFields(), std::span(kPollGroupOrder));
}
HRESULT ArrayToRecord(const TVariant& a, TPollGroupSetup& r) {
    return ArrayToRecordByTable(a, r, PollGroupSetupFields(), std::span(kPollGroupOrder));
}

#define NB_DECLARED_ORDER_ARRAYS(Record, Fields)                                                   \
    TVariant RecordToArray(const Record& r) {                                                      \
        return RecordToArrayByTable(r, Fields(), std::span(Declared(Fields())));                   \
    }                                                                                              \
    HRESULT ArrayToRecord(const TVariant& a, Record& r) {                                          \
        return ArrayToRecordByTable(a, r, Fields(), std::span(Declared(Fields())));                \
    }

NB_DECLARED_ORDER_ARRAYS(TDataServerSetup, DataServerSetupFields)
NB_DECLARED_ORDER_ARRAYS(TDDSSetup, DDSSetupFields)
NB_DECLARED_ORDER_ARRAYS(TDAPSSetup, DAPSSetupFields)
NB_DECLARED_ORDER_ARRAYS(TComSetup, ComSetupFields)
NB_DECLARED_ORDER_ARRAYS(TMuxSetup, MuxSetupFields)
NB_DECLARED_ORDER_ARRAYS(TDataStoreGroupSetup, DataStoreGroupSetupFields)
NB_DECLARED_ORDER_ARRAYS(TSensorDecodeSetup, SensorDecodeSetupFields)
NB_DECLARED_ORDER_ARRAYS(TStationSetup, StationSetupFields)
NB_DECLARED_ORDER_ARRAYS(TSensorSetup, SensorSetupFields)

#undef NB_DECLARED_ORDER_ARRAYS

} // namespace nb
