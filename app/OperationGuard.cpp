/*
 * Holds clients' calls while a long operation runs and replays them afterwards in arrival order.
 * TScope pushes onto a stack of running operations, and BusyChanged fires on the first push and
 * the last pop. The last pop schedules RunWaiting from the event loop. Hold either queues a call
 * within per-client and total limits, refuses it, or returns false so the caller runs it now.
 * Close ends all of this and refuses everything that waits.
 */
#include "app/OperationGuard.h"

#include <QTimer>
#include <utility>

namespace nb {

TOperationGuard::TScope::TScope(TOperationGuard& guard, std::string what) : fGuard(guard) {
    fGuard.fRunning.push_back(std::move(what));
    if (fGuard.fRunning.size() == 1)
        emit fGuard.BusyChanged(true);
}

TOperationGuard::TScope::~TScope() {
    fGuard.fRunning.pop_back();
    if (fGuard.fRunning.empty()) {
        emit fGuard.BusyChanged(false);
        fGuard.ScheduleRun();
    }
}

std::string TOperationGuard::BusyReason() const {
    if (!fClosed.empty())
        return fClosed;
    if (!fRunning.empty())
        return fRunning.front() + " is running; try again when it is done";
    return "calls that came in during a long operation are being answered; try again";
}

bool TOperationGuard::Hold(TCallKind kind, const TCallWeight& weight, std::function<void()> run,
                           std::function<void(const std::string&)> refuse) {
    // RunWaiting sets fLetThrough just before replaying a held call, so the one Hold reached
    // during that replay returns false and the call runs instead of being queued again.
    if (fLetThrough) {
        fLetThrough = false;
        return false;
    }
    if (!fClosed.empty()) {
        refuse(fClosed);
        return true;
    }
    if (!Waiting())
        return false;
    // Once the operation is over, a call that would start another waits its turn
    // like the others; while it runs, it is refused.
    if (kind == TCallKind::LongOperation && Busy()) {
        refuse(BusyReason());
        return true;
    }
    // Each client's queued calls and bytes are counted separately, so one client filling its share
    // still leaves room for the others, up to the total byte limit.
    const auto found = fLoadByClient.find(weight.Client);
    const TLoad load = found == fLoadByClient.end() ? TLoad{} : found->second;
    if (load.Calls >= kMaxWaitingCallsPerClient ||
        load.Bytes + weight.Bytes > kMaxWaitingBytesPerClient ||
        fWaitingBytes + weight.Bytes > kMaxWaitingBytes) {
        refuse("too many calls wait already: " + BusyReason());
        return true;
    }
    Count(weight, true);
    Enqueue({std::move(run), std::move(refuse), false, weight});
    return true;
}

void TOperationGuard::Count(const TCallWeight& weight, bool add) {
    // Entries are removed when their call count reaches zero, so the map holds only clients with
    // calls waiting.
    TLoad& load = fLoadByClient[weight.Client];
    if (add) {
        ++load.Calls;
        load.Bytes += weight.Bytes;
        fWaitingBytes += weight.Bytes;
        return;
    }
    --load.Calls;
    load.Bytes -= weight.Bytes;
    fWaitingBytes -= weight.Bytes;
    if (load.Calls == 0)
        fLoadByClient.erase(weight.Client);
}

void TOperationGuard::RunWhenFree(std::function<void()> work) {
    if (!Waiting()) {
        work();
        return;
    }
    Enqueue({std::move(work), {}, false, {}});
}

void TOperationGuard::RequestStop(std::function<void()> stop) {
    if (!Waiting()) {
        stop();
        return;
    }
    // Only one stop is queued; later stop requests are dropped, and the caller keeps the strongest
    // confirmation itself.
    for (const TWaiting& waiting : fWaiting)
        if (waiting.Stop)
            return;
    Enqueue({std::move(stop), {}, true, {}});
}

void TOperationGuard::Close(std::string reason) {
    fClosed = std::move(reason);
    // What still waits would find the setup gone.
    std::deque<TWaiting> refused;
    // Swapping first leaves fWaiting empty before any refuse callback runs, so a callback that
    // queues again cannot change the deque being walked. Entries without a refuse callback (stops
    // and RunWhenFree work) are dropped without running.
    refused.swap(fWaiting);
    for (TWaiting& waiting : refused)
        if (waiting.Refuse) {
            Count(waiting.Weight, false);
            waiting.Refuse(fClosed);
        }
}

void TOperationGuard::Enqueue(TWaiting waiting) {
    fWaiting.push_back(std::move(waiting));
    ScheduleRun();
}

void TOperationGuard::ScheduleRun() {
    // From the event loop, not from inside the operation's last steps: the call
    // that started the operation is answered first.
    if (fRunScheduled || Busy() || fWaiting.empty())
        return;
    fRunScheduled = true;
    QTimer::singleShot(0, this, [this] {
        fRunScheduled = false;
        RunWaiting();
    });
}

void TOperationGuard::RunWaiting() {
    // The loop stops as soon as a replayed call starts a new operation; the rest wait until that
    // scope's destructor schedules another run.
    while (!Busy() && !fWaiting.empty()) {
        TWaiting next = std::move(fWaiting.front());
        fWaiting.pop_front();
        if (next.Refuse)
            Count(next.Weight, false);
        fLetThrough = !next.Stop && next.Refuse != nullptr;
        next.Run();
        fLetThrough = false;
    }
}

} // namespace nb
