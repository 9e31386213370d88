// One item changed many times in a row, each change delivered to 1, 10 and 100
// clients: as DDE advises (each client a conversation with an advise link on the
// item) and, in the same run, as the automation channel's item-change events
// (each client an automation object with one sink, the item linked). The same
// writer makes the changes for both: SetSingleItem calls of an automation object.
//
// The writer keeps at most kWindow changes ahead of the slowest client, so the
// sinks' bounds (calls in flight and waiting) are never reached and every change
// reaches every client; the figures are deliveries per second from the first
// change until the last client has the last one, and NBSetup's processor time per
// delivery (from /proc: on a machine with few cores the wall time is shared with
// the bus daemon and the clients). Rounds alternate which channel goes first;
// medians are reported. Run bench/run_advise_bench.sh, which starts a private bus and
// NBSetup.
//
// Usage: advise_fanout_bench [--changes N] [--rounds R] [--clients 1,10,100]
//                            [--channels dde,com]

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

const QString kService = QStringLiteral("com.orvane.NBSetup");
constexpr int kWindow = 64;

// What the sinks report to the writer.
struct TProgress {
    std::mutex Lock;
    std::condition_variable Changed;
};

// A client's sink: counts the deliveries of one member and acknowledges every call.
class TSink : public QDBusVirtualObject {
public:
    TSink(TProgress& progress, QString member) : fProgress(progress), fMember(std::move(member)) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        if (message.member() == fMember) {
            {
                // Counted under the lock: the writer cannot miss the wake-up.
                std::lock_guard lock(fProgress.Lock);
                Received.fetch_add(1, std::memory_order_release);
            }
            fProgress.Changed.notify_one();
        }
        connection.send(message.createReply());
        return true;
    }

    std::atomic<int> Received{0};

private:
    TProgress& fProgress;
    QString fMember;
};

QDBusMessage Call(QDBusConnection& bus, const QString& path, const char* interface,
                  const char* member, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, path, QString::fromLatin1(interface), QString::fromLatin1(member));
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage)
        qFatal("%s failed: %s", member, qPrintable(reply.errorMessage()));
    return reply;
}

QString NewObject(QDBusConnection& bus) {
    return Call(bus, QStringLiteral("/NBSetupCom"), "com.orvane.NBSetup.ClassFactory",
                "CreateInstance")
        .arguments()
        .value(0)
        .value<QDBusObjectPath>()
        .path();
}

// The processor time NBSetup has used, in seconds.
double ServerCpuSeconds(uint pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        qFatal("cannot read the server's /proc entry");
    // The fields after the command name (which may hold spaces): utime and stime
    // are the 12th and 13th of them.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) /
           double(::sysconf(_SC_CLK_TCK));
}

enum class TChannel { Dde, Com };

// count clients of one channel, each on a bus connection of its own, their sinks
// served on the sink thread.
class TClients {
public:
    TClients(TChannel channel, int count, const QString& item, TProgress& progress,
             QThread& sinkThread) {
        static int serial = 0;
        for (int i = 0; i < count; ++i) {
            TClient client;
            client.Name = QStringLiteral("client%1").arg(serial++);
            client.Bus = std::make_unique<QDBusConnection>(
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, client.Name));
            client.Sink = std::make_unique<TSink>(progress, channel == TChannel::Dde
                                                                ? QStringLiteral("OnAdvise")
                                                                : QStringLiteral("OnItemChange"));
            client.Sink->moveToThread(&sinkThread);
            if (!client.Bus->registerVirtualObject(QStringLiteral("/Sink"), client.Sink.get()))
                qFatal("cannot register a sink");
            const QVariant sink = QVariant::fromValue(QDBusObjectPath(QStringLiteral("/Sink")));
            if (channel == TChannel::Dde) {
                const QString path =
                    Call(*client.Bus, QStringLiteral("/DDE"), "com.orvane.NBSetup.DDE", "Connect",
                         {QStringLiteral("NBSetup"), QStringLiteral("DATA")})
                        .arguments()
                        .value(0)
                        .value<QDBusObjectPath>()
                        .path();
                Call(*client.Bus, path, "com.orvane.NBSetup.DDEConversation", "AdviseStart",
                     {item, QStringLiteral("CF_TEXT"), sink});
            } else {
                Call(*client.Bus, NewObject(*client.Bus), "com.orvane.NBSetup.IConnectionPoint",
                     "Advise", {sink});
            }
            fClients.push_back(std::move(client));
        }
    }
    ~TClients() {
        for (TClient& client : fClients) {
            client.Bus->unregisterObject(QStringLiteral("/Sink"));
            QDBusConnection::disconnectFromBus(client.Name);
        }
    }

    int Slowest() const {
        int slowest = INT32_MAX;
        for (const TClient& client : fClients)
            slowest = std::min(slowest, client.Sink->Received.load(std::memory_order_acquire));
        return slowest;
    }

