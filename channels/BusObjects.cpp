#include "channels/BusObjects.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>

namespace nb {

QString HresultErrorName(HRESULT hr) {
    return QStringLiteral("com.orvane.NBSetup.Error.HRESULT_0x") +
           QString::number(static_cast<quint32>(hr), 16)
               .toUpper()
               .rightJustified(8, QLatin1Char('0'));
}

bool HeldByGate(ICallGate* gate, TCallKind kind, const QDBusMessage& message,
                const QDBusConnection& connection, const QString& errorName,
                std::function<void()> rerun) {
    if (!gate)
        return false;
    return gate->Hold(
        kind, std::move(rerun), [message, connection, errorName](const std::string& why) {
            QDBusConnection(connection)
                .send(message.createErrorReply(errorName, QString::fromStdString(why)));
        });
}

bool HandleGuarded(const QDBusMessage& message, const QDBusConnection& connection,
                   const QString& errorName, const std::function<void(const std::string&)>& report,
                   const std::function<bool()>& handle) {
    std::string what;
    try {
        return handle();
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
        what = "an unknown failure";
    }
    const std::string line = "Unexpected failure in " + message.interface().toStdString() + "." +
                             message.member().toStdString() + " of " +
                             message.path().toStdString() + " - " + what;
    report(line);
    QDBusConnection(connection)
        .send(message.createErrorReply(errorName, QString::fromStdString(line)));
    return true;
}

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
