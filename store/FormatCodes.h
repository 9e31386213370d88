#pragma once

#include "store/FormatArgs.h"

#include <cstddef>
#include <string>
#include <string_view>

// What the formatter and the scanner share: how a field is written (its flags,
// width, precision and code) and the one table of conversion codes.
//
// A field is '%', an optional '0' (zero fill; it also counts as a width), an
// optional width (digits, or '*' from the next argument or target), an optional
// '.' and precision (digits or '*'), and a code. Whatever the code, an upper-case
// letter makes the field a list element: the formatter puts a ',' before it when
// there is output already, the scanner skips past the ',' after it.

namespace nb {

struct TFieldSpec {
    bool ZeroFill = false;
    // A width was written: digits, '*', or the '0' flag alone (width 0).
    bool HasWidth = false;
    bool WidthFromArgument = false;
    int Width = 0;
    bool HasPrecision = false;
    bool PrecisionFromArgument = false;
    int Precision = 0;
    char Code = '\0';

    // The letter codes in either case are the same code.
    char UpperCode() const;
    bool ListElement() const { return Code >= 'A' && Code <= 'Z'; }
};

// Reads a field's flags, width, precision and code after a '%' at format[i] and
// leaves i after its code. Digits saturate far above any sensible width. False when the format ends
// before the code.
bool ParseFieldSpec(std::string_view format, std::size_t& i, TFieldSpec& spec);

class TScanState;

// A code's writer appends the field to out (contentStart: where the field's own
// text begins, after any comma); its reader takes the field from the scan's
// input within limit, false when it does not read there.
using TFieldWriter = void (*)(std::string& out, const TFieldSpec& field, const TFormatArg& arg,
                              std::size_t contentStart);
using TFieldReader = bool (*)(TScanState& scan, const TFieldSpec& field, std::size_t limit);

struct TConversion {
    char Code; // the upper-case spelling
    // The formatter gives the field the next argument (the scanner's readers take
    // their targets themselves: a failed field still uses one up).
    bool TakesArgument;
    TFieldWriter Write; // null: the formatter writes nothing for the code
    TFieldReader Read;  // null: the scanner fails the field
};

// The table entry of a code; null for a code neither side knows.
const TConversion* FindConversion(char code);

} // namespace nb
