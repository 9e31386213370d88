// A process that saves a large setup in a loop, killed at random moments: after
// every kill the setup file is a complete file and the .bak a complete earlier one.
// And the same process meeting an administrator's editor that replaces the file at
// random moments: every edit stays.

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

std::string LargeSetup() {
    std::string text = "[General]\r\nVersion=3\r\n";
    for (int s = 0; s < kSections; ++s) {
        text += "[Data" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 10; ++k)
            text += "Key" + std::to_string(k) + "=value " + std::to_string(s * 10 + k) + "\r\n";
    }
    return text;
}

pid_t StartSaveLoop(const std::string& file) {
    const pid_t child = fork();
    if (child == 0) {
        execl(NBSETUP_SAVE_LOOP, NBSETUP_SAVE_LOOP, file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

TEST(SaveKillTest, EveryKillLeavesCompleteFiles) {
    test::TTempDir dir;
    const std::string text = LargeSetup();
    const std::string file = dir.Write("NIMBARA.INI", text);
    const std::string backup = dir.Path() + "NIMBARA.bak";

    std::mt19937 random(4242);
    std::uniform_int_distribution<int> delayMicroseconds(2000, 60000);
    int kills = 0;
    int lastCount = 0;
    for (int round = 0; round < 150; ++round) {
        const pid_t child = StartSaveLoop(file);
        ASSERT_GE(child, 0);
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

// The editor does what "mv f f~; (cat f~; echo new section) > f" does, at a random
// moment of the saves after the first. Whenever it comes, its edit stays in the file, and the
// saver's next save at the latest finds the file changed: it sets its setup aside
// and fails (the save loop then ends with 1), rather than saving over the edit.
TEST(SaveKillTest, AnEditDuringSavesStaysAndTheSaverSaysSo) {
    test::TTempDir dir;
    const std::string text = LargeSetup();
    const std::string file = dir.Path() + "NIMBARA.INI";
    const std::string aside = file + ".nbsetup-unsaved";
    const std::string backup = dir.Path() + "NIMBARA.bak";
    std::mt19937 random(4343);
    std::uniform_int_distribution<int> delayMicroseconds(2000, 60000);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        dir.Write("NIMBARA.INI", text);
        std::filesystem::remove(aside);
        std::filesystem::remove(backup);
        const pid_t child = StartSaveLoop(file);
        ASSERT_GE(child, 0);
        // The edit comes after the load (which would take it) and the first save.
        for (int wait = 0; wait < 1000 && !std::filesystem::exists(backup); ++wait)
            usleep(10000);
        usleep(static_cast<useconds_t>(delayMicroseconds(random)));

        std::filesystem::rename(file, file + "~");
        const std::string edited =
            test::ReadWholeFile(file + "~") + "[Edit]\r\nRound=" + std::to_string(round) + "\r\n";
        dir.Write("NIMBARA.INI", edited);

        int status = 0;
        pid_t ended = 0;
        for (int wait = 0; wait < 1000 && ended == 0; ++wait) {
            ended = waitpid(child, &status, WNOHANG);
            if (ended == 0)
                usleep(10000);
        }
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the saver went on saving for 10 s after the edit";
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
        ASSERT_EQ(test::ReadWholeFile(file), edited) << "the edit was lost";
        EXPECT_GT(CompleteSaveCount(test::ReadWholeFile(aside)), 0);
    }
}

} // namespace
} // namespace nb
