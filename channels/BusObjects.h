#pragma once

#include <QDBusConnection>
#include <QString>

class QDBusVirtualObject;

namespace nb {

// The bus's own error names, as the channels answer with them.
inline const QString kDBusUnknownMethod =
    QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
inline const QString kDBusInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
inline const QString kDBusUnknownObject =
    QStringLiteral("org.freedesktop.DBus.Error.UnknownObject");
inline const QString kDBusAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");

// Serves object at path and every path below it on connection; false, with error
// saying why, when the path is taken.
bool RegisterTree(QDBusConnection& connection, const char* path, QDBusVirtualObject* object,
                  QString& error);

} // namespace nb
