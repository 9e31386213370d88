/*
 * Exercises the file-backed registry: keys as backslash-separated paths, string values, sub-key
 * listing and deletion. It also covers behaviour on missing, damaged or unreadable files, and how
 * the default file location is chosen from environment variables. Each test works in its own
 * temporary directory, so no write reaches a real configuration.
 */
#include "platform/qt/Registry.h"

#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace nb {
namespace {

const char kUsers[] = "\\Software\\Orvane Corporation\\Nimbara\\Users\\";

TEST(RegistryTest, KeysValuesAndSubKeys) {
    test::TTempDir dir;
    TRegistry registry(dir.Path() + "conf/registry.conf");
    // Nothing has been written yet and the conf subdirectory does not exist, so these reads must
    // fail rather than create anything.
    EXPECT_FALSE(registry.KeyExists(kUsers)); // a missing file reads as empty
    std::string value;
    EXPECT_FALSE(registry.ReadString(kUsers, "x", value));

    ASSERT_TRUE(registry.WriteString(std::string(kUsers) + "alice", "Password", "p"));
    ASSERT_TRUE(registry.WriteString(std::string(kUsers) + "Bob Smith", "Access", "1"));
    EXPECT_TRUE(registry.KeyExists(kUsers));
    // The same key without its leading and trailing backslashes is found, so separators at the
    // ends of a path do not matter.
    EXPECT_TRUE(registry.KeyExists("Software\\Orvane Corporation\\Nimbara\\Users"));
    auto keys = registry.SubKeys(kUsers);
    // Sorted because the order SubKeys returns is not checked; in byte order "Bob Smith" comes
    // before "alice", since uppercase letters sort below lowercase.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"Bob Smith", "alice"}));
    EXPECT_TRUE(registry.ReadString(std::string(kUsers) + "alice", "Password", value));
    EXPECT_EQ(value, "p");

    struct stat info {};
    ASSERT_EQ(stat(registry.Path().c_str(), &info), 0);
    // The file holds passwords, so only its owner may read or write it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_TRUE(registry.DeleteKey(std::string(kUsers) + "alice"));
    EXPECT_EQ(registry.SubKeys(kUsers), std::vector<std::string>{"Bob Smith"});
}

TEST(RegistryTest, ValuesAreBytes) {
    test::TTempDir dir;
    TRegistry registry(dir.Path() + "registry.conf");
    std::string bytes;
    for (int c = 0; c < 256; ++c)
        bytes.push_back(static_cast<char>(c));
    ASSERT_TRUE(registry.WriteString("K", "V", bytes));
    std::string back;
    // Read through a fresh instance on the same path, so every byte value from 0 to 255 must
    // survive the file itself, not only an in-memory copy.
    ASSERT_TRUE(TRegistry(registry.Path()).ReadString("K", "V", back));
    EXPECT_EQ(back, bytes);
}

TEST(RegistryTest, DamagedOrUnreadableFiles) {
    test::TTempDir dir;
    // Damaged text: what can be parsed is read, nothing else is invented.
    const std::string path =
        dir.Write("registry.conf", "[Software\nbroken = \"unterminated\n\x01\x02\xff[]=\n");
    std::string value;
    EXPECT_FALSE(TRegistry(path).ReadString("Software\\Users", "Password", value));
    // A path that cannot be read as a file: every read is false, nothing is written.
    const std::string directory = dir.Path() + "dir.conf";
    std::filesystem::create_directory(directory);
    TRegistry unreadable(directory);
    EXPECT_FALSE(unreadable.KeyExists("Software"));
    EXPECT_FALSE(unreadable.WriteString("Software", "x", "1"));
    // The failed write must not have replaced or removed the directory.
    EXPECT_TRUE(std::filesystem::is_directory(directory));
}

TEST(RegistryTest, DefaultPathFollowsTheEnvironment) {
    setenv("NIMBARA_REGISTRY", "/tmp/x/registry.conf", 1);
    EXPECT_EQ(TRegistry::DefaultPath(), "/tmp/x/registry.conf");
    unsetenv("NIMBARA_REGISTRY");
    setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    // With the override unset, the location falls back to the XDG config directory plus a program
    // subdirectory.
    EXPECT_EQ(TRegistry::DefaultPath(), "/tmp/cfg/nimbara/registry.conf");
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace nb
