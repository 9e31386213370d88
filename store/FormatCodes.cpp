#include "store/FormatCodes.h"

#include "platform/core/TextCase.h"
#include "store/FieldCodes.h"

#include <array>

namespace nb {
namespace {

// Digits of a width or precision stop counting here: far beyond any use, and no
// overflow however many digits a format holds.
constexpr int kDigitsCap = 1 << 24;

int ReadDigits(std::string_view format, std::size_t& i) {
    int value = 0;
    while (i < format.size() && IsDigitAscii(format[i])) {
        if (value < kDigitsCap)
            value = value * 10 + (format[i] - '0');
        ++i;
    }
    return value;
}

// Every code of the formatter and the scanner. A code with a writer and no
// reader is the formatter's alone, and the other way round.
constexpr std::array kConversions{
    //          code  argument writer            reader
    TConversion{'P', true, WriteText, ReadToComma},
    TConversion{'S', true, WriteText, ReadToNextFormatChar},
    TConversion{'F', true, WriteFixedText, nullptr},
    TConversion{'"', true, WriteQuoted, ReadQuoted},
    TConversion{'?', false, nullptr, SkipPastNextFormatChar},
    TConversion{'V', false, nullptr, ReadEnclosedValue},
    TConversion{'C', true, WriteCharacter, ReadCharacter},
    TConversion{'B', true, WriteYesNo, ReadYesNo},
    TConversion{'I', true, WriteInteger, ReadInteger},
    TConversion{'L', true, WriteInteger, ReadInteger},
    TConversion{'W', true, WriteInteger, ReadWord},
    TConversion{'E', false, nullptr, ReadListNumber},
    TConversion{'R', true, WriteReal, ReadReal},
    TConversion{'X', true, WriteReal, ReadReal},
    TConversion{'M', true, WriteThousandths, ReadReal},
    TConversion{'D', true, WriteDate, ReadDate},
    TConversion{'J', true, WriteDateTime, ReadDateTime},
    TConversion{'T', true, WriteInterval, ReadInterval},
    TConversion{'N', false, WriteLineBreak, ReadLineBreak},
    TConversion{' ', false, WriteHardSpace, nullptr},
    TConversion{'_', false, nullptr, SkipBlanks},
    TConversion{'[', false, nullptr, OptionalOn},
    TConversion{']', false, nullptr, RequiredOn},
};

// Each byte's entry in the table (-1: none), so that a field finds its code at once.
constexpr std::array<signed char, 256> kIndex = [] {
    std::array<signed char, 256> index{};
    index.fill(-1);
    for (std::size_t i = 0; i < kConversions.size(); ++i)
        index[static_cast<unsigned char>(kConversions[i].Code)] = static_cast<signed char>(i);
    return index;
}();

} // namespace

char TFieldSpec::UpperCode() const {
    return UpperAscii(Code);
}

bool ParseFieldSpec(std::string_view format, std::size_t& i, TFieldSpec& spec) {
    spec = TFieldSpec();
    if (i < format.size() && format[i] == '0') {
        spec.ZeroFill = true;
        spec.HasWidth = true;
        ++i;
    }
    if (i < format.size() && format[i] == '*') {
        spec.HasWidth = true;
        spec.WidthFromArgument = true;
        ++i;
    } else if (i < format.size() && IsDigitAscii(format[i])) {
        spec.HasWidth = true;
        spec.Width = ReadDigits(format, i);
    }
    if (i < format.size() && format[i] == '.') {
        ++i;
        spec.HasPrecision = true;
        if (i < format.size() && format[i] == '*') {
            spec.PrecisionFromArgument = true;
            ++i;
        } else {
            spec.Precision = ReadDigits(format, i);
        }
    }
    if (i >= format.size())
        return false;
    spec.Code = format[i++];
    return true;
}

const TConversion* FindConversion(char code) {
    const signed char at = kIndex[UpperAscii(static_cast<unsigned char>(code))];
    return at < 0 ? nullptr : &kConversions[static_cast<std::size_t>(at)];
}

} // namespace nb
