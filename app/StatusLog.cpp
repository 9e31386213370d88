/*
 * Keeps the status memo's lines newest first and, while logging is on, copies each one to a file.
 * AddStatusMessage decides whether a message starts a new run or only counts as a repeat of the
 * current one. WriteLine formats the line, and InsertLine puts it on top and notifies the
 * listeners. A single-shot timer calls Tick so that pending repeats are written even when no other
 * message comes.
 */
#include "app/StatusLog.h"

#include <QLocale>
#include <QString>
#include <cstdio>
#include <filesystem>

namespace nb {
namespace {

// The locale's long time format without its time-zone field, which the status
// lines of the suite never carried.
QString LongTimeFormat(const QLocale& locale) {
    // The format letter 't' is the time-zone field; removing it can leave spaces at either end,
    // hence the trim.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

// Frames the CheckMemory dump above and below.
const std::string kAsterisks(54, '*');

} // namespace

TStatusLog::TStatusLog(TClock clock) : fClock(std::move(clock)) {
    if (!fClock)
        fClock = [] { return QDateTime::currentDateTime(); };
    bool ok = false;
    // Only a value that parses as a positive integer replaces the default interval; anything else
    // keeps 60000 ms.
    if (const int interval = qEnvironmentVariableIntValue("NBSETUP_STATUS_REPEAT_MS", &ok);
        ok && interval > 0)
        fRepeatIntervalMs = interval;
    fRepeatTimer.setSingleShot(true);
    // The callback uses this; the timer is a member, so it is destroyed with the log.
    fRepeatTimer.callOnTimeout([this] { Tick(); });
}

std::string TStatusLog::FormatLine(std::string_view text, const QDateTime& time) {
    const QLocale locale = QLocale::system();
    QString stamp = locale.toString(time.date(), QLocale::ShortFormat);
    // A time of exactly 00:00 gives a line with the date alone.
    if (time.time() != QTime(0, 0))
        stamp += QLatin1Char(' ') + locale.toString(time.time(), LongTimeFormat(locale));
    std::string line = stamp.toStdString();
    line.append("    ").append(text).append(1, '.');
    return line;
}

void TStatusLog::InsertLine(std::string line) {
    // At 640 lines the list is cut to its 511 newest before the new line goes on top, leaving 512.
    if (fLines.size() >= kTrimAt)
        fLines.resize(kKeepOld);
    fLines.push_front(line);
    if (fListener)
        fListener(fLines.front());
    Changed();
}

bool TStatusLog::AppendToLogFile(const std::string& line) {
    // The file is opened for each line in append mode, so a file removed between lines is created
    // again; each line ends in CR LF.
    std::FILE* file = std::fopen(fLogFile.c_str(), "ab");
    if (!file)
        return false;
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size() &&
                         std::fwrite("\r\n", 1, 2, file) == 2;
    // The file is closed even when a write failed; either failure returns false.
    return std::fclose(file) == 0 && written;
}

void TStatusLog::AddStatusMessage(std::string_view text) {
    if (text.empty())
        return;
    const QDateTime now = fClock();
    // Example with a 60 s interval: A at 0 s is written; A at 10 s counts 1 and starts the timer
    // for 50 s; A at 20 s counts 2; at 60 s Tick writes "A (repeated 2 times)". An A coming 70 s
    // after it was last seen fails this test and is written in full. With interval 0 the test
    // never holds while the clock does not go back.
    if (!fRunText.empty() && text == fRunText && fRunSeenAt.msecsTo(now) < fRepeatIntervalMs) {
        ++fRepeats;
        fRunSeenAt = now;
        const qint64 sinceWritten = fRunWrittenAt.msecsTo(now);
        if (sinceWritten >= fRepeatIntervalMs)
            WriteRepeats(now);
        else if (!fRepeatTimer.isActive())
            fRepeatTimer.start(static_cast<int>(fRepeatIntervalMs - sinceWritten));
        return;
    }
    // A different message (or one after a quiet minute) ends the run: its repeats
    // not yet said are said first.
    if (fRepeats > 0)
        WriteRepeats(now);
    // Cancels the old run's pending wake-up; the new run has no repeats yet.
    fRepeatTimer.stop();
    fRunText = text;
    fRunWrittenAt = fRunSeenAt = now;
    WriteLine(text, now);
}

void TStatusLog::Tick() {
    // Nothing is pending once WriteRepeats or a new run has reset the count.
    if (fRepeats == 0)
        return;
    const QDateTime now = fClock();
    const qint64 sinceWritten = fRunWrittenAt.msecsTo(now);
    if (sinceWritten >= fRepeatIntervalMs)
        WriteRepeats(now);
    else // the timer came early
        fRepeatTimer.start(static_cast<int>(fRepeatIntervalMs - sinceWritten));
}

void TStatusLog::WriteRepeats(const QDateTime& now) {
    const std::string text = fRunText + " (repeated " + std::to_string(fRepeats) + " times)";
    fRepeats = 0;
    fRunWrittenAt = now;
    fRepeatTimer.stop();
    WriteLine(text, now);
}

void TStatusLog::WriteLine(std::string_view text, const QDateTime& now) {
    const std::string line = FormatLine(text, now);
    InsertLine(line);
    // The error line goes only to the memo, never to the file, so a failing file does not cause
    // further write attempts; it takes a fresh clock reading.
    if (fLogging && !AppendToLogFile(line))
        InsertLine(FormatLine("Error 805: Unable to write status message to log file", fClock()));
}

bool TStatusLog::ToggleLogging(const std::function<std::optional<std::string>()>& askFileName,
                               IPrompt& prompt) {
    if (fLogging) {
        // fLogFile is kept, so LogFileName still names the last file.
        fLogging = false;
        return false;
    }
    const std::optional<std::string> chosen = askFileName();
    if (!chosen || chosen->empty())
        return false;
    std::error_code error;
    // The error-code overloads do not throw; an error while checking reads as "absent", and the
    // file is then appended to.
    if (std::filesystem::exists(*chosen, error)) {
        TPromptRequest question;
        question.Caption = "Log Status Messages";
        question.Text = *chosen + " exists.  Do you wish to overwrite file?";
        question.Buttons = TPromptButtons::YesNo;
        question.Icon = TPromptIcon::Question;
        question.Default = TPromptAnswer::No;
        // Declining, or a failed removal, leaves logging off; after a removal the first line
        // creates the file afresh.
        if (prompt.Ask(question) != TPromptAnswer::Yes || !std::filesystem::remove(*chosen, error))
            return false;
    }
    fLogFile = *chosen;
    fLogging = true;
    return true;
}

void TStatusLog::CheckMemory(TNBDataBase& store) {
    // The dump goes to the back, the oldest end, without the trim, the line listener or the log
    // file.
    fLines.emplace_back(kAsterisks);
    fLines.emplace_back("This is the information for entire setup data items");
    store.ForEach([this](const TDataItem& item) {
        const std::string name = item.Name();
        std::string line = " Key: " + name;
        // Names shorter than 50 characters are padded so that the values line up; longer names
        // push their value to the right.
        if (name.size() < 50)
            line.append(50 - name.size(), ' ');
        line.append(" ; Value: ").append(item.Value());
        fLines.push_back(std::move(line));
    });
    fLines.emplace_back(kAsterisks);
    Changed();
}

} // namespace nb
