/*
 * Short constructors for the TFieldDef rows of the record tables. F fills the common members; each
 * other builder starts from the same members and sets one extra member or flag.
 */
#pragma once

#include "records/FieldTable.h"

#include <cstdint>
#include <string_view>

// Short builders for the rows of the field tables.

namespace nb::fields {

using K = TFieldKind;

template <class R, class M>
TFieldDef<R> F(std::string_view name, TFieldKind kind, M R::*member, std::string_view item,
               std::string_view defaultText, unsigned flags = 0) {
    // The unset members keep their declared defaults: no decimals, no scan-error value, no
    // separate write item.
    return TFieldDef<R>{name, kind, member, item, defaultText, flags};
}

// An enumeration field; defaultText is the default's write name.
template <class R, class M>
TFieldDef<R> E(std::string_view name, M R::*member, std::string_view item,
               std::string_view defaultText, TEnumKind kind, unsigned flags = 0) {
    TFieldDef<R> field{name, K::Enum, member, item, defaultText, flags};
    // The default text is parsed by the enumeration's read rule, like any item text.
    field.Enum = kind;
    return field;
}

// A time whose text, when it does not scan, reads as scanError.
template <class R>
TFieldDef<R> Time(std::string_view name, std::int32_t R::*member, std::string_view item,
                  std::string_view defaultText, std::int32_t scanError, unsigned flags = 0) {
    // kScanErrorValue makes ReadFields store ScanError, not the default, when a found text fails
    // to scan.
    TFieldDef<R> field{name, K::Time, member, item, defaultText, flags | kScanErrorValue};
    field.ScanError = scanError;
    return field;
}

template <class R>
TFieldDef<R> Real(std::string_view name, float R::*member, std::string_view item,
                  std::string_view defaultText, int decimals) {
    TFieldDef<R> field{name, K::Real, member, item, defaultText, 0};
    field.Decimals = decimals;
    return field;
}

template <class R>
TFieldDef<R> Stamp(std::int32_t R::*member, std::string_view item, unsigned flags = 0) {
    // Always named "Modified", with kNowDefault so that its default is the current time; a read
    // that finds no stamp creates one with now.
    return F<R>("Modified", K::DateTime, member, item, "", kStamp | kNowDefault | flags);
}

template <class R> TFieldDef<R> WithWriteItem(TFieldDef<R> field, std::string_view item) {
    // Reads still use Item; only ItemForWrite uses this spelling.
    field.WriteItem = item;
    return field;
}

} // namespace nb::fields
