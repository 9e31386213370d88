/*
 * TVariant pairs an automation type tag with a std::variant value. Signed integers, bool, currency
 * and errors are stored as int64. Unsigned integers are stored as uint64, reals and dates as
 * double, text as string, and arrays as a vector with a lower bound. The factories fix both the
 * tag and the storage, the accessors convert between storages, and ChangeType follows automation
 * conversion rules with HRESULT failures. Equals compares the tag first, then the stored value.
 */
#include "platform/core/Variant.h"

#include "platform/core/NumberText.h"
#include "platform/core/OleDate.h"
#include "platform/core/TextCase.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace nb {
namespace {

// VT_BOOL and VT_CY are counted here because they are stored as int64; ChangeType handles VT_CY
// apart, as a scaled real.
bool IsSignedInteger(std::uint16_t t) {
    return t == VT_I1 || t == VT_I2 || t == VT_I4 || t == VT_I8 || t == VT_INT || t == VT_BOOL ||
           t == VT_CY;
}
bool IsUnsignedInteger(std::uint16_t t) {
    return t == VT_UI1 || t == VT_UI2 || t == VT_UI4 || t == VT_UI8 || t == VT_UINT;
}
bool IsReal(std::uint16_t t) {
    // VT_DECIMAL is held as a double here.
    return t == VT_R4 || t == VT_R8 || t == VT_DATE || t == VT_DECIMAL;
}

// Range of an integer target.
void IntegerRange(std::uint16_t t, long double& low, long double& high) {
    switch (t) {
    case VT_I1:
        low = -128;
        high = 127;
        return;
    case VT_I2:
        low = -32768;
        high = 32767;
        return;
    case VT_I4:
    case VT_INT:
        low = -2147483648.0L;
        high = 2147483647.0L;
        return;
    case VT_I8:
        low = -9223372036854775808.0L;
        high = 9223372036854775807.0L;
        return;
    case VT_UI1:
        low = 0;
        high = 255;
        return;
    case VT_UI2:
        low = 0;
        high = 65535;
        return;
    case VT_UI4:
    case VT_UINT:
        low = 0;
        high = 4294967295.0L;
        return;
    case VT_UI8:
        low = 0;
        high = 18446744073709551615.0L;
        return;
    default:
        // An empty range, high below low, marks a target that is not an integer; ChangeType
        // returns DISP_E_BADVARTYPE for it.
        low = 0;
        high = -1;
        return;
    }
}

// Only space and tab, narrower than TrimBlanks.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A decimal number text with optional blanks around it.
bool ParseNumber(std::string_view text, long double& value) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return ParseDecimalNumber(text.substr(b, e - b), value);
}

// %G switches to exponent form for large or small values: 1e20 gives "1E+20", and 0.5 gives "0.5".
std::string RealText(double value, int significant) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*G", significant, value);
    return buffer;
}

} // namespace

TVariant TVariant::Null() {
    return TVariant(VT_NULL, std::monostate{});
}
TVariant TVariant::Bool(bool v) {
    // True is stored as -1, false as 0.
    return TVariant(VT_BOOL, std::int64_t{v ? -1 : 0});
}
TVariant TVariant::I2(std::int16_t v) {
    return TVariant(VT_I2, std::int64_t{v});
}
TVariant TVariant::I4(std::int32_t v) {
    return TVariant(VT_I4, std::int64_t{v});
}
TVariant TVariant::I8(std::int64_t v) {
    return TVariant(VT_I8, v);
}
TVariant TVariant::UI1(std::uint8_t v) {
    return TVariant(VT_UI1, std::uint64_t{v});
}
TVariant TVariant::UI2(std::uint16_t v) {
    return TVariant(VT_UI2, std::uint64_t{v});
}
TVariant TVariant::UI4(std::uint32_t v) {
    return TVariant(VT_UI4, std::uint64_t{v});
}
TVariant TVariant::UI8(std::uint64_t v) {
    return TVariant(VT_UI8, v);
}
TVariant TVariant::R4(float v) {
    return TVariant(VT_R4, static_cast<double>(v));
}
TVariant TVariant::R8(double v) {
    return TVariant(VT_R8, v);
}
// The argument is already scaled by 10000: 12345 stands for 1.2345, as RealValue shows.
TVariant TVariant::Currency(std::int64_t v) {
    return TVariant(VT_CY, v);
}
TVariant TVariant::Date(double days) {
    return TVariant(VT_DATE, days);
}
TVariant TVariant::Error(std::int32_t scode) {
    return TVariant(VT_ERROR, std::int64_t{scode});
}
TVariant TVariant::Text(std::string v) {
    return TVariant(VT_BSTR, std::move(v));
}
TVariant TVariant::Array(std::vector<TVariant> elements, std::int32_t lowerBound) {
    TVariant array(VT_ARRAY | VT_VARIANT, std::move(elements));
    // The lower bound is kept for Equals.
    array.fLowerBound = lowerBound;
    return array;
}

