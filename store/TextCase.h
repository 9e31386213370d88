#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// ASCII case rules shared by the store, the setup file image and the helpers:
// only 'a'..'z' map to 'A'..'Z'; every other byte, including bytes above 127,
// compares as itself, so any encoding of the file round-trips untouched.

namespace nb {

constexpr unsigned char UpperAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// <0, 0, >0 like memcmp on the upper-cased bytes; a prefix sorts first.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualNoCase(std::string_view a, std::string_view b);
// True when text starts with prefix, ignoring case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// Position of needle in haystack ignoring case, or npos.
std::size_t FindNoCase(std::string_view haystack, std::string_view needle);
std::string ToUpperAscii(std::string_view text);

struct TLessNoCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        return CompareNoCase(a, b) < 0;
    }
};

} // namespace nb
