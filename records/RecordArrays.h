/*
 * Declares, for each of fourteen record kinds, a conversion from record to variant array, one back
 * from array to record, and the list of element names in array order. The overloads are picked by
 * record type. Adding a kind therefore needs a declaration in all three groups as well as a
 * definition.
 */
#pragma once

#include "platform/core/Variant.h"
#include "records/DecodeRecords.h"
#include "records/GroupRecords.h"
#include "records/PortRecords.h"
#include "records/SensorRecords.h"
#include "records/StationRecords.h"
#include "records/SystemRecords.h"

#include <string_view>
#include <vector>

// RecordToArray and ArrayToRecord of every record kind. RecordToArray
// gives a VT_NULL variant when the array cannot be built; ArrayToRecord returns
// S_OK or the failure, leaving the record unchanged on failure.

namespace nb {

// Each array element holds one field, in the order ArrayElementNames gives for the same kind; e.g.
// element 14 of a poll group array is TimeSyncPort.
TVariant RecordToArray(const TGeneralSetup& record);
TVariant RecordToArray(const TRTUServerSetup& record);
TVariant RecordToArray(const TDataServerSetup& record);
TVariant RecordToArray(const TDecoderSetup& record);
TVariant RecordToArray(const TDDSSetup& record);
TVariant RecordToArray(const TDAPSSetup& record);
TVariant RecordToArray(const TXLinkSetup& record);
TVariant RecordToArray(const TComSetup& record);
TVariant RecordToArray(const TMuxSetup& record);
TVariant RecordToArray(const TPollGroupSetup& record);
TVariant RecordToArray(const TDataStoreGroupSetup& record);
TVariant RecordToArray(const TSensorDecodeSetup& record);
TVariant RecordToArray(const TStationSetup& record);
TVariant RecordToArray(const TSensorSetup& record);

// The field names of a record kind's array elements, in element order.
template <class R> std::vector<std::string_view> ArrayElementNames();
// Only these specializations are defined, and the primary template has no body. Calling it with
// any other type compiles but fails to link.
template <> std::vector<std::string_view> ArrayElementNames<TGeneralSetup>();
template <> std::vector<std::string_view> ArrayElementNames<TRTUServerSetup>();
template <> std::vector<std::string_view> ArrayElementNames<TDataServerSetup>();
template <> std::vector<std::string_view> ArrayElementNames<TDecoderSetup>();
template <> std::vector<std::string_view> ArrayElementNames<TDDSSetup>();
template <> std::vector<std::string_view> ArrayElementNames<TDAPSSetup>();
template <> std::vector<std::string_view> ArrayElementNames<TXLinkSetup>();
template <> std::vector<std::string_view> ArrayElementNames<TComSetup>();
template <> std::vector<std::string_view> ArrayElementNames<TMuxSetup>();
template <> std::vector<std::string_view> ArrayElementNames<TPollGroupSetup>();
template <> std::vector<std::string_view> ArrayElementNames<TDataStoreGroupSetup>();
template <> std::vector<std::string_view> ArrayElementNames<TSensorDecodeSetup>();
template <> std::vector<std::string_view> ArrayElementNames<TStationSetup>();
template <> std::vector<std::string_view> ArrayElementNames<TSensorSetup>();

// Arrays for TRTUServerSetup and TDecoderSetup may lack their final element; e.g. a nine-element
// decoder array without Modified is accepted.
HRESULT ArrayToRecord(const TVariant& array, TGeneralSetup& record);
HRESULT ArrayToRecord(const TVariant& array, TRTUServerSetup& record);
HRESULT ArrayToRecord(const TVariant& array, TDataServerSetup& record);
HRESULT ArrayToRecord(const TVariant& array, TDecoderSetup& record);
HRESULT ArrayToRecord(const TVariant& array, TDDSSetup& record);
HRESULT ArrayToRecord(const TVariant& array, TDAPSSetup& record);
HRESULT ArrayToRecord(const TVariant& array, TXLinkSetup& record);
HRESULT ArrayToRecord(const TVariant& array, TComSetup& record);
HRESULT ArrayToRecord(const TVariant& array, TMuxSetup& record);
HRESULT ArrayToRecord(const TVariant& array, TPollGroupSetup& record);
HRESULT ArrayToRecord(const TVariant& array, TDataStoreGroupSetup& record);
HRESULT ArrayToRecord(const TVariant& array, TSensorDecodeSetup& record);
HRESULT ArrayToRecord(const TVariant& array, TStationSetup& record);
HRESULT ArrayToRecord(const TVariant& array, TSensorSetup& record);

} // namespace nb
