// One reader per conversion code of the scanner.

#include "platform/core/NumberText.h"
#include "platform/core/TextCase.h"
#include "store/FieldCodes.h"
#include "store/TimeForms.h"
#include "store/TimeModel.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <utility>

namespace nb {
namespace {

// The printable ASCII range, from space through tilde.
bool IsPrintable(char c) {
    return c >= ' ' && c <= '~';
}

} // namespace

// A single '%' starts the next field and is left in the format for Run. "%%" stands for a literal
// '%' and consumes two characters. For example, with the format "S,%I" and the position at ',',
// the result is ',', while with "S%I" it is '\0'.
char TScanState::TakeNextFormatChar() {
    if (FormatPos >= Format.size())
        return '\0';
    const char c = Format[FormatPos];
    if (c == '%') {
        if (FormatPos + 1 < Format.size() && Format[FormatPos + 1] == '%') {
            FormatPos += 2;
            return '%';
        }
        return '\0';
    }
    ++FormatPos;
    return c;
}

// The nested scan sees the text cut at limit, so its fields cannot read past the outer field. It
// starts in required mode, so any failed part fails the whole form. At most six parts fit the
// local targets, and parts that fail stay 0.
bool TScanState::ReadSubForm(std::string_view form, std::size_t limit,
                             std::initializer_list<int*> parts) {
    std::array<std::int32_t, 6> values{};
    std::array<TScanTarget, 6> targets{&values[0], &values[1], &values[2],
                                       &values[3], &values[4], &values[5]};
    TScanState sub(Text.substr(0, limit), Pos, form, TScanTargets(targets.data(), parts.size()));
    const bool ok = sub.Run();
    // The position is copied back even when the form fails, so a partly read date still consumes
    // what it read.
    Pos = sub.Pos;
    std::size_t i = 0;
    for (int* part : parts)
        *part = values[i++];
    return ok;
}

// P: up to a ',' or a line break.
bool ReadToComma(TScanState& s, const TFieldSpec&, std::size_t limit) {
    const std::size_t start = s.Pos;
    // The comma or line break is not consumed; a literal in the format must match it. Text that
    // starts at a comma gives an empty value.
    while (s.Pos < limit && s.Text[s.Pos] != ',' && !IsLineStop(s.Text[s.Pos]))
        ++s.Pos;
    const std::string_view value = s.Text.substr(start, s.Pos - start);
    s.Store([&](const TScanTarget& t) { t.StoreText(value); });
    return true;
}

// S: up to the next format character, which is consumed too.
bool ReadToNextFormatChar(TScanState& s, const TFieldSpec&, std::size_t limit) {
    const char next = s.TakeNextFormatChar();
    const std::size_t start = s.Pos;
    // With no delimiter after the code, the value runs to limit, and line breaks do not stop it.
    // For example, "abc;def" under "S;" gives "abc", and the position ends after ';'.
    while (s.Pos < limit && (next == '\0' || !SameCharNoCase(s.Text[s.Pos], next)))
        ++s.Pos;
    const std::string_view value = s.Text.substr(start, s.Pos - start);
    if (next != '\0' && s.Pos < limit)
        ++s.Pos;
    s.Store([&](const TScanTarget& t) { t.StoreText(value); });
    return true;
}

// '"': a text in double or single quotes, or a plain one up to the next format
// character.
bool ReadQuoted(TScanState& s, const TFieldSpec&, std::size_t limit) {
    const char next = s.TakeNextFormatChar();
    std::string_view value;
    // Drops whatever lies before the delimiter, then consumes the delimiter only if it is a
    // printable character.
    auto skipToNext = [&] {
        while (s.Pos < limit && !IsLineStop(s.Text[s.Pos]) &&
               (next == '\0' || !SameCharNoCase(s.Text[s.Pos], next)))
            ++s.Pos;
        if (next != '\0' && s.Pos < limit && SameCharNoCase(s.Text[s.Pos], next) &&
            IsPrintable(next))
            ++s.Pos;
    };
    // A quoted value excludes its quotes. "'a,b' ,x" under a '"' followed by ',' gives "a,b",
    // skips the blank and consumes the ','. An unclosed quote ends at a line break or at limit.
    if (s.Pos < limit && (s.Text[s.Pos] == '"' || s.Text[s.Pos] == '\'')) {
        const char quote = s.Text[s.Pos++];
        const std::size_t start = s.Pos;
        while (s.Pos < limit && s.Text[s.Pos] != quote && !IsLineStop(s.Text[s.Pos]))
            ++s.Pos;
        value = s.Text.substr(start, s.Pos - start);
        if (s.Pos < limit && s.Text[s.Pos] == quote)
            ++s.Pos;
        // With no delimiter after the code, text after the closing quote is left for the next
        // field.
        if (next != '\0')
            skipToNext();
    } else {
        const std::size_t start = s.Pos;
        while (s.Pos < limit && !IsLineStop(s.Text[s.Pos]) &&
               (next == '\0' || !SameCharNoCase(s.Text[s.Pos], next)))
            ++s.Pos;
        value = s.Text.substr(start, s.Pos - start);
        skipToNext();
    }
    s.Store([&](const TScanTarget& t) { t.StoreText(value); });
    return true;
}

// '?': skips past the next format character; nothing is stored.
bool SkipPastNextFormatChar(TScanState& s, const TFieldSpec&, std::size_t limit) {
    const char next = s.TakeNextFormatChar();
    // It fails without moving when no literal follows the code or the literal is not found before
    // limit. It uses no target.
    if (next == '\0')
        return false;
    for (std::size_t p = s.Pos; p < limit; ++p) {
        if (SameCharNoCase(s.Text[p], next)) {
            s.Pos = p + 1;
            return true;
        }
    }
    return false;
}

// V: up to a ',' outside the enclosing character that follows the code.
bool ReadEnclosedValue(TScanState& s, const TFieldSpec&, std::size_t limit) {
    const char enclose = s.TakeNextFormatChar();
    const std::size_t start = s.Pos;
    bool inside = false;
    // Each enclosing character toggles inside, so commas between a pair stay in the value, and the
    // enclosing characters are kept too. For example, "\"a,b\",c" under V" gives "\"a,b\"". A line
    // break ends the value even when inside.
    while (s.Pos < limit && !IsLineStop(s.Text[s.Pos]) && (inside || s.Text[s.Pos] != ',')) {
        if (enclose != '\0' && s.Text[s.Pos] == enclose)
            inside = !inside;
        ++s.Pos;
    }
    const std::string_view value = s.Text.substr(start, s.Pos - start);
    s.Store([&](const TScanTarget& t) { t.StoreText(value); });
    return true;
}

bool ReadCharacter(TScanState& s, const TFieldSpec&, std::size_t limit) {
    // At limit it stores '\0' without advancing and still succeeds.
    const char c = s.Pos < limit ? s.Text[s.Pos++] : '\0';
    s.Store([&](const TScanTarget& t) { t.StoreChar(c); });
    return true;
}

// B: the words of yes and no; anything else stores false and fails.
bool ReadYesNo(TScanState& s, const TFieldSpec&, std::size_t limit) {
    // Tried in this order: the longer word of a pair first.
    static constexpr struct {
        std::string_view Text;
        bool Value;
    } kWords[] = {{"YES", true},    {"Y", true},    {"TRUE", true}, {"OK", true},
                  {"ON", true},     {"1", true},    {"NO", false},  {"N", false},
                  {"FALSE", false}, {"BAD", false}, {"OFF", false}, {"0", false}};
    // The words match as prefixes, so "YESTERDAY" reads as true and leaves "TERDAY". With "Y"
    // before "YES", "YES" would leave "ES" behind.
    const std::string_view rest = s.Text.substr(s.Pos, limit - s.Pos);
    for (const auto& word : kWords)
        if (StartsWithNoCase(rest, word.Text)) {
            s.Pos += word.Text.size();
            s.Store([&](const TScanTarget& t) { t.StoreBool(word.Value); });
            return true;
        }
    // On failure the position does not move, but the target is still used and set to false.
    s.Store([](const TScanTarget& t) { t.StoreBool(false); });
    return false;
}

// I L: a signed 32-bit integer.
bool ReadInteger(TScanState& s, const TFieldSpec&, std::size_t limit) {
    // The position moves only on success, because p is a working copy. A lone sign has no digits
    // and fails.
    std::size_t p = s.Pos;
    bool negative = false;
    if (p < limit && (s.Text[p] == '+' || s.Text[p] == '-'))
        negative = s.Text[p++] == '-';
    const std::size_t digitsStart = p;
    long long value = 0;
    while (p < limit && IsDigitAscii(s.Text[p])) {
        value = value * 10 + (s.Text[p] - '0');
        // Stopping once past 2147483648 keeps the long long from overflowing on long digit runs.
        // That one value passes only when negated: "-2147483648" is accepted and "2147483648"
        // fails at the check below.
        if (value > 2147483648LL)
            return s.SkipTarget();
        ++p;
    }
    if (p == digitsStart)
        return s.SkipTarget();
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        return s.SkipTarget();
    s.Pos = p;
    s.Store([&](const TScanTarget& t) { t.StoreInteger(value); });
    return true;
}

// W: an unsigned 16-bit integer.
bool ReadWord(TScanState& s, const TFieldSpec&, std::size_t limit) {
    // No sign is accepted: "+5" fails because '+' is no digit, and "65536" fails at its fifth
    // digit.
    std::size_t p = s.Pos;
    long value = 0;
    while (p < limit && IsDigitAscii(s.Text[p])) {
        value = value * 10 + (s.Text[p] - '0');
        if (value > 65535)
            return s.SkipTarget();
        ++p;
    }
    if (p == s.Pos)
        return s.SkipTarget();
    s.Pos = p;
    s.Store([&](const TScanTarget& t) { t.StoreInteger(value); });
    return true;
}

// E: a list element as a single-precision number; one that is no number sets
// every bit of the target.
bool ReadListNumber(TScanState& s, const TFieldSpec&, std::size_t limit) {
    // The field up to the comma or line break is consumed whether or not it parses. Only spaces
    // are trimmed, not tabs.
    const std::size_t start = s.Pos;
    while (s.Pos < limit && s.Text[s.Pos] != ',' && !IsLineStop(s.Text[s.Pos]))
        ++s.Pos;
    std::string_view number = s.Text.substr(start, s.Pos - start);
    while (!number.empty() && number.front() == ' ')
        number.remove_prefix(1);
    while (!number.empty() && number.back() == ' ')
        number.remove_suffix(1);
    // The target is taken before parsing, so a failed element still uses up its place in the list.
    const TScanTarget* target = s.NextTarget();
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

// R (single precision), X (double precision), M (single precision, stored as
// whole thousandths).
bool ReadReal(TScanState& s, const TFieldSpec& field, std::size_t limit) {
    // The numeric prefix is copied into a std::string because strtod needs a terminated string,
    // which the view's bytes do not provide.
    const std::size_t length = DecimalNumberLength(s.Text.substr(s.Pos, limit - s.Pos));
    if (length == 0)
        return s.SkipTarget();
    const std::size_t end = s.Pos + length;
    const double value = std::strtod(std::string(s.Text.substr(s.Pos, length)).c_str(), nullptr);
    const char code = field.UpperCode();
    if (code == 'X') {
        if (std::isinf(value))
            return s.SkipTarget();
        s.Pos = end;
        s.Store([&](const TScanTarget& t) { t.StoreFloat(value); });
        return true;
    }
    // R and M reject values that overflow single precision; X only rejects an infinite double.
    const float single = static_cast<float>(value);
    if (std::isinf(single))
        return s.SkipTarget();
    if (code == 'M') {
        const float thousandths = single * 1000.0f;
        // The negated form also rejects NaN. The check keeps the thousandths inside 32 bits, with
        // both bounds excluded.
        if (!(thousandths > -2147483648.0f && thousandths < 2147483648.0f))
            return s.SkipTarget();
        s.Pos = end;
        // Truncation goes toward zero: "2.5" stores 2500 and "-0.0015" stores -1.
        const auto truncated = static_cast<std::int64_t>(std::trunc(thousandths));
        s.Store([&](const TScanTarget& t) { t.StoreInteger(truncated); });
        return true;
    }
    s.Pos = end;
    s.Store([&](const TScanTarget& t) { t.StoreFloat(single); });
    return true;
}

// D: a date in the read form, as a day number.
bool ReadDate(TScanState& s, const TFieldSpec&, std::size_t limit) {
    int month = 0, day = 0, year = 0;
    // The form's three integers are taken as month, day and year, in that order. A failure stores
    // 0 but keeps whatever position the form reached.
    const bool ok = s.ReadSubForm(DateReadForm(), limit, {&month, &day, &year});
    const TDayNumber value = ok ? EncodeDayNumber(year, month, day) : 0;
    s.Store([&](const TScanTarget& t) { t.StoreInteger(value); });
    return ok;
}

// J: a date and time, as epoch seconds.
bool ReadDateTime(TScanState& s, const TFieldSpec&, std::size_t limit) {
    int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    // The date form, a blank, then the interval form, giving six integers in all.
    const std::string form = DateReadForm() + " " + IntervalReadForm();
    const bool ok = s.ReadSubForm(form, limit, {&month, &day, &year, &hours, &minutes, &seconds});
    const TEpochSeconds value =
        ok ? EncodeEpochSeconds(year, month, day, hours, minutes, seconds) : 0;
    s.Store([&](const TScanTarget& t) { t.StoreInteger(value); });
    return ok;
}

// T: a signed interval, as seconds.
bool ReadInterval(TScanState& s, const TFieldSpec&, std::size_t limit) {
    bool negative = false;
    // The sign is read here and applied to the joined total, so it negates the whole interval, not
    // only its hours. It stays consumed even if the form then fails.
    if (s.Pos < limit && (s.Text[s.Pos] == '+' || s.Text[s.Pos] == '-'))
        negative = s.Text[s.Pos++] == '-';
    int hours = 0, minutes = 0, seconds = 0;
    const bool ok = s.ReadSubForm(IntervalReadForm(), limit, {&hours, &minutes, &seconds});
    std::int32_t value = ok ? JoinInterval(hours, minutes, seconds) : 0;
    if (negative)
        value = -value;
    s.Store([&](const TScanTarget& t) { t.StoreInteger(value); });
    return ok;
}

bool ReadLineBreak(TScanState& s, const TFieldSpec&, std::size_t limit) {
    // Only a CR LF pair matches; a lone '\r' or '\n' fails without moving.
    if (s.Pos + 1 < limit && s.Text[s.Pos] == '\r' && s.Text[s.Pos + 1] == '\n') {
        s.Pos += 2;
        return true;
    }
    return false;
}

// '_': blanks and control bytes.
bool SkipBlanks(TScanState& s, const TFieldSpec&, std::size_t limit) {
    // Everything outside '!' to '~' is skipped: blanks, tabs, line breaks and bytes beyond ASCII.
    // This reader never fails.
    while (s.Pos < limit && !(s.Text[s.Pos] >= '!' && s.Text[s.Pos] <= '~'))
        ++s.Pos;
    return true;
}

bool OptionalOn(TScanState& s, const TFieldSpec&, std::size_t) {
    // It takes no target and consumes no text.
    s.Required = false;
    return true;
}

bool RequiredOn(TScanState& s, const TFieldSpec&, std::size_t) {
    // It takes no target and consumes no text; later failed fields fail the scan again.
    s.Required = true;
    return true;
}

} // namespace nb
