/*
 * Raises named events on the registered sinks of every object the walk yields, through TSinkCalls,
 * so a slow or gone client holds up no one. Each Raise method names the member to call, the
 * request line logged first, and the error line reported when a client fails or misses the call.
 * Several Raise methods record their application ID in fLastAppID, and the raises that take no ID
 * send that last one, so the order of raises matters. SetItemChange, UserLoginChange and
 * ResetAllWithLastAppID return false and raise nothing when no object exists.
 */
#include "channels/com/ComEvents.h"

#include "channels/VariantWire.h"
#include "channels/com/ComTypeLibrary.h"
#include "platform/core/DateTimeSeparators.h"

#include <QDBusMessage>
#include <QDateTime>

namespace nb {

std::string HeartBeatText() {
    // The configured separators replace the format's '/' and ':'. For example, a date separator
    // '-' and a time separator '.' give yyyy-MM-dd HH.mm.ss in local time.
    const TDateTimeSeparators sep = GetDateTimeSeparators();
    QString text = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    text.replace(QLatin1Char('/'), QLatin1Char(sep.Date));
    text.replace(QLatin1Char(':'), QLatin1Char(sep.Time));
    return text.toStdString();
}

// Call failures are written through the owner's error line, and fLastAppID holds the server's ID
// until a raise records another.
TComEvents::TComEvents(IComOwner& owner, QDBusConnection connection, TObjectWalk walk,
                       QObject* parent)
    : QObject(parent), fOwner(owner), fWalk(std::move(walk)), fLastAppID(kServerAppID),
      fCalls(
          std::move(connection), [this](const std::string& line) { fOwner.ErrorLine(line); },
          "events", this) {}

TComEvents::~TComEvents() = default;

// True when the walk yields at least one object.
bool TComEvents::AnyObject() {
    bool any = false;
    fWalk([&](TNBSetupCom&) { any = true; });
    return any;
}

void TComEvents::FanOut(const char* event, const QStringList& arguments,
                        std::string_view requestLine, std::string errorLine) {
    fOwner.RequestLine(requestLine);
    // The arguments are converted once, and every call built below shares that one list.
    QVariantList values;
    for (const QString& argument : arguments)
        values.push_back(argument);
    try {
        fWalk([&](TNBSetupCom& object) {
            for (const TComSink& sink : object.Sinks()) {
                // A sink without a service or a path cannot be addressed, so it is skipped without
                // a report.
                if (sink.Service.isEmpty() || sink.Path.isEmpty())
                    continue;
                // Post runs this lambda before it returns, and only for a call that is sent or
                // queued, so capturing values and sink by reference holds.
                fCalls.Post(sink.Service, sink.Path, event, errorLine, [&] {
                    QDBusMessage call = QDBusMessage::createMethodCall(
                        sink.Service, sink.Path,
                        QString::fromLatin1(TComTypeLibrary::kEventsInterface),
                        QString::fromLatin1(event));
                    call.setArguments(values);
                    return call;
                });
            }
        });
    } catch (const std::exception& error) {
        // A failure walking the list ends the fan-out, and says so.
        fOwner.ErrorLine(std::string("COM - event ") + event + " not sent to every client - " +
                         error.what());
    }
}

void TComEvents::ForgetClient(const QString& service) {
    fCalls.ForgetClient(service);
}

namespace {

QString Q(std::string_view text) {
    return WireText(text);
}

} // namespace

void TComEvents::RaiseResetAll(std::string_view appId) {
    // Reset-all sends its own appId and leaves fLastAppID as it was.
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

// Sends the application ID of the last raise that recorded one.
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
    // After the last application ID, the topic, station and sensor travel as texts, in that order.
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
    // Item changes leave fLastAppID as it was; the item's name goes into both the request line and
    // the error line.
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
        // The empty error line means failed or missed heart beats are never written, while the
        // catch keeps any exception from building the text or fanning out inside this method.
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
    // The login is applied before the event and is marked as coming from a client whenever appId
    // is not the server's. The event then carries the user name that the owner reports as current
    // afterwards.
    fOwner.ApplyClientLogin(std::string(user), std::string(access), appId != kServerAppID);
    std::string current, currentAccess;
    fOwner.CurrentUser(current, currentAccess);
    RaiseUserLogin(fLastAppID, current, access);
    return true;
}

bool TComEvents::ResetAllWithLastAppID() {
    if (!AnyObject())
        return false;
    // Resends reset-all with whatever application ID was recorded last.
    RaiseResetAll(fLastAppID);
    return true;
}

} // namespace nb
