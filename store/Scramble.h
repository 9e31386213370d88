#pragma once

#include <string>
#include <string_view>

// The byte scrambling that protects stored passwords and access levels, and the
// 30-byte records built with it. Peers of the suite read and write the same
// records, so the format is fixed.

namespace nb {

// A 16-bit running-key stream starting at 61,370: each output byte is the input
// XOR the key's high byte; the key then takes in the scrambled byte. The two are
// inverses of each other.
std::string ScrambleBytes(std::string_view plain);
std::string UnscrambleBytes(std::string_view scrambled);

constexpr std::size_t kScrambledRecordSize = 30;

// payload, ':', the local date-time now as "%j", cut or filled with spaces to 30
// bytes, scrambled. A payload longer than 29 bytes or holding a ':' does not read
// back whole.
std::string ScrambleRecord(std::string_view payload);

// Unscrambles the first 30 bytes: the payload is the text before the first ':',
// the stamp the 19 characters after it.
std::string UnscrambleRecord(std::string_view record, std::string* stamp = nullptr);

// The text form of a database password in the setup: its scrambled record as 60
// hexadecimal digits, so that the file holds no control bytes.
std::string PasswordTextForm(std::string_view password);
// The password of a text form; false (and an empty password) when the text is not
// such a form.
bool PasswordFromTextForm(std::string_view text, std::string& password);

} // namespace nb
