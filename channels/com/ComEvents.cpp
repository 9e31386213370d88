#include "channels/com/ComEvents.h"

#include "channels/VariantWire.h"
#include "channels/com/ComTypeLibrary.h"
#include "platform/core/DateTimeSeparators.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDateTime>

namespace nb {

std::string HeartBeatText() {
    const TDateTimeSeparators sep = GetDateTimeSeparators();
    QString text = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    text.replace(QLatin1Char('/'), QLatin1Char(sep.Date));
    text.replace(QLatin1Char(':'), QLatin1Char(sep.Time));
    return text.toStdString();
}

TComEvents::TComEvents(IComOwner& owner, QDBusConnection connection, TObjectWalk walk,
                       QObject* parent)
    : QObject(parent), fOwner(owner), fConnection(std::move(connection)), fWalk(std::move(walk)),
      fLastAppID(kServerAppID) {
    bool ok = false;
    if (const int interval = qEnvironmentVariableIntValue("NBSETUP_SINK_REPORT_MS", &ok);
        ok && interval > 0)
        fReportIntervalMs = interval;
    fClock.start();
    // Counts of missed events are said when their interval is over, also for a
    // sink that has gone quiet since.
    fReportTimer.setInterval(std::min(1000, fReportIntervalMs));
    connect(&fReportTimer, &QTimer::timeout, this, &TComEvents::ReportPending);
    fReportTimer.start();
}

TComEvents::~TComEvents() = default;

bool TComEvents::AnyObject() {
    bool any = false;
    fWalk([&](TNBSetupCom&) { any = true; });
    return any;
}

void TComEvents::FanOut(const char* event, const QStringList& arguments,
                        std::string_view requestLine, std::string errorLine) {
    fOwner.RequestLine(requestLine);
    QVariantList values;
    for (const QString& argument : arguments)
        values.push_back(argument);
    try {
        fWalk([&](TNBSetupCom& object) {
            for (const TComSink& sink : object.Sinks()) {
                if (sink.Service.isEmpty() || sink.Path.isEmpty())
                    continue;
                const QString key = sink.Service + QLatin1Char(' ') + sink.Path;
                TSinkFlow& flow = fFlows[key];
                const bool send = flow.InFlight < (flow.Answering ? kMaxCallsInFlight : 1);
                if (!send && !(flow.Answering && flow.Backlog.size() < kMaxBacklog)) {
                    Missed(key, flow, errorLine); // no message is made for it
                    continue;
                }
                QDBusMessage call = QDBusMessage::createMethodCall(
                    sink.Service, sink.Path, QString::fromLatin1(TComTypeLibrary::kEventsInterface),
                    QString::fromLatin1(event));
                call.setArguments(values);
                if (send)
                    Send(key, flow, std::move(call), errorLine);
                else
                    flow.Backlog.push_back({std::move(call), errorLine});
            }
        });
    } catch (const std::exception& error) {
        // A failure walking the list ends the fan-out, and says so.
        fOwner.ErrorLine(std::string("COM - event ") + event + " not sent to every client - " +
                         error.what());
    }
}

void TComEvents::Send(const QString& key, TSinkFlow& flow, QDBusMessage call,
                      const std::string& errorLine) {
    ++flow.InFlight;
    auto* watcher = new QDBusPendingCallWatcher(fConnection.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key, errorLine](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const auto found = fFlows.find(key);
                if (found == fFlows.end())
                    return; // the client was forgotten meanwhile
                TSinkFlow& flow = found->second;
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
                // The next events waiting for this sink go out in their order.
                while (flow.InFlight < kMaxCallsInFlight && !flow.Backlog.empty()) {
                    TQueuedEvent next = std::move(flow.Backlog.front());
                    flow.Backlog.pop_front();
                    Send(key, flow, std::move(next.Call), next.ErrorLine);
                }
                if (flow.InFlight == 0 && flow.Missed == 0)
                    fFlows.erase(found);
            });
}

void TComEvents::Missed(const QString& key, TSinkFlow& flow, const std::string& errorLine) {
    if (errorLine.empty()) // the heart beat never reports
        return;
    ++flow.Missed;
    flow.ErrorLine = errorLine;
    if (flow.ReportedAt == 0 || fClock.elapsed() - flow.ReportedAt >= fReportIntervalMs)
        Report(key, flow);
}

void TComEvents::Report(const QString& key, TSinkFlow& flow) {
    if (flow.Missed == 1) {
        fOwner.ErrorLine(flow.ErrorLine);
    } else {
        const QString service = key.section(QLatin1Char(' '), 0, 0);
        fOwner.ErrorLine(flow.ErrorLine + " (" + std::to_string(flow.Missed) +
                         " events to client " + service.toStdString() +
                         " missed since it was last reported)");
    }
    flow.Missed = 0;
    flow.ReportedAt = std::max<qint64>(1, fClock.elapsed());
}

