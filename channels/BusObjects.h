#pragma once

#include <QDBusConnection>
#include <QString>

class QDBusVirtualObject;

namespace nb {

// Serves object at path and every path below it on connection; false, with error
// saying why, when the path is taken.
bool RegisterTree(QDBusConnection& connection, const char* path, QDBusVirtualObject* object,
                  QString& error);

} // namespace nb
