/*
 * Answers a formatter argument as the kind a writer asks for, and stores a scanned value through a
 * scanner target's typed pointer. Each Store method branches on the target's kind: it converts
 * where the kinds fit, and it leaves the target untouched where they do not or where the pointer
 * is null.
 */
#include "store/FormatArgs.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace nb {

// Integer, boolean and character arguments come back truncated to 32 bits, and text gives 0.
// Floats are truncated toward zero and saturate at the limits, so -7.9 gives -7 and 3e9 gives
// INT32_MAX.
std::int32_t TFormatArg::Integer() const {
    switch (fKind) {
    case TKind::Integer:
    case TKind::Boolean:
    case TKind::Character:
        return static_cast<std::int32_t>(fInteger);
    case TKind::Float:
        if (std::isnan(fFloat))
            return 0;
        // These range checks are needed because casting an out-of-range double to int32 is
        // undefined behavior.
        if (fFloat >= 2147483647.0)
            return std::numeric_limits<std::int32_t>::max();
        if (fFloat <= -2147483648.0)
            return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(fFloat);
    case TKind::Text:
        break;
    }
    return 0;
}

double TFormatArg::Float() const {
    if (fKind == TKind::Float)
        return fFloat;
    // Non-float kinds go through the 32-bit Integer(), so true gives 1.0 and text gives 0.0.
    return static_cast<double>(Integer());
}

// Text gives its first byte, or '\0' when it is empty. Other kinds give the low byte of Integer(),
// so 321 gives 'A'.
char TFormatArg::Character() const {
    if (fKind == TKind::Text)
        return fText.empty() ? '\0' : fText.front();
    return static_cast<char>(Integer());
}

// An Int32 target doubles as a width source by reading the value it points at. Every other kind
// gives 0.
int TScanTarget::WidthValue() const {
    if (fKind == TKind::Width)
        return fWidth;
    if (fKind == TKind::Int32 && fPointer)
        return *static_cast<std::int32_t*>(fPointer);
    return 0;
}

// Only Text and Char targets take text, and a Char target takes the first byte. Width targets are
// built with a null pointer, so they are never written.
void TScanTarget::StoreText(std::string_view value) const {
    if (!fPointer)
        return;
    if (fKind == TKind::Text)
        static_cast<std::string*>(fPointer)->assign(value);
    else if (fKind == TKind::Char)
        *static_cast<char*>(fPointer) = value.empty() ? '\0' : value.front();
}

// Narrowing casts apply here, so a UInt16 target given 70000 holds 4464. Text, Char and Width
// targets are left alone.
void TScanTarget::StoreInteger(std::int64_t value) const {
    if (!fPointer)
        return;
    switch (fKind) {
    case TKind::Int32:
        *static_cast<std::int32_t*>(fPointer) = static_cast<std::int32_t>(value);
        break;
    case TKind::UInt16:
        *static_cast<std::uint16_t*>(fPointer) = static_cast<std::uint16_t>(value);
        break;
    case TKind::Bool:
        *static_cast<bool*>(fPointer) = value != 0;
        break;
    case TKind::Float:
        *static_cast<float*>(fPointer) = static_cast<float>(value);
        break;
    case TKind::Double:
        *static_cast<double*>(fPointer) = static_cast<double>(value);
        break;
    case TKind::Char:
    case TKind::Text:
    case TKind::Width:
        break;
    }
}

// Non-bool targets fall back to StoreInteger, so an Int32 target gets 0 or 1 and a float target
// gets 1.0.
void TScanTarget::StoreBool(bool value) const {
    if (fPointer && fKind == TKind::Bool)
        *static_cast<bool*>(fPointer) = value;
    else
        StoreInteger(value ? 1 : 0);
}

// A Text target becomes a one-character string. Numeric targets are untouched.
void TScanTarget::StoreChar(char value) const {
    if (fPointer && fKind == TKind::Char)
        *static_cast<char*>(fPointer) = value;
    else if (fPointer && fKind == TKind::Text)
        static_cast<std::string*>(fPointer)->assign(1, value);
}

// Integer targets are left alone rather than truncated.
void TScanTarget::StoreFloat(double value) const {
    if (!fPointer)
        return;
    if (fKind == TKind::Float)
        *static_cast<float*>(fPointer) = static_cast<float>(value);
    else if (fKind == TKind::Double)
        *static_cast<double*>(fPointer) = value;
}

// Targets of any other kind are left as they are.
void TScanTarget::StoreAllOnes() const {
    if (!fPointer)
        return;
    if (fKind == TKind::Float)
        std::memset(fPointer, 0xFF, sizeof(float));
    else if (fKind == TKind::Double)
        std::memset(fPointer, 0xFF, sizeof(double));
}

} // namespace nb
