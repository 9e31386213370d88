#include "store/SafeFile.h"

#include "platform/core/FileDescriptor.h"
#include "platform/core/TextCase.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nb {
namespace {

// The names a save gives its files on the way, which the next load recognises
// when a crash left them: the new content (path + kTempMarker + six random
// characters) and the staged backup (backup + kStagedMarker + a process number).
constexpr std::string_view kTempMarker = ".nbsave-";
constexpr std::string_view kStagedMarker = ".tmp-";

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
    const TFileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.Valid())
        return false;
    TFileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.Valid())
        return false;
    const bool ok =
        CopyAll(in.Get(), out.Get()) == TStreamCopy::Ok && ::fsync(out.Get()) == 0 && out.Close();
    if (!ok)
        ::unlink(target.c_str());
    return ok;
}

// Makes backupPath a complete copy of path, replacing any earlier backup in one
// rename so that the backup name too always holds a complete file.
void MakeBackup(const std::string& path, const std::string& backupPath) {
    const std::string staged = backupPath + std::string(kStagedMarker) + std::to_string(::getpid());
    ::unlink(staged.c_str());
    if (::link(path.c_str(), staged.c_str()) != 0 && !CopyToNewFile(path, staged))
        return;
    if (::rename(staged.c_str(), backupPath.c_str()) != 0)
        ::unlink(staged.c_str());
}

} // namespace

TStreamCopy CopyAll(int in, int out) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return TStreamCopy::ReadError;
        if (n == 0)
            return TStreamCopy::Ok;
        if (!WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(n))))
            return TStreamCopy::WriteError;
    }
}

std::string BackupFileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return path + ".bak";
    return path.substr(0, dot) + ".bak";
}

namespace {

// The file a setup name stands for: a symbolic link is saved through to its
// target, so that the link stays a link. False when the link leads nowhere.
bool ResolveTarget(const std::string& path, std::string& target, std::string& error) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        target = path;
        return true;
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        error = "the symbolic link " + path + " leads to no file (" + std::strerror(errno) + ")";
        return false;
    }
    target = resolved;
    std::free(resolved);
    return true;
}

// Whether name (a file beside the setup file base) is a temporary file that a
// save of base leaves only when it is interrupted: base + ".nbsave-XXXXXX";
// base + ".XXXXXX" as earlier versions named it, taken only when its six
// characters mix letters and digits as the random ones do (so that a copy an
// administrator named "NIMBARA.INI.backup" is left alone); the staged backup
// backupBase + kStagedMarker + a process number.
bool IsOrphanName(std::string_view name, std::string_view base, std::string_view backupBase) {
    auto randomSuffix = [](std::string_view suffix, bool needMix) {
        if (suffix.size() != 6 || !std::all_of(suffix.begin(), suffix.end(), IsAlnumAscii))
            return false;
        const bool digit = std::any_of(suffix.begin(), suffix.end(), IsDigitAscii);
        const bool letter = !std::all_of(suffix.begin(), suffix.end(), IsDigitAscii);
        return !needMix || (digit && letter);
    };
    if (name.starts_with(base)) {
        const std::string_view rest = name.substr(base.size());
        if (rest.starts_with(kTempMarker))
            return randomSuffix(rest.substr(kTempMarker.size()), false);
        if (rest.starts_with("."))
            return randomSuffix(rest.substr(1), true);
    }
    if (!backupBase.empty() && name.starts_with(backupBase)) {
        const std::string_view rest = name.substr(backupBase.size());
        return rest.size() > kStagedMarker.size() && rest.starts_with(kStagedMarker) &&
               std::all_of(rest.begin() + kStagedMarker.size(), rest.end(), IsDigitAscii);
    }
    return false;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::vector<std::string> RemoveOrphanedSaveFiles(const std::string& path, std::uint64_t& bytes) {
    std::vector<std::string> removed;
    bytes = 0;
    std::string target, error;
    if (!ResolveTarget(path, target, error))
        target = path;
    const std::string directory = DirectoryOf(target);
    const std::string base = BaseName(target);
    const std::string backupBase = BaseName(BackupFileName(target));
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        return removed;
    const uid_t me = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsOrphanName(name, base, backupBase))
            continue;
        const std::string full = directory + "/" + name;
        struct stat info {};
        // Only regular files of our own: never a link, never someone else's file.
        if (::lstat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != me)
            continue;
        if (::unlink(full.c_str()) == 0) {
            bytes += static_cast<std::uint64_t>(info.st_size);
            removed.push_back(full);
        }
    }
    ::closedir(dir);
    return removed;
}

bool WriteFileSafely(const std::string& linkPath, std::string_view content,
                     const std::string& backupPath, std::string& error) {
    std::string path;
    if (!ResolveTarget(linkPath, path, error))
        return false;
    const std::string directory = DirectoryOf(path);
    std::string temp = path + std::string(kTempMarker) + "XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    // The new file takes the old one's identity: its permission bits, and its owner
    // and group where this process may give them (root may; others may keep
    // their group).
    if (existed && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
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

TFileIdentity FileIdentity(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return {true, static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino), static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                status.st_mtim.tv_nsec};
}

} // namespace nb
