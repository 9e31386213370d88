#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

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

// How WriteFileSafely replaces a file.
struct TSafeWriteOptions {
    // Where the file replaced goes (empty: it is dropped).
    std::string BackupPath;
    // When it exists: the file is replaced only while it still is this file (or is
    // gone). A file another program wrote or changed since stays, the content goes
    // to AsidePath instead, and the file replaced is exactly the one checked.
    TFileIdentity Expected;
    std::string AsidePath;
};
enum class TSafeWriteOutcome { Written, SetAside, Failed };
struct TSafeWriteResult {
    TSafeWriteOutcome Outcome = TSafeWriteOutcome::Failed;
    // Failed: why; SetAside: empty, or why the content could not be set aside.
    std::string Error;
    // Written: the new file as written, to tell a later change by another program.
    TFileIdentity Identity;
    // SetAside, rarely: where a further file of that other program was kept, which
    // it put in path's place while its first one was being put back.
    std::string Kept;
};

// Replaces the file at path with content so that a crash at any moment leaves
// path holding either its old or its new complete content: the content goes to a
// temporary file (path + ".nbsave-" + process number + "-XXXXXX", locked while it
// is written) in the same directory, is flushed to
// disk, and takes path's place in one step; the file it replaces becomes the backup
// (a failing backup does not stop the write). The new file keeps the old file's
// permission bits, and its owner and group where the process may set them. A path
// that is a symbolic link is written through to its target, so the link stays. A
// name that is there but is no regular file fails. When the result is not
// Written, path is unchanged.
TSafeWriteResult WriteFileSafely(const std::string& path, std::string_view content,
                                 const TSafeWriteOptions& options = {});

// Removes the temporary files that interrupted saves of path left beside it (or
// beside its target when path is a symbolic link): files named exactly as a save
// names them, regular files of this user only, whose saver's process is gone and
// on which no lock is held. Returns their names; bytes receives their total size.
std::vector<std::string> RemoveOrphanedSaveFiles(const std::string& path, std::uint64_t& bytes);

// Copies what is left to read of in to out (both open descriptors), retrying
// interrupted calls.
enum class TStreamCopy { Ok, ReadError, WriteError };
TStreamCopy CopyAll(int in, int out);

// The backup name of a file: its last component's extension replaced by ".bak"
// (".bak" appended when it has none).
std::string BackupFileName(const std::string& path);

} // namespace nb
