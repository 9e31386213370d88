// The data-access server against the automation channel on the same items, over
// D-Bus: the flat address space browsed through the string enumerator in batches
// of 1,000, and 1,000 items read by identifier in one Read, next to 1,000
// SingleItem gets of the same items. Run bench/run_opc_bench.sh, which starts a
// private bus and NBSetup on the generated 2,000-station setup.
//
// Usage: opc_browse_bench [--rounds R]

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Every call goes to this bus name, and each interface name is kOpc followed by a suffix, such as
// "ClassFactory" or "IEnumString".
const QString kService = QStringLiteral("com.orvane.NBSetup");
const QString kOpc = QStringLiteral("com.orvane.NBSetup.");
// The number of names asked of each Next call while browsing; it is also printed in the browse
// line's label.
constexpr int kBatch = 1000;

// Blocks for up to 600,000 ms on the session bus. Any reply other than a method return ends the
// whole run through qFatal, so no caller checks for failure.
QDBusMessage Call(const QString& path, const QString& interface, const QString& member,
                  const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, member);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 600000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        qFatal("%s failed: %s", qPrintable(member), qPrintable(reply.errorMessage()));
    return reply;
}

// Takes the reply argument at index as an object path. A missing or differently typed argument
// gives an empty path.
QString ObjectOf(const QDBusMessage& reply, int index) {
    return reply.arguments().value(index).value<QDBusObjectPath>().path();
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Takes the vector by value, so sorting leaves the caller's timings in order. With an even count
// it returns the upper middle value: {4,1,3,2} sorts to {1,2,3,4}, index 2, giving 3.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// NBSetup's peak resident memory in MB.
double ServerPeakMB(uint pid) {
    // VmHWM in /proc/PID/status is given in kB. "VmHWM:   204800 kB" becomes "204800 kB" after
    // mid(6) and trimmed, its first word is 204800, and 204800 / 1024 gives 200.0 MB. The result
    // is 0 when the file can't be opened or has no such line.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    int rounds = 5;
    const QStringList args = application.arguments();
    // Index 0 is the program name, so at > 0 excludes it. A missing or non-numeric value after
    // --rounds gives toInt's 0.
    if (const qsizetype at = args.indexOf(QStringLiteral("--rounds")); at > 0)
        rounds = args.value(at + 1).toInt();
    // The process owning the service name; its peak memory is read before the first call and again
    // at the end.
    const uint pid = QDBusConnection::sessionBus().interface()->servicePid(kService).value();
    const double peakBefore = ServerPeakMB(pid);

    // CreateInstance answers with the object path of a new server object as its first argument;
    // every later server call targets that path.
    const QString server =
        ObjectOf(Call(QStringLiteral("/OPC/DA3"), kOpc + QStringLiteral("ClassFactory"),
                      QStringLiteral("CreateInstance")),
                 0);
    const QString space = kOpc + QStringLiteral("IOPCBrowseServerAddressSpace");
    const QString enumString = kOpc + QStringLiteral("IEnumString");

    // The flat address space, in batches.
    std::vector<double> browseSeconds, listSeconds;
    qsizetype total = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto began = std::chrono::steady_clock::now();
        // The enumerator is made first and timed alone into listSeconds. Its object path is the
        // reply's second argument, and began is not reset, so browseSeconds includes this step.
        const QString names = ObjectOf(Call(server, space, QStringLiteral("BrowseOPCItemIDs"),
                                            {3u, QString(), QVariant::fromValue(quint16(0)), 0u}),
                                       1);
        listSeconds.push_back(Seconds(began));
        total = 0;
        // Each Next answers a status in argument 0 and names in argument 1. The batch is counted
        // before the status is checked, so the last, possibly short, batch is included.
        for (;;) {
            const QDBusMessage reply = Call(names, enumString, QStringLiteral("Next"), {kBatch});
            const QStringList batch = reply.arguments().value(1).toStringList();
            total += batch.size();
            if (reply.arguments().value(0).toInt() != 0)
                break;
        }
        browseSeconds.push_back(Seconds(began));
        // Releasing the enumerator each round keeps the rounds from accumulating enumerators in
        // the server.
        Call(names, kOpc + QStringLiteral("IUnknown"), QStringLiteral("Release"));
    }
    // 1,000 identifiers spread over the address space.
    QStringList ids;
    {
        const QString names = ObjectOf(Call(server, space, QStringLiteral("BrowseOPCItemIDs"),
                                            {3u, QString(), QVariant::fromValue(quint16(0)), 0u}),
                                       1);
        // total comes from the last browse round. With 200,000 names the step is 200: take one,
        // skip 199. Below 1,000 names the step is 1 (Skip of 0), and the loop stops at the
        // enumerator's end with fewer ids.
        const qsizetype step = std::max<qsizetype>(1, total / 1000);
        while (ids.size() < 1000) {
            const QDBusMessage reply = Call(names, enumString, QStringLiteral("Next"), {1});
            if (reply.arguments().value(0).toInt() != 0)
                break;
            ids += reply.arguments().value(1).toStringList();
            Call(names, enumString, QStringLiteral("Skip"), {uint(step - 1)});
        }
    }

    // Read of the 1,000 in one call, and the same items one SingleItem get each.
    const QString automation =
        ObjectOf(Call(QStringLiteral("/NBSetupCom"), kOpc + QStringLiteral("ClassFactory"),
                      QStringLiteral("CreateInstance")),
                 0);
    // One zero age per identifier, sent alongside the ids in the Read call.
    QList<uint> ages(ids.size(), 0u);
    std::vector<double> readSeconds, singleSeconds;
    for (int round = 0; round < rounds; ++round) {
        auto began = std::chrono::steady_clock::now();
        const QDBusMessage read = Call(server, kOpc + QStringLiteral("IOPCItemIO"),
                                       QStringLiteral("Read"), {ids, QVariant::fromValue(ages)});
        readSeconds.push_back(Seconds(began));
        if (read.arguments().value(0).toInt() != 0)
            qFatal("Read answered %d", read.arguments().value(0).toInt());
        began = std::chrono::steady_clock::now();
        // Each get passes the id with everything up to its first '.' removed, so "a.b.c" becomes
        // "b.c". With no dot, indexOf gives -1 and the whole id is kept.
        for (const QString& id : ids)
            Call(automation, kOpc + QStringLiteral("INBSetupCom"), QStringLiteral("GetSingleItem"),
                 {id.mid(id.indexOf(QLatin1Char('.')) + 1)});
        singleSeconds.push_back(Seconds(began));
    }

    const double browse = Median(browseSeconds), list = Median(listSeconds);
    const double read = Median(readSeconds), single = Median(singleSeconds);
    std::printf("flat address space: %lld identifiers, medians of %d rounds\n",
                static_cast<long long>(total), rounds);
    std::printf("  BrowseOPCItemIDs (the list made)   %8.3f s\n", list);
    std::printf("  browse, batches of %d            %8.3f s  %10.0f identifiers/s\n", kBatch,
                browse, double(total) / browse);
    std::printf("%lld items by identifier:\n", static_cast<long long>(ids.size()));
    std::printf("  Read, one call                     %8.4f s  %10.0f items/s\n", read,
                double(ids.size()) / read);
    std::printf(
        "  SingleItem, one call each          %8.4f s  %10.0f items/s  (%.1fx Read's time)\n",
        single, double(ids.size()) / single, single / read);
    // VmHWM is a high-water mark, so the second figure covers the largest resident size reached at
    // any point during all the calls above.
    std::printf("NBSetup's peak memory: %.1f MB before, %.1f MB after\n", peakBefore,
                ServerPeakMB(pid));
    return 0;
}
