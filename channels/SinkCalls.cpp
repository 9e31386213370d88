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

void TSinkCalls::Send(const QString& key, TFlow& flow, QDBusMessage call, TFailure failure) {
    if (!FitsInMessage(call.arguments())) {
        failure.ErrorLine += " (too large for one D-Bus message)";
        Missed(key, flow, failure);
        return;
    }
    ++flow.InFlight;
    call.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(fConnection.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key, failure = std::move(failure)](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                Finished(key, done->reply(), failure);
            });
}

void TSinkCalls::Finished(const QString& key, const QDBusMessage& reply, const TFailure& failure) {
    const auto found = fFlows.find(key);
    if (found == fFlows.end())
        return; // the client was forgotten meanwhile
    TFlow& flow = found->second;
    --flow.InFlight;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // An error the client itself sent back (a sink that does not serve this
        // call, or failed it) is an answer: the call failed, but the sink is
        // there and keeps its calls. An error from anyone else (our own time-out,
        // the bus saying the client has gone) means the sink did not answer.
        flow.Answering = reply.service() == key.section(QLatin1Char(' '), 0, 0);
        Missed(key, flow, failure);
        if (!flow.Answering) {
            // What waited for a sink that stopped answering is missed too.
            while (!flow.Backlog.empty()) {
                Missed(key, flow, flow.Backlog.front().Failure);
                flow.Backlog.pop_front();
            }
            return;
        }
    } else {
        flow.Answering = true;
    }
    // The next calls waiting for this sink go out in their order.
    while (flow.InFlight < kMaxCallsInFlight && !flow.Backlog.empty()) {
        TQueued next = std::move(flow.Backlog.front());
        flow.Backlog.pop_front();
        Send(key, flow, std::move(next.Call), std::move(next.Failure));
    }
    // The flow stays until its client is forgotten: making it again for every
    // burst of calls would cost more than keeping it.
}

void TSinkCalls::Missed(const QString& key, TFlow& flow, const TFailure& failure) {
    if (failure.ErrorLine.empty()) // calls without an error line (the heart beat) never report
        return;
    TReport& report = flow.Reports[failure.Kind];
    ++report.Missed;
    report.ErrorLine = failure.ErrorLine;
    if (report.ReportedAt == 0 || fClock.elapsed() - report.ReportedAt >= fReportIntervalMs)
        Report(key, report);
}

void TSinkCalls::Report(const QString& key, TReport& report) {
    if (report.Missed == 1) {
        fErrorLine(report.ErrorLine);
    } else {
        const QString service = key.section(QLatin1Char(' '), 0, 0);
        fErrorLine(report.ErrorLine + " (" + std::to_string(report.Missed) + " " + fWhat +
                   " to client " + service.toStdString() + " missed since it was last reported)");
    }
    report.Missed = 0;
    report.ReportedAt = std::max<qint64>(1, fClock.elapsed());
}

void TSinkCalls::ReportPending() {
    const qint64 now = fClock.elapsed();
    for (auto& [key, flow] : fFlows)
        for (auto& [kind, report] : flow.Reports)
            if (report.Missed > 0 && now - report.ReportedAt >= fReportIntervalMs)
                Report(key, report);
}

void TSinkCalls::ForgetClient(const QString& service) {
    const QString prefix = service + QLatin1Char(' ');
    for (auto it = fFlows.begin(); it != fFlows.end();) {
        if (!it->first.startsWith(prefix)) {
            ++it;
            continue;
        }
        for (auto& [kind, report] : it->second.Reports)
            if (report.Missed > 0) // what it missed last is still said
                Report(it->first, report);
        it = fFlows.erase(it);
    }
}

} // namespace nb
