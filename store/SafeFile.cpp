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
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nb {
namespace {

// The temporary files of a save are named path + kTempMarker + the saver's process
// number + "-" + six random letters and digits (mkstemp's): the new content, and
// where names cannot be swapped the old file held for the backup; after a swap the
// old file lies under the new content's name for a moment. The saver holds an
// exclusive lock (flock) on the new content while it writes and places it. The
// next load removes such a file only when both say nobody holds it: the process is
// gone (which also covers the old file's moment, unlocked), and no lock is held
// (which covers a saver whose process number means nothing here: another host
// sharing the directory, another PID namespace).
constexpr std::string_view kTempMarker = ".nbsave-";

std::string TempTemplate(const std::string& path) {
    return path + std::string(kTempMarker) + std::to_string(::getpid()) + "-XXXXXX";
}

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

// The saver's process number when name is exactly what TempTemplate makes of the
// setup file base; 0 for any other name.
pid_t SaverOf(std::string_view name, std::string_view base) {
    if (!name.starts_with(base) || !name.substr(base.size()).starts_with(kTempMarker))
        return 0;
    const std::string_view rest = name.substr(base.size() + kTempMarker.size());
    const std::size_t dash = rest.find('-');
    // Process numbers are written without leading zeros, and have at most 7 digits.
    if (dash == std::string_view::npos || dash == 0 || dash > 9 || rest[0] == '0')
        return 0;
    const std::string_view number = rest.substr(0, dash);
    const std::string_view random = rest.substr(dash + 1);
    if (!std::all_of(number.begin(), number.end(), IsDigitAscii) || random.size() != 6 ||
        !std::all_of(random.begin(), random.end(), IsAlnumAscii))
        return 0;
    return static_cast<pid_t>(std::stol(std::string(number)));
}

// Removes full (a temporary file of saver) when nobody holds it: its process is
// gone, it is a regular file of this user (never a link, never someone else's
// file), and no lock is held on it. The lock taken here keeps a saver elsewhere
// from taking the file in between. Its size when removed, or -1.
std::int64_t RemoveUnheld(const std::string& full, pid_t saver) {
    // A saver that runs, or a process number in use again, keeps its file.
    if (::kill(saver, 0) == 0 || errno != ESRCH)
        return -1;
    const TFileDescriptor fd(
        ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    struct stat named {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid() || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return -1;
    // Still the file locked (the name was not given to another meanwhile).
    if (::lstat(full.c_str(), &named) != 0 || named.st_dev != info.st_dev ||
        named.st_ino != info.st_ino || ::unlink(full.c_str()) != 0)
        return -1;
    return static_cast<std::int64_t>(info.st_size);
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
    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        return removed;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t saver = SaverOf(name, base);
        if (saver == 0)
            continue;
        const std::string full = directory + "/" + name;
        if (const std::int64_t size = RemoveUnheld(full, saver); size >= 0) {
            bytes += static_cast<std::uint64_t>(size);
            removed.push_back(full);
        }
    }
    ::closedir(dir);
    return removed;
}

namespace {

TFileIdentity IdentityOf(const struct stat& status) {
    return {true, static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino), static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                status.st_mtim.tv_nsec};
}

// A fresh name for a temporary file beside path, or empty.
std::string NewTempName(const std::string& path) {
    std::string name = TempTemplate(path);
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return {};
    ::close(fd);
    return name;
}

// Gives a file of another program that a race left under a temporary name (which
// the next load would clear away) a name of its own beside path; returns it.
std::string KeepForeignFile(const std::string& temp, const std::string& path) {
    std::string kept = path + ".nbsetup-kept-XXXXXX";
    const int fd = ::mkstemp(kept.data());
    if (fd < 0)
        return temp;
    ::close(fd);
    return ::rename(temp.c_str(), kept.c_str()) == 0 ? kept : temp;
}

// What putting the new file in path's place came to.
enum class TPlacing { Placed, Changed, Failed, NoExchange };

// Whether name holds the file that was checked (Placed), another one (Changed), or
// something that is no regular file (Failed). Without expected, any regular file
// will do.
TPlacing Compare(const std::string& name, const TFileIdentity* expected, std::string& error) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "not a regular file";
        return TPlacing::Failed;
    }
    return !expected || IdentityOf(status) == *expected ? TPlacing::Placed : TPlacing::Changed;
}

// The new file (temp) takes the place of a path that is gone, never over a file
// another program made there meanwhile (EEXIST: the caller looks again).
bool TakeFreeName(const std::string& temp, const std::string& path) {
    if (::link(temp.c_str(), path.c_str()) == 0) {
        ::unlink(temp.c_str());
        return true;
    }
    // A file system without hard links: the rename is the one way left.
    return errno != EEXIST && errno != ENOENT && ::rename(temp.c_str(), path.c_str()) == 0;
}

// Keeps the old file (now under the name held) as the backup, or drops it.
void KeepAsBackup(const std::string& held, const std::string& backup) {
    if (backup.empty() || ::rename(held.c_str(), backup.c_str()) != 0)
        ::unlink(held.c_str());
}

// Swaps temp and path in one step (Linux's renameat2 with RENAME_EXCHANGE): the file
// replaced then lies under temp's name, where it is compared with the one that was
// checked. The one checked becomes the backup; any other goes back in place at once
// and temp's name holds the new content again (Changed). Nothing another program
// wrote is unlinked, and no moment is left between the check and the replacement.
TPlacing ExchangeIntoPlace(const std::string& temp, const std::string& path,
                           const TFileIdentity* expected, const std::string& backup,
                           std::string& error) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
            const TPlacing found = Compare(temp, expected, error);
            if (found == TPlacing::Placed) {
                KeepAsBackup(temp, backup);
                return found;
            }
            if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0 &&
                !TakeFreeName(temp, path)) {
                error = "the file " + path +
                        " changed during the save and could not be put back; it is kept as " +
                        KeepForeignFile(temp, path);
                return TPlacing::Failed;
            }
            return found;
        }
        if (errno == ENOENT) {
            if (TakeFreeName(temp, path))
                return TPlacing::Placed;
            if (errno == EEXIST)
                continue;
        }
        if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
            return TPlacing::NoExchange;
        error = std::strerror(errno);
        return TPlacing::Failed;
    }
    error = "the file " + path + " kept appearing and vanishing during the save";
    return TPlacing::Failed;
}

