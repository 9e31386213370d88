/*
 * Copies a file through a temporary file made beside the destination. The source is opened and
 * examined, the bytes are streamed by CopyAll, and the source's permission bits and times are
 * applied. The copy is then flushed, closed and renamed over the destination. Once the temporary
 * file exists, any later failure unlinks it.
 */
#include "store/CopySetupFile.h"

#include "store/SafeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nb {

int CopySetupFile(const std::string& source, const std::string& destination) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return kCopySourceMissing;
    struct stat info {};
    if (::fstat(in, &info) != 0) {
        ::close(in);
        return kCopySourceDateError;
    }
    // mkstemp replaces the trailing XXXXXX in place with a unique suffix, so the same directory
    // (and thus the same filesystem for rename) holds the temporary file.
    std::string temp = destination + ".XXXXXX";
    const int out = ::mkstemp(temp.data());
    if (out < 0) {
        ::close(in);
        return kCopyCannotCreate;
    }
    int result = kCopyOk;
    switch (CopyAll(in, out)) {
    case TStreamCopy::Ok:
        break;
    case TStreamCopy::ReadError:
        result = kCopyReadError;
        break;
    case TStreamCopy::WriteError:
        result = kCopyWriteError;
        break;
    }
    if (result == kCopyOk) {
        const timespec times[2] = {info.st_atim, info.st_mtim};
        ::fchmod(out, info.st_mode & 07777);
        // The fsync comes before the rename, so the new name only ever points at data that has
        // reached the disk.
        if (::futimens(out, times) != 0 || ::fsync(out) != 0)
            result = kCopyWriteError;
    }
    if (::close(out) != 0 && result == kCopyOk)
        result = kCopyWriteError;
    ::close(in);
    if (result == kCopyOk && ::rename(temp.c_str(), destination.c_str()) != 0)
        result = kCopyCannotCreate;
    if (result != kCopyOk)
        ::unlink(temp.c_str());
    return result;
}

} // namespace nb
