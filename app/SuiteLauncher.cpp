#include "app/SuiteLauncher.h"

#include "platform/core/TrustedProgram.h"
#include "records/SystemRecords.h"

#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace nb {

TSuiteLauncher::TSuiteLauncher(std::string home, TSetupAccess& access,
                               const TSystemRecordCopies& systemRecords, IStatusSink& status,
                               QDBusConnection bus, QObject* parent)
    : QObject(parent), fHome(std::move(home)), fAccess(access), fSystemRecords(systemRecords),
      fStatus(status), fBus(std::move(bus)) {}

bool TSuiteLauncher::MayStart(const std::string& commandLine) {
    // A missing program fails here, not in a child process: starting one copies
    // the address space's page tables, which for a large setup costs milliseconds,
    // and the data-store watchdog asks twice a second.
    if (!QFileInfo(QString::fromStdString(commandLine)).isExecutable())
        return false;
    // What runs on the administrator's behalf must be what an administrator put
    // there: with no "Home" the home is the working directory, which may be shared.
    if (std::string reason; !IsTrustedProgram(commandLine, reason)) {
        // Said once per reason: the watchdog asks twice a second.
        if (fRefusals[commandLine] != reason) {
            fRefusals[commandLine] = reason;
            fStatus.AddStatusMessage("Not starting " + commandLine + ": " + reason);
        }
        return false;
    }
    fRefusals.erase(commandLine);
    return true;
}

bool TSuiteLauncher::StartProgram(const std::string& commandLine) {
    return MayStart(commandLine) && StartTrusted(commandLine, nullptr);
}

bool TSuiteLauncher::StartTrusted(const std::string& commandLine, qint64* pid) {
    // The programs live on their own: they get no share of NBSetup's terminal or
    // pipes, which would otherwise stay open after NBSetup ends.
    QProcess process;
    process.setProgram(QString::fromStdString(commandLine));
    process.setWorkingDirectory(QString::fromStdString(fHome));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached(pid);
}

bool TSuiteLauncher::StartProcess(const std::string& commandLine) {
    return StartProgram(commandLine);
}

bool TSuiteLauncher::DataStoreStarting() {
    if (fDataStorePid <= 0)
        return false;
    // The detached program is not our child (its parent is gone), so nothing of
    // ours waits for it. Its command line says whether the process is still the
    // one we started: a zombie has none, and a process number can be reused.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(fDataStorePid));
    const QByteArray program = QByteArray::fromStdString(fHome + "NBDataStore");
    if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(program)) {
        fDataStorePid = 0;
        return false;
    }
    return true;
}

std::string TSuiteLauncher::StartSuiteApplications() {
    std::string status;
    TGeneralSetup general;
    DefaultGeneralSetup(fAccess.Site(), general);
    ReadGeneralSetup(fAccess, general);
    auto start = [&](const char* program, const char* failure, bool append) {
        if (StartProgram(fHome + program))
            return;
        fStatus.AddStatusMessage(failure);
        if (append && !status.empty())
            status += "\r\n";
        status = append ? status + failure : std::string(failure);
    };
    if (general.RtuServer)
        start("NBRtu", "Error 951: Unable to start NB Rtu", false);
    if (general.MBRtuServer)
        start("NBMBRtu", "Error 985: Unable to start NB MBRtu", false);
    if (general.Decoder) {
        // With the EUMETSAT message switch on, its own decoder goes instead.
        if (general.IsMSG)
            start("NBMDecode", "Error 982: Unable to start NB EUMETSAT Decode", true);
        else
            start("NBDecode", "Error 952: Unable to start NB Decode", true);
    }
    return status;
}

bool TSuiteLauncher::WindowExists(const char* windowClass) const {
    if (!fBus.isConnected() || !fBus.interface())
        return false;
    return fBus.interface()
        ->isServiceRegistered(QStringLiteral("com.orvane.Nimbara.Window.") +
                              QLatin1String(windowClass))
        .value();
}

bool TSuiteLauncher::EnsureDataStoreRunning(bool start) {
    if (WindowExists(kDataStoreWindow)) {
        fDataStorePid = 0;
        return true;
    }
    if (!start || DataStoreStarting())
        return false;
    const std::string program = fHome + "NBDataStore";
    if (!MayStart(program) || !StartTrusted(program, &fDataStorePid))
        return false;
    fWaiting = true;
    bool found = false;
    for (int second = 0; second < 11 && !found && !fStopped; ++second) {
        QEventLoop wait;
        fWait = &wait;
        QTimer::singleShot(1000, &wait, &QEventLoop::quit);
        wait.exec();
        fWait = nullptr;
        found = WindowExists(kDataStoreWindow);
    }
    fWaiting = false;
    return found;
}

void TSuiteLauncher::StopForGood() {
    fStopped = true;
    if (fWait)
        fWait->quit();
}

void TSuiteLauncher::DataStoreWatchdog() {
    // A tick that comes while a wait runs would start a second data store; and
    // without a bus the data store's window cannot be seen, so it is not watched.
    if (fStopped || fWaiting || !fBus.isConnected() ||
        fSystemRecords.DataServer.StoreGroups.empty())
        return;
    // One that was started and is still on its way to its window is not started
    // again: a slow start would otherwise end with several data stores. (The
    // window is asked of the bus only while one is starting.)
    if (DataStoreStarting() && !WindowExists(kDataStoreWindow))
        return;
    if (!EnsureDataStoreRunning(true) && !fStopped)
        fStatus.AddStatusMessage("Error:  Unable to start NB DataStore");
}

} // namespace nb
