#include "store/Formatter.h"

#include "store/FormatCodes.h"

namespace nb {
namespace {

// Widths and precisions beyond this are format mistakes; capping them keeps a
// stray "%999999999s" from exhausting memory.
constexpr int kMaxWidth = 65535;
constexpr int kDefaultPrecision = 6;

int Clamped(int value) {
    return value < 0 ? 0 : (value > kMaxWidth ? kMaxWidth : value);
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
    static const TFormatArg kNone{std::string_view()};
    std::size_t argIndex = 0;
    auto nextArg = [&]() -> const TFormatArg& {
        return argIndex < args.size() ? args[argIndex++] : kNone;
    };

    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i++];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        if (i < format.size() && format[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        TFieldSpec field;
        const bool complete = ParseFieldSpec(format, i, field);
        // '*' takes its number from the arguments, width first.
        field.Width = Clamped(field.WidthFromArgument ? nextArg().Integer() : field.Width);
        field.Precision =
            !field.HasPrecision
                ? kDefaultPrecision
                : Clamped(field.PrecisionFromArgument ? nextArg().Integer() : field.Precision);
        if (!complete)
            return; // a '%' at the very end writes nothing and ends the formatting

        const std::size_t fieldStart = out.size();
        if (field.ListElement() && !out.empty())
            out.push_back(',');
        const std::size_t contentStart = out.size();
        const TConversion* conversion = FindConversion(field.Code);
        const TFormatArg& arg = conversion && conversion->TakesArgument ? nextArg() : kNone;
        if (conversion && conversion->Write)
            conversion->Write(out, field, arg, contentStart);
        if (field.ZeroFill)
            ZeroFill(out, fieldStart, contentStart);
    }
}

} // namespace nb
