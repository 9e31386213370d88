#pragma once

#include "platform/core/TextCase.h" // TrimBlanks, and the case rules

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Comma-list, number, path and character helpers used throughout the setup code.

namespace nb {

// 1-based position of the first element of a comma-separated list equal to element
// (ignoring case); 0 when absent or when the list is empty.
int ListPosition(std::string_view element, std::string_view list);

// The elements of a comma-separated list in order, read as ListPosition reads
// them (a CR or LF ends the list).
std::vector<std::string> ListElements(std::string_view list);

// Removes the first element equal to element (ignoring case) with the ',' after it,
// or the ',' before it when it is the last element. False when it is not found
// before the end of the text or a control character.
bool ListRemove(std::string_view element, std::string& list);

// Integer value of a text: decimal with an optional sign, or hexadecimal after '$',
// 'x' or "0x". Leading blanks are allowed and one final CR is ignored. An empty or
// malformed text, or one out of the 32-bit range, gives the default.
std::int32_t IntFromText(std::string_view text, std::int32_t defaultValue);

// The same parses, telling whether the text was a number instead of taking a
// default.
bool TryIntFromText(std::string_view text, std::int32_t& value);
bool TryFloatFromText(std::string_view text, float& value);
// The decimal number of a text at full precision (no rounding to single).
bool TryRealFromText(std::string_view text, long double& value);

// Single-precision value of a decimal number text (sign, digits, '.', exponent),
// with the same blank and CR rules; anything else, or a value out of the float
// range, gives the default.
float FloatFromText(std::string_view text, float defaultValue);

// Prefixes directory and a '/' when path has no '/' (no second '/' when directory
// already ends with one); does nothing when directory is empty.
void AddDirectory(std::string& path, std::string_view directory);
// The directory with one '/' at its end (an empty one becomes "/").
std::string DirectoryWithSlash(std::string directory);

// Appends extension when path contains no '.' anywhere.
void AddExtension(std::string& path, std::string_view extension);

void ReplaceChar(std::string& text, char from, char to);

// Removes every trailing occurrence of c.
void TrimTrailingChar(std::string& text, char c);

// 1-based position of the first c at or after start (values below 1 mean 1); 0 when none.
int CharPosFrom(int start, std::string_view text, char c);

} // namespace nb
