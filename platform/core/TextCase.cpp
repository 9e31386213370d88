/*
 * Compares, searches, upper-cases and hashes text with ASCII-only case folding. The comparison is
 * built so that CompareNoCase, EqualNoCase and StartsWithNoCase all agree.
 */
#include "platform/core/TextCase.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace nb {

int CompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    const char* pa = a.data();
    const char* pb = b.data();
    std::size_t i = 0;
    // memcpy into 64-bit words avoids unaligned reads. Two words are equal exactly when their
    // bytes are, whatever the byte order.
    while (i < n) {
        // Names share long identical prefixes: skip equal bytes eight at a time and
        // map case only where the bytes differ.
        while (i + 8 <= n) {
            std::uint64_t wa, wb;
            std::memcpy(&wa, pa + i, 8);
            std::memcpy(&wb, pb + i, 8);
            if (wa != wb)
                break;
            i += 8;
        }
        while (i < n && pa[i] == pb[i])
            ++i;
        if (i == n)
            break;
        // Case is folded only at the first differing byte. When 'a' and 'A' differ only by case,
        // the scan goes on past them.
        const unsigned char ca = UpperAscii(static_cast<unsigned char>(pa[i]));
        const unsigned char cb = UpperAscii(static_cast<unsigned char>(pb[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
    }
    // When the common prefix is equal ignoring case, the shorter text sorts first.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // Texts of different lengths are settled by the size test without a scan.
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(UpperAscii(static_cast<unsigned char>(c)));
    return out;
}

} // namespace nb
