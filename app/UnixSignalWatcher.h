#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <initializer_list>
#include <memory>

namespace nb {

// Turns SIGTERM, SIGINT and the like into a Qt signal on the main thread. The
// handler only writes the signal number to a pipe (async-signal-safe); the event
// loop reads it. One watcher per process.
class TUnixSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit TUnixSignalWatcher(std::initializer_list<int> signalNumbers,
                                QObject* parent = nullptr);
    ~TUnixSignalWatcher() override;

signals:
    void SignalReceived(int signalNumber);

private:
    void ReadPipe();

    std::unique_ptr<QSocketNotifier> fNotifier;
};

} // namespace nb
