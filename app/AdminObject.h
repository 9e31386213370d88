#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>
#include <functional>

// What an administrator's tools ask of the running server beyond the client
// channels: its state at a glance (the setup file, its items, the parameter
// database, the clients of each channel) and the window's commands that have no
// client member. Served at /Admin as com.orvane.NBSetup.Admin; nbsetupctl status
// and reinit use it.

namespace nb {

class TAdminObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.orvane.NBSetup.Admin")
public:
    static constexpr const char* kPath = "/Admin";
    using TStatusSource = std::function<QVariantMap()>;
    using TCommand = std::function<void()>;

    // status answers Status.
    explicit TAdminObject(TStatusSource status, QObject* parent = nullptr);
    // What ReInitialize runs: the window's ReInitialize command.
    void SetReInitialize(TCommand reInitialize) { fReInitialize = std::move(reInitialize); }
    // Registers /Admin; false (error set) when the path is taken.
    bool Register(QDBusConnection connection, QString& error);

public slots:
    // Keys: file, items, database, database_connected, automation_objects,
    // dde_conversations, opc_objects, opc_groups, pid.
    QVariantMap Status() const;
    // The window's "Re&Initialize Params": the reset code "2" to the DDE clients
    // (told even when it already is "2") and the reset-all event to the automation
    // clients.
    void ReInitialize();

private:
    TStatusSource fStatus;
    TCommand fReInitialize;
};

} // namespace nb
