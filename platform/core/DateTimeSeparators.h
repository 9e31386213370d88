#pragma once

// The host's date and time separators, kept in one place for the whole process.
// The program sets them once at start-up from the locale; tests set them directly.
// Until set they are '/' and ':'.

namespace nb {

struct TDateTimeSeparators {
    char Date = '/';
    char Time = ':';
};

// Returns the separators in force. Safe to call from any thread.
TDateTimeSeparators GetDateTimeSeparators();

// Replaces the separators; a zero character keeps the current one.
void SetDateTimeSeparators(char dateSeparator, char timeSeparator);

} // namespace nb
