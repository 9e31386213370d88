#pragma once

#include "channels/CallGate.h"
#include "platform/core/Variant.h"

#include <QDBusConnection>
#include <QString>
#include <QVariant>
#include <cstddef>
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

// The error name that carries a failed HRESULT to the client
// ("com.orvane.NBSetup.Error.HRESULT_0x8007000E").
QString HresultErrorName(HRESULT hr);

// The most bytes one message may carry on every bus NB Setup runs on: the system
// bus's default limit (32 MiB; the protocol's own is 128 MiB, an array's 64 MiB).
// A bus that is sent more drops the sender's connection.
inline constexpr std::size_t kMaxBusMessageBytes = std::size_t{32} << 20;

inline const QString kDBusLimitsExceeded =
    QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded");

// An upper bound of the bytes that arguments take in a message: text, bytes,
// numbers, object paths, lists and variants of them, and the types whose measure
// was registered; any other argument counts a few bytes.
std::size_t WireBytes(const QVariant& argument);
std::size_t WireBytes(const QVariantList& arguments);
std::size_t WireBytes(const QString& text);
// Teaches WireBytes the bytes of a type of the program's own (a structure, a list
// of them). Once per type, before the first call is served.
void RegisterWireBytes(QMetaType type, std::size_t (*measure)(const QVariant& value));
// Whether a message of these arguments fits in what every bus carries.
bool FitsInMessage(const QVariantList& arguments);

// Sends the reply with values to call; one that would not fit in a bus message
// (which the bus would answer by dropping NB Setup's connection) is not sent: the
// client gets the error tooLarge saying so instead. False then.
bool SendReply(const QDBusConnection& connection, const QDBusMessage& call,
               const QVariantList& values, const QString& tooLarge);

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
