// The baseline of the automation-call benchmark: a D-Bus service that answers the
// same methods with the same D-Bus types as NBSetup's automation objects, without
// doing any work (a fixed text; a station record array built once).

#include "channels/VariantWire.h"
#include "records/RecordArrays.h"
#include "records/StationRecords.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <cstdio>

namespace {

class TEcho : public QDBusVirtualObject {
public:
    TEcho() {
        nb::TStationSetup station;
        nb::DefaultStationSetup("S1000", station);
        fStation = QVariant::fromValue(QDBusVariant(nb::ToWire(nb::RecordToArray(station))));
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("GetSingleItem"))
            connection.send(message.createReply(QVariantList{QStringLiteral("Template River")}));
        else if (message.member() == QLatin1String("GetStationSetup"))
            connection.send(message.createReply(QVariantList{fStation}));
        else
            return false;
        return true;
    }

private:
    QVariant fStation;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TEcho echo;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(QStringLiteral("/Echo"), &echo) ||
        !bus.registerService(QStringLiteral("com.orvane.NBSetup.Echo"))) {
        std::fprintf(stderr, "com_echo_service: cannot register on the session bus\n");
        return 1;
    }
    return app.exec();
}
