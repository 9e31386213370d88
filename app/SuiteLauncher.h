#pragma once

#include "app/StatusLog.h"
#include "records/SystemRecords.h"
#include "store/SetupAccess.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QObject>
#include <map>
#include <string>

// Starting the suite's server programs from the home directory, and keeping the
// data store running. A program "has its window" while it owns the bus name
// com.orvane.Nimbara.Window.<window class>.

namespace nb {

class TSuiteLauncher : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDataStoreWindow = "TfrmDataStoreMain";

    // home ends with '/'. systemRecords are the setup's as its last load read them
    // (the data store is watched while they list data-store groups). Without a bus
    // no window is ever found.
    TSuiteLauncher(std::string home, TSetupAccess& access, const TSystemRecordCopies& systemRecords,
                   IStatusSink& status, QDBusConnection bus, QObject* parent = nullptr);

    // The bus on which programs' windows are found (none until the server has one).
    void SetBus(QDBusConnection bus) { fBus = std::move(bus); }

    // Starts the program detached, in the home directory; false when it could not
    // be started, or when it is not a file only its owner (root or this user) can
    // have put there (IsTrustedProgram; the reason goes to the status log once).
    // (Show modes do not exist here: both start the same way.)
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
    // Whether the program exists and may be trusted (a refusal is said once).
    bool MayStart(const std::string& commandLine);
    // Starts a program already checked; pid receives its process number.
    bool StartTrusted(const std::string& commandLine, qint64* pid);
    // The data store started last is still running without its window yet.
    bool DataStoreStarting();

    std::string fHome;
    TSetupAccess& fAccess;
    const TSystemRecordCopies& fSystemRecords;
    IStatusSink& fStatus;
    QDBusConnection fBus;
    bool fWaiting = false;
    bool fStopped = false;
    QEventLoop* fWait = nullptr;
    qint64 fDataStorePid = 0;
    std::map<std::string, std::string> fRefusals; // program -> the reason last said
};

} // namespace nb