void TComEvents::ReportPending() {
    const qint64 now = fClock.elapsed();
    for (auto& [key, flow] : fFlows)
        if (flow.Missed > 0 && now - flow.ReportedAt >= fReportIntervalMs)
            Report(key, flow);
}

void TComEvents::ForgetClient(const QString& service) {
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

namespace {

QString Q(std::string_view text) {
    return WireText(text);
}

} // namespace

void TComEvents::RaiseResetAll(std::string_view appId) {
    FanOut("OnResetAllParams", {Q(appId)}, "COM - Triggering ReInitialize event",
           "Error 304: COM Client not responding to ReInitialize..");
}

void TComEvents::RaiseShutdown(std::string_view appId) {
    fLastAppID = appId;
    FanOut("OnAppShutdown", {Q(fLastAppID)}, "COM - Triggering App Shutdown event",
           "Error 306: COM Client not responding NB Setup Shutdown..");
}

void TComEvents::RaiseResetCOM(std::string_view appId) {
    fLastAppID = appId;
    FanOut("OnResetCOMParams", {Q(fLastAppID)}, "COM - Triggering Reset COM event",
           "COM - Client not responding to Reset COM..");
}

void TComEvents::RaiseDecoder(std::string_view appId) {
    fLastAppID = appId;
    FanOut("OnDecoderParamsChange", {Q(fLastAppID)}, "COM - Triggering Reset Decoder Params event",
           "Error 307: COM Client not responding to Refresh NB Decode Parms..");
}

void TComEvents::RaiseMux() {
    FanOut("OnMuxParamsChange", {Q(fLastAppID)}, "COM - Triggering Reset NB Mux Params event",
           "Error 308: COM Client not responding to Refresh NB Mux Parms..");
}

void TComEvents::RaiseRtuServer() {
    FanOut("OnRtuServerParamsChange", {Q(fLastAppID)},
           "COM - Triggering Reset NB Rtu Serve Params event",
           "Error 309: COM Client not responding to Refresh NB Rtu Parms..");
}

void TComEvents::RaiseSensorDecode(std::string_view topic, std::string_view station,
                                   std::string_view sensor) {
    FanOut("OnSensorDecodeParamsChange", {Q(fLastAppID), Q(topic), Q(station), Q(sensor)},
           "COM - Triggering Reset Sensor Decode event",
           "Error 311: COM Client not responding to Refresh Sensor Decode Parms..");
}

void TComEvents::RaiseDAPS() {
    FanOut("OnDAPSParamsChange", {Q(fLastAppID)}, "COM - Triggering Reset DAPS Params event",
           "Error 310: COM Client not responding to Refresh NB Daps Parms..");
}

void TComEvents::RaiseDDS() {
    FanOut("OnDDSParamsChange", {Q(fLastAppID)}, "COM - Triggering Reset DDS Params event",
           "Error 314: COM Client not responding to Refresh NB DDS Parms..");
}

void TComEvents::RaiseItemChange(std::string_view appId, std::string_view item,
                                 std::string_view value) {
    FanOut("OnItemChange", {Q(appId), Q(item), Q(value)},
           "COM - Triggering Item change event for " + std::string(item),
           "Error 312: COM Client not responding to item change event for " + std::string(item));
}

void TComEvents::RaiseUserLogin(std::string_view appId, std::string_view user,
                                std::string_view access) {
    fLastAppID = appId;
    FanOut("OnUserLoginChange", {Q(fLastAppID), Q(user), Q(access)},
           "COM - Triggering User Login change event",
           "Error 313: COM Client not responding to user login change..");
}

void TComEvents::RaiseHeartBeat(std::string_view appId) {
    try {
        fLastAppID = appId;
        FanOut("OnHeartBeat", {Q(fLastAppID), Q(HeartBeatText())}, "COM - Triggering Heart Beat",
               "");
    } catch (const std::exception&) {
        // The heart beat never reports.
    }
}

bool TComEvents::SetItemChange(std::string_view appId, std::string_view item,
                               std::string_view value) {
    if (!AnyObject())
        return false;
    RaiseItemChange(appId, item, value);
    return true;
}

bool TComEvents::UserLoginChange(std::string_view appId, std::string_view user,
                                 std::string_view access) {
    if (!AnyObject())
        return false;
    fLastAppID = appId;
    fOwner.ApplyClientLogin(std::string(user), std::string(access), appId != kServerAppID);
    std::string current, currentAccess;
    fOwner.CurrentUser(current, currentAccess);
    RaiseUserLogin(fLastAppID, current, access);
    return true;
}

bool TComEvents::ResetAllWithLastAppID() {
    if (!AnyObject())
        return false;
    RaiseResetAll(fLastAppID);
    return true;
}

} // namespace nb