private:
    struct TClient {
        QString Name;
        std::unique_ptr<QDBusConnection> Bus;
        std::unique_ptr<TSink> Sink;
    };
    std::vector<TClient> fClients;
};

struct TMeasure {
    double Seconds = 0;    // from the first change until every client has the last one
    double CpuSeconds = 0; // NBSetup's processor time meanwhile
};

TMeasure Run(TChannel channel, int clientCount, int changes, QThread& sinkThread,
             QDBusConnection& writer, const QString& writerObject, uint serverPid) {
    static int serial = 0;
    // A fresh item each run: a link or advise count left by an earlier run is
    // not in the way.
    const QString item = QStringLiteral("Bench,Item%1").arg(serial++);
    TProgress progress;
    TClients clients(channel, clientCount, item, progress, sinkThread);
    if (channel == TChannel::Com)
        Call(writer, writerObject, "com.orvane.NBSetup.INBSetupCom", "SetItemLink",
             {QStringLiteral("BENCH"), item});
    QDBusMessage set = QDBusMessage::createMethodCall(
        kService, writerObject, QStringLiteral("com.orvane.NBSetup.INBSetupCom"),
        QStringLiteral("SetSingleItem"));
    const double cpuBefore = ServerCpuSeconds(serverPid);
    const auto began = std::chrono::steady_clock::now();
    const auto deadline = began + std::chrono::seconds(120);
    // Waits until the slowest client has at least received changes.
    auto awaitSlowest = [&](int received) {
        std::unique_lock lock(progress.Lock);
        if (!progress.Changed.wait_until(lock, deadline,
                                         [&] { return clients.Slowest() >= received; }))
            qFatal("%d clients: not every change arrived (slowest has %d of %d)", clientCount,
                   clients.Slowest(), received);
    };
    for (int change = 1; change <= changes; ++change) {
        awaitSlowest(change - kWindow);
        set.setArguments({item, QString::number(change)});
        writer.send(set);
    }
    awaitSlowest(changes);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(),
            ServerCpuSeconds(serverPid) - cpuBefore};
}

double Median(std::vector<double> values) {
    if (values.empty()) // a channel left out
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    int changes = 10000, rounds = 4;
    std::vector<int> counts{1, 10, 100};
    std::vector<TChannel> channels{TChannel::Dde, TChannel::Com};
    const QStringList args = application.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--changes"))
            changes = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--clients")) {
            counts.clear();
            for (const QString& n : args[i + 1].split(QLatin1Char(',')))
                counts.push_back(n.toInt());
        } else if (args[i] == QLatin1String("--channels")) {
            channels.clear();
            for (const QString& n : args[i + 1].split(QLatin1Char(',')))
                channels.push_back(n == QLatin1String("com") ? TChannel::Com : TChannel::Dde);
        }
    }
    QThread sinkThread;
    sinkThread.start();
    QDBusConnection writer = QDBusConnection::sessionBus();
    const QString writerObject = NewObject(writer);
    const QDBusMessage owner =
        writer.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                   QStringLiteral("/org/freedesktop/DBus"),
                                                   QStringLiteral("org.freedesktop.DBus"),
                                                   QStringLiteral("GetConnectionUnixProcessID"))
                    << kService);
    const uint serverPid = owner.arguments().value(0).toUInt();

    std::map<std::pair<int, TChannel>, std::vector<double>> seconds, cpu;
    for (int round = 0; round < rounds; ++round) {
        for (const int count : counts) {
            // Each channel goes first in every other round: the first run after a
            // pause finds the machine otherwise than the second.
            std::reverse(channels.begin(), channels.end());
            for (const TChannel channel : channels) {
                const TMeasure measure =
                    Run(channel, count, changes, sinkThread, writer, writerObject, serverPid);
                seconds[{count, channel}].push_back(measure.Seconds);
                cpu[{count, channel}].push_back(measure.CpuSeconds);
                // The clients have left; NBSetup lets their objects go after its
                // grace time (the runner shortens it), before the next run.
                QThread::msleep(500);
            }
        }
    }
    std::printf("%d changes of one item, every change to every client; median of %d rounds\n",
                changes, rounds);
    std::printf("%8s %15s %15s %8s %17s %17s\n", "clients", "DDE advises/s", "COM events/s",
                "DDE/COM", "DDE cpu us/each", "COM cpu us/each");
    for (const int count : counts) {
        const double dde = Median(seconds[{count, TChannel::Dde}]);
        const double com = Median(seconds[{count, TChannel::Com}]);
        const double deliveries = double(count) * changes;
        std::printf("%8d %15.0f %15.0f %8.2f %17.1f %17.1f\n", count, deliveries / dde,
                    deliveries / com, com / dde,
                    Median(cpu[{count, TChannel::Dde}]) / deliveries * 1e6,
                    Median(cpu[{count, TChannel::Com}]) / deliveries * 1e6);
    }
    sinkThread.quit();
    sinkThread.wait();
    return 0;
}
