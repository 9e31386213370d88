/*
 * Maps each setup enumeration between its ordinal and its item text through a constant table with
 * one row per TEnumKind. EnumerationOf indexes the table by the enum's value, so the rows must
 * stay in declaration order. EnumText picks a name from a row's WriteNames. EnumFromText finds the
 * text's place in ReadList and adjusts it by the row's read rule. Most write lists start with a
 * "none" name at ordinal 0 that their read lists leave out, so a 1-based read position equals the
 * ordinal.
 */
#include "records/Enumerations.h"

#include "platform/core/TextCase.h"
#include "store/Scanner.h"
#include "store/TextHelpers.h"

namespace nb {
namespace {

// With the MinusOne rule, "NONE,ABOVE,BELOW" reads as 0, 1 and 2, and unmatched text gives −1.
// TComType writes six names for ordinals 0 to 5, but its read list also has SOCKET, which reads as
// 6.
constexpr TEnumeration kEnumerations[] = {
    {"TComType", "Not Used,Direct,Radio,Modem,Virtual,SMS Modem",
     "DIRECT,RADIO,MODEM,VIRTUAL,SMS MODEM,SOCKET", TReadRule::ListPosition, 6},
    {"TComProtocol", "None,RLP,MODBUS,SMS,CellGate,OrbitalGate",
     "RLP,MODBUS,SMS,CELLGATE,ORBITALGATE", TReadRule::ListPosition, 5},
    {"TPollType", "None,Date,Newest,Current,NoWait,Wait", "DATE,NEWEST,CURRENT,NOWAIT,WAIT",
     TReadRule::ListPosition, 5},
    {"TSiteType",
     "None,RX10,RX11,RX30,VANTIX,SKYPORT,RX40,RX05,HOSTBOX,GENSTN,FLASHNET,RX07,RX12,CELLGATE,"
     "ORBITALGATE",
     "RX10,RX11,RX30,VANTIX,SKYPORT,RX40,RX05,HOSTBOX,GENSTN,FLASHNET,RX07,RX12,CELLGATE,"
     "ORBITALGATE",
     TReadRule::ListPositionAfterAlias, 14},
    {"TTimeSyncMode", "No,Yes,Only,All", "NO,YES,ONLY,ALL", TReadRule::ListPosition, 4},
    {"TDataSourceType", "None,DESKDB,ORACLE,LOGGER,ACCESS,EXCEL,XML,SQLSERVER,HDB,INSQL,POSTGRES",
     "DESKDB,ORACLE,LOGGER,ACCESS,EXCEL,XML,SQLSERVER,HDB,INSQL", TReadRule::ListPosition, 9},
    {"TDDRGSType", "None,100-BPS DDRGS,HDR DDRGS,DSR DRGS", "100-BPS DDRGS,HDR DDRGS,DSR DRGS",
     TReadRule::ListPosition, 3},
    {"TAppendNameMode", "None,Prefix,Suffix,Both", "PREFIX,SUFFIX,BOTH", TReadRule::ListPosition,
     3},
    {"TAlertType", "None,Normal,Wind Run,Wind Dir", "NORMAL,WIND RUN,WIND DIR",
     TReadRule::ListPosition, 3},
    {"TStatusType", "None,Normal,Offline,Maintenance,Discontinued,Future",
     "NORMAL,OFFLINE,MAINTENANCE,DISCONTINUED,FUTURE", TReadRule::ListPosition, 5},
    {"TAlarmType", "None,Above,Below", "NONE,ABOVE,BELOW", TReadRule::ListPositionMinusOne, 2},
    {"TMBTransMode", "None,ASCII,RTU", "ASCII,RTU", TReadRule::ListPosition, 2},
    {"TMBTagType", "None,Short,Unsigned Short,Integer,Unsigned Integer,Float",
     "SHORT,UNSIGNED SHORT,INTEGER,UNSIGNED INTEGER,FLOAT", TReadRule::ListPosition, 5},
    {"TMBRegisterType", "None,Discrete Input,Coil,Holding Register,Input Register",
     "DISCRETE INPUT,COIL,HOLDING REGISTER,INPUT REGISTER", TReadRule::ListPosition, 4},
    {"TMBMSWType", "None,Low Reg,High Reg", "LOW REG,HIGH REG", TReadRule::ListPosition, 2},
    {"TMBParity", "NoneA,None,Even,Odd", "NONE,EVEN,ODD", TReadRule::ListPosition, 3},
};

// The entry at a 0-based index of a comma-separated list; empty when past its end.
std::string ListEntry(std::string_view list, int index) {
    // position is the 1-based scan cursor. Each pass scans one entry, and the loop keeps the last
    // of index+1 scans: index 2 of "NO,YES,ONLY,ALL" gives "ONLY".
    int position = 1;
    std::string entry;
    for (int i = 0; i <= index; ++i) {
        if (static_cast<std::size_t>(position) > list.size())
            return {};
        ScanTextAt(list, position, "%P", &entry);
    }
    return entry;
}

} // namespace

const TEnumeration& EnumerationOf(TEnumKind kind) {
    // There is no range check; every TEnumKind value has a row.
    return kEnumerations[static_cast<int>(kind)];
}

std::string EnumText(TEnumKind kind, int ordinal) {
    const TEnumeration& e = EnumerationOf(kind);
    if (kind == TEnumKind::TimeSyncMode)
        return ordinal >= 1 ? ListEntry(e.WriteNames, ordinal - 1) : std::string();
    if (kind == TEnumKind::ComType && ordinal == 6)
        return "Socket"; // the socket port has a read name only; this reads back as 6
    std::string name = ordinal >= 0 ? ListEntry(e.WriteNames, ordinal) : std::string();
    // A negative ordinal, or one past the list, falls back to entry 0: an alarm of −1 writes
    // "None".
    return name.empty() ? ListEntry(e.WriteNames, 0) : name;
}

int EnumFromText(TEnumKind kind, std::string_view text) {
    const TEnumeration& e = EnumerationOf(kind);
    switch (e.Rule) {
    case TReadRule::ListPosition:
        return ListPosition(text, e.ReadList);
    case TReadRule::ListPositionMinusOne:
        return ListPosition(text, e.ReadList) - 1;
    case TReadRule::ListPositionAfterAlias:
        // Matching "QUORLITE" in any case stands in RX30, so it reads as 3.
        return ListPosition(EqualNoCase(text, "QUORLITE") ? std::string_view("RX30") : text,
                            e.ReadList);
    }
    // Reached only if the rule holds none of the three listed values.
    return 0;
}

} // namespace nb
