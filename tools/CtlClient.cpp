/*
 * Talks to NB Setup over D-Bus. Connect picks the system or session bus and checks that the
 * service is registered. Each call then goes through Call, which rejects oversized arguments,
 * waits under its own deadline and turns every failure into error text. The automation and
 * data-access objects are created through their class factories on first use, cached by object
 * path, and released in the destructor. Connect must succeed before any other method, since they
 * all use fConnection.
 */
#include "tools/CtlClient.h"

#include "channels/BusObjects.h"
#include "platform/qt/BusPresence.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QTimer>

namespace nb::ctl {

// Returns false with error set when the bus is unreachable or the service is absent. fSystemBus is
// recorded first so that Call can later tell system-bus refusals apart.
bool TClient::Connect(bool systemBus, std::string& error) {
    fSystemBus = systemBus;
    fConnection = systemBus ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
    const char* bus = systemBus ? "system" : "session";
    if (!fConnection.isConnected()) {
        error = std::string("no D-Bus ") + bus +
                " bus: " + fConnection.lastError().message().toStdString();
        return false;
    }
    // Reached only once the connection is up.
    KeepReading(fConnection);
    if (!fConnection.interface()->isServiceRegistered(kService)) {
        error = std::string("NB Setup is not running (no ") + kService.toStdString() + " on the " +
                bus + " bus)";
        return false;
    }
    return true;
}

bool TClient::Call(const QString& path, const QString& interface, const QString& member,
                   const QVariantList& arguments, QDBusMessage& reply, std::string& error,
                   int timeoutMs) {
    // A message larger than the bus carries would never be answered: the bus drops
    // the connection that sends it, and QtDBus waits for its reply for ever.
    if (const std::size_t bytes = WireBytes(arguments); bytes > kMaxBusMessageBytes) {
        // Shifting by 20 gives whole MiB, rounded down: 200,000,000 bytes shows as 190.
        error = "the call would carry " + std::to_string(bytes >> 20) +
                " MiB, more than a D-Bus message may (" +
                std::to_string(kMaxBusMessageBytes >> 20) +
                " MiB); NB Setup takes values of at most 1 MiB unless its registry value "
                "MaxValueKB allows more";
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, member);
    call.setArguments(arguments);
    // Waited for with a deadline of our own, so that no failure of the bus or of
    // QtDBus can leave nbsetupctl waiting without a word.
    QDBusPendingCallWatcher watcher(fConnection.asyncCall(call, timeoutMs));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // The deadline is one second past the call's own timeout, so a timeout reported by QtDBus
    // normally arrives first, as an error reply.
    QTimer::singleShot(timeoutMs + 1000, &loop, &QEventLoop::quit);
    // A call that finished already needs no loop.
    if (!watcher.isFinished())
        loop.exec();
    // Still unfinished here means the local timer ended the loop.
    if (!watcher.isFinished()) {
        error = "NB Setup did not answer " + member.toStdString() + " within " +
                std::to_string(timeoutMs / 1000) + " s";
        return false;
    }
    reply = watcher.reply();
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    // The system bus's policy refuses callers outside the service's group: say so
    // rather than pass on the bus's rule dump alone.
    if (fSystemBus &&
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")) {
        error = "the system bus refused the call: only root and the members of the group "
                "nimbara may call NB Setup there (" +
                reply.errorMessage().toStdString() + ")";
        return false;
    }
    // Some error replies carry no message, and then the error name is used.
    error = reply.errorMessage().toStdString();
    if (error.empty())
        error = reply.errorName().toStdString();
    return false;
}

// Releases each object that was created, the automation object first. Failures are ignored because
// a destructor has no one to report to.
TClient::~TClient() {
    QDBusMessage reply;
    std::string error;
    if (!fAutomation.isEmpty())
        Call(fAutomation, kPrefix + QStringLiteral("INBSetupCom"), QStringLiteral("Release"), {},
             reply, error);
    if (!fDataAccess.isEmpty())
        Call(fDataAccess, kPrefix + QStringLiteral("IUnknown"), QStringLiteral("Release"), {},
             reply, error);
}

// Returns an empty path on failure, leaving error set by Call.
QString TClient::Create(const QString& factory, std::string& error) {
    QDBusMessage reply;
    if (!Call(factory, kPrefix + QStringLiteral("ClassFactory"), QStringLiteral("CreateInstance"),
              {}, reply, error))
        return {};
    // A reply with no first argument, or one of another type, gives an empty path.
    return reply.arguments().value(0).value<QDBusObjectPath>().path();
}

// An empty result is not cached, so a failed creation is tried again on the next call.
QString TClient::Automation(std::string& error) {
    if (fAutomation.isEmpty())
        fAutomation = Create(QStringLiteral("/NBSetupCom"), error);
    return fAutomation;
}

QString TClient::DataAccess(std::string& error) {
    if (fDataAccess.isEmpty())
        fDataAccess = Create(QStringLiteral("/OPC/DA3"), error);
    return fDataAccess;
}

} // namespace nb::ctl
