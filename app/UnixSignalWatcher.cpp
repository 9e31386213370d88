/*
 * Bridges POSIX signals to the Qt event loop through a socket pair held at file scope, so only one
 * watcher can work at a time. The handler writes each signal number as one byte into one end. A
 * socket notifier on the other end wakes ReadPipe on the main thread, which emits SignalReceived
 * once per byte.
 */
#include "app/UnixSignalWatcher.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nb {
namespace {

int gPipe[2] = {-1, -1};

void HandleSignal(int signalNumber) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // The socket is non-blocking, so when its buffer is full the byte is dropped instead of the
    // handler blocking.
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TUnixSignalWatcher::TUnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0)
        return;
    fNotifier = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    connect(fNotifier.get(), &QSocketNotifier::activated, this, &TUnixSignalWatcher::ReadPipe);
    for (int signalNumber : signalNumbers) {
        struct sigaction action {};
        action.sa_handler = HandleSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

TUnixSignalWatcher::~TUnixSignalWatcher() {
    fNotifier.reset();
    for (int& fd : gPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TUnixSignalWatcher::ReadPipe() {
    unsigned char byte;
    // Reads until the non-blocking socket is empty, so signals that arrive together are all
    // emitted.
    while (::read(gPipe[0], &byte, 1) == 1)
        emit SignalReceived(byte);
}

} // namespace nb
