// One writer per conversion code of the formatter.

#include "platform/core/TextCase.h"
#include "store/FieldCodes.h"
#include "store/Formatter.h"
#include "store/TimeForms.h"
#include "store/TimeModel.h"

#include <cmath>
#include <cstdio>

namespace nb {
namespace {

void PadTo(std::string& out, std::size_t contentStart, int width) {
    const std::size_t length = out.size() - contentStart;
    if (length < static_cast<std::size_t>(width))
        out.append(static_cast<std::size_t>(width) - length, ' ');
}

void RightAlign(std::string& out, std::string_view text, int width) {
    if (text.size() < static_cast<std::size_t>(width))
        out.append(static_cast<std::size_t>(width) - text.size(), ' ');
    out.append(text);
}

// A precision above 9 means 9 digits with the trailing zeros trimmed.
void WriteNumber(std::string& out, double value, const TFieldSpec& field) {
    if (std::isnan(value))
        return;
    const bool trim = field.Precision > 9;
    const int precision = trim ? 9 : field.Precision;
    std::string text;
    if (std::isinf(value)) {
        text = value < 0 ? "-INF" : "INF";
    } else {
        char buffer[400];
        const int n = std::snprintf(buffer, sizeof buffer, "%.*f", precision, value);
        text.assign(buffer, static_cast<std::size_t>(n));
        // A value that rounds to zero is written without a sign.
        if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
            text.erase(0, 1);
        if (trim && text.find('.') != std::string::npos) {
            while (text.back() == '0' && text[text.size() - 2] != '.')
                text.pop_back();
        }
    }
    RightAlign(out, text, field.Width);
}

} // namespace

// P S: the text, padded to the width.
void WriteText(std::string& out, const TFieldSpec& field, const TFormatArg& arg,
               std::size_t contentStart) {
    out.append(arg.Text());
    PadTo(out, contentStart, field.Width);
}

// F: exactly the width, cut or padded.
void WriteFixedText(std::string& out, const TFieldSpec& field, const TFormatArg& arg,
                    std::size_t contentStart) {
    out.append(arg.Text().substr(0, static_cast<std::size_t>(field.Width)));
    PadTo(out, contentStart, field.Width);
}

void WriteCharacter(std::string& out, const TFieldSpec&, const TFormatArg& arg, std::size_t) {
    out.push_back(arg.Character());
}

// I L W: right-aligned in the width.
void WriteInteger(std::string& out, const TFieldSpec& field, const TFormatArg& arg, std::size_t) {
    char buffer[32];
    const int n =
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(arg.Integer()));
    RightAlign(out, std::string_view(buffer, static_cast<std::size_t>(n)), field.Width);
}

void WriteYesNo(std::string& out, const TFieldSpec&, const TFormatArg& arg, std::size_t) {
    out.append(arg.Boolean() ? "Yes" : "No");
}

// '"': quoted when a list reader would otherwise split it or take its quote.
void WriteQuoted(std::string& out, const TFieldSpec&, const TFormatArg& arg, std::size_t) {
    const std::string_view text = arg.Text();
    char quote = '\0';
    if (text.find(',') != std::string_view::npos)
        quote = text.find('"') != std::string_view::npos ? '\'' : '"';
    else if (!text.empty() && text.front() == '"')
        quote = '\'';
    else if (!text.empty() && text.front() == '\'')
        quote = '"';
    if (quote)
        out.push_back(quote);
    out.append(text);
    if (quote)
        out.push_back(quote);
}

// D: a day number in the written date form.
void WriteDate(std::string& out, const TFieldSpec&, const TFormatArg& arg, std::size_t) {
    int y, m, d;
    DecodeDayNumber(static_cast<TDayNumber>(arg.Integer()), y, m, d);
    FormatAppend(out, DateWrittenForm(), m, d, y);
}

// J: epoch seconds as date and time.
void WriteDateTime(std::string& out, const TFieldSpec&, const TFormatArg& arg, std::size_t) {
    int y, m, d, hh, mm, ss;
    DecodeEpochSeconds(arg.Integer(), y, m, d, hh, mm, ss);
    FormatAppend(out, DateWrittenForm() + " " + IntervalWrittenForm(), m, d, y, hh, mm, ss);
}

// T: seconds as an interval, signed.
void WriteInterval(std::string& out, const TFieldSpec&, const TFormatArg& arg, std::size_t) {
    long long value = arg.Integer();
    if (value < 0) {
        out.push_back('-');
        value = -value;
    }
    FormatAppend(out, IntervalWrittenForm(), value / 3600, value % 3600 / 60, value % 60);
}

// R X: a number with the precision.
void WriteReal(std::string& out, const TFieldSpec& field, const TFormatArg& arg, std::size_t) {
    WriteNumber(out, arg.Float(), field);
}

// M: integer thousandths as a number.
void WriteThousandths(std::string& out, const TFieldSpec& field, const TFormatArg& arg,
                      std::size_t) {
    WriteNumber(out, static_cast<double>(arg.Integer()) / 1000.0, field);
}

void WriteLineBreak(std::string& out, const TFieldSpec&, const TFormatArg&, std::size_t) {
    out.append("\r\n");
}

// ' ': the byte 0xA0.
void WriteHardSpace(std::string& out, const TFieldSpec&, const TFormatArg&, std::size_t) {
    out.push_back('\xA0');
}

} // namespace nb
