// The baseline of the automation-call benchmark: a D-Bus service that answers the
// same methods with the same D-Bus types and the same values as NBSetup's
// automation objects, without doing any work. At start it asks the running NBSetup
// once for each answer (through a fresh object) and keeps it, rebuilt through the
// wire mapping as the server builds its own.

#include "channels/VariantWire.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <cstdio>

namespace {

const QString kService = QStringLiteral("com.orvane.NBSetup");
const QString kInterface = QStringLiteral("com.orvane.NBSetup.INBSetupCom");

// Both answers are kept exactly as the echo hands them back: each is the first argument of one
// reply, and no per-call work rebuilds them.
struct TAnswers {
    QVariant Item;    // GetSingleItem("STATION:S1000,LongName")
    QVariant Station; // GetStationSetup("S1000")
};

QDBusMessage Call(QDBusConnection& bus, const QString& path, const QString& interface,
                  const QString& member, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, member);
    call.setArguments(arguments);
    return bus.call(call);
}

// Release is called before the replies are checked, so the fresh object is given back even when
// one of the two calls failed; only a failed CreateInstance returns before it.
bool FetchAnswers(QDBusConnection& bus, TAnswers& answers, QString& error) {
    const QDBusMessage made =
        Call(bus, QStringLiteral("/NBSetupCom"), QStringLiteral("com.orvane.NBSetup.ClassFactory"),
             QStringLiteral("CreateInstance"), {});
    if (made.type() != QDBusMessage::ReplyMessage) {
        error = made.errorMessage();
        return false;
    }
    const QString path = made.arguments().value(0).value<QDBusObjectPath>().path();
    const QDBusMessage item = Call(bus, path, kInterface, QStringLiteral("GetSingleItem"),
                                   {QStringLiteral("STATION:S1000,LongName")});
    const QDBusMessage station =
        Call(bus, path, kInterface, QStringLiteral("GetStationSetup"), {QStringLiteral("S1000")});
    Call(bus, path, kInterface, QStringLiteral("Release"), {});
    if (item.type() != QDBusMessage::ReplyMessage || station.type() != QDBusMessage::ReplyMessage) {
        // A successful reply carries an empty error message, so this text holds only the messages
        // of the calls that failed.
        error = item.errorMessage() + station.errorMessage();
        return false;
    }
    answers.Item = item.arguments().value(0);
    nb::TVariant record;
    // The station reply arrives wrapped in a D-Bus variant: it is unwrapped, decoded into a
    // TVariant that must be an array, and then encoded again with ToWire and rewrapped, so the
    // echo's reply has the same wire form as the server's.
    if (!nb::FromWire(qvariant_cast<QDBusVariant>(station.arguments().value(0)).variant(),
                      record) ||
        !record.IsArray()) {
        error = QStringLiteral("the station answer is not an array");
        return false;
    }
    answers.Station = QVariant::fromValue(QDBusVariant(nb::ToWire(record)));
    return true;
}

class TEcho : public QDBusVirtualObject {
public:
    explicit TEcho(TAnswers answers) : fAnswers(std::move(answers)) {}
    QString introspect(const QString&) const override { return {}; }
    // Only the member name is matched, not the interface, path or arguments, so every
    // GetSingleItem call gets the one stored item answer; any other member returns false and is
    // left to the D-Bus library as unhandled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("GetSingleItem"))
            connection.send(message.createReply(QVariantList{fAnswers.Item}));
        else if (message.member() == QLatin1String("GetStationSetup"))
            connection.send(message.createReply(QVariantList{fAnswers.Station}));
        else
            return false;
        return true;
    }

private:
    TAnswers fAnswers;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    TAnswers answers;
    QString error;
    if (!FetchAnswers(bus, answers, error)) {
        std::fprintf(stderr, "com_echo_service: cannot read the answers from NBSetup: %s\n",
                     qPrintable(error));
        return 1;
    }
    TEcho echo(std::move(answers));
    // The object is registered before the service name is claimed, so a client that sees the name
    // already finds /Echo.
    if (!bus.registerVirtualObject(QStringLiteral("/Echo"), &echo) ||
        !bus.registerService(QStringLiteral("com.orvane.NBSetup.Echo"))) {
        std::fprintf(stderr, "com_echo_service: cannot register on the session bus\n");
        return 1;
    }
    // From here the event loop answers calls until the process is ended; echo must outlive the
    // loop, which it does as a local of main.
    return app.exec();
}
