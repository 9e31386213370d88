#include "channels/SinkCalls.h"

#include "channels/BusObjects.h"

#include <QDBusPendingCallWatcher>

namespace nb {

TSinkCalls::TSinkCalls(QDBusConnection connection, TErrorLine errorLine, std::string what,
                       QObject* parent)
    : QObject(parent), fConnection(std::move(connection)), fErrorLine(std::move(errorLine)),
      fWhat(std::move(what)) {
    bool ok = false;
    if (const int interval = qEnvironmentVariableIntValue("NBSETUP_SINK_REPORT_MS", &ok);
        ok && interval > 0)
        fReportIntervalMs = interval;
    fClock.start();
    // Counts of missed calls are said when their interval is over, also for a
    // sink that has gone quiet since.
    fReportTimer.setInterval(std::min(1000, fReportIntervalMs));
    connect(&fReportTimer, &QTimer::timeout, this, &TSinkCalls::ReportPending);
    fReportTimer.start();
}

TSinkCalls::~TSinkCalls() = default;

TSinkCalls::TAdmit TSinkCalls::Admit(const TFlow& flow) {
    if (flow.InFlight < (flow.Answering ? kMaxCallsInFlight : 1))
        return TAdmit::Send;
    if (flow.Answering && flow.Backlog.size() < kMaxBacklog)
        return TAdmit::Queue;
    return TAdmit::Miss;
}

void TSinkCalls::Send(const QString& key, TFlow& flow, QDBusMessage call,
                      const std::string& errorLine) {
    if (!FitsInMessage(call.arguments())) {
        Missed(key, flow, errorLine + " (too large for one D-Bus message)");
        return;
    }
    ++flow.InFlight;
    call.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(fConnection.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key, errorLine](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const auto found = fFlows.find(key);
                if (found == fFlows.end())
                    return; // the client was forgotten meanwhile
                TFlow& flow = found->second;
                --flow.InFlight;
                flow.Answering = !done->isError();
                if (!flow.Answering) {
                    Missed(key, flow, errorLine);
                    // What waited for a sink that stopped answering is missed too.
                    while (!flow.Backlog.empty()) {
                        Missed(key, flow, flow.Backlog.front().ErrorLine);
                        flow.Backlog.pop_front();
                    }
                    return;
                }
                // The next calls waiting for this sink go out in their order.
                while (flow.InFlight < kMaxCallsInFlight && !flow.Backlog.empty()) {
                    TQueued next = std::move(flow.Backlog.front());
                    flow.Backlog.pop_front();
                    Send(key, flow, std::move(next.Call), next.ErrorLine);
                }
                // The flow stays until its client is forgotten: making it again
                // for every burst of calls would cost more than keeping it.
            });
}

void TSinkCalls::Missed(const QString& key, TFlow& flow, const std::string& errorLine) {
    if (errorLine.empty()) // calls without an error line (the heart beat) never report
        return;
    ++flow.Missed;
    flow.ErrorLine = errorLine;
    if (flow.ReportedAt == 0 || fClock.elapsed() - flow.ReportedAt >= fReportIntervalMs)
        Report(key, flow);
}

void TSinkCalls::Report(const QString& key, TFlow& flow) {
    if (flow.Missed == 1) {
        fErrorLine(flow.ErrorLine);
    } else {
        const QString service = key.section(QLatin1Char(' '), 0, 0);
        fErrorLine(flow.ErrorLine + " (" + std::to_string(flow.Missed) + " " + fWhat +
                   " to client " + service.toStdString() + " missed since it was last reported)");
    }
    flow.Missed = 0;
    flow.ReportedAt = std::max<qint64>(1, fClock.elapsed());
}

void TSinkCalls::ReportPending() {
    const qint64 now = fClock.elapsed();
    for (auto& [key, flow] : fFlows)
        if (flow.Missed > 0 && now - flow.ReportedAt >= fReportIntervalMs)
            Report(key, flow);
}

void TSinkCalls::ForgetClient(const QString& service) {
    const QString prefix = service + QLatin1Char(' ');
    for (auto it = fFlows.begin(); it != fFlows.end();) {
        if (!it->first.startsWith(prefix)) {
            ++it;
            continue;
        }
        if (it->second.Missed > 0) // what it missed last is still said
            Report(it->first, it->second);
        it = fFlows.erase(it);
    }
}

} // namespace nb
