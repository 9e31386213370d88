/*
 * Run walks the format once: literal characters are matched against the text ignoring ASCII case,
 * and each '%' field is parsed and handed to the conversion looked up for its code, which reads no
 * further than a width-derived limit. A mismatch or failed field calls Fail, but the walk
 * continues, so later fields still fill their targets. ScanTextAtArgs converts the caller's
 * 1-based position to an offset for the state and back afterwards.
 */
#include "store/Scanner.h"

#include "store/FieldCodes.h"

#include <algorithm>

namespace nb {

bool TScanState::Run() {
    while (FormatPos < Format.size()) {
        const char c = Format[FormatPos];
        // "%%" stands for one literal '%' and moves the format on by two.
        const bool escapedPercent =
            c == '%' && FormatPos + 1 < Format.size() && Format[FormatPos + 1] == '%';
        if (c != '%' || escapedPercent) {
            FormatPos += escapedPercent ? 2 : 1;
            if (Pos < Text.size() && SameCharNoCase(Text[Pos], c)) {
                ++Pos;
            } else {
                Fail();
                // A mismatch still consumes one input character, keeping text and format in step:
                // format "a,b" over "x,b" fails at 'x' yet still matches ",b".
                if (Pos < Text.size())
                    ++Pos;
            }
            continue;
        }
        ++FormatPos;
        TFieldSpec field;
        const bool complete = ParseFieldSpec(Format, FormatPos, field);
        // '*' takes its number from the targets' places, width first; the
        // precision means nothing to the scanner.
        int width = -1;
        if (field.WidthFromArgument) {
            const TScanTarget* t = NextTarget();
            // A missing target gives width 0 and a negative value is clamped to 0, so the field
            // may read nothing.
            width = t ? std::max(t->WidthValue(), 0) : 0;
        } else if (field.HasWidth) {
            width = field.Width;
        }
        if (field.PrecisionFromArgument)
            NextTarget();
        if (!complete) {
            Fail(); // a '%' at the very end fails and ends the scanning
            break;
        }
        std::size_t limit = Text.size();
        // The limit never passes the text's end: width 3 at Pos 5 in a 6-character text leaves the
        // limit at 6.
        if (width >= 0 && Pos + static_cast<std::size_t>(width) < limit)
            limit = Pos + static_cast<std::size_t>(width);
        const TConversion* conversion = FindConversion(field.Code);
        // An unknown code, or one with no Read function, counts as a failed field.
        const bool ok = conversion && conversion->Read && conversion->Read(*this, field, limit);
        if (field.ListElement()) {
            while (Pos < Text.size() && Text[Pos] != ',' && !IsLineStop(Text[Pos]))
                ++Pos;
            if (Pos < Text.size() && Text[Pos] == ',')
                ++Pos;
        }
        if (!ok)
            Fail();
    }
    return fResult;
}

bool ScanTextAtArgs(std::string_view text, int& position, std::string_view format,
                    TScanTargets targets) {
    // Positions 1 and below give offset 0; a position past the end is clamped to the text's size.
    std::size_t start = position < 1 ? 0 : static_cast<std::size_t>(position - 1);
    if (start > text.size())
        start = text.size();
    TScanState scan(text, start, format, targets);
    const bool ok = scan.Run();
    // Back to 1-based: offset 4 returns position 5.
    position = static_cast<int>(scan.Pos) + 1;
    return ok;
}

} // namespace nb
