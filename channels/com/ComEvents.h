#pragma once

#include "channels/com/ComOwner.h"
#include "channels/com/NBSetupCom.h"
#include "store/StoreServices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

// The events of the automation objects: each raising operation calls its event on
// every sink of every live object, in list order.
//
// The calls go out asynchronously, all at once, and each waits for its reply on
// its own: a client that is slow, hung or gone delays nobody else, and NBSetup's
// main loop never waits. A sink that fails, or has not replied within the call
// time-out, gives the operation's error line. Each sink still receives its events
// in the order they were raised, as D-Bus keeps the order between two connections.
//
// A sink that does not keep up costs the others little: it has at most
// kMaxCallsInFlight events on their way to it, and once a call to it failed (no
// answer within the time-out, or an error) only one, until it answers again. An
// answering sink's further events wait in order (up to kMaxBacklog) for its calls
// to finish; beyond that, and for a sink that does not answer, they are not sent
// and count as missed. A sink that misses events
// is reported when it first does, then at most once per report interval with the
// number it missed, instead of one status line per event.

namespace nb {

// Now as "yyyy/mm/dd hh:mm:ss" with the host's date and time separators: the
// heart beat's time stamp and IsAlive's answer.
std::string HeartBeatText();

class TComEvents : public QObject, public IItemChangeSink {
    Q_OBJECT
public:
    // How long a sink has to acknowledge an event before it counts as not answering.
    static constexpr int kCallTimeoutMs = 5000;
    // Events on their way to one sink that answers; to one that does not, one.
    static constexpr int kMaxCallsInFlight = 16;
    // Events that wait, in order, for an answering sink's calls to finish.
    static constexpr std::size_t kMaxBacklog = 256;
    // A sink that misses events is reported at most this often (the environment
    // variable NBSETUP_SINK_REPORT_MS overrides it; tests shorten it).
    static constexpr int kReportIntervalMs = 10000;
    using TObjectWalk = std::function<void(const std::function<void(TNBSetupCom&)>&)>;

    // walk visits the live objects in creation order under the object list's lock.
    TComEvents(IComOwner& owner, QDBusConnection connection, TObjectWalk walk,
               QObject* parent = nullptr);
    ~TComEvents() override;

    // The identifier sent by the operations that do not take their caller's own.
    const std::string& LastAppID() const { return fLastAppID; }

    void RaiseResetAll(std::string_view appId);
    void RaiseShutdown(std::string_view appId);
    void RaiseResetCOM(std::string_view appId);
    void RaiseDecoder(std::string_view appId);
    void RaiseMux();
    void RaiseRtuServer();
    void RaiseSensorDecode(std::string_view topic, std::string_view station,
                           std::string_view sensor);
    void RaiseDAPS();
    void RaiseDDS();
    void RaiseItemChange(std::string_view appId, std::string_view item, std::string_view value);
    void RaiseUserLogin(std::string_view appId, std::string_view user, std::string_view access);
    void RaiseHeartBeat(std::string_view appId);

    // The running object's SetItemChange, for a change of a linked store item.
    // False when no automation object is alive.
    bool SetItemChange(std::string_view appId, std::string_view item,
                       std::string_view value) override;
    // The running object's UserLoginChange for a login on NBSetup's own window.
    bool UserLoginChange(std::string_view appId, std::string_view user, std::string_view access);
    // The running object's ResetAllParams with LastAppID (the ReInitialize
    // command). False when no automation object is alive.
    bool ResetAllWithLastAppID();

    // A client's objects were released: what is known of its sinks goes too.
    void ForgetClient(const QString& service);

private:
    bool AnyObject();
    // requestLine is written while all messages are shown; errorLine (when not
    // empty) for each sink that fails.
    void FanOut(const char* event, const QStringList& arguments, std::string_view requestLine,
                std::string errorLine);

    // An event waiting for one of its sink's calls to finish.
    struct TQueuedEvent {
        QDBusMessage Call;
        std::string ErrorLine;
    };
    // The delivery state of one sink (a client's service and the sink's path).
    struct TSinkFlow {
        int InFlight = 0;
        std::deque<TQueuedEvent> Backlog; // events for an answering sink, in order
        bool Answering = true;            // false from a failed call until a call succeeds
        int Missed = 0;                   // events not delivered since the last report
        std::string ErrorLine;            // the last missed event's error line
        qint64 ReportedAt = 0;            // when it was last reported (0: never)
    };
    void Send(const QString& key, TSinkFlow& flow, QDBusMessage call, const std::string& errorLine);
    void Missed(const QString& key, TSinkFlow& flow, const std::string& errorLine);
    void Report(const QString& key, TSinkFlow& flow);
    void ReportPending();

    IComOwner& fOwner;
    QDBusConnection fConnection;
    TObjectWalk fWalk;
    std::string fLastAppID;
    std::unordered_map<QString, TSinkFlow> fFlows;
    QElapsedTimer fClock;
    QTimer fReportTimer;
    int fReportIntervalMs = kReportIntervalMs;
};

} // namespace nb
