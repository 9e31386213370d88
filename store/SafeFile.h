#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

// Replaces the file at path with content so that a crash at any moment leaves
// path holding either its old or its new complete content: the content goes to a
// temporary file (path + ".nbsave-XXXXXX") in the same directory, is flushed to
// disk, and is renamed over path. With a backup path, the old file is first linked
// (or, where links are not possible, copied) to that name; a failing backup does
// not stop the write. The new file keeps the old file's permission bits, and its
// owner and group where the process may set them. A path that is a symbolic link
// is written through to its target, so the link stays. False with error set when
// the new content could not be written; path is then unchanged.
bool WriteFileSafely(const std::string& path, std::string_view content,
                     const std::string& backupPath, std::string& error);

// Removes the temporary files that interrupted saves of path left beside it (or
// beside its target when path is a symbolic link): regular files of this user
// only. Returns their names; bytes receives their total size.
std::vector<std::string> RemoveOrphanedSaveFiles(const std::string& path, std::uint64_t& bytes);

// Copies what is left to read of in to out (both open descriptors), retrying
// interrupted calls.
enum class TStreamCopy { Ok, ReadError, WriteError };
TStreamCopy CopyAll(int in, int out);

// What tells one state of a file from another: a program that rewrites it changes
// its modification time or size, or, writing a new file in its place, its inode.
// A symbolic link is followed.
struct TFileIdentity {
    bool Exists = false;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::uint64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    bool operator==(const TFileIdentity&) const = default;
};
TFileIdentity FileIdentity(const std::string& path);

// The backup name of a file: its last component's extension replaced by ".bak"
// (".bak" appended when it has none).
std::string BackupFileName(const std::string& path);

} // namespace nb
