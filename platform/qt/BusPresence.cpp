/*
 * Puts the program on the session or system bus as a single instance. Claim raises the
 * connection's read limits, takes the service name, then the window-class name, then exports this
 * object's scriptable slots. The destructor releases them in reverse order. A second start calls
 * BringRunningInstanceToFront, which reaches the first instance's BringToFront slot; that slot
 * only re-emits it as BringToFrontRequested for the program to handle.
 */
#include "platform/qt/BusPresence.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <dbus/dbus.h>
#include <limits>

namespace nb {
namespace {

QDBusConnection Bus(bool systemBus) {
    return systemBus ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
}

} // namespace

void KeepReading(const QDBusConnection& connection) {
    // The libdbus connection behind the Qt one; it is null when Qt has no live connection, and
    // then nothing is changed.
    auto* bus = static_cast<DBusConnection*>(connection.internalPointer());
    if (!bus)
        return;
    // Raised before a large message can arrive, so libdbus never has to turn
    // reading back on from the wrong thread.
    dbus_connection_set_max_received_size(bus, std::numeric_limits<long>::max());
    dbus_connection_set_max_received_unix_fds(bus, std::numeric_limits<long>::max());
}

QDBusConnection TBusPresence::Connection() const {
    return Bus(fSystemBus);
}

TBusPresence::TBusPresence(bool systemBus, QObject* parent)
    : QObject(parent), fSystemBus(systemBus) {}

TBusPresence::~TBusPresence() {
    // Only the instance whose Claim succeeded registered anything, so a second start releases
    // nothing.
    if (!fOwner)
        return;
    QDBusConnection bus = Bus(fSystemBus);
    bus.unregisterObject(kObjectPath);
    bus.unregisterService(kWindowName);
    bus.unregisterService(kServiceName);
}

TBusPresence::TClaim TBusPresence::Claim(QString& error) {
    QDBusConnection bus = Bus(fSystemBus);
    if (!bus.isConnected()) {
        error = bus.lastError().message();
        return TClaim::NoBus;
    }
    // Done before any name is taken, because a name is what makes the program reachable and lets
    // large messages arrive.
    KeepReading(bus);
    QDBusConnectionInterface* names = bus.interface();
    const auto reply =
        names->registerService(kServiceName, QDBusConnectionInterface::DontQueueService,
                               QDBusConnectionInterface::DontAllowReplacement);
    // DontQueueService makes a lost race fail at once instead of waiting. Whether the name is
    // still registered then tells another running instance apart from a bus error.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        if (names->isServiceRegistered(kServiceName))
            return TClaim::AlreadyRunning;
        error = reply.error().message();
        return TClaim::NoBus;
    }
    // Set once the service name is ours, so the destructor releases it even though the window
    // name's result is not checked.
    fOwner = true;
    names->registerService(kWindowName, QDBusConnectionInterface::DontQueueService,
                           QDBusConnectionInterface::DontAllowReplacement);
    bus.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots);
    return TClaim::Owner;
}

bool TBusPresence::BringRunningInstanceToFront(QString& error) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterface, "BringToFront");
    // Blocks for at most 5000 ms; a timeout or a missing instance comes back as an ErrorMessage.
    const QDBusMessage reply = Bus(fSystemBus).call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        error = reply.errorMessage();
        return false;
    }
    return true;
}

void TBusPresence::BringToFront() {
    emit BringToFrontRequested();
}

} // namespace nb
