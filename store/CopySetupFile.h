#pragma once

#include <string>

namespace nb {

enum TCopyResult : int {
    kCopyOk = 0,
    kCopySourceMissing = 1, // the source does not exist or cannot be opened
    kCopyCannotCreate = 2,  // the destination cannot be created
    kCopyReadError = 3,
    kCopyWriteError = 4,
    kCopySourceDateError = 5, // the source's date cannot be read
};

// Copies a setup file, giving the copy the source's modification time and
// permissions. The copy is written beside the destination and renamed into place,
// so a failure (or a crash) never leaves a partial destination: an existing
// destination stays as it was.
int CopySetupFile(const std::string& source, const std::string& destination);

} // namespace nb
