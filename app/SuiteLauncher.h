#pragma once

#include "app/StatusLog.h"
#include "store/SetupAccess.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QObject>
#include <string>

// Starting the suite's server programs from the home directory, and keeping the
// data store running. A program "has its window" while it owns the bus name
// com.orvane.Nimbara.Window.<window class>.

namespace nb {

class TSuiteLauncher : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDataStoreWindow = "TfrmDataStoreMain";

    // home ends with '/'. Without a bus no window is ever found.
    TSuiteLauncher(std::string home, TSetupAccess& access, IStatusSink& status, QDBusConnection bus,
                   QObject* parent = nullptr);

    // Starts the program detached, in the home directory; false when it could not
    // be started. (Show modes do not exist here: both start the same way.)
    bool StartProgram(const std::string& commandLine);
    bool StartProcess(const std::string& commandLine);

    // The pollers and the decoder that the general setup enables; the status text
    // of the ones that failed (empty when all started).
    std::string StartSuiteApplications();

    bool WindowExists(const char* windowClass) const;
    // True when the data store's window exists, after starting the program when
    // start is set and waiting up to 11 seconds for its window. The main loop keeps
    // serving during the wait.
    bool EnsureDataStoreRunning(bool start);
    // The watchdog tick: with data-store groups set up, the data store must run.
    void DataStoreWatchdog();

    // Shutdown has begun: the watchdog stops for good and a wait ends now.
    void StopForGood();

private:
    std::string fHome;
    TSetupAccess& fAccess;
    IStatusSink& fStatus;
    QDBusConnection fBus;
    bool fWaiting = false;
    bool fStopped = false;
    QEventLoop* fWait = nullptr;
};

} // namespace nb
