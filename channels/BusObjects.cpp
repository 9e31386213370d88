#include "channels/BusObjects.h"

#include <QDBusError>
#include <QDBusVirtualObject>

namespace nb {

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
