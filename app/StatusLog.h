#pragma once

#include "store/NBDataBase.h"
#include "store/SetupProgress.h"
#include "store/StoreServices.h"

#include <QDateTime>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nb {

// The running status log that the main window's memo shows: dated lines, newest
// first, trimmed to a few hundred, optionally copied to a log file. It also holds
// the "All Messages" switch that trace messages consult.
//
// A message that repeats does not flood the log, whoever writes it: of a run of
// identical messages the first is written, then one line a minute while it goes
// on ("TEXT (repeated N times)", N the repeats since the last line), and the
// rest when a different message comes or the minute is over. A message that comes
// again more than a minute after its last repeat starts a run of its own.
class TStatusLog : public IStatusSink {
public:
    static constexpr std::size_t kTrimAt = 640;
    static constexpr std::size_t kKeepOld = 511;
    // How often a repeating message is said (the environment variable
    // NBSETUP_STATUS_REPEAT_MS overrides it; tests shorten it).
    static constexpr qint64 kRepeatIntervalMs = 60000;

    using TClock = std::function<QDateTime()>;
    using TLineListener = std::function<void(const std::string& line)>;

    // clock gives the local time of each line (the system clock by default).
    explicit TStatusLog(TClock clock = {});

    // Adds the dated line for text on top; an empty text adds nothing, a repeat of
    // the last message is counted instead (see above). At 640 lines the oldest go
    // first so that 511 old lines stay. While logging to a file the line is
    // appended there too; when that fails, the line of "Error 805" is added to the
    // log only.
    void AddStatusMessage(std::string_view text) override;
    // Writes the repeats of the current run once its minute is over; a timer calls
    // it, so that repeats are said also when nothing else is written.
    void Tick();

    // The line for text at time: the short date and the long time of the locale (no
    // time at exactly midnight), four spaces, the text and a full stop.
    static std::string FormatLine(std::string_view text, const QDateTime& time);

    // The lines, newest first.
    const std::deque<std::string>& Lines() const { return fLines; }
    void Clear() {
        fLines.clear();
        fRunText.clear();
        fRepeats = 0;
        Changed();
    }

    // How often a repeating message is said; 0 writes every message.
    void SetRepeatIntervalMs(qint64 intervalMs) { fRepeatIntervalMs = intervalMs; }

    bool AllMessages() const { return fAllMessages; }
    void SetAllMessages(bool on) { fAllMessages = on; }

    bool LoggingToFile() const { return fLogging; }
    const std::string& LogFileName() const { return fLogFile; }
    void StopLogging() { fLogging = false; }

    // The "Log Status Messages" command: switches logging off when it is on;
    // otherwise asks for a file (askFileName returns nothing when cancelled), asks
    // before overwriting an existing one, and switches logging on. Returns whether
    // logging is on afterwards (the command's check mark).
    bool ToggleLogging(const std::function<std::optional<std::string>()>& askFileName,
                       IPrompt& prompt);

    // Appends a dump of every store item below the existing lines.
    void CheckMemory(TNBDataBase& store);

    // Called with every line added on top (a headless run echoes them).
    void SetLineListener(TLineListener listener) { fListener = std::move(listener); }
    // Called after every change of the lines (the memo redraws).
    void SetChangeListener(std::function<void()> listener) { fChanged = std::move(listener); }

private:
    void InsertLine(std::string line);
    bool AppendToLogFile(const std::string& line);
    // Adds the line for text at now, to the memo and the log file.
    void WriteLine(std::string_view text, const QDateTime& now);
    // Writes the repeats of the current run counted since its last line.
    void WriteRepeats(const QDateTime& now);

    TClock fClock;
    // The current run of identical messages.
    std::string fRunText;    // empty: none
    QDateTime fRunWrittenAt; // when its last line was written
    QDateTime fRunSeenAt;    // when it last came
    int fRepeats = 0;        // repeats since its last line
    qint64 fRepeatIntervalMs = kRepeatIntervalMs;
    QTimer fRepeatTimer;
    std::deque<std::string> fLines;
    bool fAllMessages = false;
    bool fLogging = false;
    std::string fLogFile;
    TLineListener fListener;
    std::function<void()> fChanged;

    void Changed() {
        if (fChanged)
            fChanged();
    }
};

} // namespace nb
