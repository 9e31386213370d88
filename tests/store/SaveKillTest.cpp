// Kills a process that saves a large setup in a loop at random moments and checks
// after every kill that the setup file is a complete file and the .bak a complete
// earlier one.

#include "store/MemIniFile.h"
#include "store/TextHelpers.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nb {
namespace {

constexpr int kSections = 3000;

// The save count of a complete saved file, or -1 when the file is not complete.
int CompleteSaveCount(const std::string& text) {
    TMemIniFile image;
    image.SetText(text);
    if (image.GetText() != text)
        return -1; // not exactly what a save writes: cut short or mixed
    const std::string first = image.ReadString("General", "SaveCount", "");
    const std::string last = image.ReadString("Tail", "SaveCount", "");
    const std::size_t sections = image.SectionCount();
    // General, the data sections, the seeded DDE and Template sections, and Tail.
    if (first.empty() || first != last || sections != kSections + 4)
        return -1;
    return IntFromText(first, -1);
}

TEST(SaveKillTest, EveryKillLeavesCompleteFiles) {
    test::TTempDir dir;
    std::string text = "[General]\r\nVersion=3\r\n";
    for (int s = 0; s < kSections; ++s) {
        text += "[Data" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 10; ++k)
            text += "Key" + std::to_string(k) + "=value " + std::to_string(s * 10 + k) + "\r\n";
    }
    const std::string file = dir.Write("NIMBARA.INI", text);
    const std::string backup = dir.Path() + "NIMBARA.bak";

    std::mt19937 random(4242);
    std::uniform_int_distribution<int> delayMicroseconds(2000, 60000);
    int kills = 0;
    int lastCount = 0;
    for (int round = 0; round < 150; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl(NBSETUP_SAVE_LOOP, NBSETUP_SAVE_LOOP, file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save loop ended by itself, status " << status;
        ++kills;

        const std::string current = test::ReadWholeFile(file);
        if (current == text)
            continue; // killed before its first save finished
        const int count = CompleteSaveCount(current);
        ASSERT_GE(count, lastCount) << "round " << round << ": incomplete setup file";
        lastCount = count;
        if (std::filesystem::exists(backup)) {
            const std::string previous = test::ReadWholeFile(backup);
            if (previous != text) {
                const int backupCount = CompleteSaveCount(previous);
                ASSERT_GE(backupCount, 0) << "round " << round << ": incomplete backup";
                ASSERT_LE(backupCount, count) << "round " << round;
            }
        }
    }
    EXPECT_GE(kills, 100);
    EXPECT_GT(lastCount, 20) << "too few saves happened to test anything";
}

} // namespace
} // namespace nb
