/*
 * Gives every record kind its array conversions by pairing its field table with an element order.
 * The order is either the table's own row order or a fixed list of field names where the array
 * layout differs. Each order is resolved once per record kind and cached. It is then shared by
 * RecordToArrayInOrder, ArrayToRecordInOrder and the element-name list, where an order slot
 * without a field gives an empty name.
 */
#include "records/RecordArrays.h"

#include "records/ArrayForm.h"

#include <vector>

namespace nb {
namespace {

// Position here is element position: of the 37 names, "Version" is element 0 and "Modified"
// element 36. Moving a name moves its element in every general-setup array.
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

// Ten names ending in "Modified"; with the optional last element, a nine-element decoder array
// still converts.
constexpr std::string_view kDecoderOrder[] = {
    "Run",         "Clients",     "AutoPath",   "BaseTime",      "AutoInterval",
    "QualityPath", "QualityName", "LogQuality", "SaveDataItems", "Modified"};

constexpr std::string_view kXLinkOrder[] = {"ComPort",       "Run",       "RawPath", "RawFile",
                                            "SaveDataItems", "SpareText", "Modified"};

// This order differs from the table only in TimeSyncPort, which is element 14 here, ahead of
// LogFile (15) and LogPath (16); the table lists it after them.
constexpr std::string_view kPollGroupOrder[] = {
    "Number",      "Name",     "Stations",      "Clients",          "Control",
    "ControlOnly", "Enable",   "BaseTime",      "Interval",         "TimeSync",
    "TimeLimit",   "PollType", "OverrideOrder", "Description",      "TimeSyncPort",
    "LogFile",     "LogPath",  "Owner",         "ResetRatingTable", "Modified"};

// The element order of a record kind, resolved once.
template <class R> struct TOrder {
    // The static is per record type, not per argument. The first call fixes the order and later
    // arguments are ignored, so every call for a type must pass the same table and names, as the
    // macro does.
    static const TElementOrder<R>& Of(std::span<const TFieldDef<R>> fields,
                                      std::span<const std::string_view> names = {}) {
        static const TElementOrder<R> order =
            names.empty() ? TableOrder(fields) : ElementOrder(fields, names);
        return order;
    }
};

} // namespace

// Records whose elements follow their table, and those with an order of their own.
// The RTU-server and decoder records do not take their stamp from a client, so
// their arrays may be one element shorter.
#define NB_RECORD_ARRAYS(Record, Fields, Names, OptionalLast)                                      \
    TVariant RecordToArray(const Record& r) {                                                      \
        return RecordToArrayInOrder(r, TOrder<Record>::Of(Fields(), Names));                       \
    }                                                                                              \
    HRESULT ArrayToRecord(const TVariant& a, Record& r) {                                          \
        return ArrayToRecordInOrder(a, r, TOrder<Record>::Of(Fields(), Names), OptionalLast);      \
    }                                                                                              \
    template <> std::vector<std::string_view> ArrayElementNames<Record>() {                        \
        std::vector<std::string_view> names;                                                       \
        for (const TFieldDef<Record>* field : TOrder<Record>::Of(Fields(), Names))                 \
            names.push_back(field ? field->Name : std::string_view());                             \
        return names;                                                                              \
    }

// Passing this empty span makes TOrder::Of fall back to TableOrder.
constexpr std::span<const std::string_view> kTableOrder{};

// Each line defines the three functions for one record kind. The names argument, or kTableOrder,
// chooses the element order, and the last argument marks whether the final element may be absent.
NB_RECORD_ARRAYS(TGeneralSetup, GeneralSetupFields, std::span(kGeneralOrder), false)
NB_RECORD_ARRAYS(TRTUServerSetup, RTUServerSetupFields, kTableOrder, true)
NB_RECORD_ARRAYS(TDecoderSetup, DecoderSetupFields, std::span(kDecoderOrder), true)
NB_RECORD_ARRAYS(TXLinkSetup, XLinkSetupFields, std::span(kXLinkOrder), false)
NB_RECORD_ARRAYS(TPollGroupSetup, PollGroupSetupFields, std::span(kPollGroupOrder), false)
NB_RECORD_ARRAYS(TDataServerSetup, DataServerSetupFields, kTableOrder, false)
NB_RECORD_ARRAYS(TDDSSetup, DDSSetupFields, kTableOrder, false)
NB_RECORD_ARRAYS(TDAPSSetup, DAPSSetupFields, kTableOrder, false)
NB_RECORD_ARRAYS(TComSetup, ComSetupFields, kTableOrder, false)
NB_RECORD_ARRAYS(TMuxSetup, MuxSetupFields, kTableOrder, false)
NB_RECORD_ARRAYS(TDataStoreGroupSetup, DataStoreGroupSetupFields, kTableOrder, false)
NB_RECORD_ARRAYS(TSensorDecodeSetup, SensorDecodeSetupFields, kTableOrder, false)
NB_RECORD_ARRAYS(TStationSetup, StationSetupFields, kTableOrder, false)
NB_RECORD_ARRAYS(TSensorSetup, SensorSetupFields, kTableOrder, false)

#undef NB_RECORD_ARRAYS

} // namespace nb
