#pragma once

#include "platform/core/TextCase.h"
#include "records/Enumerations.h"
#include "records/ValueText.h"
#include "store/Scanner.h"
#include "store/SetupAccess.h"
#include "store/TextHelpers.h"
#include "store/TimeModel.h"
#include "store/TopicReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// One constant table per record kind describes each field once: its member, kind,
// item, default and special rules. The defaults, the reader and the writer below
// are driven by it (and later the array form and the database columns).

namespace nb {

enum class TFieldKind {
    String,
    Bool,
    UInt8,
    UInt16,
    Int32,
    IntReadAsReal, // a signed 32-bit integer read as a real and truncated toward zero
    Real,
    Time,         // seconds, text "%t"
    DateTime,     // epoch seconds, text "%j"
    Enum,         // an 8-bit ordinal of an enumeration
    Milliseconds, // a delay in ms, written as seconds with one decimal (as ms when that
                  // text would be 100 or more); read as ms when the number is 100 or
                  // more, else as seconds
};

enum TFieldFlag : unsigned {
    kNotStored = 1u << 0,      // no item; read and write leave it alone
    kWriteOnly = 1u << 1,      // written but never read
    kHomeDefault = 1u << 2,    // the default is the home directory + Default
    kNowDefault = 1u << 3,     // the default is the current time
    kStamp = 1u << 4,          // the record's Modified stamp
    kScanErrorValue = 1u << 5, // a time that does not scan reads as ScanError
    kAlwaysSet = 1u << 6,      // always SetSetupValue, "00:00:00" for 0 or the default
    kStrictInteger = 1u << 7,  // a text that is not an integer leaves the field alone
    kUpperCaseText = 1u << 8,  // the enumeration's write name in upper case
    kStampOwnValue = 1u << 9,  // the stamp is written with the record's own value
    kAlwaysStore = 1u << 10,   // always SetSetupValue with the field's text
    kReadOnly = 1u << 11,      // read from its item but never written
    kNoDefault = 1u << 12,     // the defaults operation leaves it as it is
};

// How a template-aware write compares. Update: a client writes a record back; the
// record is compared with the one stored, and an unchanged inherited value keeps
// inheriting. Copy: the record becomes a copy of another (a template's sensor or
// decode entry); it is compared with the defaults only, so every value that
// differs from its default is stored in the copy and a later change of the
// original does not reach it. Exact: the record is what a parameter database
// holds for it; every value is stored, so that it reads back the same whatever
// its templates hold (or come to hold as the rest of the database is read).
enum class TRecordWrite { Update, Copy, Exact };

template <class R>
using TFieldMember = std::variant<std::string R::*, bool R::*, std::uint8_t R::*,
                                  std::uint16_t R::*, std::int32_t R::*, float R::*>;

template <class R> struct TFieldDef {
    std::string_view Name;
    TFieldKind Kind;
    TFieldMember<R> Member;
    std::string_view Item;    // empty when not stored; ",Key" for an item of the topic
    std::string_view Default; // the default's text form
    unsigned Flags = 0;
    int Decimals = 0;                    // reals
    TEnumKind Enum = TEnumKind::ComType; // enumerations
    std::int32_t ScanError = 0;          // with kScanErrorValue
    std::string_view WriteItem = {};     // when the write uses another spelling
    std::string_view ZeroText = {};      // a time or date-time of 0 is written as this
    std::string_view Index = {};         // the identifier index the field's values are listed in

    bool Stored() const { return !(Flags & kNotStored) && !Item.empty(); }
    // The item names in a topic: ",Key" items belong to the topic, others are whole.
    std::string ItemName(std::string_view topic) const { return Qualify(Item, topic); }
    std::string ItemForWrite(std::string_view topic) const {
        return Qualify(WriteItem.empty() ? Item : WriteItem, topic);
    }

private:
    static std::string Qualify(std::string_view item, std::string_view topic) {
        return !item.empty() && item.front() == ',' ? std::string(topic) + std::string(item)
                                                    : std::string(item);
    }
};

// A delay's text: seconds with one decimal, unless that text would be 100 or
// more, which reads as milliseconds (MillisecondsFromText): such a delay is
// written as its milliseconds, so that every delay reads back as itself (to the
// tenth of a second while it is written in seconds). The seconds are worked out
// in double precision, so that the whole 32-bit range keeps its tenths.
inline std::string MillisecondsText(std::int64_t milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(milliseconds) / 1000.0);
    const std::string_view seconds = text;
    if (seconds.front() != '-' && seconds.find_first_of(".,") >= 3)
        return IntText(milliseconds);
    if (seconds.front() == '-' && seconds.find_first_not_of("-0.,") == std::string_view::npos)
        return std::string(seconds.substr(1)); // no sign on a delay that rounds to zero
    return std::string(seconds);
}

