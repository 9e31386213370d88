#include "platform/core/TrustedProgram.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace nb {
namespace {

bool OwnedByUs(const struct stat& info) {
    return info.st_uid == 0 || info.st_uid == ::geteuid();
}

std::string Parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The directory holding the program: nobody else may write it, sticky or not (a
// missing program could be planted there). Its ancestors may be shared only with
// the sticky bit, which keeps others from replacing what is ours.
bool TrustedDirectory(const std::string& directory, bool holdsTheProgram, std::string& reason) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0) {
        reason =
            "the directory " + directory + " cannot be examined (" + std::strerror(errno) + ")";
        return false;
    }
    if (!OwnedByUs(info)) {
        reason = "the directory " + directory + " belongs to another user";
        return false;
    }
    const bool sharedWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (sharedWrite && (holdsTheProgram || !(info.st_mode & S_ISVTX))) {
        reason = "the directory " + directory + " may be written by other users";
        return false;
    }
    return true;
}

bool TrustedChain(const std::string& file, std::string& reason) {
    std::string directory = Parent(file);
    if (!TrustedDirectory(directory, true, reason))
        return false;
    while (directory != "/" && directory != ".") {
        directory = Parent(directory);
        if (!TrustedDirectory(directory, false, reason))
            return false;
    }
    return true;
}

} // namespace

bool IsTrustedProgram(const std::string& path, std::string& reason) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        reason = path + " cannot be found (" + std::strerror(errno) + ")";
        return false;
    }
    const std::string file = resolved;
    std::free(resolved);
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = file + " is not a regular file";
        return false;
    }
    if (!OwnedByUs(info)) {
        reason = file + " belongs to another user";
        return false;
    }
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        reason = file + " may be written by other users";
        return false;
    }
    if (!TrustedChain(file, reason))
        return false;
    // A link planted in a shared directory is as bad as a planted program.
    return file == path || TrustedDirectory(Parent(path), true, reason);
}

} // namespace nb
