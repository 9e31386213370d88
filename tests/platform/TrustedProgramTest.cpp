/*
 * Tests IsTrustedProgram, which decides whether an executable may be run and gives a reason for
 * any refusal. A program is refused when it or its directory may be written by other users, when
 * it belongs to another user, when it is missing, or when it is not a regular file. The link case
 * shows that the directory of the path as given is checked, not only that of the link's target.
 */
#include "platform/core/TrustedProgram.h"

#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nb {
namespace {

// Each case lays out a directory and a program in the temporary directory (whose
// parent, the system's, is shared with the sticky bit) and asks whether it may run.
TEST(TrustedProgramTest, OnlyWhatNobodyElseCouldHavePutThere) {
    // Root is needed only for the other-owner case, because giving a file to another user takes
    // privilege.
    const bool root = ::geteuid() == 0;
    const struct {
        const char* Name;
        mode_t DirectoryMode;
        mode_t FileMode;
        bool OtherOwner; // the file belongs to another user (root can arrange it)
        bool LinkFromShared;
        const char* Reason; // empty: trusted
    } cases[] = {
        {"own file, own directory", 0755, 0755, false, false, ""},
        {"group-writable file", 0755, 0775, false, false, "may be written by other users"},
        {"world-writable file", 0755, 0757, false, false, "may be written by other users"},
        {"shared directory", 0777, 0755, false, false, "may be written by other users"},
        {"shared directory with the sticky bit", 01777, 0755, false, false,
         "may be written by other users"},
        {"another user's file", 0755, 0755, true, false, "belongs to another user"},
        {"a link in a shared directory", 0755, 0755, false, true, "may be written by other users"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.OtherOwner && !root)
            continue; // only root may give a file away
        test::TTempDir dir;
        const std::string home = dir.Path() + "home";
        std::filesystem::create_directory(home);
        const std::string program = home + "/NBRtu";
        { std::ofstream(program) << "#!/bin/sh\n"; }
        ASSERT_EQ(::chmod(program.c_str(), c.FileMode), 0);
        ASSERT_EQ(::chmod(home.c_str(), c.DirectoryMode), 0);
        if (c.OtherOwner) {
            // The modes stay 0755, so ownership is the only thing that differs from the trusted
            // case.
            ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
        }
        std::string path = program;
        if (c.LinkFromShared) {
            const std::string shared = dir.Path() + "shared";
            std::filesystem::create_directory(shared);
            ::chmod(shared.c_str(), 0777);
            path = shared + "/NBRtu";
            ASSERT_EQ(::symlink(program.c_str(), path.c_str()), 0);
        }
        std::string reason;
        const bool trusted = IsTrustedProgram(path, reason);
        // A case is expected to be trusted exactly when its Reason is empty.
        EXPECT_EQ(trusted, *c.Reason == '\0') << reason;
        // An empty Reason is found in any string, so for trusted cases this check always passes;
        // for the others the reason must contain the expected phrase.
        EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
    }
}

TEST(TrustedProgramTest, MissingProgramsAreNotTrusted) {
    test::TTempDir dir;
    std::string reason;
    EXPECT_FALSE(IsTrustedProgram(dir.Path() + "NBRtu", reason));
    EXPECT_NE(reason.find("cannot be found"), std::string::npos);
    // The directory itself exists but is refused because it is not a regular file.
    EXPECT_FALSE(IsTrustedProgram(dir.Path(), reason));
    EXPECT_NE(reason.find("not a regular file"), std::string::npos);
}

} // namespace
} // namespace nb
