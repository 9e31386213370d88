#pragma once

#include "platform/core/Variant.h"

#include <QDBusConnection>
#include <QString>
#include <QVariant>
#include <cstddef>

class QDBusVirtualObject;

namespace nb {

// The bus's own error names, as the channels answer with them.
inline const QString kDBusUnknownMethod =
    QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
inline const QString kDBusInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
inline const QString kDBusUnknownObject =
    QStringLiteral("org.freedesktop.DBus.Error.UnknownObject");
inline const QString kDBusAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");

// The error name that carries a failed HRESULT to the client
// ("com.orvane.NBSetup.Error.HRESULT_0x8007000E").
QString HresultErrorName(HRESULT hr);

// The most bytes one message may carry on every bus NB Setup runs on: the system
// bus's default limit (32 MiB; the protocol's own is 128 MiB, an array's 64 MiB).
// A bus that is sent more drops the sender's connection.
inline constexpr std::size_t kMaxBusMessageBytes = std::size_t{32} << 20;

// An upper bound of the bytes that arguments of the plain types (text, bytes,
// numbers, object paths, lists and variants of them) take in a message; any other
// argument counts a few bytes.
std::size_t WireBytes(const QVariant& argument);
std::size_t WireBytes(const QVariantList& arguments);

// Serves object at path and every path below it on connection; false, with error
// saying why, when the path is taken.
bool RegisterTree(QDBusConnection& connection, const char* path, QDBusVirtualObject* object,
                  QString& error);

} // namespace nb
