/*
 * Keeps the home directory in one mutex-guarded string. The first read with nothing set fills it
 * from the current directory, and both paths ensure a trailing '/'.
 */
#include "records/HomeDirectory.h"

#include <filesystem>
#include <mutex>

namespace nb {
namespace {
std::mutex gLock;
std::string gHome;
} // namespace

std::string HomeDirectory() {
    std::lock_guard lock(gLock);
    if (gHome.empty()) {
        std::error_code error;
        gHome = std::filesystem::current_path(error).string();
        // If current_path fails, it yields an empty path, so the home becomes "/".
        if (gHome.empty() || gHome.back() != '/')
            gHome.push_back('/');
    }
    return gHome;
}

void SetHomeDirectory(std::string directory) {
    if (directory.empty() || directory.back() != '/')
        directory.push_back('/');
    std::lock_guard lock(gLock);
    gHome = std::move(directory);
}

} // namespace nb
