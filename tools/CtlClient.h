#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>
#include <string>

// nbsetupctl's side of the bus: the running NB Setup's objects, called and
// checked, with what went wrong said in one line.

namespace nb::ctl {

// The exit codes a script can rely on.
enum TExit : int {
    kDone = 0,
    kFailed = 1,     // refused by NB Setup, or failed
    kUsage = 2,      // a command line nbsetupctl does not understand
    kNotRunning = 3, // no NB Setup on the bus
};

class TClient {
public:
    // Reaches NB Setup on the session bus (or the system bus); false with the
    // reason when the bus or NB Setup is not there.
    bool Connect(bool systemBus, std::string& error);
    // Releases the objects it made, so that NB Setup does not keep them for a
    // client that has gone.
    ~TClient();

    // Calls a method; false with the reason (the server's own words for an error
    // reply). A long call (a load) may take up to timeoutMs.
    bool Call(const QString& path, const QString& interface, const QString& member,
              const QVariantList& arguments, QDBusMessage& reply, std::string& error,
              int timeoutMs = 30000);

    // An automation object and a data-access server object of this client, made
    // on first use; empty with error set when they cannot be.
    QString Automation(std::string& error);
    QString DataAccess(std::string& error);

    QDBusConnection& Connection() { return fConnection; }
    bool SystemBus() const { return fSystemBus; }

private:
    QString Create(const QString& factory, std::string& error);

    QDBusConnection fConnection{QString()};
    bool fSystemBus = false;
    QString fAutomation;
    QString fDataAccess;
};

// The bus names of NB Setup.
inline const QString kService = QStringLiteral("com.orvane.NBSetup");
inline const QString kPrefix = QStringLiteral("com.orvane.NBSetup.");

} // namespace nb::ctl