// Where the file system cannot swap two names: the file at path is held under a
// second name (a hard link; where links are not possible, a copy, and path itself is
// compared after it) and compared with the one that was checked; the new file is
// renamed over path at once, and the one held becomes the backup. A file that
// another program puts at path between that comparison and the rename (one system
// call later) is lost.
TPlacing LinkIntoPlace(const std::string& temp, const std::string& path,
                       const TFileIdentity* expected, const std::string& backup,
                       std::string& error) {
    const std::string staged = NewTempName(path);
    const bool linked = !staged.empty() && ::unlink(staged.c_str()) == 0 &&
                        ::link(path.c_str(), staged.c_str()) == 0;
    if (!linked && errno == ENOENT) {
        if (TakeFreeName(temp, path))
            return TPlacing::Placed;
        error = std::strerror(errno);
        return errno == EEXIST ? TPlacing::Changed : TPlacing::Failed;
    }
    const bool copied =
        !linked && !staged.empty() && !backup.empty() && CopyToNewFile(path, staged);
    const TPlacing found = Compare(linked ? staged : path, expected, error);
    if (found == TPlacing::Placed && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        if (linked || copied)
            ::unlink(staged.c_str());
        return TPlacing::Failed;
    }
    if (linked || copied)
        KeepAsBackup(staged, found == TPlacing::Placed ? backup : std::string());
    return found;
}

// Puts the new content aside, as temp holds it after a placement that found path
// changed: temp's own file keeps the setup file's mode; where it cannot be moved
// (aside is on another file system), the content is written there anew. Another
// program that replaced path again while its first file was being put back left
// its later file under temp's name: that one is kept (result.Kept).
void SetAside(const std::string& temp, std::uint64_t tempInode, std::string_view content,
              const std::string& path, const std::string& aside, TSafeWriteResult& result) {
    struct stat now {};
    const bool present = ::lstat(temp.c_str(), &now) == 0;
    if (present && now.st_ino != tempInode)
        result.Kept = KeepForeignFile(temp, path);
    else if (present && !aside.empty() && ::rename(temp.c_str(), aside.c_str()) == 0)
        return;
    else if (present)
        ::unlink(temp.c_str());
    if (aside.empty()) {
        result.Error = "nowhere to write it";
        return;
    }
    const TSafeWriteResult written = WriteFileSafely(aside, content);
    if (written.Outcome != TSafeWriteOutcome::Written)
        result.Error = written.Error;
}

} // namespace

TSafeWriteResult WriteFileSafely(const std::string& linkPath, std::string_view content,
                                 const TSafeWriteOptions& options) {
    TSafeWriteResult result;
    std::string path;
    if (!ResolveTarget(linkPath, path, result.Error))
        return result;
    const std::string directory = DirectoryOf(path);
    std::string temp = TempTemplate(path);
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        result.Error = std::strerror(errno);
        return result;
    }
    // The lock lasts as long as this second descriptor (a file system without locks
    // leaves the process number to tell that the file is in use).
    ::flock(fd, LOCK_EX | LOCK_NB);
    const TFileDescriptor held(::dup(fd));
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    // The new file takes the old one's identity: its permission bits, and its owner
    // and group where this process may give them (root may; others may keep
    // their group).
    if (existed && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    ::fchmod(fd, existed ? (old.st_mode & 07777) : 0644);
    struct stat written {};
    bool ok = WriteAll(fd, content) && ::fsync(fd) == 0 && ::fstat(fd, &written) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        result.Error = std::strerror(savedErrno);
        return result;
    }
    const TFileIdentity* expected = options.Expected.Exists ? &options.Expected : nullptr;
    TPlacing placing = ExchangeIntoPlace(temp, path, expected, options.BackupPath, result.Error);
    if (placing == TPlacing::NoExchange)
        placing = LinkIntoPlace(temp, path, expected, options.BackupPath, result.Error);
    switch (placing) {
    case TPlacing::Placed:
        result.Outcome = TSafeWriteOutcome::Written;
        result.Identity = IdentityOf(written);
        break;
    case TPlacing::Changed:
        result.Outcome = TSafeWriteOutcome::SetAside;
        SetAside(temp, written.st_ino, content, path, options.AsidePath, result);
        break;
    default:
        // Unless temp's name holds a file of another program that could not be put
        // back (the error says so).
        if (struct stat now{}; ::lstat(temp.c_str(), &now) == 0 && now.st_ino == written.st_ino)
            ::unlink(temp.c_str());
        break;
    }
    SyncDirectory(directory);
    return result;
}

TFileIdentity FileIdentity(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return IdentityOf(status);
}

} // namespace nb
