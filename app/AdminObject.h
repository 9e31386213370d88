#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>
#include <functional>

// What an administrator's tools ask of the running server beyond the client
// channels: its state at a glance (the setup file, its items, the parameter
// database, the clients of each channel). Served at /Admin as
// com.orvane.NBSetup.Admin; nbsetupctl status reads it.

namespace nb {

class TAdminObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.orvane.NBSetup.Admin")
public:
    static constexpr const char* kPath = "/Admin";
    using TStatusSource = std::function<QVariantMap()>;

    explicit TAdminObject(TStatusSource status, QObject* parent = nullptr);
    // Registers /Admin; false (error set) when the path is taken.
    bool Register(QDBusConnection connection, QString& error);

public slots:
    // Keys: file, items, database, database_connected, automation_objects,
    // dde_conversations, opc_objects, opc_groups, pid.
    QVariantMap Status() const;

private:
    TStatusSource fStatus;
};

} // namespace nb
