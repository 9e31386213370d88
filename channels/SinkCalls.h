#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>

// Calls to the clients' sink objects (the automation events, the DDE advises).
//
// The calls go out asynchronously and each waits for its reply on its own: a
// client that is slow, hung or gone delays nobody else, and NBSetup's main loop
// never waits. A sink that fails, or has not replied within the call time-out,
// gives the call's error line. Each sink still receives its calls in the order
// they were posted, as D-Bus keeps the order between two connections.
//
// A sink that does not keep up costs the others little: it has at most
// kMaxCallsInFlight calls on their way to it, and once a call to it failed (no
// answer within the time-out, or an error) only one, until it answers again. An
// answering sink's further calls wait in order (up to kMaxBacklog) for its calls
// to finish; beyond that, and for a sink that does not answer, they are not sent
// and count as missed. A sink that misses calls is reported when it first does,
// then at most once per report interval with the number it missed, instead of
// one status line per call. A call larger than a bus message carries is never
// sent (the bus would drop NB Setup's connection for it): it counts as missed.

namespace nb {

class TSinkCalls : public QObject {
    Q_OBJECT
public:
    // How long a sink has to acknowledge a call before it counts as not answering.
    static constexpr int kCallTimeoutMs = 5000;
    // Calls on their way to one sink that answers; to one that does not, one.
    static constexpr int kMaxCallsInFlight = 16;
    // Calls that wait, in order, for an answering sink's calls to finish.
    static constexpr std::size_t kMaxBacklog = 256;
    // A sink that misses calls is reported at most this often (the environment
    // variable NBSETUP_SINK_REPORT_MS overrides it; tests shorten it).
    static constexpr int kReportIntervalMs = 10000;

    using TErrorLine = std::function<void(const std::string& line)>;

    // errorLine writes a report; what names the calls in it ("events").
    TSinkCalls(QDBusConnection connection, TErrorLine errorLine, std::string what,
               QObject* parent = nullptr);
    ~TSinkCalls() override;

    // Posts a call to the sink at path of the client service. make builds the call
    // only when it is sent or kept: a missed call costs no message. errorLine (when
    // not empty) is written when the call is missed.
    template <class Make>
    void Post(const QString& service, const QString& path, const std::string& errorLine,
              Make&& make) {
        const QString key = service + QLatin1Char(' ') + path;
        TFlow& flow = fFlows[key];
        switch (Admit(flow)) {
        case TAdmit::Send:
            Send(key, flow, make(), errorLine);
            break;
        case TAdmit::Queue:
            flow.Backlog.push_back({make(), errorLine});
            break;
        case TAdmit::Miss:
            Missed(key, flow, errorLine);
            break;
        }
    }

    // A client has gone: what is known of its sinks goes too, after a last report
    // of what it missed. Until then each sink's state is kept.
    void ForgetClient(const QString& service);

private:
    // A call waiting for one of its sink's calls to finish.
    struct TQueued {
        QDBusMessage Call;
        std::string ErrorLine;
    };
    // The delivery state of one sink (a client's service and the sink's path).
    struct TFlow {
        int InFlight = 0;
        std::deque<TQueued> Backlog; // calls for an answering sink, in order
        bool Answering = true;       // false from a failed call until a call succeeds
        int Missed = 0;              // calls not delivered since the last report
        std::string ErrorLine;       // the last missed call's error line
        qint64 ReportedAt = 0;       // when it was last reported (0: never)
    };
    enum class TAdmit { Send, Queue, Miss };

    static TAdmit Admit(const TFlow& flow);
    void Send(const QString& key, TFlow& flow, QDBusMessage call, const std::string& errorLine);
    void Missed(const QString& key, TFlow& flow, const std::string& errorLine);
    void Report(const QString& key, TFlow& flow);
    void ReportPending();

    QDBusConnection fConnection;
    TErrorLine fErrorLine;
    std::string fWhat;
    std::unordered_map<QString, TFlow> fFlows;
    QElapsedTimer fClock;
    QTimer fReportTimer;
    int fReportIntervalMs = kReportIntervalMs;
};

} // namespace nb
