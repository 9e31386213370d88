/*
 * Polls the loaded setup file on a timer, which Start must begin, and reports an outside change
 * once for each distinct state of the file.
 */
#include "app/SetupFileWatcher.h"

namespace nb {

TSetupFileWatcher::TSetupFileWatcher(TSetupDocument& document, IStatusSink& status,
                                     TChangeHandler onChange, QObject* parent)
    : QObject(parent), fDocument(document), fStatus(status), fOnChange(std::move(onChange)) {
    connect(&fTimer, &QTimer::timeout, this, &TSetupFileWatcher::Check);
}

void TSetupFileWatcher::Start(int intervalMs) {
    fTimer.start(intervalMs);
}

void TSetupFileWatcher::Check() {
    // A load or a save in progress changes the file and what NB Setup knows of it.
    if (fDocument.Loading() || fDocument.FileName().empty() || !fDocument.ChangedOnDisk())
        return;
    const std::string& file = fDocument.FileName();
    const TFileIdentity now = FileIdentity(file);
    // The same file with the same identity as last announced means this edit was already reported;
    // a further edit or another file name reports again.
    if (file == fAnnouncedFile && now == fAnnounced)
        return;
    fAnnouncedFile = file;
    fAnnounced = now;
    fStatus.AddStatusMessage("Setup file " + file +
                             " was changed by another program; NB Setup does not save over it. "
                             "Load it again to take the change (nbsetupctl load " +
                             file + "), or save with File Save to replace it");
    // The handler is optional; without it only the status line is written.
    if (fOnChange)
        fOnChange(file);
}

} // namespace nb
