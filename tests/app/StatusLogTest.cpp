#include "app/StatusLog.h"

#include "store/NBDataBase.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/TempDir.h"

#include <QLocale>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace nb {
namespace {

const QDateTime kAfternoon(QDate(2004, 3, 7), QTime(14, 5, 9));

std::string DatePart(const QDateTime& time) {
    return QLocale::system().toString(time.date(), QLocale::ShortFormat).toStdString();
}

TEST(StatusLogTest, LineFormat) {
    const std::string line = TStatusLog::FormatLine("Setup saved", kAfternoon);
    EXPECT_EQ(line.rfind(DatePart(kAfternoon) + " ", 0), 0u) << line;
    EXPECT_NE(line.find("14"), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 16), "    Setup saved.");
    // A message ending with a full stop gets a second one.
    const std::string done = TStatusLog::FormatLine("Done.", kAfternoon);
    EXPECT_EQ(done.substr(done.size() - 10), "    Done..");
    // Exactly midnight: the date alone.
    const QDateTime midnight(QDate(2004, 3, 7), QTime(0, 0));
    EXPECT_EQ(TStatusLog::FormatLine("x", midnight), DatePart(midnight) + "    x.");
}

TEST(StatusLogTest, NewestFirstEmptyIgnoredAndTrimmed) {
    TStatusLog log([] { return kAfternoon; });
    std::vector<std::string> echoed;
    log.SetLineListener([&](const std::string& line) { echoed.push_back(line); });
    log.AddStatusMessage("");
    EXPECT_TRUE(log.Lines().empty());
    for (int i = 0; i < 639; ++i)
        log.AddStatusMessage("m" + std::to_string(i));
    EXPECT_EQ(log.Lines().size(), 639u);
    log.AddStatusMessage("m639"); // 639 lines: nothing removed
    EXPECT_EQ(log.Lines().size(), 640u);
    log.AddStatusMessage("new"); // 640 lines: the 511 newest old ones stay
    ASSERT_EQ(log.Lines().size(), 512u);
    EXPECT_NE(log.Lines().front().find("    new."), std::string::npos);
    EXPECT_NE(log.Lines()[1].find("    m639."), std::string::npos);
    EXPECT_NE(log.Lines().back().find("    m129."), std::string::npos);
    EXPECT_EQ(echoed.size(), 641u);
    log.Clear();
    EXPECT_TRUE(log.Lines().empty());
}

// A run of identical lines: the first is written, then one line a minute while it
// repeats with the number of repeats since the last line, and the rest when a
// different line comes or the minute is over. A line that comes again after a
// quiet minute starts a run of its own.
TEST(StatusLogTest, RepeatedLinesAreCountedOncePerMinute) {
    QDateTime now = kAfternoon;
    TStatusLog log([&] { return now; });
    const std::string launcher = "Error:  Unable to start NB DataStore";
    const std::string saving = "Error 301: Error saving setup";
    auto add = [&](const std::string& text, int times, int everyMs) {
        for (int i = 0; i < times; ++i) {
            log.AddStatusMessage(text);
            now = now.addMSecs(everyMs);
        }
    };
    add(launcher, 121, 500); // 0 s to 60 s: the last one is a minute after the first
    add(launcher, 10, 500);  // 60.5 s to 65 s
    now = kAfternoon.addSecs(120);
    log.Tick();            // the minute is over: the ten are said
    add(launcher, 3, 500); // 120 s to 121 s
    add(saving, 2, 1000);  // a different line ends the run; its own repeats
    now = now.addSecs(70);
    log.Tick();
    add(saving, 1, 0);              // after a quiet minute: written again in full
    std::vector<std::string> texts; // oldest first, without the stamp and the full stop
    for (auto line = log.Lines().rbegin(); line != log.Lines().rend(); ++line)
        texts.push_back(
            line->substr(line->find("    ") + 4, line->size() - line->find("    ") - 5));
    EXPECT_EQ(texts, (std::vector<std::string>{
                         launcher,
                         launcher + " (repeated 120 times)",
                         launcher + " (repeated 10 times)",
                         launcher + " (repeated 3 times)",
                         saving,
                         saving + " (repeated 1 times)",
                         saving,
                     }));
}

