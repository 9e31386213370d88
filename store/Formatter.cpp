#include "store/Formatter.h"

#include "platform/core/TextCase.h"
#include "store/TimeForms.h"
#include "store/TimeModel.h"

#include <cmath>
#include <cstdio>

namespace nb {
namespace {

// Widths and precisions beyond this are format mistakes; capping them keeps a
// stray "%999999999s" from exhausting memory.
constexpr int kMaxWidth = 65535;

struct TField {
    bool ZeroFill = false;
    int Width = 0;
    int Precision = 6;
    bool Trim = false;
    char Code = '\0';
};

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

void WriteInteger(std::string& out, std::int64_t value, int width) {
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    RightAlign(out, std::string_view(buffer, static_cast<std::size_t>(n)), width);
}

void WriteNumber(std::string& out, double value, const TField& field) {
    if (std::isnan(value))
        return;
    std::string text;
    if (std::isinf(value)) {
        text = value < 0 ? "-INF" : "INF";
    } else {
        char buffer[400];
        const int n = std::snprintf(buffer, sizeof buffer, "%.*f", field.Precision, value);
        text.assign(buffer, static_cast<std::size_t>(n));
        // A value that rounds to zero is written without a sign.
        if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
            text.erase(0, 1);
        if (field.Trim && text.find('.') != std::string::npos) {
            while (text.back() == '0' && text[text.size() - 2] != '.')
                text.pop_back();
        }
    }
    RightAlign(out, text, field.Width);
}

void WriteQuoted(std::string& out, std::string_view text) {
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

void WriteField(std::string& out, const TField& field, const TFormatArg& arg,
                std::size_t contentStart) {
    switch (UpperAscii(static_cast<unsigned char>(field.Code))) {
    case 'P':
    case 'S':
        out.append(arg.Text());
        PadTo(out, contentStart, field.Width);
        break;
    case 'F': {
        const std::string_view text = arg.Text();
        out.append(text.substr(0, static_cast<std::size_t>(field.Width)));
        PadTo(out, contentStart, field.Width);
        break;
    }
    case 'C':
        out.push_back(arg.Character());
        break;
    case 'I':
    case 'L':
    case 'W':
        WriteInteger(out, arg.Integer(), field.Width);
        break;
    case 'B':
        out.append(arg.Boolean() ? "Yes" : "No");
        break;
    case '"':
        WriteQuoted(out, arg.Text());
        break;
    case 'D': {
        int y, m, d;
        DecodeDayNumber(static_cast<TDayNumber>(arg.Integer()), y, m, d);
        FormatAppend(out, DateWrittenForm(), m, d, y);
        break;
    }
    case 'J': {
        int y, m, d, hh, mm, ss;
        DecodeEpochSeconds(arg.Integer(), y, m, d, hh, mm, ss);
        FormatAppend(out, DateWrittenForm() + " " + IntervalWrittenForm(), m, d, y, hh, mm, ss);
        break;
    }
    case 'T': {
        long long value = arg.Integer();
        if (value < 0) {
            out.push_back('-');
            value = -value;
        }
        FormatAppend(out, IntervalWrittenForm(), value / 3600, value % 3600 / 60, value % 60);
        break;
    }
    case 'R':
    case 'X':
        WriteNumber(out, arg.Float(), field);
        break;
    case 'M':
        WriteNumber(out, static_cast<double>(arg.Integer()) / 1000.0, field);
        break;
    case 'N':
        out.append("\r\n");
        break;
    case ' ':
        out.push_back('\xA0');
        break;
    default:
        break;
    }
}

bool TakesArgument(char code) {
    switch (UpperAscii(static_cast<unsigned char>(code))) {
    case 'P':
    case 'S':
    case 'F':
    case 'C':
    case 'I':
    case 'L':
    case 'W':
    case 'B':
    case '"':
    case 'D':
    case 'J':
    case 'T':
    case 'R':
    case 'X':
    case 'M':
        return true;
    default:
        return false;
    }
}

// Spaces of the field (from its start, before any comma) become '0'; a sign is
// moved to the first character of the field's own text when that holds a '0', so
// "%05i" of -42 gives -0042 also after a comma.
void ZeroFill(std::string& out, std::size_t fieldStart, std::size_t contentStart) {
    for (std::size_t p = fieldStart; p < out.size(); ++p) {
        if (out[p] == ' ') {
            out[p] = '0';
        } else if ((out[p] == '+' || out[p] == '-') && p > contentStart &&
                   out[contentStart] == '0') {
            out[contentStart] = out[p];
            out[p] = '0';
        }
    }
}

} // namespace

void FormatAppendArgs(std::string& out, std::string_view format, TFormatArgs args) {
    std::size_t argIndex = 0;
    static const TFormatArg kMissing{std::string_view()};
    auto nextArg = [&]() -> const TFormatArg& {
        return argIndex < args.size() ? args[argIndex++] : kMissing;
    };
    auto readNumber = [&](std::size_t& i) {
        int value = 0;
        if (i < format.size() && format[i] == '*') {
            ++i;
            value = nextArg().Integer();
        } else {
            while (i < format.size() && IsDigitAscii(format[i])) {
                if (value <= kMaxWidth)
                    value = value * 10 + (format[i] - '0');
                ++i;
            }
        }
        return value < 0 ? 0 : (value > kMaxWidth ? kMaxWidth : value);
    };

    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        ++i;
        TField field;
        if (i < format.size() && format[i] == '0') {
            field.ZeroFill = true;
            ++i;
        }
        field.Width = readNumber(i);
        if (i < format.size() && format[i] == '.') {
            ++i;
            field.Precision = readNumber(i);
        }
        if (i >= format.size())
            return; // a '%' at the very end writes nothing and ends the formatting
        field.Code = format[i++];
        if (field.Precision > 9) {
            field.Precision = 9;
            field.Trim = true;
        }

        const std::size_t fieldStart = out.size();
        if (field.Code >= 'A' && field.Code <= 'Z' && !out.empty())
            out.push_back(',');
        const std::size_t contentStart = out.size();
        static const TFormatArg kNone{std::string_view()};
        const TFormatArg& arg = TakesArgument(field.Code) ? nextArg() : kNone;
        WriteField(out, field, arg, contentStart);
        if (field.ZeroFill)
            ZeroFill(out, fieldStart, contentStart);
    }
}

} // namespace nb
