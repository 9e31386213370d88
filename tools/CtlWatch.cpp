#include "tools/CtlWatch.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QSet>
#include <QTimer>
#include <csignal>
#include <iostream>

// watch links the items for nbsetupctl (SetItemLink with one application name,
// so that watching again adds no new links) and prints the item-change events
// the automation channel sends for them. Every other event is answered and
// passed over: NB Setup counts an unanswered event as a client in trouble.

namespace nb::ctl {
namespace {

const QString kAppId = QStringLiteral("NBSETUPCTL");
const QString kSinkPath = QStringLiteral("/Events");

volatile std::sig_atomic_t gStop = 0;

void Stop(int) {
    gStop = 1;
}

class TEventSink : public QDBusVirtualObject {
public:
    TEventSink(QDBusConnection connection, const QStringList& items)
        : fConnection(std::move(connection)) {
        for (const QString& item : items)
            fItems.insert(item.toUpper());
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        fConnection.send(message.createReply());
        const QVariantList a = message.arguments();
        // Every client gets every linked item's change: only the watched ones count.
        if (message.member() == QLatin1String("OnItemChange") &&
            fItems.contains(a.value(1).toString().toUpper()))
            std::cout << a.value(1).toString().toStdString() << "="
                      << a.value(2).toString().toStdString() << std::endl;
        return true;
    }

private:
    QDBusConnection fConnection;
    QSet<QString> fItems;
};

} // namespace

int Watch(TClient& client, const std::vector<std::string>& args, const TOptions&) {
    // Linking an item that does not exist would make it: they must all be there.
    QStringList items;
    for (const std::string& arg : args)
        items.push_back(QString::fromStdString(arg));
    std::string error;
    QStringList values;
    std::vector<bool> found;
    if (!ReadItems(client, items, values, found, error))
        return Fail(kFailed, error);
    for (std::size_t i = 0; i < found.size(); ++i)
        if (!found[i])
            return Fail(kFailed, "no item " + args[i]);

    TEventSink sink(client.Connection(), items);
    if (!client.Connection().registerVirtualObject(kSinkPath, &sink))
        return Fail(kFailed, "cannot serve the event sink " + kSinkPath.toStdString());
    const QString automation = client.Automation(error);
    QDBusMessage reply;
    if (automation.isEmpty() ||
        !client.Call(automation, kPrefix + QStringLiteral("IConnectionPoint"),
                     QStringLiteral("Advise"), {QVariant::fromValue(QDBusObjectPath(kSinkPath))},
                     reply, error))
        return Fail(kFailed, error);
    for (const QString& item : items)
        if (!client.Call(automation, kPrefix + QStringLiteral("INBSetupCom"),
                         QStringLiteral("SetItemLink"), {kAppId, item}, reply, error))
            return Fail(kFailed, error);

    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    std::cerr << "nbsetupctl: watching " << items.join(QStringLiteral(", ")).toStdString()
              << " (Ctrl-C ends)" << std::endl;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (gStop)
            QCoreApplication::quit();
    });
    poll.start(100);
    QCoreApplication::exec();
    client.Connection().unregisterObject(kSinkPath);
    return kDone;
}

} // namespace nb::ctl
