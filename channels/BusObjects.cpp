/*
 * Estimates how many bytes D-Bus arguments take on the wire, and uses that estimate to refuse
 * replies too large for one bus message. It also wraps the serving of incoming calls: a call can
 * be offered to a call gate before it runs, an escaped exception becomes an error reply, and a
 * virtual object can be registered for a path and its subpaths. The program's own types are
 * measured by functions kept in a map keyed by meta type id. WireBytes consults that map after its
 * built-in cases.
 */
#include "channels/BusObjects.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <map>

namespace nb {
namespace {

using TMeasure = std::size_t (*)(const QVariant&);

// A function-local static, so the map exists before any registration. Registering a type again
// replaces its measure.
std::map<int, TMeasure>& Measures() {
    static std::map<int, TMeasure> measures;
    return measures;
}

} // namespace

// A string's length field, its UTF-8 bytes, its NUL and the padding before the
// next value.
std::size_t WireBytes(const QString& text) {
    // The 8 covers the length field, the NUL and the padding. Each UTF-16 unit then adds its UTF-8
    // length. A surrogate counts 2, so a pair makes the 4 bytes of its code point. Example: "aé€"
    // gives 8 + 1 + 2 + 3 = 14.
    std::size_t bytes = 8;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        bytes += unit < 0x80 ? 1 : unit < 0x800 || c.isSurrogate() ? 2 : 3;
    }
    return bytes;
}

QString HresultErrorName(HRESULT hr) {
    // The cast makes a negative HRESULT print as its unsigned bit pattern. The hex is upper-case
    // and padded to 8 digits, so 0xE ends in 0000000E.
    return QStringLiteral("com.orvane.NBSetup.Error.HRESULT_0x") +
           QString::number(static_cast<quint32>(hr), 16)
               .toUpper()
               .rightJustified(8, QLatin1Char('0'));
}

std::size_t WireBytes(const QVariant& argument) {
    switch (argument.metaType().id()) {
    case QMetaType::QString:
        return WireBytes(argument.toString());
    case QMetaType::QByteArray:
        return 8 + static_cast<std::size_t>(argument.toByteArray().size());
    case QMetaType::QStringList: {
        std::size_t bytes = 8;
        for (const QString& text : argument.toStringList())
            bytes += WireBytes(text);
        return bytes;
    }
    case QMetaType::QVariantList:
        // Each element counts its own bytes, plus 8 more per element on top of the list's 8.
        return 8 + WireBytes(argument.toList()) + 8 * argument.toList().size();
    default:
        break;
    }
    if (argument.metaType() == QMetaType::fromType<QDBusVariant>())
        return 8 + WireBytes(qvariant_cast<QDBusVariant>(argument).variant());
    if (argument.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return WireBytes(qvariant_cast<QDBusObjectPath>(argument).path());
    // Types not handled above fall back to the measure given to RegisterWireBytes, if one was
    // registered.
    if (const auto measure = Measures().find(argument.metaType().id()); measure != Measures().end())
        return measure->second(argument);
    return 16; // a number, or a structure of a few
}

std::size_t WireBytes(const QVariantList& arguments) {
    std::size_t bytes = 0;
    for (const QVariant& argument : arguments)
        bytes += WireBytes(argument);
    return bytes;
}

bool HeldByGate(ICallGate* gate, TCallKind kind, const QDBusMessage& message,
                const QDBusConnection& connection, const QString& errorName,
                std::function<void()> rerun) {
    // Without a gate, or with one that is not holding, the call runs now and its arguments are
    // never measured.
    if (!gate || !gate->Holding())
        return false;
    const TCallWeight weight{message.service().toStdString(), WireBytes(message.arguments())};
    // The refusal captures copies of the message and connection, because the gate may call it
    // after this handler has returned.
    return gate->Hold(
        kind, weight, std::move(rerun), [message, connection, errorName](const std::string& why) {
            QDBusConnection(connection)
                .send(message.createErrorReply(errorName, QString::fromStdString(why)));
        });
}

bool HandleGuarded(const QDBusMessage& message, const QDBusConnection& connection,
                   const QString& errorName, const std::function<void(const std::string&)>& report,
                   const std::function<bool()>& handle) {
    std::string what;
    try {
        // handle's own result is passed through unchanged; only an escaped exception reaches the
        // error reply below.
        return handle();
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
        what = "an unknown failure";
    }
    const std::string line = "Unexpected failure in " + message.interface().toStdString() + "." +
                             message.member().toStdString() + " of " +
                             message.path().toStdString() + " - " + what;
    report(line);
    QDBusConnection(connection)
        .send(message.createErrorReply(errorName, QString::fromStdString(line)));
    // True, because the caller has now been answered with the error, so the message counts as
    // handled.
    return true;
}

bool RegisterTree(QDBusConnection& connection, const char* path, QDBusVirtualObject* object,
                  QString& error) {
    // SubPath makes the object receive calls for every path below path as well.
    if (connection.registerVirtualObject(QString::fromLatin1(path), object,
                                         QDBusConnection::SubPath))
        return true;
    error = connection.lastError().message();
    // lastError can be empty when registration fails, so a message naming the path is used
    // instead.
    if (error.isEmpty())
        error = QStringLiteral("the object path %1 is in use").arg(QString::fromLatin1(path));
    return false;
}

void RegisterWireBytes(QMetaType type, std::size_t (*measure)(const QVariant& value)) {
    Measures()[type.id()] = measure;
}

// Arguments may take up to 32 MiB less 64 KiB, that is 33,488,896 bytes, leaving room for the
// header.
bool FitsInMessage(const QVariantList& arguments) {
    // The header (names, path, signature) takes a few hundred bytes at most.
    return WireBytes(arguments) <= kMaxBusMessageBytes - 65536;
}

bool SendReply(const QDBusConnection& connection, const QDBusMessage& call,
               const QVariantList& values, const QString& tooLarge) {
    if (FitsInMessage(values)) {
        connection.send(call.createReply(values));
        return true;
    }
    // Sizes are shown in whole MiB by shifting right 20 bits, so an estimate of 40.7 MiB reads as
    // 40.
    connection.send(call.createErrorReply(
        tooLarge, QStringLiteral("The answer to %1 would take %2 MiB, more than a D-Bus message "
                                 "may carry (%3 MiB): ask for less at a time")
                      .arg(call.member())
                      .arg(WireBytes(values) >> 20)
                      .arg(kMaxBusMessageBytes >> 20)));
    return false;
}

} // namespace nb
