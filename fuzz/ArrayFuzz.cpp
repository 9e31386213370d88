// Runs the array exchange form of every record kind on arbitrary arrays of
// variants, as clients send them. The bytes are read as a stream of elements: a
// type byte, then its payload. Whatever converts must convert back to an array
// that converts again to the same record.

#include "records/RecordArrays.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads the fuzz input as a stream. A read past the end gives zero bytes and does not fail, so the
// last element can be cut off mid-payload and still be built.
class TReader {
public:
    TReader(const std::uint8_t* data, std::size_t size) : fData(data), fSize(size) {}
    bool AtEnd() const { return fPos >= fSize; }
    std::uint8_t Byte() { return AtEnd() ? 0 : fData[fPos++]; }
    // Copies sizeof(T) bytes in host memory order. Missing bytes stay zero: an int32 read with 3
    // bytes left gets 0 as its fourth byte.
    template <class T> T Value() {
        T value{};
        unsigned char bytes[sizeof(T)] = {};
        for (unsigned char& b : bytes)
            b = Byte();
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    std::string Text() {
        std::string text;
        // The length is the first byte mod 24, so 0 to 23 characters. The text stops early if the
        // input ends.
        for (std::size_t n = Byte() % 24; n > 0 && !AtEnd(); --n)
            text.push_back(static_cast<char>(Byte()));
        return text;
    }

private:
    const std::uint8_t* fData;
    std::size_t fSize;
    std::size_t fPos = 0;
};

nb::TVariant Element(TReader& in, int depth) {
    // The type byte mod 14 picks the kind. 11 is an array, or an error at the depth limit. 12 and
    // 13 both fall to text, so text is about twice as likely as any other kind.
    switch (in.Byte() % 14) {
    case 0:
        return nb::TVariant();
    case 1:
        return nb::TVariant::Null();
    case 2:
        return nb::TVariant::Bool(in.Byte() & 1);
    case 3:
        return nb::TVariant::I2(in.Value<std::int16_t>());
    case 4:
        return nb::TVariant::I4(in.Value<std::int32_t>());
    case 5:
        return nb::TVariant::I8(in.Value<std::int64_t>());
    case 6:
        return nb::TVariant::UI1(in.Byte());
    case 7:
        return nb::TVariant::R4(in.Value<float>());
    case 8:
        return nb::TVariant::R8(in.Value<double>());
    case 9:
        return nb::TVariant::Date(in.Value<double>());
    case 10:
        return nb::TVariant::Currency(in.Value<std::int64_t>());
    case 11:
        // Arrays nest at most two levels under the top array, with 0 to 3 elements each. This
        // bounds the recursion even on endless zero bytes past the end.
        if (depth < 2) {
            std::vector<nb::TVariant> inner;
            for (int n = in.Byte() % 4; n > 0; --n)
                inner.push_back(Element(in, depth + 1));
            return nb::TVariant::Array(std::move(inner));
        }
        return nb::TVariant::Error(in.Value<std::int32_t>());
    default:
        return nb::TVariant::Text(in.Text());
    }
}

// An array the record rejects is skipped. One it accepts must convert back and then give the same
// array again, otherwise the run traps.
template <class R> void RoundTrip(const nb::TVariant& array) {
    R record{};
    if (!nb::Succeeded(nb::ArrayToRecord(array, record)))
        return;
    const nb::TVariant back = nb::RecordToArray(record);
    R again{};
    if (!nb::Succeeded(nb::ArrayToRecord(back, again)))
        __builtin_trap(); // what a record gives must be taken back
    if (!nb::RecordToArray(again).Equals(back, false))
        __builtin_trap(); // and give the same array again
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TReader in(data, size);
    std::vector<nb::TVariant> elements;
    // At most 200 top-level elements per input. This keeps each run's work bounded.
    while (!in.AtEnd() && elements.size() < 200)
        elements.push_back(Element(in, 0));
    const nb::TVariant array = nb::TVariant::Array(std::move(elements));
    // The same array is tried as every record kind, each on its own.
    RoundTrip<nb::TGeneralSetup>(array);
    RoundTrip<nb::TRTUServerSetup>(array);
    RoundTrip<nb::TDataServerSetup>(array);
    RoundTrip<nb::TDecoderSetup>(array);
    RoundTrip<nb::TDDSSetup>(array);
    RoundTrip<nb::TDAPSSetup>(array);
    RoundTrip<nb::TXLinkSetup>(array);
    RoundTrip<nb::TComSetup>(array);
    RoundTrip<nb::TMuxSetup>(array);
    RoundTrip<nb::TStationSetup>(array);
    RoundTrip<nb::TSensorSetup>(array);
    RoundTrip<nb::TSensorDecodeSetup>(array);
    RoundTrip<nb::TPollGroupSetup>(array);
    RoundTrip<nb::TDataStoreGroupSetup>(array);
    return 0;
}
