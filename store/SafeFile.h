#pragma once

#include <string>
#include <string_view>

namespace nb {

// Replaces the file at path with content so that a crash at any moment leaves
// path holding either its old or its new complete content: the content goes to a
// temporary file in the same directory, is flushed to disk, and is renamed over
// path. With a backup path, the old file is first linked (or, where links are not
// possible, copied) to that name; a failing backup does not stop the write. The
// new file keeps the old file's permissions. False with error set when the new
// content could not be written; path is then unchanged.
bool WriteFileSafely(const std::string& path, std::string_view content,
                     const std::string& backupPath, std::string& error);

// The backup name of a file: its last component's extension replaced by ".bak"
// (".bak" appended when it has none).
std::string BackupFileName(const std::string& path);

} // namespace nb
