/*
 * Tests TVariant::ChangeType, which converts between variant types and returns an HRESULT. It
 * covers rounding, overflow on narrowing, booleans, text to and from numbers and dates, empty and
 * null values, currency, arrays and equality. Convert wraps each conversion, checks its result
 * code and returns the converted value for further checks. Date text depends on the process-wide
 * date and time separators, which the date test sets and puts back.
 */
#include "platform/core/Variant.h"

#include "platform/core/DateTimeSeparators.h"

#include <cmath>
#include <gtest/gtest.h>

namespace nb {
namespace {

// Expects success by default; when a failure is expected, callers ignore the returned value.
TVariant Convert(const TVariant& in, std::uint16_t target, HRESULT expected = S_OK) {
    TVariant out;
    EXPECT_EQ(in.ChangeType(target, out), expected);
    return out;
}

TEST(VariantTest, RealsToIntegersRoundHalfToEven) {
    struct TCase {
        double In;
        std::int64_t Out;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {1e9, 1000000000}};
    for (const TCase& c : cases)
        EXPECT_EQ(Convert(TVariant::R8(c.In), VT_I4).SignedValue(), c.Out) << c.In;
}

TEST(VariantTest, NarrowingOverflows) {
    Convert(TVariant::I4(40000), VT_I2, DISP_E_OVERFLOW);
    Convert(TVariant::I4(-1), VT_UI4, DISP_E_OVERFLOW);
    // Under round half to even, 2147483647.5 rounds to the even 2147483648, one past the largest
    // 32-bit value, so it overflows.
    Convert(TVariant::R8(2147483647.5), VT_I4, DISP_E_OVERFLOW);
    // 1e39 is beyond the largest single-precision value, so narrowing R8 to R4 reports overflow
    // instead of giving infinity.
    Convert(TVariant::R8(1e39), VT_R4, DISP_E_OVERFLOW);
    // NaN fits no integer, and a date out of the calendar's range has no text.
    Convert(TVariant::R8(std::nan("")), VT_I4, DISP_E_OVERFLOW);
    Convert(TVariant::R8(std::nan("")), VT_UI8, DISP_E_OVERFLOW);
    Convert(TVariant::Date(1e300), VT_BSTR, DISP_E_OVERFLOW);
    Convert(TVariant::Date(std::nan("")), VT_BSTR, DISP_E_OVERFLOW);
    // A day count just past the end of the calendar's range also has no text.
    Convert(TVariant::Date(2958466.0), VT_BSTR, DISP_E_OVERFLOW);
    // Text that parses as a number too large for 32 bits is an overflow, not a type mismatch.
    Convert(TVariant::Text("99999999999"), VT_I4, DISP_E_OVERFLOW);
    EXPECT_EQ(Convert(TVariant::I4(255), VT_UI1).UnsignedValue(), 255u);
    EXPECT_EQ(Convert(TVariant::UI8(18446744073709551615ull), VT_UI8).UnsignedValue(),
              18446744073709551615ull);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so an I8 to I8 conversion
    // must keep the integer exact.
    EXPECT_EQ(Convert(TVariant::I8(9007199254740993), VT_I8).SignedValue(), 9007199254740993);
}

TEST(VariantTest, Booleans) {
    EXPECT_EQ(Convert(TVariant::I4(1), VT_BOOL).SignedValue(), VARIANT_TRUE);
    EXPECT_EQ(Convert(TVariant::R8(0.0), VT_BOOL).SignedValue(), VARIANT_FALSE);
    // True converts to -1, the value of VARIANT_TRUE, not to 1.
    EXPECT_EQ(Convert(TVariant::Bool(true), VT_I4).SignedValue(), -1);
    EXPECT_EQ(Convert(TVariant::Text("TRUE"), VT_BOOL).SignedValue(), VARIANT_TRUE);
    EXPECT_EQ(Convert(TVariant::Text("false"), VT_BOOL).SignedValue(), VARIANT_FALSE);
    // Numeric text converts through its value, so any non-zero number is true; words other than
    // true and false, in any case, are mismatches.
    EXPECT_EQ(Convert(TVariant::Text("2"), VT_BOOL).SignedValue(), VARIANT_TRUE);
    Convert(TVariant::Text("yes"), VT_BOOL, DISP_E_TYPEMISMATCH);
    // Boolean text is written as True, not as the TRUE accepted on input.
    EXPECT_EQ(Convert(TVariant::Bool(true), VT_BSTR).TextValue(), "True");
}

TEST(VariantTest, TextAndNumbers) {
    struct TCase {
        TVariant In;
        const char* Text;
    } cases[] = {
        {TVariant::I4(-42), "-42"},
        {TVariant::R8(1.5), "1.5"},
        {TVariant::R8(0.1), "0.1"},
        {TVariant::R4(0.1f), "0.1"},
        {TVariant::R8(1e20), "1E+20"},
        {TVariant::UI2(9600), "9600"},
        {TVariant(), ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Convert(c.In, VT_BSTR).TextValue(), c.Text) << c.Text;
    // Spaces around numeric text are ignored.
    EXPECT_EQ(Convert(TVariant::Text(" 12 "), VT_I4).SignedValue(), 12);
    EXPECT_DOUBLE_EQ(Convert(TVariant::Text("-1.5e2"), VT_R8).RealValue(), -150.0);
    // Numeric text rounds like a real, half to even, so 2.5 gives 2.
    EXPECT_EQ(Convert(TVariant::Text("2.5"), VT_I4).SignedValue(), 2);
    // Empty text, a comma as decimal separator, an exponent with no digits and a hex prefix are
    // all rejected.
    for (const char* bad : {"", "abc", "1,5", "1e", "0x10"})
        Convert(TVariant::Text(bad), VT_I4, DISP_E_TYPEMISMATCH);
}

TEST(VariantTest, EmptyNullCurrencyDateArrays) {
    EXPECT_EQ(Convert(TVariant(), VT_I4).SignedValue(), 0);
    EXPECT_EQ(Convert(TVariant(), VT_BOOL).SignedValue(), VARIANT_FALSE);
    // Null differs from empty: it converts to nothing but empty.
    Convert(TVariant::Null(), VT_I4, DISP_E_TYPEMISMATCH);
    Convert(TVariant::Null(), VT_BSTR, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Convert(TVariant::Null(), VT_EMPTY).Type(), VT_EMPTY);
    // Currency holds the value times 10000: 1.23456 becomes 12345.6, which rounds to 12346, and
    // 15000 converts back to 1.5.
    EXPECT_EQ(Convert(TVariant::R8(1.23456), VT_CY).SignedValue(), 12346);
    EXPECT_DOUBLE_EQ(Convert(TVariant::Currency(15000), VT_R8).RealValue(), 1.5);
    // 3e6 days lies outside the date range, so even conversion to a date overflows.
    Convert(TVariant::R8(3e6), VT_DATE, DISP_E_OVERFLOW);
    const TVariant array = TVariant::Array({TVariant::I4(1), TVariant::Text("a")});
    Convert(array, VT_I4, DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(Convert(array, VT_ARRAY | VT_VARIANT).Equals(array));
}

TEST(VariantTest, DatesAndText) {
    SetDateTimeSeparators('/', ':');
    struct Case {
        double Days;
        const char* Text;
    };
    const Case cases[] = {
        {0.0, "00:00:00"},                 // day 0: a pure time
        {0.5, "12:00:00"},                 //
        {1.0, "12/31/1899"},               // midnight: the date alone
        {2.0, "01/01/1900"},               //
        {46368.75, "12/12/2026 18:00:00"}, //
        {-1.25, "12/29/1899 06:00:00"},    // before the origin the fraction still adds time
        {60.0, "02/28/1900"},              // no 29 Feb 1900 in the proleptic calendar
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Convert(TVariant::Date(c.Days), VT_BSTR).TextValue(), c.Text) << c.Days;
        // Each case is checked both ways, so the text must parse back to exactly the same day
        // count.
        EXPECT_DOUBLE_EQ(Convert(TVariant::Text(c.Text), VT_DATE).RealValue(), c.Days) << c.Text;
    }
    EXPECT_DOUBLE_EQ(Convert(TVariant::Text("2026-12-12T18:00"), VT_DATE).RealValue(), 46368.75);
    // Seconds may be left out, and 6:30 is 6.5 hours, the fraction 6.5/24 of a day.
    EXPECT_DOUBLE_EQ(Convert(TVariant::Text(" 6:30 "), VT_DATE).RealValue(), 6.5 / 24);
    for (const char* bad :
         {"", "45000", "02/30/2026", "13/01/2026", "25:00", "12/12/2026 x", "2026-12-12Z"})
        Convert(TVariant::Text(bad), VT_DATE, DISP_E_TYPEMISMATCH);

    SetDateTimeSeparators('.', ':');
    // The date separator changes both the text written and the text accepted.
    EXPECT_EQ(Convert(TVariant::Date(2.0), VT_BSTR).TextValue(), "01.01.1900");
    EXPECT_DOUBLE_EQ(Convert(TVariant::Text("01.01.1900 12:00"), VT_DATE).RealValue(), 2.5);
    SetDateTimeSeparators('/', ':');
}

TEST(VariantTest, Comparison) {
    // The second argument true makes text compare without regard to case; by default case counts.
    EXPECT_TRUE(TVariant::Text("Abc").Equals(TVariant::Text("aBC"), true));
    EXPECT_FALSE(TVariant::Text("Abc").Equals(TVariant::Text("aBC")));
    EXPECT_FALSE(TVariant::I4(1).Equals(TVariant::I2(1))); // types differ
    EXPECT_TRUE(TVariant::R8(1.5).Equals(TVariant::R8(1.5)));
    // Arrays with equal elements are still unequal when the second argument to Array differs.
    EXPECT_FALSE(TVariant::Array({TVariant::I4(1)}).Equals(TVariant::Array({TVariant::I4(1)}, 1)));
}

} // namespace
} // namespace nb
