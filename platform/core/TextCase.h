#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ASCII character and case rules shared by the store, the setup file image, the
// channels and the helpers:
// only 'a'..'z' map to 'A'..'Z'; every other byte, including bytes above 127,
// compares as itself, so any encoding of the file round-trips untouched.

namespace nb {

constexpr unsigned char UpperAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}
constexpr char UpperAscii(char c) {
    return static_cast<char>(UpperAscii(static_cast<unsigned char>(c)));
}
constexpr bool IsDigitAscii(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsAlnumAscii(char c) {
    return IsDigitAscii(c) || (UpperAscii(c) >= 'A' && UpperAscii(c) <= 'Z');
}

// text without leading and trailing blanks and control characters (bytes up to
// 32), as the setup file's lines, section names, keys and values are read.
constexpr std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

// <0, 0, >0 like memcmp on the upper-cased bytes; a prefix sorts first.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualNoCase(std::string_view a, std::string_view b);
// True when text starts with prefix, ignoring case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// Position of needle in haystack ignoring case, or npos. Inline: the editing walks
// ask it of every item of the store.
inline std::size_t FindNoCase(std::string_view haystack, std::string_view needle) {
    const auto found = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                                   [](char a, char b) { return UpperAscii(a) == UpperAscii(b); });
    return found == haystack.end() && !needle.empty()
               ? std::string_view::npos
               : static_cast<std::size_t>(found - haystack.begin());
}
std::string ToUpperAscii(std::string_view text);
// A hash of the upper-cased bytes (FNV-1a): texts equal ignoring case hash alike.
inline std::uint32_t HashNoCase(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (const char c : text)
        hash = (hash ^ UpperAscii(static_cast<unsigned char>(c))) * 16777619u;
    return hash;
}

struct TLessNoCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        return CompareNoCase(a, b) < 0;
    }
};

} // namespace nb
