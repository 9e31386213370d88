#pragma once

#include "store/FormatArgs.h"

#include <array>
#include <string_view>

// The scanner: reads typed values out of text under a format string.
//
// A literal format character must match the input (ASCII case-insensitively). A
// field is '%', an optional width (digits, or '*' taking the width from the next
// target's place), an optional '.' and precision (ignored), and a code. After an
// upper-case code the input is skipped past the next ',' so "%P%P" reads
// comma-separated elements. Codes: P (to a ','), S (to the next format
// character), '"' (a quoted or plain text), '?' (skip past the next format
// character), V (to a ',' outside enclosing characters), C (one character), B
// (yes/no words), I L (integer), W (16-bit unsigned), E R X (numbers), M (number in
// thousandths), D J T (date, date-time, interval in the read forms), N (CR LF), '_'
// (skip blanks and control bytes), '[' and ']' (required mode off and on).

namespace nb {

// Scans text from the 1-based position (values below 1 mean 1) and leaves
// position after the last consumed character. True when every field read in
// required mode succeeded; a failed field still lets the rest of the format run.
bool ScanTextAtArgs(std::string_view text, int& position, std::string_view format,
                    TScanTargets targets);

inline bool ScanTextArgs(std::string_view text, std::string_view format, TScanTargets targets) {
    int position = 1;
    return ScanTextAtArgs(text, position, format, targets);
}

template <class... T>
bool ScanTextAt(std::string_view text, int& position, std::string_view format, T... targets) {
    const std::array<TScanTarget, sizeof...(T)> list{TScanTarget(targets)...};
    return ScanTextAtArgs(text, position, format, list);
}

template <class... T> bool ScanText(std::string_view text, std::string_view format, T... targets) {
    const std::array<TScanTarget, sizeof...(T)> list{TScanTarget(targets)...};
    return ScanTextArgs(text, format, list);
}

} // namespace nb