TEST(StatusLogTest, LoggingToAFile) {
    test::TTempDir dir;
    test::TRecordingProgress prompt;
    TStatusLog log([] { return kAfternoon; });
    const std::string file = dir.Path() + "status.log";

    // Cancelled: stays off.
    EXPECT_FALSE(log.ToggleLogging([] { return std::nullopt; }, prompt));
    // A new file: on; lines go to the memo and the file.
    EXPECT_TRUE(log.ToggleLogging([&] { return file; }, prompt));
    log.AddStatusMessage("one");
    log.AddStatusMessage("two");
    EXPECT_EQ(test::ReadWholeFile(file), log.Lines()[1] + "\r\n" + log.Lines()[0] + "\r\n");
    // Toggling again stops the copy.
    EXPECT_FALSE(log.ToggleLogging([&] { return file; }, prompt));
    log.AddStatusMessage("three");
    EXPECT_EQ(test::ReadWholeFile(file).find("three"), std::string::npos);

    // An existing file: No keeps logging off and the file as it was.
    prompt.QueuedAnswers = {TPromptAnswer::No};
    EXPECT_FALSE(log.ToggleLogging([&] { return file; }, prompt));
    EXPECT_EQ(prompt.Prompts.back().Text, file + " exists.  Do you wish to overwrite file?");
    EXPECT_EQ(prompt.Prompts.back().Buttons, TPromptButtons::YesNo);
    EXPECT_TRUE(std::filesystem::exists(file));
    // Yes deletes it and logs to it anew.
    prompt.QueuedAnswers = {TPromptAnswer::Yes};
    EXPECT_TRUE(log.ToggleLogging([&] { return file; }, prompt));
    EXPECT_FALSE(std::filesystem::exists(file));
    log.AddStatusMessage("four");
    EXPECT_NE(test::ReadWholeFile(file).find("four"), std::string::npos);
}

TEST(StatusLogTest, UnwritableLogFileGivesError805InTheMemoOnly) {
    test::TTempDir dir;
    test::TRecordingProgress prompt;
    TStatusLog log([] { return kAfternoon; });
    const std::string file = dir.Path() + "gone/status.log";
    EXPECT_TRUE(log.ToggleLogging([&] { return file; }, prompt));
    log.AddStatusMessage("one");
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_NE(log.Lines()[0].find("    Error 805: Unable to write status message to log file."),
              std::string::npos);
    EXPECT_NE(log.Lines()[1].find("    one."), std::string::npos);
    EXPECT_TRUE(log.LoggingToFile()); // logging stays on
}

TEST(StatusLogTest, CheckMemoryDumpsTheStoreBelowTheLines) {
    TNBSetupDatabase store(16, 16, {});
    store.AddItem("Short,Name");
    store.SetAutoAdd(true, "");
    store.SetValue("Short,Name", "v");
    const std::string longName(60, 'N');
    store.SetValue(longName, "w");
    TStatusLog log([] { return kAfternoon; });
    log.AddStatusMessage("before");
    log.CheckMemory(store);
    ASSERT_EQ(log.Lines().size(), 6u);
    EXPECT_NE(log.Lines()[0].find("before"), std::string::npos);
    EXPECT_EQ(log.Lines()[1], std::string(54, '*'));
    EXPECT_EQ(log.Lines()[2], "This is the information for entire setup data items");
    EXPECT_EQ(log.Lines()[3], " Key: " + longName + " ; Value: w"); // long names are not cut
    EXPECT_EQ(log.Lines()[4], " Key: Short,Name" + std::string(40, ' ') + " ; Value: v");
    EXPECT_EQ(log.Lines()[5], std::string(54, '*'));
}

} // namespace
} // namespace nb
