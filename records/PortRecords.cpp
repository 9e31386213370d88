/*
 * Defines the field tables of communication-port and receiver records, and reads, writes and
 * defaults them against the setup store. A port record lives under a topic equal to the port name.
 * It is read only when the port is in one of two list items and its type is nonzero. A receiver
 * record lives under its Mux topic, and its read is not gated by any list. Writes build defaults
 * from the table and pass them with the record to WriteFields.
 */
#include "records/PortRecords.h"

#include "records/FieldBuilders.h"
#include "store/Formatter.h"

#include <vector>

namespace nb {

using namespace fields;

// Port must stay the first row and Type the second, because ReadComSetup reads fields[1] as the
// type and fills the rest from subspan(2). Port arrays also take their element order from this
// table.
std::span<const TFieldDef<TComSetup>> ComSetupFields() {
    using R = TComSetup;
    static const std::vector<TFieldDef<R>> fields = {
        F<R>("Port", K::String, &R::Port, "", "", kNotStored),
        E<R>("Type", &R::Type, ",Type", "Not Used", TEnumKind::ComType),
        F<R>("Baud", K::Int32, &R::Baud, ",Baud", "9600"),
        F<R>("DialRetries", K::UInt16, &R::DialRetries, ",DialRetries", "0"),
        F<R>("SSPRetries", K::UInt16, &R::SSPRetries, ",SSPRetries", "2"),
        F<R>("NumberOfRings", K::UInt16, &R::NumberOfRings, ",NumberOfRings", "2"),
        F<R>("MaxParsers", K::UInt16, &R::MaxParsers, ",MaxParsers", "16"),
        F<R>("CarrierDelay", K::Milliseconds, &R::CarrierDelay, ",CarrierDelay", "1000"),
        F<R>("NullDelay", K::Milliseconds, &R::NullDelay, ",NullDelay", "0"),
        F<R>("UnKeyDelay", K::Milliseconds, &R::UnKeyDelay, ",UnKeyDelay", "500"),
        F<R>("ReplyDelay", K::Milliseconds, &R::ReplyDelay, ",ReplyDelay", "0"),
        F<R>("ConnectTimeout", K::Milliseconds, &R::ConnectTimeout, ",ConnectTimeout", "30000"),
        F<R>("NoConnectTimeout", K::Milliseconds, &R::NoConnectTimeout, ",NoConnectTimeout",
             "60000"),
        F<R>("DialTimeout", K::Milliseconds, &R::DialTimeout, ",DialTimeout", "60000"),
        F<R>("AutoTimeout", K::Milliseconds, &R::AutoTimeout, ",AutoTimeout", "1000"),
        F<R>("AckDelay", K::Milliseconds, &R::AckDelay, ",AckDelay", "10000"),
        F<R>("ResponseTimeout", K::Milliseconds, &R::ResponseTimeout, ",ResponseTimeout", "30000"),
        F<R>("ConnectDelay", K::Milliseconds, &R::ConnectDelay, ",ConnectDelay", "0"),
        F<R>("Handshake", K::Bool, &R::Handshake, ",Handshake", "YES"),
        F<R>("HWHandshake", K::Bool, &R::HWHandshake, ",HWHandshake", "NO"),
        F<R>("TouchTone", K::Bool, &R::TouchTone, ",TouchTone", "YES"),
        F<R>("NoWait", K::Bool, &R::NoWait, ",NoWait", "NO"),
        F<R>("AutoBaud", K::Bool, &R::AutoBaud, ",AutoBaud", "NO"),
        F<R>("ControlLine", K::String, &R::ControlLine, ",ControlLine", "DEFAULT"),
        F<R>("ModemInitString", K::String, &R::ModemInitString, ",ModemInitString", ""),
        F<R>("ModemHangupString", K::String, &R::ModemHangupString, ",ModemHangupString", ""),
        F<R>("HangUpDelay", K::Milliseconds, &R::HangUpDelay, ",HangUpDelay", "0"),
        F<R>("TXPort", K::String, &R::TXPort, ",TXPort", "600"),
        F<R>("RXPort", K::String, &R::RXPort, ",RXPort", "500"),
        F<R>("Protocol", K::String, &R::Protocol, ",Protocol", "UDP"),
        F<R>("MessageDelay", K::Milliseconds, &R::MessageDelay, ",MessageDelay", "0"),
        F<R>("InterCharTimeout", K::Milliseconds, &R::InterCharTimeout, ",InterCharTimeout", "0"),
        E<R>("ComProtocol", &R::ComProtocol, ",ComProtocol", "RLP", TEnumKind::ComProtocol,
             kUpperCaseText),
        F<R>("SpareValue1", K::Int32, &R::SpareValue1, "", "0", kNotStored),
        E<R>("MBTransMode", &R::MBTransMode, ",MBTransMode", "ASCII", TEnumKind::MBTransMode),
        E<R>("MBParity", &R::MBParity, ",MBParity", "None", TEnumKind::MBParity),
        F<R>("SpareValue2", K::Int32, &R::SpareValue2, "", "1", kNotStored),
        F<R>("NeedSIMPin", K::Bool, &R::NeedSIMPin, ",NeedSIMPin", "NO"),
        F<R>("SIMPin", K::String, &R::SIMPin, ",SIMPin", ""),
        F<R>("SetClockAck", K::Bool, &R::SetClockAck, ",SetClockAck", "NO"),
        Stamp<R>(&R::Modified, ",Modified", kStampOwnValue),
    };
    return fields;
}

// Receiver arrays take their element order from this table, so moving a row moves an array
// element.
std::span<const TFieldDef<TMuxSetup>> MuxSetupFields() {
    using R = TMuxSetup;
    static const std::vector<TFieldDef<R>> fields = {
        F<R>("Name", K::String, &R::Name, "", "", kNotStored),
        F<R>("Run", K::String, &R::Run, ",Run", ""),
        F<R>("ComPort", K::String, &R::ComPort, ",ComPort", ""),
        E<R>("DDRGSType", &R::DDRGSType, ",DDRGSType", "None", TEnumKind::DDRGSType),
        F<R>("Baud", K::UInt16, &R::Baud, ",Baud", "9600"),
        F<R>("RawPath", K::String, &R::RawPath, ",RawPath", "RAW/", kHomeDefault),
        F<R>("RawFile", K::String, &R::RawFile, ",RawFile", "yyyymmdd.RAW"),
        F<R>("Reset", K::String, &R::Reset, ",Reset", ""),
        F<R>("Bound1", K::Int32, &R::Bound1, ",Bound1", "0"),
        F<R>("Bound2", K::Int32, &R::Bound2, ",Bound2", "60"),
        F<R>("Listen", K::Bool, &R::Listen, ",Listen", "NO"),
        Real<R>("TimeOffset", &R::TimeOffset, ",TimeOffset", "0.0", 1),
        F<R>("RawCopies", K::Int32, &R::RawCopies, ",RawCopies", "0"),
        F<R>("SaveDataItems", K::Bool, &R::SaveDataItems, ",SaveDataItems", "NO"),
        F<R>("IPAddress", K::String, &R::IPAddress, ",IPAddress", ""),
        F<R>("IPPort", K::String, &R::IPPort, ",IPPort", "5010"),
        F<R>("AddETX", K::Bool, &R::AddETX, ",AddETX", "NO"),
        F<R>("Add4Bytes", K::Bool, &R::Add4Bytes, ",Add4Bytes", "NO"),
        F<R>("AddEOT", K::Bool, &R::AddEOT, ",AddEOT", "NO"),
        F<R>("ForceTimeSync", K::Bool, &R::ForceTimeSync, ",ForceTimeSync", "NO"),
        F<R>("NoNESDISHdr", K::Bool, &R::NoNESDISHdr, ",NoNESDISHdr", "NO"),
        Stamp<R>(&R::Modified, ",Modified"),
    };
    return fields;
}

void DefaultComSetup(std::string_view port, TComSetup& record) {
    DefaultFields(record, ComSetupFields());
    // Port's row defaults to "", so the port name is assigned after the table defaults.
    record.Port.assign(port);
}

bool ReadComSetup(TSetupAccess& access, std::string_view port, TComSetup& record) {
    // The guard spans both list reads, the type read and the field reads.
    TAutoAddOff autoAddOff(access);
    std::string rtuPorts, xlinkPorts;
    const bool rtu = access.GetSetupValue("RtuServer,ComPort", "", rtuPorts);
    const bool xlink = access.GetSetupValue("XLink,ComPort", "", xlinkPorts);
    // Either list item may be missing, leaving its text empty. If only "COM1,COM2" is present, the
    // joined text searched is "COM1,COM2,". When both are missing, the function returns false at
    // once.
    if ((!rtu && !xlink) || ListPosition(port, rtuPorts + "," + xlinkPorts) == 0)
        return false;
    TComSetup defaults;
    DefaultComSetup(port, defaults);
    const auto fields = ComSetupFields();
    const TFieldDef<TComSetup>& typeField = fields[1];
    std::string text;
    // The type is read on its own, using the default's text when the item is absent. A port whose
    // type reads as 0 is therefore rejected before any other field is read.
    access.GetSetupValue(typeField.ItemName(port), FieldText(defaults, typeField), text);
    const int type = EnumFromText(TEnumKind::ComType, text);
    if (type == 0)
        return false;
    record.Type = static_cast<std::uint8_t>(type);
    // subspan(2) skips Port and Type. Type is already set, and Port is not read from the store.
    ReadFields(access, port, record, fields.subspan(2), defaults);
    return true;
}

void WriteComSetup(TSetupAccess& access, std::string_view port, const TComSetup& record) {
    TComSetup defaults;
    DefaultComSetup(port, defaults);
    WriteFields(access, port, record, ComSetupFields(), defaults);
}

std::string MuxTopic(std::string_view name) {
    return name.empty() ? std::string("Mux") : FormatText("Mux:%p", name);
}

void DefaultMuxSetup(std::string_view name, TMuxSetup& record) {
    DefaultFields(record, MuxSetupFields());
    record.Name.assign(name);
}

void ReadMuxSetup(TSetupAccess& access, std::string_view name, TMuxSetup& record) {
    const std::string topic = MuxTopic(name);
    TMuxSetup defaults;
    DefaultMuxSetup(name, defaults);
    TAutoAddOff autoAddOff(access);
    ReadFields(access, topic, record, MuxSetupFields(), defaults);
    // A receiver on a port has a receiver type: the first one unless the item says.
    if (!EqualNoCase(record.ComPort, "None") && record.DDRGSType == 0) {
        record.DDRGSType = 1;
        access.SetSetupValue(topic + ",DDRGSType", EnumText(TEnumKind::DDRGSType, 1));
    }
}

void WriteMuxSetup(TSetupAccess& access, const TMuxSetup& record) {
    TMuxSetup defaults;
    // Topic and defaults both come from record.Name, so changing Name writes the record under a
    // different topic.
    DefaultMuxSetup(record.Name, defaults);
    WriteFields(access, MuxTopic(record.Name), record, MuxSetupFields(), defaults);
}

} // namespace nb
