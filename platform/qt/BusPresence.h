#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace nb {

// Makes the connection read every message the bus delivers, whatever the size of
// those not yet handled. libdbus stops reading a connection while the messages it
// read and nobody freed yet pass a bound (63 MiB, 4096 file descriptors) and
// starts again when enough are freed. QtDBus reads on a thread of its own, but a
// message is freed where its last copy goes, on the main thread for every call
// the program serves, and the restart asked from there is lost ("Socket notifiers
// cannot be enabled or disabled from another thread"): one call of 63 MiB, or a
// few large ones waiting together, would leave the connection unread for good.
// Without the bound, what waits is what clients sent, each message at most the
// bus's largest; the channels refuse large values as they come.
void KeepReading(const QDBusConnection& connection);

// The program's presence on D-Bus: it owns the service name (only one instance
// may run) and the name of its window class, and answers BringToFront from a
// second start. Object /Application, interface com.orvane.NBSetup.Application.
class TBusPresence : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.orvane.NBSetup.Application")
public:
    static constexpr const char* kServiceName = "com.orvane.NBSetup";
    static constexpr const char* kWindowName = "com.orvane.Nimbara.Window.TNBSetupForm";
    static constexpr const char* kObjectPath = "/Application";
    static constexpr const char* kInterface = "com.orvane.NBSetup.Application";

    enum class TClaim { Owner, AlreadyRunning, NoBus };

    explicit TBusPresence(bool systemBus, QObject* parent = nullptr);
    ~TBusPresence() override;

    // Claims the names; error explains NoBus.
    TClaim Claim(QString& error);
    // The bus the names were claimed on.
    QDBusConnection Connection() const;
    // From a second start: asks the running instance to come to the front.
    bool BringRunningInstanceToFront(QString& error);

public slots:
    Q_SCRIPTABLE void BringToFront();

signals:
    void BringToFrontRequested();

private:
    bool fSystemBus;
    bool fOwner = false;
};

} // namespace nb
