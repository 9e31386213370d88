// One automation call over D-Bus against the same call answered by an echo
// service with the same D-Bus types, measured in the same run, at 1, 4 and 16
// concurrent clients (each thread its own connection). Run bench/run_com_bench.sh,
// which starts a private bus, NBSetup on a generated setup and the echo service.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <atomic>
#include <benchmark/benchmark.h>

namespace {

struct TTarget {
    QString Service, Path, Interface;
};

// Each benchmark thread connects once and, for NBSetup, makes its own object.
TTarget Connect(bool echo, QDBusConnection& bus) {
    static std::atomic<int> counter{0};
    bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                        QStringLiteral("bench%1").arg(counter++));
    if (echo)
        return {QStringLiteral("com.orvane.NBSetup.Echo"), QStringLiteral("/Echo"),
                QStringLiteral("com.orvane.NBSetup.INBSetupCom")};
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("com.orvane.NBSetup"), QStringLiteral("/NBSetupCom"),
        QStringLiteral("com.orvane.NBSetup.ClassFactory"), QStringLiteral("CreateInstance")));
    if (reply.type() != QDBusMessage::ReplyMessage)
        qFatal("CreateInstance failed: %s", qPrintable(reply.errorMessage()));
    const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
    return {QStringLiteral("com.orvane.NBSetup"), path,
            QStringLiteral("com.orvane.NBSetup.INBSetupCom")};
}

void Run(benchmark::State& state, const char* member, const QString& argument) {
    const bool echo = state.range(0) == 1;
    QDBusConnection bus(QString{});
    const TTarget target = Connect(echo, bus);
    QDBusMessage call =
        QDBusMessage::createMethodCall(target.Service, target.Path, target.Interface, member);
    call << argument;
    for (auto _ : state) {
        const QDBusMessage reply = bus.call(call);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            state.SkipWithError(reply.errorMessage().toStdString().c_str());
            break;
        }
        benchmark::DoNotOptimize(reply.arguments().size());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(echo ? "echo" : "nbsetup");
    QDBusConnection::disconnectFromBus(bus.name());
}

void BM_SingleItem(benchmark::State& state) {
    Run(state, "GetSingleItem", QStringLiteral("STATION:S1000,LongName"));
}

void BM_GetStationSetup(benchmark::State& state) {
    Run(state, "GetStationSetup", QStringLiteral("S1000"));
}

// Argument: 0 NBSetup, 1 the echo service.
BENCHMARK(BM_SingleItem)->Arg(0)->Arg(1)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();
BENCHMARK(BM_GetStationSetup)->Arg(0)->Arg(1)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
