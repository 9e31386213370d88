#include "store/Scanner.h"

#include "platform/core/NumberText.h"
#include "platform/core/TextCase.h"
#include "store/TimeForms.h"
#include "store/TimeModel.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace nb {
namespace {

bool IsStop(char c) {
    return c == '\r' || c == '\n';
}
bool IsPrintable(char c) {
    return c >= ' ' && c <= '~';
}
bool SameChar(char a, char b) {
    return UpperAscii(static_cast<unsigned char>(a)) == UpperAscii(static_cast<unsigned char>(b));
}

// Scanning state over one input and one format.
class TScan {
public:
    TScan(std::string_view text, std::size_t pos, std::string_view format, TScanTargets targets)
        : fText(text), fPos(pos), fFormat(format), fTargets(targets) {}

    bool Run();
    std::size_t Position() const { return fPos; }

private:
    const TScanTarget* NextTarget() {
        return fTargetIndex < fTargets.size() ? &fTargets[fTargetIndex++] : nullptr;
    }
    template <class F> void Store(F&& store) {
        if (const TScanTarget* t = NextTarget())
            store(*t);
    }
    // A failed field still uses up its target.
    bool SkipTarget() {
        NextTarget();
        return false;
    }
    void Fail() {
        if (fRequired)
            fResult = false;
    }
    // The format character after the code, consumed from the format; '\0' when the
    // format ends there or a new field follows.
    char TakeNextFormatChar();
    bool ReadField(char code, std::size_t limit);
    bool ReadNumberText(std::size_t limit, std::size_t& end) const;
    bool ReadSubForm(std::string_view form, std::size_t limit, std::initializer_list<int*> parts);

