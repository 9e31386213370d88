#pragma once

#include "app/StatusLog.h"
#include "store/SafeFile.h"
#include "store/SetupDocument.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

namespace nb {

// Notices another program's edit of the loaded setup file (an administrator's
// editor) while NB Setup runs, soon after it is written rather than at the next
// save, which would refuse to write over it: the status log says so once per edit
// and onChange is called with the file's name (the window offers to load it
// again). The file is looked at once a second; a stat is all it costs, and an
// editor that writes a new file and renames it over the old one is seen as well.
class TSetupFileWatcher : public QObject {
    Q_OBJECT
public:
    using TChangeHandler = std::function<void(const std::string& fileName)>;
    TSetupFileWatcher(TSetupDocument& document, IStatusSink& status, TChangeHandler onChange,
                      QObject* parent = nullptr);

    void Start(int intervalMs = 1000);
    void Stop() { fTimer.stop(); }
    // Looks at the file now (the timer's tick).
    void Check();

private:
    TSetupDocument& fDocument;
    IStatusSink& fStatus;
    TChangeHandler fOnChange;
    QTimer fTimer;
    // The file as it was when its change was last said, so that it is said once.
    std::string fAnnouncedFile;
    TFileIdentity fAnnounced;
};

} // namespace nb
