/*
 * Exposes the server's state and one command over D-Bus: Register exports every slot of this
 * object at kPath, and each slot defers to a function handed in from outside.
 */
#include "app/AdminObject.h"

namespace nb {

TAdminObject::TAdminObject(TStatusSource status, QObject* parent)
    : QObject(parent), fStatus(std::move(status)) {}

bool TAdminObject::Register(QDBusConnection connection, QString& error) {
    if (connection.registerObject(QString::fromLatin1(kPath), this,
                                  QDBusConnection::ExportAllSlots))
        return true;
    error = QStringLiteral("the object path %1 is taken").arg(QLatin1String(kPath));
    return false;
}

QVariantMap TAdminObject::Status() const {
    return fStatus();
}

// With no command set through SetReInitialize, the D-Bus call returns without doing anything.
void TAdminObject::ReInitialize() {
    if (fReInitialize)
        fReInitialize();
}

} // namespace nb
