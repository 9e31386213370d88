#include "store/SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nb {
namespace {

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void SyncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Copies source to a new file at target and flushes it; false on any failure.
bool CopyToNewFile(const std::string& source, const std::string& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    char buffer[1 << 16];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    ok = ok && ::fsync(out) == 0;
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    ::close(in);
    if (!ok)
        ::unlink(target.c_str());
    return ok;
}

// Makes backupPath a complete copy of path, replacing any earlier backup in one
// rename so that the backup name too always holds a complete file.
void MakeBackup(const std::string& path, const std::string& backupPath) {
    const std::string staged = backupPath + ".tmp-" + std::to_string(::getpid());
    ::unlink(staged.c_str());
    if (::link(path.c_str(), staged.c_str()) != 0 && !CopyToNewFile(path, staged))
        return;
    if (::rename(staged.c_str(), backupPath.c_str()) != 0)
        ::unlink(staged.c_str());
}

} // namespace

std::string BackupFileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return path + ".bak";
    return path.substr(0, dot) + ".bak";
}

bool WriteFileSafely(const std::string& path, std::string_view content,
                     const std::string& backupPath, std::string& error) {
    const std::string directory = DirectoryOf(path);
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    ::fchmod(fd, existed ? (old.st_mode & 07777) : 0644);
    bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        error = std::strerror(savedErrno);
        return false;
    }
    if (existed && !backupPath.empty())
        MakeBackup(path, backupPath);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    SyncDirectory(directory);
    return true;
}

} // namespace nb
