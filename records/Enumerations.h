#pragma once

#include <string>
#include <string_view>

// The enumerations of the setup records: for each, the name written for every
// ordinal and the list that item text is matched against when a record is read.

namespace nb {

enum class TEnumKind {
    ComType,
    ComProtocol,
    PollType,
    SiteType,
    TimeSyncMode,
    DataSourceType,
    DDRGSType,
    AppendNameMode,
    AlertType,
    StatusType,
    AlarmType,
    MBTransMode,
    MBTagType,
    MBRegisterType,
    MBMSWType,
    MBParity,
};

// How item text becomes an ordinal.
enum class TReadRule {
    ListPosition,           // the 1-based position in the read list, 0 when absent
    ListPositionMinusOne,   // the position − 1 (alarms: "NONE" is 0)
    ListPositionAfterAlias, // "QUORLITE" (any case) is read as "RX30" first
};

struct TEnumeration {
    std::string_view Name;
    // Write names by ordinal, comma-separated; for TTimeSyncMode the write name of
    // ordinal n is the entry n − 1.
    std::string_view WriteNames;
    std::string_view ReadList;
    TReadRule Rule;
    // The highest ordinal a read can give.
    int MaxOrdinal;
};

const TEnumeration& EnumerationOf(TEnumKind kind);

// The write name of an ordinal. Ordinals without a write name of their own: port
// type 6 writes "Socket" (it reads back as 6); anything else outside the table,
// such as TTimeSyncMode 0 or an alarm of −1, writes the text of the "none" value
// (empty for TTimeSyncMode, whose empty item then leaves the file and reads back
// as 0).
std::string EnumText(TEnumKind kind, int ordinal);

// The ordinal of item text by the enumeration's read rule.
int EnumFromText(TEnumKind kind, std::string_view text);

} // namespace nb
