#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The value type that the client channels exchange: a value tagged with its
// VARTYPE code, the conversions between the types that the channels and the
// record arrays use, and the HRESULT codes of the project.
//
// Conversion rules (ChangeType), as automation clients know them:
// - EMPTY converts to 0, 0.0, false, an empty text or date 0; NULL converts to
//   nothing but NULL and EMPTY (DISP_E_TYPEMISMATCH).
// - Reals to integers round half to even (2.5 -> 2, 3.5 -> 4); a value outside the
//   target's range is DISP_E_OVERFLOW, never wrapped.
// - Numbers to BOOL: non-zero is VARIANT_TRUE (-1), zero VARIANT_FALSE (0); BOOL to
//   numbers gives -1 or 0.
// - Text to numbers: optional blanks, sign, digits, '.', exponent, in the C
//   locale; anything else is DISP_E_TYPEMISMATCH. Text to BOOL also takes "True"
//   and "False" in any letter case.
// - Numbers to text: integers in decimal; R8 with up to 15 significant digits, R4
//   with up to 7, without trailing zeros ("1.5", "0.1"); BOOL as "True"/"False".
// - CY is a count of ten-thousandths; DATE is days since 30 Dec 1899 (a real),
//   and converts to and from text in the forms of platform/core/OleDate.h.
// - DECIMAL is held as a double here: its 96-bit precision is not kept.
// Text is UTF-8 (the channel boundary converts to and from the wire).

namespace nb {

using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
// The server is busy with other work: the call may be made again later.
constexpr HRESULT RPC_E_SERVERCALL_RETRYLATER = static_cast<HRESULT>(0x8001010Au);

// Connection points.
constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT CONNECT_E_ADVISELIMIT = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202u);

// The data-access server's codes.
constexpr HRESULT OPC_S_UNSUPPORTEDRATE = 0x0004000D;
constexpr HRESULT OPC_S_CLAMP = 0x0004000E;
constexpr HRESULT OPC_S_INUSE = 0x0004000F;
constexpr HRESULT OPC_E_INVALIDHANDLE = static_cast<HRESULT>(0xC0040001u);
constexpr HRESULT OPC_E_BADTYPE = static_cast<HRESULT>(0xC0040004u);
constexpr HRESULT OPC_E_PUBLIC = static_cast<HRESULT>(0xC0040005u);
constexpr HRESULT OPC_E_BADRIGHTS = static_cast<HRESULT>(0xC0040006u);
constexpr HRESULT OPC_E_UNKNOWNITEMID = static_cast<HRESULT>(0xC0040007u);
constexpr HRESULT OPC_E_INVALIDITEMID = static_cast<HRESULT>(0xC0040008u);
constexpr HRESULT OPC_E_INVALIDFILTER = static_cast<HRESULT>(0xC0040009u);
constexpr HRESULT OPC_E_UNKNOWNPATH = static_cast<HRESULT>(0xC004000Au);
constexpr HRESULT OPC_E_RANGE = static_cast<HRESULT>(0xC004000Bu);
constexpr HRESULT OPC_E_DUPLICATENAME = static_cast<HRESULT>(0xC004000Cu);
constexpr HRESULT OPC_E_INVALIDCONFIGFILE = static_cast<HRESULT>(0xC0040010u);
constexpr HRESULT OPC_E_NOTFOUND = static_cast<HRESULT>(0xC0040011u);
constexpr HRESULT OPC_E_INVALID_PID = static_cast<HRESULT>(0xC0040203u);

constexpr bool Succeeded(HRESULT hr) {
    return hr >= 0;
}

enum TVarType : std::uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
};

constexpr std::int16_t VARIANT_TRUE = -1;
constexpr std::int16_t VARIANT_FALSE = 0;

class TVariant {
public:
    TVariant() = default; // VT_EMPTY
    static TVariant Null();
    static TVariant Bool(bool value);
    static TVariant I2(std::int16_t value);
    static TVariant I4(std::int32_t value);
    static TVariant I8(std::int64_t value);
    static TVariant UI1(std::uint8_t value);
    static TVariant UI2(std::uint16_t value);
    static TVariant UI4(std::uint32_t value);
    static TVariant UI8(std::uint64_t value);
    static TVariant R4(float value);
    static TVariant R8(double value);
    static TVariant Currency(std::int64_t tenThousandths);
    static TVariant Date(double days);
    static TVariant Error(std::int32_t scode);
    static TVariant Text(std::string value);
    // A one-dimensional array of variants with lower bound lowerBound.
    static TVariant Array(std::vector<TVariant> elements, std::int32_t lowerBound = 0);

    std::uint16_t Type() const { return fType; }
    bool IsArray() const { return fType == (VT_ARRAY | VT_VARIANT); }

    // The stored value (meaningful for the matching types).
    std::int64_t SignedValue() const;
    std::uint64_t UnsignedValue() const;
    double RealValue() const;
    const std::string& TextValue() const;
    const std::vector<TVariant>& Elements() const;
    std::int32_t LowerBound() const { return fLowerBound; }

    // Converts to target; S_OK with out set, or DISP_E_TYPEMISMATCH,
    // DISP_E_OVERFLOW or DISP_E_BADVARTYPE with out untouched.
    HRESULT ChangeType(std::uint16_t target, TVariant& out) const;

    // Equal types and values (text optionally ignoring ASCII case); arrays
    // element by element.
    bool Equals(const TVariant& other, bool ignoreCase = false) const;

private:
    using TStorage = std::variant<std::monostate, std::int64_t, std::uint64_t, double, std::string,
                                  std::vector<TVariant>>;
    TVariant(std::uint16_t type, TStorage value) : fType(type), fValue(std::move(value)) {}

    std::uint16_t fType = VT_EMPTY;
    TStorage fValue;
    std::int32_t fLowerBound = 0;
};

} // namespace nb