std::int64_t TVariant::SignedValue() const {
    if (const auto* v = std::get_if<std::int64_t>(&fValue))
        return *v;
    if (const auto* v = std::get_if<std::uint64_t>(&fValue))
        return static_cast<std::int64_t>(*v);
    return 0;
}

std::uint64_t TVariant::UnsignedValue() const {
    if (const auto* v = std::get_if<std::uint64_t>(&fValue))
        return *v;
    // A negative signed value wraps around.
    return static_cast<std::uint64_t>(SignedValue());
}

double TVariant::RealValue() const {
    if (const auto* v = std::get_if<double>(&fValue))
        return *v;
    if (fType == VT_CY)
        return static_cast<double>(SignedValue()) / 10000.0;
    if (std::holds_alternative<std::uint64_t>(fValue))
        return static_cast<double>(UnsignedValue());
    return static_cast<double>(SignedValue());
}

const std::string& TVariant::TextValue() const {
    // A static empty string lets a reference be returned for a value that is not text.
    static const std::string kEmpty;
    const auto* v = std::get_if<std::string>(&fValue);
    return v ? *v : kEmpty;
}

const std::vector<TVariant>& TVariant::Elements() const {
    static const std::vector<TVariant> kNone;
    const auto* v = std::get_if<std::vector<TVariant>>(&fValue);
    return v ? *v : kNone;
}

