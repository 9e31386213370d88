#pragma once

#include "channels/CallGate.h"

#include <QObject>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

// The one rule for long operations. A load, an import, a refresh, an export and
// the shutdown run on the main thread and let the event loop through now and then,
// so that the window paints and the progress moves. What arrives meanwhile must
// not run inside them:
//  - a client's call waits and runs once the operation is done, in arrival order
//    (its reply is delayed), so that it applies to the result and is never
//    overwritten or undone by it; a call that would start a long operation itself
//    is refused at once (ICallGate);
//  - a stop request (a signal, the window's close) is remembered and runs once,
//    in its turn after the operation;
//  - the program's own timed work (the periodic save, the reload offer) waits too.
// Operations nest: a load runs the database's import and refresh inside its own
// scope. The window takes its commands away while an operation runs, and the
// timers that could start one ask Busy() first, so nothing else enters one.
class TOperationGuard : public QObject, public ICallGate {
    Q_OBJECT
public:
    explicit TOperationGuard(QObject* parent = nullptr) : QObject(parent) {}

    // One long operation, for the life of the scope. what names it for refusals
    // ("the load of /srv/NIMBARA.INI").
    class TScope {
    public:
        TScope(TOperationGuard& guard, std::string what);
        ~TScope();
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        TOperationGuard& fGuard;
    };

    // True while an operation runs.
    bool Busy() const { return !fRunning.empty(); }
    // True while calls must wait: an operation runs, or what waited for one has not
    // all run yet.
    bool Waiting() const { return Busy() || !fWaiting.empty(); }
    // Why work cannot start now: "the load of X is running", or the closing reason.
    std::string BusyReason() const;

    // Runs work now when nothing holds, else once everything before it has run.
    void RunWhenFree(std::function<void()> work);
    // A stop request: runs stop now when nothing holds, else in its turn. A stop
    // that already waits is not queued again.
    void RequestStop(std::function<void()> stop);
    // The program has shut down: calls waiting now and every later one are
    // refused with reason.
    void Close(std::string reason);
    bool Closed() const { return !fClosed.empty(); }

    // What may wait at once: a client that sends more while an operation runs is
    // refused, so that no client can make the waiting calls fill the memory.
    static constexpr std::size_t kMaxWaitingCallsPerClient = 256;
    static constexpr std::size_t kMaxWaitingBytesPerClient = std::size_t{64} << 20;
    static constexpr std::size_t kMaxWaitingBytes = std::size_t{256} << 20;

    // ICallGate
    bool Holding() const override { return fLetThrough || !fClosed.empty() || Waiting(); }
    bool Hold(TCallKind kind, const TCallWeight& weight, std::function<void()> run,
              std::function<void(const std::string& why)> refuse) override;

signals:
    // An operation began (true) or the last one ended (false).
    void BusyChanged(bool busy);

private:
    struct TWaiting {
        std::function<void()> Run;
        std::function<void(const std::string&)> Refuse; // none for the program's own work
        bool Stop = false;
        TCallWeight Weight;
    };
    // The weight of what waits, in all and per client.
    struct TLoad {
        std::size_t Calls = 0, Bytes = 0;
    };
    void Count(const TCallWeight& weight, bool add);
    void Enqueue(TWaiting waiting);
    void ScheduleRun();
    // Runs what waits, in order, until something starts an operation again.
    void RunWaiting();

    std::vector<std::string> fRunning;
    std::deque<TWaiting> fWaiting;
    std::map<std::string, TLoad> fLoadByClient;
    std::size_t fWaitingBytes = 0;
    // The call that is being run now offers itself again: it is let through once.
    bool fLetThrough = false;
    bool fRunScheduled = false;
    std::string fClosed;
};

} // namespace nb
