#pragma once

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

// Calls to the clients' sink objects (the automation events, the DDE advises).
//
// The calls go out asynchronously and each waits for its reply on its own: a
// client that is slow, hung or gone delays nobody else, and NBSetup's main loop
// never waits. A call that the sink answers with an error, or that it does not
// answer within the call time-out, gives the call's error line. Each sink still
// receives its calls in the order they were posted, as D-Bus keeps the order
// between two connections.
//
// A sink that does not keep up costs the others little: it has at most
// kMaxCallsInFlight calls on their way to it, and once it failed to answer a call
// (no answer within the time-out, or the bus answered for it because it is gone)
// only one, until it answers again. A sink that answers, even with an error,
// stays an answering sink. An answering sink's further calls wait in order (up to
// kMaxBacklog) for its calls to finish; beyond that, and for a sink that does not
// answer, they are not sent and count as missed. Calls that fail or are missed are
// reported per sink and kind of call: the first at once, then at most once per
// report interval with the number since, instead of one status line per call.
// A call larger than a bus message carries is never sent (the bus would drop NB
// Setup's connection for it): it counts as missed.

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

    // Posts a call of the given kind (its member name) to the sink at path of the
    // client service. make builds the call only when it is sent or kept: a missed
    // call costs no message. errorLine (when not empty) is written when the call
    // fails or is missed, bounded per kind as described above.
    template <class Make>
    void Post(const QString& service, const QString& path, std::string_view kind,
              const std::string& errorLine, Make&& make) {
        const QString key = service + QLatin1Char(' ') + path;
        TFlow& flow = fFlows[key];
        switch (Admit(flow)) {
        case TAdmit::Send:
            Send(key, flow, make(), {std::string(kind), errorLine});
            break;
        case TAdmit::Queue:
            flow.Backlog.push_back({make(), {std::string(kind), errorLine}});
            break;
        case TAdmit::Miss:
            Missed(key, flow, {std::string(kind), errorLine});
            break;
        }
    }

    // A client has gone: what is known of its sinks goes too, after a last report
    // of what it missed. Until then each sink's state is kept.
    void ForgetClient(const QString& service);

private:
    // What a call's failure is reported as: its kind and its error line.
    struct TFailure {
        std::string Kind;
        std::string ErrorLine;
    };
    // A call waiting for one of its sink's calls to finish.
    struct TQueued {
        QDBusMessage Call;
        TFailure Failure;
    };
    // The failures of one kind of call to one sink since they were last reported.
    struct TReport {
        int Missed = 0;        // calls failed or not delivered since the last report
        std::string ErrorLine; // the last one's error line
        qint64 ReportedAt = 0; // when this kind was last reported (0: never)
    };
    // The delivery state of one sink (a client's service and the sink's path).
    struct TFlow {
        int InFlight = 0;
        std::deque<TQueued> Backlog; // calls for an answering sink, in order
        bool Answering = true;       // false from an unanswered call until a call is answered
        std::unordered_map<std::string, TReport> Reports; // by kind of call
    };
    enum class TAdmit { Send, Queue, Miss };

    static TAdmit Admit(const TFlow& flow);
    void Send(const QString& key, TFlow& flow, QDBusMessage call, TFailure failure);
    void Finished(const QString& key, const QDBusMessage& reply, const TFailure& failure);
    void Missed(const QString& key, TFlow& flow, const TFailure& failure);
    void Report(const QString& key, TReport& report);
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
