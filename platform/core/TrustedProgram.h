#pragma once

#include <string>

// Whether a program file may be started on an administrator's behalf: only one
// that nobody but its owner (root or this user) can have put or changed there.

namespace nb {

// True when path names a regular file owned by root or by this process's user,
// writable by nobody else, in a directory that only such an owner may write and
// whose ancestors (up to the root) are owned by root or this user and writable by
// others only with the sticky bit (as /tmp is). Symbolic links are followed and
// the link's own directory is checked as well. Otherwise false, with reason
// saying what is wrong.
bool IsTrustedProgram(const std::string& path, std::string& reason);

} // namespace nb