// The field's value as item text.
template <class R> std::string FieldText(const R& record, const TFieldDef<R>& field) {
    return std::visit(
        [&](auto member) -> std::string {
            const auto& value = record.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return value;
            } else if constexpr (std::is_same_v<T, bool>) {
                return BoolText(value);
            } else if constexpr (std::is_same_v<T, float>) {
                return RealText(value, field.Decimals);
            } else {
                switch (field.Kind) {
                case TFieldKind::Enum: {
                    std::string name = EnumText(field.Enum, static_cast<int>(value));
                    return (field.Flags & kUpperCaseText) ? ToUpperAscii(name) : name;
                }
                case TFieldKind::Milliseconds:
                    return MillisecondsText(value);
                case TFieldKind::Time:
                    if (value == 0 && !field.ZeroText.empty())
                        return std::string(field.ZeroText);
                    return TimeText(static_cast<std::int32_t>(value));
                case TFieldKind::DateTime:
                    if (value == 0 && !field.ZeroText.empty())
                        return std::string(field.ZeroText);
                    return DateTimeText(static_cast<std::int32_t>(value));
                default:
                    return IntText(static_cast<std::int64_t>(value));
                }
            }
        },
        field.Member);
}

// A delay's text: 100 or more is milliseconds, whatever its size (beyond the
// 32-bit range it saturates: an enormous delay stays enormous); anything smaller,
// negative numbers too, is seconds. Only seconds can overflow when multiplied:
// such a text does not read. The result is truncated to whole milliseconds.
inline bool MillisecondsFromText(std::string_view text, std::int64_t& milliseconds) {
    constexpr long double kMax = INT32_MAX, kMin = INT32_MIN;
    long double number = 0;
    if (!TryRealFromText(text, number) || std::isnan(number))
        return false;
    if (number >= 100) {
        milliseconds = static_cast<std::int64_t>(std::trunc(std::min(number, kMax)));
        return true;
    }
    // A decimal text is seldom exact in binary: "-2147483.6" times 1000 may come
    // out a hair short of -2147483600, which must not truncate to -2147483599.
    long double product = number * 1000;
    if (const long double nearest = std::round(product); std::fabs(product - nearest) < 1e-6L)
        product = nearest;
    product = std::trunc(product);
    if (product < kMin)
        return false;
    milliseconds = static_cast<std::int64_t>(product);
    return true;
}

// Sets the field from item text. Returns false, leaving the field as it was, when
// the text does not convert; the caller decides what the field takes then.
template <class R>
bool SetFieldFromText(R& record, const TFieldDef<R>& field, std::string_view text) {
    return std::visit(
        [&](auto member) -> bool {
            auto& value = record.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) {
                value.assign(text);
                return true;
            } else if constexpr (std::is_same_v<T, bool>) {
                value = BoolFromText(text);
                return true;
            } else if constexpr (std::is_same_v<T, float>) {
                return TryFloatFromText(text, value);
            } else {
                std::int64_t parsed = 0;
                switch (field.Kind) {
                case TFieldKind::Enum:
                    // An alarm text that matches nothing gives −1, which has no name:
                    // it reads as the "none" value 0.
                    parsed = std::max(0, EnumFromText(field.Enum, text));
                    break;
                case TFieldKind::Time:
                case TFieldKind::DateTime: {
                    std::int32_t scanned = 0;
                    if (!ScanText(text, field.Kind == TFieldKind::Time ? "%t" : "%j", &scanned))
                        return false;
                    parsed = scanned;
                    break;
                }
                case TFieldKind::Milliseconds:
                    if (!MillisecondsFromText(text, parsed))
                        return false;
                    break;
                case TFieldKind::IntReadAsReal: {
                    float real = 0;
                    if (!TryFloatFromText(text, real) || !(std::fabs(real) < 2147483520.0f))
                        return false;
                    parsed = static_cast<std::int64_t>(std::trunc(real));
                    break;
                }
                default: {
                    std::int32_t integer = 0;
                    if (!TryIntFromText(text, integer))
                        return false;
                    parsed = integer;
                    break;
                }
                }
                value = static_cast<T>(parsed);
                return true;
            }
        },
        field.Member);
}