HRESULT TVariant::ChangeType(std::uint16_t target, TVariant& out) const {
    // The same type is copied as it is, even for null, error or array values.
    if (target == fType) {
        out = *this;
        return S_OK;
    }
    if (target == VT_EMPTY) {
        out = TVariant();
        return S_OK;
    }
    // Null, error and array values convert only to their own type or to empty.
    if (fType == VT_NULL || target == VT_NULL || IsArray() || target == (VT_ARRAY | VT_VARIANT) ||
        fType == VT_ERROR || target == VT_ERROR)
        return DISP_E_TYPEMISMATCH;

    // Dates and text convert through the date's text form.
    if (fType == VT_DATE && target == VT_BSTR) {
        if (!OleDateInRange(RealValue()))
            return DISP_E_OVERFLOW;
        out = Text(OleDateText(RealValue()));
        return S_OK;
    }
    if (fType == VT_BSTR && target == VT_DATE) {
        double days = 0;
        if (!OleDateFromText(TextValue(), days))
            return DISP_E_TYPEMISMATCH;
        out = Date(days);
        return S_OK;
    }

    // The source as a number (exactly for integers), or as text.
    long double number = 0;
    bool exactInteger = false;
    std::int64_t signedInteger = 0;
    std::uint64_t unsignedInteger = 0;
    bool isUnsigned = false;
    if (fType == VT_EMPTY) {
        exactInteger = true;
    } else if (fType == VT_BSTR) {
        // OR-ing with 0x20 lower-cases ASCII letters, so "TRUE" and "True" match. Any other text
        // goes on to the number parse: "1" gives true, and "yes" gives DISP_E_TYPEMISMATCH.
        if (target == VT_BOOL) {
            const std::string& t = TextValue();
            auto equalsNoCase = [&](std::string_view word) {
                if (t.size() != word.size())
                    return false;
                for (std::size_t i = 0; i < t.size(); ++i)
                    if ((t[i] | 0x20) != word[i])
                        return false;
                return true;
            };
            if (equalsNoCase("true")) {
                out = Bool(true);
                return S_OK;
            }
            if (equalsNoCase("false")) {
                out = Bool(false);
                return S_OK;
            }
        }
        // Blanks around the number are allowed.
        if (!ParseNumber(TextValue(), number))
            return DISP_E_TYPEMISMATCH;
    } else if (IsSignedInteger(fType) && fType != VT_CY) {
        exactInteger = true;
        signedInteger = SignedValue();
        number = static_cast<long double>(signedInteger);
    } else if (IsUnsignedInteger(fType)) {
        exactInteger = isUnsigned = true;
        unsignedInteger = UnsignedValue();
        number = static_cast<long double>(unsignedInteger);
    } else if (IsReal(fType) || fType == VT_CY) {
        number = RealValue();
    } else {
        // Any other source tag is not convertible.
        return DISP_E_BADVARTYPE;
    }

    switch (target) {
    case VT_BSTR: {
        // Empty gives "", and bool gives "True" or "False" by whether it is non-zero. Currency
        // goes through the 15-digit real text, so 12345 raw gives "1.2345".
        if (fType == VT_EMPTY)
            out = Text("");
        else if (fType == VT_BOOL)
            out = Text(signedInteger != 0 ? "True" : "False");
        else if (exactInteger)
            out =
                Text(isUnsigned ? std::to_string(unsignedInteger) : std::to_string(signedInteger));
        else if (fType == VT_R4)
            out = Text(RealText(static_cast<double>(number), 7));
        else
            out = Text(RealText(static_cast<double>(number), 15));
        return S_OK;
    }
    case VT_BOOL:
        out = Bool(number != 0);
        return S_OK;
    case VT_R4:
        // FLT_MAX bounds the float range; values beyond it overflow instead of becoming infinity.
        if (std::fabs(number) > FLT_MAX)
            return DISP_E_OVERFLOW;
        out = R4(static_cast<float>(number));
        return S_OK;
    case VT_R8:
    case VT_DECIMAL:
        // VT_DECIMAL is tagged as such but holds a double.
        out = TVariant(target, static_cast<double>(number));
        return S_OK;
    case VT_DATE:
        // The lower bound is inclusive and the upper bound exclusive, so any time on the last day
        // is accepted.
        if (number < -657434.0L || number >= 2958466.0L)
            return DISP_E_OVERFLOW;
        out = Date(static_cast<double>(number));
        return S_OK;
    case VT_CY: {
        // The value is scaled before rounding: 1.23456 gives 12345.6, which rounds to 12346.
        const long double scaled = std::nearbyint(number * 10000.0L);
        // The upper bound 2^63 itself is out of range.
        if (scaled < -9223372036854775808.0L || scaled >= 9223372036854775808.0L)
            return DISP_E_OVERFLOW;
        out = Currency(static_cast<std::int64_t>(scaled));
        return S_OK;
    }
    default:
        break;
    }

    long double low, high;
    IntegerRange(target, low, high);
    if (high < low)
        return DISP_E_BADVARTYPE;
    // Reals round half to even; integers stay exact.
    const long double whole = exactInteger ? number : std::nearbyint(number);
    if (std::isnan(whole) || whole < low || whole > high) // NaN compares false with both
        return DISP_E_OVERFLOW;
    if (IsUnsignedInteger(target)) {
        const std::uint64_t value =
            exactInteger && isUnsigned ? unsignedInteger : static_cast<std::uint64_t>(whole);
        out = TVariant(target, value);
    } else {
        const std::int64_t value =
            exactInteger && !isUnsigned ? signedInteger : static_cast<std::int64_t>(whole);
        out = TVariant(target, value);
    }
    return S_OK;
}

// The tag must match, so I4 5 and I2 5 are unequal.
bool TVariant::Equals(const TVariant& other, bool ignoreCase) const {
    if (fType != other.fType)
        return false;
    // ignoreCase affects only text, including text elements inside arrays.
    if (fType == VT_BSTR && ignoreCase) {
        return EqualNoCase(TextValue(), other.TextValue());
    }
    if (IsArray()) {
        const auto& a = Elements();
        const auto& b = other.Elements();
        if (a.size() != b.size() || fLowerBound != other.fLowerBound)
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!a[i].Equals(b[i], ignoreCase))
                return false;
        return true;
    }
    // The storage index is compared first, so the std::get calls below cannot throw.
    if (fValue.index() != other.fValue.index())
        return false;
    if (const auto* v = std::get_if<std::int64_t>(&fValue))
        return *v == std::get<std::int64_t>(other.fValue);
    if (const auto* v = std::get_if<std::uint64_t>(&fValue))
        return *v == std::get<std::uint64_t>(other.fValue);
    // A double compares with ==, so NaN never equals itself and 0.0 equals -0.0.
    if (const auto* v = std::get_if<double>(&fValue))
        return *v == std::get<double>(other.fValue);
    if (const auto* v = std::get_if<std::string>(&fValue))
        return *v == std::get<std::string>(other.fValue);
    return true; // empty and null
}

} // namespace nb
