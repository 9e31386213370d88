#include "channels/BusObjects.h"

#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>

namespace nb {
namespace {

// A string's length field, its UTF-8 bytes, its NUL and the padding before the
// next value.
std::size_t TextBytes(const QString& text) {
    std::size_t bytes = 8;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        bytes += unit < 0x80 ? 1 : unit < 0x800 || c.isSurrogate() ? 2 : 3;
    }
    return bytes;
}

} // namespace

QString HresultErrorName(HRESULT hr) {
    return QStringLiteral("com.orvane.NBSetup.Error.HRESULT_0x") +
           QString::number(static_cast<quint32>(hr), 16)
               .toUpper()
               .rightJustified(8, QLatin1Char('0'));
}

std::size_t WireBytes(const QVariant& argument) {
    switch (argument.metaType().id()) {
    case QMetaType::QString:
        return TextBytes(argument.toString());
    case QMetaType::QByteArray:
        return 8 + static_cast<std::size_t>(argument.toByteArray().size());
    case QMetaType::QStringList: {
        std::size_t bytes = 8;
        for (const QString& text : argument.toStringList())
            bytes += TextBytes(text);
        return bytes;
    }
    case QMetaType::QVariantList:
        return 8 + WireBytes(argument.toList()) + 8 * argument.toList().size();
    default:
        break;
    }
    if (argument.metaType() == QMetaType::fromType<QDBusVariant>())
        return 8 + WireBytes(qvariant_cast<QDBusVariant>(argument).variant());
    if (argument.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return TextBytes(qvariant_cast<QDBusObjectPath>(argument).path());
    return 16; // a number, or a structure of a few
}

std::size_t WireBytes(const QVariantList& arguments) {
    std::size_t bytes = 0;
    for (const QVariant& argument : arguments)
        bytes += WireBytes(argument);
    return bytes;
}

bool RegisterTree(QDBusConnection& connection, const char* path, QDBusVirtualObject* object,
                  QString& error) {
    if (connection.registerVirtualObject(QString::fromLatin1(path), object,
                                         QDBusConnection::SubPath))
        return true;
    error = connection.lastError().message();
    if (error.isEmpty())
        error = QStringLiteral("the object path %1 is in use").arg(QString::fromLatin1(path));
    return false;
}

} // namespace nb
