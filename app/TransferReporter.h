#pragma once

#include "db/ParameterTransfer.h"

#include <QElapsedTimer>
#include <cstddef>
#include <functional>

namespace nb {

// An import or a refresh as the program shows it: its status lines go to the
// status log; between records the window and the clients are let through now and
// then (the work runs on the main thread), and how far it is goes to the
// listener: the window's progress bar, or a line on standard error without one.
class TTransferReporter : public ITransferProgress {
public:
    using TListener = std::function<void(std::size_t done, std::size_t total)>;
    explicit TTransferReporter(IStatusSink& status) : fStatus(status) {}

    void SetListener(TListener listener) { fListener = std::move(listener); }

    void AddStatusMessage(std::string_view text) override { fStatus.AddStatusMessage(text); }
    void Progress(std::size_t done, std::size_t total) override;

    // The listener of a run without a window: a status line at every tenth of a
    // long run and at its end.
    static TListener StatusLines(IStatusSink& status);

private:
    IStatusSink& fStatus;
    TListener fListener;
    QElapsedTimer fSinceEvents;
};

} // namespace nb
