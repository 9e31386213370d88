#pragma once

#include "channels/CallGate.h"
#include "platform/core/Variant.h"

#include <QDBusConnection>
#include <QString>
#include <functional>

class QDBusMessage;
class QDBusVirtualObject;

namespace nb {

// The bus's own error names, as the channels answer with them.
inline const QString kDBusUnknownMethod =
    QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
inline const QString kDBusInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
inline const QString kDBusUnknownObject =
    QStringLiteral("org.freedesktop.DBus.Error.UnknownObject");
inline const QString kDBusAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");

// The error name that carries an HRESULT: com.orvane.NBSetup.Error.HRESULT_0x8000FFFF.
QString HresultErrorName(HRESULT hr);

// Offers the call in message to gate before it runs (no gate: it runs now). True
// when the gate keeps it: the gate calls rerun later, which passes the message
// through the handler again, or answers it with the error errorName and the
// gate's reason.
bool HeldByGate(ICallGate* gate, TCallKind kind, const QDBusMessage& message,
                const QDBusConnection& connection, const QString& errorName,
                std::function<void()> rerun);

// Runs a channel's handler of message. An exception that escapes it (none is
// expected) becomes the error errorName with its text for the caller and a line
// through report, instead of reaching the event loop. handle's result is returned
// (true: handled).
bool HandleGuarded(const QDBusMessage& message, const QDBusConnection& connection,
                   const QString& errorName, const std::function<void(const std::string&)>& report,
                   const std::function<bool()>& handle);

// Serves object at path and every path below it on connection; false, with error
// saying why, when the path is taken.
bool RegisterTree(QDBusConnection& connection, const char* path, QDBusVirtualObject* object,
                  QString& error);

} // namespace nb
