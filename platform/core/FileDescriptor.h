#pragma once

#include <unistd.h>

namespace nb {

// Owns a POSIX file descriptor and closes it when it goes. Close() reports the
// close's own failure, which matters for files that were written.
class TFileDescriptor {
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int fd) : fFd(fd) {}
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    TFileDescriptor(TFileDescriptor&& other) noexcept : fFd(other.Release()) {}
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept {
        if (this != &other) {
            Close();
            fFd = other.Release();
        }
        return *this;
    }
    ~TFileDescriptor() { Close(); }

    bool Valid() const { return fFd >= 0; }
    int Get() const { return fFd; }
    int Release() {
        const int fd = fFd;
        fFd = -1;
        return fd;
    }
    // True when there was nothing to close or the close succeeded.
    bool Close() {
        if (fFd < 0)
            return true;
        const int fd = Release();
        return ::close(fd) == 0;
    }

private:
    int fFd = -1;
};

} // namespace nb