    std::string_view fText;
    std::size_t fPos;
    std::string_view fFormat;
    std::size_t fFormatPos = 0;
    TScanTargets fTargets;
    std::size_t fTargetIndex = 0;
    bool fRequired = true;
    bool fResult = true;
};

char TScan::TakeNextFormatChar() {
    if (fFormatPos >= fFormat.size())
        return '\0';
    const char c = fFormat[fFormatPos];
    if (c == '%') {
        if (fFormatPos + 1 < fFormat.size() && fFormat[fFormatPos + 1] == '%') {
            fFormatPos += 2;
            return '%';
        }
        return '\0';
    }
    ++fFormatPos;
    return c;
}

// Finds the extent of the number at fPos within limit.
bool TScan::ReadNumberText(std::size_t limit, std::size_t& end) const {
    const std::size_t length = DecimalNumberLength(fText.substr(fPos, limit - fPos));
    end = fPos + length;
    return length > 0;
}

bool TScan::ReadSubForm(std::string_view form, std::size_t limit,
                        std::initializer_list<int*> parts) {
    std::array<std::int32_t, 6> values{};
    std::array<TScanTarget, 6> targets{&values[0], &values[1], &values[2],
                                       &values[3], &values[4], &values[5]};
    TScan sub(fText.substr(0, limit), fPos, form, TScanTargets(targets.data(), parts.size()));
    const bool ok = sub.Run();
    fPos = sub.Position();
    std::size_t i = 0;
    for (int* part : parts)
        *part = values[i++];
    return ok;
}

bool TScan::ReadField(char code, std::size_t limit) {
    switch (UpperAscii(static_cast<unsigned char>(code))) {
    case 'P': {
        const std::size_t start = fPos;
        while (fPos < limit && fText[fPos] != ',' && !IsStop(fText[fPos]))
            ++fPos;
        const std::string_view value = fText.substr(start, fPos - start);
        Store([&](const TScanTarget& t) { t.StoreText(value); });
        return true;
    }
    case 'S': {
        const char next = TakeNextFormatChar();
        const std::size_t start = fPos;
        while (fPos < limit && (next == '\0' || !SameChar(fText[fPos], next)))
            ++fPos;
        const std::string_view value = fText.substr(start, fPos - start);
        if (next != '\0' && fPos < limit)
            ++fPos;
        Store([&](const TScanTarget& t) { t.StoreText(value); });
        return true;
    }
    case '"': {
        const char next = TakeNextFormatChar();
        std::string_view value;
        auto skipToNext = [&] {
            while (fPos < limit && !IsStop(fText[fPos]) &&
                   (next == '\0' || !SameChar(fText[fPos], next)))
                ++fPos;
            if (next != '\0' && fPos < limit && SameChar(fText[fPos], next) && IsPrintable(next))
                ++fPos;
        };
        if (fPos < limit && (fText[fPos] == '"' || fText[fPos] == '\'')) {
            const char quote = fText[fPos++];
            const std::size_t start = fPos;
            while (fPos < limit && fText[fPos] != quote && !IsStop(fText[fPos]))
                ++fPos;
            value = fText.substr(start, fPos - start);
            if (fPos < limit && fText[fPos] == quote)
                ++fPos;
            if (next != '\0')
                skipToNext();
        } else {
            const std::size_t start = fPos;
            while (fPos < limit && !IsStop(fText[fPos]) &&
                   (next == '\0' || !SameChar(fText[fPos], next)))
                ++fPos;
            value = fText.substr(start, fPos - start);
            skipToNext();
        }
        Store([&](const TScanTarget& t) { t.StoreText(value); });
        return true;
    }
    case '?': {
        const char next = TakeNextFormatChar();
        if (next == '\0')
            return false;
        for (std::size_t p = fPos; p < limit; ++p) {
            if (SameChar(fText[p], next)) {
                fPos = p + 1;
                return true;
            }
        }
        return false;
    }
    case 'V': {
        const char enclose = TakeNextFormatChar();
        const std::size_t start = fPos;
        bool inside = false;
        while (fPos < limit && !IsStop(fText[fPos]) && (inside || fText[fPos] != ',')) {
            if (enclose != '\0' && fText[fPos] == enclose)
                inside = !inside;
            ++fPos;
        }
        const std::string_view value = fText.substr(start, fPos - start);
        Store([&](const TScanTarget& t) { t.StoreText(value); });
        return true;
    }
    case 'C': {
        const char c = fPos < limit ? fText[fPos++] : '\0';
        Store([&](const TScanTarget& t) { t.StoreChar(c); });
        return true;
    }
    case 'B': {
        static constexpr std::string_view kTrue[] = {"YES", "Y", "TRUE", "OK", "ON", "1"};
        static constexpr std::string_view kFalse[] = {"NO", "N", "FALSE", "BAD", "OFF", "0"};
        const std::string_view rest = fText.substr(fPos, limit - fPos);
        for (std::string_view word : kTrue) {
            if (StartsWithNoCase(rest, word)) {
                fPos += word.size();
                Store([](const TScanTarget& t) { t.StoreBool(true); });
                return true;
            }
        }
        for (std::string_view word : kFalse) {
            if (StartsWithNoCase(rest, word)) {
                fPos += word.size();
                Store([](const TScanTarget& t) { t.StoreBool(false); });
                return true;
            }
        }
        Store([](const TScanTarget& t) { t.StoreBool(false); });
        return false;
    }
    case 'I':
    case 'L': {
        std::size_t p = fPos;
        bool negative = false;
        if (p < limit && (fText[p] == '+' || fText[p] == '-'))
            negative = fText[p++] == '-';
        const std::size_t digitsStart = p;
        long long value = 0;
        while (p < limit && IsDigitAscii(fText[p])) {
            value = value * 10 + (fText[p] - '0');
            if (value > 2147483648LL)
                return SkipTarget();
            ++p;
        }
        if (p == digitsStart)
            return SkipTarget();
        if (negative)
            value = -value;
        if (value > std::numeric_limits<std::int32_t>::max())
            return SkipTarget();
        fPos = p;
        Store([&](const TScanTarget& t) { t.StoreInteger(value); });
        return true;
    }
    case 'W': {
        std::size_t p = fPos;
        long value = 0;
        while (p < limit && IsDigitAscii(fText[p])) {
            value = value * 10 + (fText[p] - '0');
            if (value > 65535)
                return SkipTarget();
            ++p;
        }
        if (p == fPos)
            return SkipTarget();
        fPos = p;
        Store([&](const TScanTarget& t) { t.StoreInteger(value); });
        return true;
    }
    case 'E': {
        const std::size_t start = fPos;
        while (fPos < limit && fText[fPos] != ',' && !IsStop(fText[fPos]))
            ++fPos;
        std::string_view number = fText.substr(start, fPos - start);
        while (!number.empty() && number.front() == ' ')
            number.remove_prefix(1);
        while (!number.empty() && number.back() == ' ')
            number.remove_suffix(1);
        const TScanTarget* target = NextTarget();
        long double value = 0;
        if (!ParseDecimalNumber(number, value)) {
            if (target)
                target->StoreAllOnes();
            return false;
        }
        if (target)
            target->StoreFloat(static_cast<float>(value));
        return true;
    }
    case 'R':
    case 'X':
    case 'M': {
        std::size_t end = 0;
        if (!ReadNumberText(limit, end))
            return SkipTarget();
        const double value =
            std::strtod(std::string(fText.substr(fPos, end - fPos)).c_str(), nullptr);
        const char upper = static_cast<char>(UpperAscii(static_cast<unsigned char>(code)));
        if (upper == 'R' || upper == 'M') {
            const float single = static_cast<float>(value);
            if (std::isinf(single))
                return SkipTarget();
            if (upper == 'M') {
                const float thousandths = single * 1000.0f;
                if (!(thousandths > -2147483648.0f && thousandths < 2147483648.0f))
                    return SkipTarget();
                fPos = end;
                const auto truncated = static_cast<std::int64_t>(std::trunc(thousandths));
                Store([&](const TScanTarget& t) { t.StoreInteger(truncated); });
                return true;
            }
            fPos = end;
            Store([&](const TScanTarget& t) { t.StoreFloat(single); });
            return true;
        }
        if (std::isinf(value))
            return SkipTarget();
        fPos = end;
        Store([&](const TScanTarget& t) { t.StoreFloat(value); });
        return true;
    }
    case 'D': {
        int month = 0, day = 0, year = 0;
        const bool ok = ReadSubForm(DateReadForm(), limit, {&month, &day, &year});
        const TDayNumber value = ok ? EncodeDayNumber(year, month, day) : 0;
        Store([&](const TScanTarget& t) { t.StoreInteger(value); });
        return ok;
    }
    case 'J': {
        int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
        const std::string form = DateReadForm() + " " + IntervalReadForm();
        const bool ok = ReadSubForm(form, limit, {&month, &day, &year, &hours, &minutes, &seconds});
        const TEpochSeconds value =
            ok ? EncodeEpochSeconds(year, month, day, hours, minutes, seconds) : 0;
        Store([&](const TScanTarget& t) { t.StoreInteger(value); });
        return ok;
    }
    case 'T': {
        bool negative = false;
        if (fPos < limit && (fText[fPos] == '+' || fText[fPos] == '-'))
            negative = fText[fPos++] == '-';
        int hours = 0, minutes = 0, seconds = 0;
        const bool ok = ReadSubForm(IntervalReadForm(), limit, {&hours, &minutes, &seconds});
        std::int32_t value = ok ? JoinInterval(hours, minutes, seconds) : 0;
        if (negative)
            value = -value;
        Store([&](const TScanTarget& t) { t.StoreInteger(value); });
        return ok;
    }
    case 'N':
        if (fPos + 1 < limit && fText[fPos] == '\r' && fText[fPos + 1] == '\n') {
            fPos += 2;
            return true;
        }
        return false;
    case '_':
        while (fPos < limit && !(fText[fPos] >= '!' && fText[fPos] <= '~'))
            ++fPos;
        return true;
    case '[':
        fRequired = false;
        return true;
    case ']':
        fRequired = true;
        return true;
    default:
        return false;
    }
}

bool TScan::Run() {
    while (fFormatPos < fFormat.size()) {
        const char c = fFormat[fFormatPos];
        const bool escapedPercent =
            c == '%' && fFormatPos + 1 < fFormat.size() && fFormat[fFormatPos + 1] == '%';
        if (c != '%' || escapedPercent) {
            fFormatPos += escapedPercent ? 2 : 1;
            if (fPos < fText.size() && SameChar(fText[fPos], c)) {
                ++fPos;
            } else {
                Fail();
                if (fPos < fText.size())
                    ++fPos;
            }
            continue;
        }
        ++fFormatPos;
        int width = -1;
        if (fFormatPos < fFormat.size() && fFormat[fFormatPos] == '*') {
            ++fFormatPos;
            const TScanTarget* t = NextTarget();
            width = t ? t->WidthValue() : 0;
            if (width < 0)
                width = 0;
        } else if (fFormatPos < fFormat.size() && IsDigitAscii(fFormat[fFormatPos])) {
            width = 0;
            while (fFormatPos < fFormat.size() && IsDigitAscii(fFormat[fFormatPos])) {
                if (width < (1 << 24))
                    width = width * 10 + (fFormat[fFormatPos] - '0');
                ++fFormatPos;
            }
        }
        if (fFormatPos < fFormat.size() && fFormat[fFormatPos] == '.') {
            ++fFormatPos;
            if (fFormatPos < fFormat.size() && fFormat[fFormatPos] == '*') {
                ++fFormatPos;
                NextTarget();
            }
            while (fFormatPos < fFormat.size() && IsDigitAscii(fFormat[fFormatPos]))
                ++fFormatPos;
        }
        if (fFormatPos >= fFormat.size()) {
            Fail(); // a '%' at the very end fails and ends the scanning
            break;
        }
        const char code = fFormat[fFormatPos++];
        std::size_t limit = fText.size();
        if (width >= 0 && fPos + static_cast<std::size_t>(width) < limit)
            limit = fPos + static_cast<std::size_t>(width);
        const bool ok = ReadField(code, limit);
        if (code >= 'A' && code <= 'Z') {
            while (fPos < fText.size() && fText[fPos] != ',' && !IsStop(fText[fPos]))
                ++fPos;
            if (fPos < fText.size() && fText[fPos] == ',')
                ++fPos;
        }
        if (!ok)
            Fail();
    }
    return fResult;
}

} // namespace

bool ScanTextAtArgs(std::string_view text, int& position, std::string_view format,
                    TScanTargets targets) {
    std::size_t start = position < 1 ? 0 : static_cast<std::size_t>(position - 1);
    if (start > text.size())
        start = text.size();
    TScan scan(text, start, format, targets);
    const bool ok = scan.Run();
    position = static_cast<int>(scan.Position()) + 1;
    return ok;
}

} // namespace nb