// Sets a numeric field to a value (the scan-error value of a time or date-time).
template <class R> void SetFieldNumber(R& record, const TFieldDef<R>& field, std::int64_t number) {
    std::visit(
        [&](auto member) {
            auto& value = record.*member;
            using T = std::decay_t<decltype(value)>;
            if constexpr (!std::is_same_v<T, std::string>)
                value = static_cast<T>(number);
        },
        field.Member);
}

// Equal for the reset rule: strings ignoring ASCII case, everything else by value.
template <class R> bool FieldEquals(const R& a, const R& b, const TFieldDef<R>& field) {
    return std::visit(
        [&](auto member) -> bool {
            using T = std::decay_t<decltype(a.*member)>;
            if constexpr (std::is_same_v<T, std::string>)
                return EqualNoCase(a.*member, b.*member);
            else
                return a.*member == b.*member;
        },
        field.Member);
}

// Copies one field from another record of the same kind.
template <class R> void CopyField(R& to, const R& from, const TFieldDef<R>& field) {
    std::visit([&](auto member) { to.*member = from.*member; }, field.Member);
}

// Every field to its default. The defaults that depend on nothing are worked out
// once per record kind (the table is the kind's only one); the current time and
// the home directory (which the paths marked kHomeDefault begin with, ending with
// '/'; only the kinds that have such paths need one) are applied on each call.
template <class R>
void DefaultFields(R& record, std::span<const TFieldDef<R>> fields, std::string_view home = {}) {
    constexpr unsigned kPerCall = kNoDefault | kNowDefault | kHomeDefault;
    static const R prototype = [&] {
        R p{};
        for (const TFieldDef<R>& field : fields)
            if (!(field.Flags & kPerCall) && !SetFieldFromText(p, field, field.Default) &&
                field.Default.empty())
                SetFieldNumber(p, field, 0); // a time or date-time of 0 has no scannable text
        return p;
    }();
    const TEpochSeconds now = NowEpochSeconds();
    for (const TFieldDef<R>& field : fields) {
        if (field.Flags & kNoDefault)
            continue;
        if (field.Flags & kNowDefault)
            SetFieldNumber(record, field, now); // what DateTimeText(now) reads back as
        else if (field.Flags & kHomeDefault)
            SetFieldFromText(record, field, std::string(home).append(field.Default));
        else
            CopyField(record, prototype, field);
    }
}

// Keeps AutoAdd off for the life of a read.
class TAutoAddOff {
public:
    explicit TAutoAddOff(TSetupAccess& access) : fStore(access.Store()) {
        if (fStore)
            fStore->SetAutoAdd(false, "");
    }
    ~TAutoAddOff() {
        if (fStore)
            fStore->SetAutoAdd(true, "");
    }

private:
    TNBSetupDatabase* fStore;
};

// Sets the stamp from its text as read; a missing stamp is created with the current
// time.
template <class R>
void SetStamp(TSetupAccess& access, std::string_view topic, R& record, const TFieldDef<R>& field,
              bool found, const std::string& text) {
    if (found) {
        if (!SetFieldFromText(record, field, text))
            SetFieldFromText(record, field, DateTimeText(NowEpochSeconds()));
        return;
    }
    const std::string now = DateTimeText(NowEpochSeconds());
    SetFieldFromText(record, field, now);
    access.SetSetupValue(field.ItemForWrite(topic), now);
}

