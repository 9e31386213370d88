#include "app/TransferReporter.h"

#include <QCoreApplication>
#include <string>

namespace nb {
namespace {

// Letting the event loop run after every record would cost more than the records
// (tens of thousands of sensors); a few dozen times a second keeps the window
// painting and the clients answered.
constexpr qint64 kEventsEveryMs = 20;
// Runs of fewer records than this get no progress lines.
constexpr std::size_t kLinesFrom = 50;

} // namespace

void TTransferReporter::Progress(std::size_t done, std::size_t total) {
    if (total > 0 && fListener)
        fListener(done, total);
    // The end of a run (not a call without a count) lets the window show it at once.
    const bool finished = total > 0 && done == total;
    if (!fSinceEvents.isValid() || fSinceEvents.elapsed() >= kEventsEveryMs || finished) {
        QCoreApplication::processEvents();
        fSinceEvents.start();
    }
}

TTransferReporter::TListener TTransferReporter::StatusLines(IStatusSink& status) {
    return [&status, lastTenth = std::size_t(0)](std::size_t done, std::size_t total) mutable {
        // A short run says each of its records anyway.
        if (total < kLinesFrom)
            return;
        const std::size_t tenth = done * 10 / total;
        if (done == 0) {
            lastTenth = 0;
            return;
        }
        if (tenth == lastTenth && done != total)
            return;
        lastTenth = tenth;
        status.AddStatusMessage("Progress: " + std::to_string(done) + " of " +
                                std::to_string(total) + " (" + std::to_string(done * 100 / total) +
                                "%)");
    };
}

} // namespace nb
