#pragma once

#include "store/FormatArgs.h"

#include <array>
#include <string>
#include <string_view>

// The formatter: writes typed arguments into text under a format string.
//
// A field is '%', an optional '0' (zero fill), an optional width (digits or '*'
// from the next argument), an optional '.' and precision (digits or '*'), and a
// code letter. An upper-case code appends ',' first when the output so far is not
// empty, so "%P%P" joins its texts with commas. Codes: P S (text, padded to the
// width), F (text, exactly the width), C (character), I L W (integer), B (Yes/No),
// '"' (text quoted when it needs it), D (day number), J (epoch seconds), T
// (interval), R X (number with a precision; above 9 means 9 with trailing zeros
// trimmed), M (integer thousandths as a number), N (CR LF), ' ' (the byte 0xA0).

namespace nb {

// Appends the formatted arguments to output; what output holds already counts as
// output so far for the comma rule. Never fails: a missing argument counts as
// empty text or zero, and an unknown code writes nothing.
void FormatAppendArgs(std::string& output, std::string_view format, TFormatArgs args);

inline std::string FormatTextArgs(std::string_view format, TFormatArgs args) {
    std::string output;
    FormatAppendArgs(output, format, args);
    return output;
}

template <class... A>
void FormatAppend(std::string& output, std::string_view format, const A&... args) {
    const std::array<TFormatArg, sizeof...(A)> list{TFormatArg(args)...};
    FormatAppendArgs(output, format, list);
}

template <class... A> std::string FormatText(std::string_view format, const A&... args) {
    const std::array<TFormatArg, sizeof...(A)> list{TFormatArg(args)...};
    return FormatTextArgs(format, list);
}

} // namespace nb
