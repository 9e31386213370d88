#pragma once

#include "platform/core/Variant.h"

#include <QString>
#include <QVariant>
#include <cstddef>
#include <string>
#include <string_view>

// How values cross D-Bus. A variant travels as a D-Bus variant whose type follows
// its VARTYPE: BSTR "s", BOOL "b", I4 "i", R8 "d", I2 "n", UI2 "q", UI4 "u", I8 "x",
// UI8 "t", UI1 "y", an array of variants "av". The types D-Bus has no word for
// (EMPTY, NULL, R4, CY, DATE, ERROR, DECIMAL, I1, INT, UINT) travel as the structure
// "(qv)": the VARTYPE and its payload. Incoming "(qv)" is read for every VARTYPE, so
// a client can always say exactly what it sends.

namespace nb {

// Text between the store's bytes and the wire's Unicode, through the configured
// code page (platform/core/CodePage.h). With UTF-8, bytes that are not UTF-8 reach
// clients replaced by U+FFFD rather than failing the call.
QString WireText(std::string_view bytes);
std::string StoreText(const QString& text);

// The D-Bus value of a variant, ready to be wrapped in QDBusVariant.
QVariant ToWire(const TVariant& value);
// Arrays longer than any record are refused before their elements are converted.
constexpr std::size_t kMaxWireArrayElements = 1024;

// The payload of a variant's "(qv)" form, whatever its type (an array's is its
// "av"): the data-access channel sends every value so, and the client sees its
// VARTYPE exactly.
QVariant TaggedPayload(const TVariant& value);
// A "(qv)" received: its VARTYPE and payload as a variant; false when the payload
// does not fit the type (failure, when given, set).
bool FromTaggedWire(std::uint16_t type, const QVariant& payload, TVariant& value,
                    HRESULT* failure = nullptr);

// A value as QtDBus delivers it inside a D-Bus variant (a plain value or a
// QDBusArgument for arrays and structures). False for a type with no VARTYPE
// (failure, when given, is left alone: a type mismatch) or for an array of more
// than kMaxWireArrayElements elements (failure := DISP_E_BADINDEX).
bool FromWire(const QVariant& wire, TVariant& value, HRESULT* failure = nullptr);

} // namespace nb
