#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Typed argument lists for the formatter and the scanner. A call site writes
// FormatText("%p:%p%P", kind, id, "Template") or ScanText(text, "%P%P", &topic,
// &item); every argument is checked against these kinds at compile time.

namespace nb {

// One argument of the formatter: text, integer, boolean, character or number.
// Text arguments are views: the caller's strings must outlive the call.
class TFormatArg {
public:
    enum class TKind { Text, Integer, Boolean, Character, Float };

    TFormatArg(std::string_view text) : fKind(TKind::Text), fText(text) {}
    TFormatArg(const std::string& text) : fKind(TKind::Text), fText(text) {}
    TFormatArg(const char* text) : fKind(TKind::Text), fText(text ? text : "") {}
    TFormatArg(bool value) : fKind(TKind::Boolean), fInteger(value ? 1 : 0) {}
    TFormatArg(char value) : fKind(TKind::Character), fInteger(static_cast<unsigned char>(value)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) TFormatArg(T value)
        : fKind(TKind::Integer), fInteger(static_cast<std::int64_t>(value)) {}
    template <std::floating_point T>
    TFormatArg(T value) : fKind(TKind::Float), fFloat(static_cast<double>(value)) {}

    TKind Kind() const { return fKind; }
    // The text of a text argument; any other kind counts as empty text.
    std::string_view Text() const { return fKind == TKind::Text ? fText : std::string_view(); }
    // The argument as a 32-bit integer (numbers are truncated, text counts as 0).
    std::int32_t Integer() const;
    double Float() const;
    bool Boolean() const { return Integer() != 0; }
    char Character() const;

private:
    TKind fKind;
    std::string_view fText;
    std::int64_t fInteger = 0;
    double fFloat = 0.0;
};

using TFormatArgs = std::span<const TFormatArg>;

// One target of the scanner: the address the field's value is stored at, or, for a
// '*' width, the width itself. A target of another kind than the code reads is
// converted where that makes sense (an integer into a float) and left alone otherwise.
class TScanTarget {
public:
    enum class TKind { Text, Int32, UInt16, Bool, Char, Float, Double, Width };

    TScanTarget(std::string* target) : fKind(TKind::Text), fPointer(target) {}
    TScanTarget(std::int32_t* target) : fKind(TKind::Int32), fPointer(target) {}
    TScanTarget(std::uint16_t* target) : fKind(TKind::UInt16), fPointer(target) {}
    TScanTarget(bool* target) : fKind(TKind::Bool), fPointer(target) {}
    TScanTarget(char* target) : fKind(TKind::Char), fPointer(target) {}
    TScanTarget(float* target) : fKind(TKind::Float), fPointer(target) {}
    TScanTarget(double* target) : fKind(TKind::Double), fPointer(target) {}
    // A width for a '*' in the format.
    static TScanTarget Width(int width) {
        TScanTarget t(static_cast<std::string*>(nullptr));
        t.fKind = TKind::Width;
        t.fWidth = width;
        return t;
    }

    TKind Kind() const { return fKind; }
    int WidthValue() const;
    void StoreText(std::string_view value) const;
    void StoreInteger(std::int64_t value) const;
    void StoreBool(bool value) const;
    void StoreChar(char value) const;
    void StoreFloat(double value) const;
    // Sets every bit of a float or double target (the scanner's "not a number" mark).
    void StoreAllOnes() const;

private:
    TKind fKind;
    void* fPointer;
    int fWidth = 0;
};

using TScanTargets = std::span<const TScanTarget>;

} // namespace nb