template <class R>
void ReadStamp(TSetupAccess& access, std::string_view topic, R& record, const TFieldDef<R>& field) {
    std::string text;
    const bool found = access.GetSetupValue(field.ItemName(topic), "", text);
    SetStamp(access, topic, record, field, found, text);
}

// The common read: every stored, readable field from its item with the default's
// text, then the stamp. topic names the record's topic for its ",Key" items. The caller holds
// AutoAdd off.
template <class R>
void ReadFields(TSetupAccess& access, std::string_view topic, R& record,
                std::span<const TFieldDef<R>> fields, const R& defaults,
                std::vector<bool>* inherited = nullptr) {
    if (inherited)
        inherited->assign(fields.size(), false);
    // The topic's own items and its template chain are read once for all fields.
    const TTopicReader reader(access, topic);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TFieldDef<R>& field = fields[i];
        if (!field.Stored() || (field.Flags & kWriteOnly))
            continue;
        std::string text;
        bool fromTemplate = false;
        // The default's text is only formatted when the item is found nowhere.
        const bool found =
            !topic.empty() && field.Item.front() == ','
                ? reader.Find(field.Item.substr(1), "", text, &fromTemplate)
                : access.GetSetupValue(field.ItemName(topic), "", text, &fromTemplate);
        if (field.Flags & kStamp) {
            SetStamp(access, topic, record, field, found, text);
            continue;
        }
        if (inherited)
            (*inherited)[i] = fromTemplate;
        // Found nowhere: the field takes its default (what its text reads back as).
        if (!found) {
            CopyField(record, defaults, field);
            continue;
        }
        if (SetFieldFromText(record, field, text))
            continue;
        if (field.Flags & kScanErrorValue)
            SetFieldNumber(record, field, field.ScanError);
        else
            SetFieldFromText(record, field, FieldText(defaults, field));
    }
}

// Whether a numeric field holds 0 (a text field never does).
template <class R> bool FieldIsZero(const R& record, const TFieldDef<R>& field) {
    return std::visit(
        [&](auto member) -> bool {
            using T = std::decay_t<decltype(record.*member)>;
            if constexpr (std::is_same_v<T, std::string>)
                return false;
            else
                return record.*member == T{};
        },
        field.Member);
}

// The text a kAlwaysSet field is written with: its own form unless it equals the
// default or is 0, then "00:00:00".
template <class R>
std::string AlwaysSetText(const R& record, const R& defaults, const TFieldDef<R>& field) {
    return FieldIsZero(record, field) || FieldEquals(record, defaults, field)
               ? std::string("00:00:00")
               : FieldText(record, field);
}

// The reset-defaults write: a field equal to its default resets its item (so its
// key leaves the file), any other is stored; then the stamp of now.
template <class R>
void WriteFields(TSetupAccess& access, std::string_view topic, const R& record,
                 std::span<const TFieldDef<R>> fields, const R& defaults) {
    const TFieldDef<R>* stamp = nullptr;
    for (const TFieldDef<R>& field : fields) {
        if (!field.Stored() || (field.Flags & kReadOnly))
            continue;
        if (field.Flags & kStamp) {
            stamp = &field;
            continue;
        }
        const std::string item = field.ItemForWrite(topic);
        if (field.Flags & kAlwaysSet)
            access.SetSetupValue(item, AlwaysSetText(record, defaults, field));
        else if (field.Flags & kAlwaysStore)
            access.SetSetupValue(item, FieldText(record, field));
        else if (FieldEquals(record, defaults, field))
            access.SetSetupValueUnsaved(item, FieldText(record, field));
        else
            access.SetSetupValue(item, FieldText(record, field));
    }
    if (stamp)
        access.SetSetupValue(stamp->ItemForWrite(topic), (stamp->Flags & kStampOwnValue)
                                                             ? FieldText(record, *stamp)
                                                             : DateTimeText(NowEpochSeconds()));
}

} // namespace nb
