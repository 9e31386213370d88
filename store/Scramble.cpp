/*
 * Implements the running-key scrambling and the fixed 30-byte records built on it. Both directions
 * advance the key through NextKey from the scrambled byte, so unscrambling rebuilds the same key
 * sequence from its own input. The record functions append a stamp and pad before scrambling, and
 * the text-form pair wraps a record in hexadecimal digits.
 */
#include "store/Scramble.h"

#include "store/Formatter.h"
#include "store/TimeModel.h"

#include <cstdint>

namespace nb {
namespace {

constexpr std::uint16_t kStartKey = 61370;

std::uint16_t NextKey(std::uint16_t key, unsigned char scrambled) {
    // The sum and product are taken in 32 bits and the cast keeps only the low 16 bits of the
    // result.
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(key) + scrambled) * 37459u +
                                      29147u);
}

} // namespace

std::string ScrambleBytes(std::string_view plain) {
    std::string out(plain.size(), '\0');
    std::uint16_t key = kStartKey;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const auto byte =
            static_cast<unsigned char>(static_cast<unsigned char>(plain[i]) ^ (key >> 8));
        out[i] = static_cast<char>(byte);
        key = NextKey(key, byte);
    }
    return out;
}

std::string UnscrambleBytes(std::string_view scrambled) {
    std::string out(scrambled.size(), '\0');
    std::uint16_t key = kStartKey;
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
        const auto byte = static_cast<unsigned char>(scrambled[i]);
        out[i] = static_cast<char>(byte ^ (key >> 8));
        // Here the input byte is the scrambled one, matching what ScrambleBytes fed to NextKey.
        key = NextKey(key, byte);
    }
    return out;
}

std::string ScrambleRecord(std::string_view payload) {
    std::string record(payload);
    record.push_back(':');
    FormatAppend(record, "%j", NowEpochSeconds());
    // A record longer than 30 bytes is cut and a shorter one is padded with spaces, so a payload
    // of 30 bytes or more loses its ':'.
    record.resize(kScrambledRecordSize, ' ');
    return ScrambleBytes(record);
}

std::string UnscrambleRecord(std::string_view record, std::string* stamp) {
    const std::string plain = UnscrambleBytes(record.substr(0, kScrambledRecordSize));
    const std::size_t colon = plain.find(':');
    if (stamp)
        *stamp = colon == std::string::npos ? std::string() : plain.substr(colon + 1, 19);
    // Without a ':' the whole unscrambled text is returned and the stamp is empty.
    return plain.substr(0, colon);
}

std::string PasswordTextForm(std::string_view password) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Each of the 30 bytes becomes two upper-case digits, high nibble first: byte 0xA7 gives "A7".
    for (unsigned char byte : ScrambleRecord(password)) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

bool PasswordFromTextForm(std::string_view text, std::string& password) {
    password.clear();
    // Anything but exactly 60 digits is refused; lower-case digits are accepted as well.
    if (text.size() != 2 * kScrambledRecordSize)
        return false;
    auto digit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    std::string record;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        record.push_back(static_cast<char>(high * 16 + low));
    }
    password = UnscrambleRecord(record);
    return true;
}

} // namespace nb
