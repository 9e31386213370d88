/*
 * Parses numbers and comma lists and adjusts paths for the setup code. Number texts go through
 * StripForNumber, then ParseInt or ParseDecimalNumber; list lookups share WalkList, which stops at
 * the first CR or LF, while ListRemove reads elements with ScanTextAt and edits the list in place.
 */
#include "store/TextHelpers.h"

#include "platform/core/NumberText.h"
#include "platform/core/TextCase.h"
#include "store/Scanner.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace nb {
namespace {

std::string_view StripForNumber(std::string_view text) {
    // Only blanks before the number are dropped; a trailing space stays and makes the parse fail,
    // so " 42 " is refused while " 42" gives 42.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // A value read from a file with CR LF line ends may keep its CR.
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    return text;
}

int HexDigit(char c) {
    if (IsDigitAscii(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseInt(std::string_view t, std::int32_t& out) {
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    bool hex = false;
    // The sign comes before the hexadecimal mark, so "-$10" gives -16; a mark with no digits after
    // it is refused below.
    if (!t.empty() && (t.front() == '$' || t.front() == 'x' || t.front() == 'X')) {
        hex = true;
        t.remove_prefix(1);
    } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        hex = true;
        t.remove_prefix(2);
    }
    if (t.empty())
        return false;
    unsigned long long value = 0;
    for (char c : t) {
        const int d = hex ? HexDigit(c) : (IsDigitAscii(c) ? c - '0' : -1);
        if (d < 0)
            return false;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(d);
        // Checking after each digit keeps the total within 32 bits, so the 64-bit accumulator
        // cannot overflow; "$100000000" is refused.
        if (value > 0xFFFFFFFFull)
            return false;
    }
    if (hex) {
        // Hexadecimal texts name the 32 bits: $FFFFFFFF is -1.
        const auto bits = static_cast<std::uint32_t>(value);
        const auto signedBits = static_cast<std::int32_t>(bits);
        // A minus sign negates the 32 bits: "-$1" gives 0xFFFFFFFF, which reads as -1.
        out = negative ? static_cast<std::int32_t>(0u - bits) : signedBits;
        return true;
    }
    // The negative limit is one larger, so "-2147483648" is accepted while "2147483648" is
    // refused.
    if (negative ? value > 2147483648ull : value > 2147483647ull)
        return false;
    out = negative ? static_cast<std::int32_t>(-static_cast<long long>(value))
                   : static_cast<std::int32_t>(value);
    return true;
}

} // namespace

namespace {

// Reads the elements of a comma-separated list as "%P" reads them, in order,
// calling visit(element) until it returns true: an element ends at a ',', which
// leads on to the next one, or at a CR or LF, which ends the list. Written out
// because station and sensor reads look names up in long lists. The 1-based index
// of the element that stopped the walk, or 0.
template <class Visit> int WalkList(std::string_view list, Visit visit) {
    std::size_t pos = 0;
    int count = 0;
    while (pos < list.size()) {
        std::size_t end = pos;
        while (end < list.size() && list[end] != ',' && list[end] != '\r' && list[end] != '\n')
            ++end;
        ++count;
        if (visit(list.substr(pos, end - pos)))
            return count;
        // A trailing ',' ends the walk with no empty last element, so "a,b," has two elements,
        // while "a,,b" has an empty second one.
        if (end >= list.size() || list[end] != ',')
            break;
        pos = end + 1;
    }
    return 0;
}

} // namespace

int ListPosition(std::string_view element, std::string_view list) {
    // ListPosition("B", "a,b,c") stops at the second element and gives 2; an empty list visits
    // nothing and gives 0.
    return WalkList(list, [&](std::string_view item) { return EqualNoCase(item, element); });
}

std::vector<std::string> ListElements(std::string_view list) {
    std::vector<std::string> elements;
    WalkList(list, [&](std::string_view item) {
        elements.emplace_back(item);
        return false;
    });
    return elements;
}

bool ListRemove(std::string_view element, std::string& list) {
    int position = 1;
    while (static_cast<std::size_t>(position) <= list.size()) {
        const std::size_t start = static_cast<std::size_t>(position - 1);
        // A control character where an element should start, such as the CR of a line end, stops
        // the search.
        if (static_cast<unsigned char>(list[start]) < 32)
            return false;
        std::string item;
        ScanTextAt(list, position, "%p", &item);
        // The element ends at its start plus the scanned text's length; the erase below then turns
        // "a,b,c" into "a,c" when removing b, and into "a,b" when removing c.
        const std::size_t end = start + item.size();
        if (EqualNoCase(item, element)) {
            if (end < list.size() && list[end] == ',')
                list.erase(start, end + 1 - start);
            else if (start > 0)
                list.erase(start - 1, end + 1 - start);
            else
                list.erase(start, end - start);
            return true;
        }
        position = static_cast<int>(end) + 1;
        if (end < list.size() && list[end] == ',')
            ++position;
        else
            break;
    }
    return false;
}

bool TryIntFromText(std::string_view text, std::int32_t& value) {
    return !text.empty() && ParseInt(StripForNumber(text), value);
}

bool TryRealFromText(std::string_view text, long double& value) {
    return !text.empty() && ParseDecimalNumber(StripForNumber(text), value);
}

bool TryFloatFromText(std::string_view text, float& value) {
    long double number = 0;
    if (!TryRealFromText(text, number))
        return false;
    const auto single = static_cast<float>(number);
    // A number that becomes infinite as a float is refused, so FloatFromText falls back to its
    // default.
    if (std::isinf(single))
        return false;
    value = single;
    return true;
}

std::int32_t IntFromText(std::string_view text, std::int32_t defaultValue) {
    std::int32_t value = 0;
    return TryIntFromText(text, value) ? value : defaultValue;
}

float FloatFromText(std::string_view text, float defaultValue) {
    float value = 0;
    return TryFloatFromText(text, value) ? value : defaultValue;
}

void AddDirectory(std::string& path, std::string_view directory) {
    // Any '/' in path counts as a directory already given: "a.ini" with "/etc" becomes
    // "/etc/a.ini", while "sub/a.ini" is left as it is.
    if (directory.empty() || path.find('/') != std::string::npos)
        return;
    path.insert(0, DirectoryWithSlash(std::string(directory)));
}

std::string DirectoryWithSlash(std::string directory) {
    if (directory.empty() || directory.back() != '/')
        directory.push_back('/');
    return directory;
}

void AddExtension(std::string& path, std::string_view extension) {
    // A '.' anywhere, even in a directory name such as "d.x/file", counts as an extension; the
    // extension is appended as given, with no '.' added.
    if (path.find('.') == std::string::npos)
        path.append(extension);
}

void ReplaceChar(std::string& text, char from, char to) {
    for (char& c : text)
        if (c == from)
            c = to;
}

void TrimTrailingChar(std::string& text, char c) {
    while (!text.empty() && text.back() == c)
        text.pop_back();
}

int CharPosFrom(int start, std::string_view text, char c) {
    // Turns the 1-based start into an index: CharPosFrom(3, "a,b,c", ',') searches from index 2,
    // finds ',' at index 3 and gives 4.
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
    if (from >= text.size())
        return 0;
    const std::size_t at = text.find(c, from);
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

} // namespace nb
