// Runs the scanner, the formatter and the text helpers on arbitrary formats and
// texts. The first byte gives the length of the format; the rest is the text.

#include "store/Formatter.h"
#include "store/Scanner.h"
#include "store/TextHelpers.h"
#include "store/TimeModel.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // The first byte modulo 32 sets the format length, capped at size - 1 so both substr calls
    // stay in range: with 5 bytes and a first byte of 40, 40 % 32 = 8 is cut to 4, the format is
    // bytes 1 to 4 and the text is empty.
    const std::size_t formatLength = std::min<std::size_t>(data[0] % 32, size - 1);
    const std::string_view format = all.substr(1, formatLength);
    const std::string_view text = all.substr(1 + formatLength);

    std::string s1, s2;
    std::int32_t i1 = 0, i2 = 0;
    std::uint16_t w = 0;
    bool b = false;
    char c = 0;
    float f = 0;
    double d = 0;
    nb::ScanText(text, format, &s1, &i1, &w, &b, &c, &f, &d, &s2, &i2);
    // The first byte gives a start position from -16 to 239, so it can fall before, inside or past
    // the text.
    int position = static_cast<int>(data[0]) - 16;
    nb::ScanTextAt(text, position, format, &i1, &s1, &d, &w);
    // Traps when position, after ScanTextAt, lies outside 1 to text.size() + 1.
    if (position < 1 || static_cast<std::size_t>(position) > text.size() + 1)
        __builtin_trap();
    // The first byte gives a width from -128 to 127.
    nb::ScanText(text, format, nb::TScanTarget::Width(static_cast<int>(data[0]) - 128), &s1);

    std::string out = nb::FormatText(format, s1, i1, w, b, c, f, d, s2, i2, text);
    // The values 1e300 and -1e-300 exercise very large and very small magnitudes.
    nb::FormatAppend(out, format, text, -i1, 1e300, -1e-300);

    nb::IntFromText(text, 0);
    nb::FloatFromText(text, 0);
    nb::ListPosition(s1, text);
    std::string list(text);
    nb::ListRemove(s1, list);
    nb::DayNumberFromPicture(text, format);
    nb::CharPosFrom(static_cast<int>(data[0]), text, ',');
    return 0;
}
