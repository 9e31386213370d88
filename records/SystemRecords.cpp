/*
 * Declares field tables for the seven system-wide setup records and the default, read and write
 * functions built on them. Every item name carries its own section, so reads and writes pass an
 * empty topic. Most records go through the shared DefaultRecord, ReadRecord and WriteRecord
 * helpers, which build defaults with the site's home directory before reading or writing. DDS has
 * its own read, which only overlays items that exist on the caller's record, and its own write,
 * which only sets fields that differ from what is stored. ReadSystemRecordCopies bundles the
 * General and DataServer records.
 */
#include "records/SystemRecords.h"

#include "records/FieldBuilders.h"

#include <vector>

namespace nb {
namespace {

using namespace fields;

// The host defaults of the download servers are site settings that no default can
// know: they start empty and each site enters its own.
constexpr std::string_view kNoHostDefault = "";

} // namespace

// Built once on first use. LogPath and RawPath carry kHomeDefault and get their defaults with the
// home directory passed to DefaultFields. The kWriteOnly entries are written but never read, and
// the two spare flags have no item at all.
std::span<const TFieldDef<TGeneralSetup>> GeneralSetupFields() {
    using R = TGeneralSetup;
    static const std::vector<TFieldDef<R>> fields = {
        F<R>("Version", K::String, &R::Version, "General,Version", ""),
        F<R>("DataPath", K::String, &R::DataPath, "General,DataPath", ""),
        F<R>("SetupPath", K::String, &R::SetupPath, "General,SetupPath", ""),
        F<R>("TablePath", K::String, &R::TablePath, "General,TablePath", ""),
        F<R>("LogPath", K::String, &R::LogPath, "General,LogPath", "LOG/", kHomeDefault),
        F<R>("RawPath", K::String, &R::RawPath, "General,RawPath", "RAW/", kHomeDefault),
        F<R>("Stations", K::String, &R::Stations, "General,Stations", ""),
        F<R>("Use24Hour", K::Bool, &R::Use24Hour, "General,Use24Hour", "NO", kWriteOnly),
        F<R>("MaxDDEData", K::UInt16, &R::MaxDDEData, "General,MaxDDEData", "60000", kWriteOnly),
        F<R>("MaxAutoData", K::UInt16, &R::MaxAutoData, "General,MaxAutoData", "60000", kWriteOnly),
        F<R>("MaxDDETime", K::Int32, &R::MaxDDETime, "General,MaxDDETime", "180000", kWriteOnly),
        F<R>("MaxAutoTime", K::Int32, &R::MaxAutoTime, "General,MaxAutoTime", "2000", kWriteOnly),
        F<R>("GMTToLocal", K::Bool, &R::GMTToLocal, "General,GMTToLocal", "NO"),
        F<R>("CustomGMT", K::Bool, &R::CustomGMT, "General,CustomGMT", "NO"),
        F<R>("GMT", K::Int32, &R::GMT, "General,GMT", "0"),
        F<R>("DecodeAll", K::Bool, &R::DecodeAll, "General,DecodeAll", "NO"),
        F<R>("RtuServer", K::Bool, &R::RtuServer, "General,RtuServer", "NO"),
        F<R>("Decoder", K::Bool, &R::Decoder, "General,Decoder", "NO"),
        F<R>("Mux", K::Bool, &R::Mux, "General,Mux", "NO"),
        F<R>("SpareFlag1", K::Bool, &R::SpareFlag1, "", "NO", kNotStored),
        F<R>("DDS", K::Bool, &R::DDS, "General,DDS", "NO"),
        F<R>("DataStore", K::Bool, &R::DataStore, "General,DataStore", "NO"),
        F<R>("DefaultStations", K::String, &R::DefaultStations, "General,DefaultStations", ""),
        F<R>("DefaultSensors", K::String, &R::DefaultSensors, "General,DefaultSensors", ""),
        F<R>("UseNoValueIndicator", K::Bool, &R::UseNoValueIndicator, "General,UseNoValueIndicator",
             "NO"),
        F<R>("NoValueIndicator", K::IntReadAsReal, &R::NoValueIndicator, "General,NoValueIndicator",
             "998877"),
        F<R>("AllNoValue", K::Bool, &R::AllNoValue, "General,AllNoValue", "NO"),
        F<R>("IniFilename", K::String, &R::IniFilename, "General,IniFilename", ""),
        F<R>("SystemName", K::String, &R::SystemName, "General,SystemName", ""),
        F<R>("SpareFlag2", K::Bool, &R::SpareFlag2, "", "NO", kNotStored),
        F<R>("IsINSAT", K::Bool, &R::IsINSAT, "General,IsINSAT", "NO"),
        F<R>("IsMSG", K::Bool, &R::IsMSG, "General,IsMSG", "NO"),
        F<R>("MBRtuServer", K::Bool, &R::MBRtuServer, "General,MBRtuServer", "NO"),
        F<R>("EnableLogging", K::Bool, &R::EnableLogging, "General,EnableLogging", "NO"),
        F<R>("LoggingDays", K::Int32, &R::LoggingDays, "General,LoggingDays", "0"),
        F<R>("XLinkServer", K::Bool, &R::XLinkServer, "General,XLinkServer", "NO"),
        Stamp<R>(&R::Modified, "General,Modified"),
    };
    return fields;
}

// MasterID has its own non-empty default; the three spare entries are not stored. The Modified
// stamp is read from "RTUServer,Modified" but WithWriteItem makes writes go to
// "RtuServer,Modified".
std::span<const TFieldDef<TRTUServerSetup>> RTUServerSetupFields() {
    using R = TRTUServerSetup;
    static const std::vector<TFieldDef<R>> fields = {
        F<R>("MasterID", K::String, &R::MasterID, "RTUServer,MasterID", "NIMBARA"),
        F<R>("ListenID", K::String, &R::ListenID, "RTUServer,ListenID", ""),
        F<R>("ComPort", K::String, &R::ComPort, "RTUServer,ComPort", ""),
        F<R>("PollGroups", K::String, &R::PollGroups, "RTUServer,PollGroups", ""),
        F<R>("SpareText", K::String, &R::SpareText, "", "", kNotStored),
        F<R>("Run", K::String, &R::Run, "RTUServer,Run", ""),
        F<R>("SpareValue1", K::Int32, &R::SpareValue1, "", "10000", kNotStored),
        F<R>("SpareValue2", K::Int32, &R::SpareValue2, "", "60000", kNotStored),
        F<R>("AutoPoll", K::Int32, &R::AutoPoll, "RTUServer,AutoPoll", "0"),
        F<R>("AutoUpdate", K::Int32, &R::AutoUpdate, "RTUServer,AutoUpdate", "0"),
        F<R>("RePollLimit", K::Int32, &R::RePollLimit, "RTUServer,RePollLimit", "3600"),
        F<R>("PacketSize", K::UInt16, &R::PacketSize, "RTUServer,PacketSize", "1024"),
        F<R>("ListenUpdate", K::Bool, &R::ListenUpdate, "RTUServer,ListenUpdate", "NO"),
        F<R>("SaveDataItems", K::Bool, &R::SaveDataItems, "RTUServer,SaveDataItems", "NO"),
        F<R>("LogQuality", K::Bool, &R::LogQuality, "RTUServer,LogQuality", "NO"),
        F<R>("QualityPath", K::String, &R::QualityPath, "RTUServer,QualityPath", "LOG/",
             kHomeDefault),
        F<R>("QualityName", K::String, &R::QualityName, "RTUServer,QualityName", "RTUQLyymmdd.Log"),
        F<R>("FinishPollBeforeReInit", K::Bool, &R::FinishPollBeforeReInit,
             "RTUServer,FinishPollBeforeReInit", "NO"),
        F<R>("MBPacketSize", K::UInt16, &R::MBPacketSize, "RTUServer,MBPacketSize", "1024"),
        WithWriteItem(Stamp<R>(&R::Modified, "RTUServer,Modified"), "RtuServer,Modified"),
    };
    return fields;
}

// DefaultDataSource is an enum of the DataSourceType kind whose default text is "ACCESS".
std::span<const TFieldDef<TDataServerSetup>> DataServerSetupFields() {
    using R = TDataServerSetup;
    static const std::vector<TFieldDef<R>> fields = {
        F<R>("StoreGroups", K::String, &R::StoreGroups, "DataServer,StoreGroups", ""),
        F<R>("DefaultDB", K::String, &R::DefaultDB, "DataServer,DefaultDB", "NBAccess"),
        F<R>("DefaultUser", K::String, &R::DefaultUser, "DataServer,DefaultUser", "aa"),
        F<R>("DefaultPass", K::String, &R::DefaultPass, "DataServer,DefaultPass", ""),
        E<R>("DefaultDataSource", &R::DefaultDataSource, "DataServer,DefaultDataSource", "ACCESS",
             TEnumKind::DataSourceType),
        Stamp<R>(&R::Modified, "DataServer,Modified"),
    };
    return fields;
}

// BaseTime passes 0 as its scan error value and AutoInterval passes 300. AutoPath and QualityPath
// are home-relative defaults.
std::span<const TFieldDef<TDecoderSetup>> DecoderSetupFields() {
    using R = TDecoderSetup;
    static const std::vector<TFieldDef<R>> fields = {
        F<R>("Run", K::String, &R::Run, "Decoder,Run", ""),
        F<R>("Clients", K::String, &R::Clients, "Decoder,Clients", ""),
        F<R>("AutoPath", K::String, &R::AutoPath, "Decoder,AutoPath", "*.RAW", kHomeDefault),
        Time<R>("BaseTime", &R::BaseTime, "Decoder,BaseTime", "00:00:00", 0),
        Time<R>("AutoInterval", &R::AutoInterval, "Decoder,AutoInterval", "01:00:00", 300),
        F<R>("LogQuality", K::Bool, &R::LogQuality, "Decoder,LogQuality", "NO"),
        F<R>("QualityPath", K::String, &R::QualityPath, "Decoder,QualityPath", "LOG/",
             kHomeDefault),
        F<R>("QualityName", K::String, &R::QualityName, "Decoder,QualityName", "QLyymmdd.Log"),
        F<R>("SaveDataItems", K::Bool, &R::SaveDataItems, "Decoder,SaveDataItems", "NO"),
        Stamp<R>(&R::Modified, "Decoder,Modified"),
    };
    return fields;
}

// Ports, Retries and RetryWait carry kStrictInteger, which ReadDDSSetup uses to undo a failed
// parse instead of storing a fallback.
std::span<const TFieldDef<TDDSSetup>> DDSSetupFields() {
    using R = TDDSSetup;
    static const std::vector<TFieldDef<R>> fields = {
        F<R>("Run", K::String, &R::Run, "DDS,Run", ""),
        F<R>("IPAddress1", K::String, &R::IPAddress1, "DDS,IPAddress1", kNoHostDefault),
        F<R>("IPAddress2", K::String, &R::IPAddress2, "DDS,IPAddress2", kNoHostDefault),
        F<R>("IPAddress3", K::String, &R::IPAddress3, "DDS,IPAddress3", kNoHostDefault),
        F<R>("Port1", K::Int32, &R::Port1, "DDS,Port1", "16003", kStrictInteger),
        F<R>("Port2", K::Int32, &R::Port2, "DDS,Port2", "16003", kStrictInteger),
        F<R>("Port3", K::Int32, &R::Port3, "DDS,Port3", "16003", kStrictInteger),
        F<R>("UserName1", K::String, &R::UserName1, "DDS,UserName1", ""),
        F<R>("UserName2", K::String, &R::UserName2, "DDS,UserName2", ""),
        F<R>("UserName3", K::String, &R::UserName3, "DDS,UserName3", ""),
        F<R>("Password1", K::String, &R::Password1, "DDS,Password1", ""),
        F<R>("Password2", K::String, &R::Password2, "DDS,Password2", ""),
        F<R>("Password3", K::String, &R::Password3, "DDS,Password3", ""),
        F<R>("RawPath", K::String, &R::RawPath, "DDS,RawPath", ""),
        F<R>("RawFile", K::String, &R::RawFile, "DDS,RawFile", "yyyymmdd.RAW"),
        F<R>("LastDownload", K::DateTime, &R::LastDownload, "DDS,LastDownload", "", kNowDefault),
        Time<R>("BaseTime", &R::BaseTime, "DDS,BaseTime", "00:00:00", 0),
        Time<R>("Interval", &R::Interval, "DDS,Interval", "00:00:00", 0),
        F<R>("Retries", K::UInt16, &R::Retries, "DDS,Retries", "2", kStrictInteger),
        F<R>("RetryWait", K::UInt16, &R::RetryWait, "DDS,RetryWait", "30", kStrictInteger),
        F<R>("MsgTypes", K::String, &R::MsgTypes, "DDS,MsgTypes", ""),
        F<R>("SaveDataItems", K::Bool, &R::SaveDataItems, "DDS,SaveDataItems", "NO"),
        F<R>("NoNESDISHdr", K::Bool, &R::NoNESDISHdr, "DDS,NoNESDISHdr", "NO"),
        F<R>("Stations", K::String, &R::Stations, "DDS,Stations", ""),
        Stamp<R>(&R::Modified, "DDS,Modified"),
    };
    return fields;
}

// BaseTime, Interval and LastDownload carry kAlwaysSet; LastDownload also defaults to the current
// time through kNowDefault.
std::span<const TFieldDef<TDAPSSetup>> DAPSSetupFields() {
    using R = TDAPSSetup;
    static const std::vector<TFieldDef<R>> fields = {
        F<R>("Run", K::String, &R::Run, "DAPSDialer,Run", ""),
        F<R>("IPAddress", K::String, &R::IPAddress, "DAPSDialer,IPAddress", kNoHostDefault),
        F<R>("RawPath", K::String, &R::RawPath, "DAPSDialer,RawPath", ""),
        F<R>("RawFile", K::String, &R::RawFile, "DAPSDialer,RawFile", "yyyymmdd.RAW"),
        F<R>("User", K::String, &R::User, "DAPSDialer,User", ""),
        F<R>("Password", K::String, &R::Password, "DAPSDialer,Password", ""),
        F<R>("FirewallPassword", K::String, &R::FirewallPassword, "DAPSDialer,FirewallPassword",
             ""),
        Time<R>("BaseTime", &R::BaseTime, "DAPSDialer,BaseTime", "00:00:00", 0, kAlwaysSet),
        Time<R>("Interval", &R::Interval, "DAPSDialer,Interval", "00:00:00", 0, kAlwaysSet),
        F<R>("Retries", K::UInt16, &R::Retries, "DAPSDialer,Retries", "2"),
        F<R>("RetryWait", K::Int32, &R::RetryWait, "DAPSDialer,RetryWait", "5"),
        F<R>("MsgTypes", K::String, &R::MsgTypes, "DAPSDialer,MsgTypes", ""),
        F<R>("SaveDataItems", K::Bool, &R::SaveDataItems, "DAPSDialer,SaveDataItems", "NO"),
        F<R>("NoNESDISHdr", K::Bool, &R::NoNESDISHdr, "DAPSDialer,NoNESDISHdr", "NO"),
        F<R>("LastDownload", K::DateTime, &R::LastDownload, "DAPSDialer,LastDownload", "",
             kNowDefault | kAlwaysSet),
        F<R>("Stations", K::String, &R::Stations, "DAPSDialer,Stations", ""),
        Stamp<R>(&R::Modified, "DAPSDialer,Modified"),
    };
    return fields;
}

// RawPath is home-relative; SpareText has no item.
std::span<const TFieldDef<TXLinkSetup>> XLinkSetupFields() {
    using R = TXLinkSetup;
    static const std::vector<TFieldDef<R>> fields = {
        F<R>("ComPort", K::String, &R::ComPort, "XLink,ComPort", ""),
        F<R>("Run", K::String, &R::Run, "XLink,Run", ""),
        F<R>("SaveDataItems", K::Bool, &R::SaveDataItems, "XLink,SaveDataItems", "NO"),
        F<R>("RawPath", K::String, &R::RawPath, "XLink,RawPath", "RAW/", kHomeDefault),
        F<R>("RawFile", K::String, &R::RawFile, "XLink,RawFile", "yyyymmdd.XRW"),
        F<R>("SpareText", K::String, &R::SpareText, "", "", kNotStored),
        Stamp<R>(&R::Modified, "XLink,Modified"),
    };
    return fields;
}

namespace {

// The three operations of a record kind that follows the common rules.
template <class R>
void DefaultRecord(R& record, std::span<const TFieldDef<R>> fields, std::string_view home = {}) {
    // home is empty unless given, as for the DataServer, DAPS and DDS records, whose tables have
    // no home-relative default.
    DefaultFields(record, fields, home);
}

template <class R>
void ReadRecord(TSetupAccess& access, R& record, std::span<const TFieldDef<R>> fields) {
    // The defaults, not the caller's record, are what ReadFields is given to fall back on.
    R defaults;
    DefaultFields(defaults, fields, access.Site().HomeDirectory);
    // The guard covers only the read itself and is released when the function returns.
    TAutoAddOff autoAddOff(access);
    ReadFields(access, "", record, fields, defaults);
}

template <class R>
void WriteRecord(TSetupAccess& access, const R& record, std::span<const TFieldDef<R>> fields) {
    R defaults;
    // Built the same way as in ReadRecord, so a write is judged against the fallbacks a read would
    // use.
    DefaultFields(defaults, fields, access.Site().HomeDirectory);
    WriteFields(access, "", record, fields, defaults);
}

} // namespace

void DefaultGeneralSetup(const TSetupSite& site, TGeneralSetup& r) {
    DefaultRecord(r, GeneralSetupFields(), site.HomeDirectory);
}
void ReadGeneralSetup(TSetupAccess& access, TGeneralSetup& r) {
    ReadRecord(access, r, GeneralSetupFields());
    // SpareFlag1 is forced off after every read, whatever the read left.
    r.SpareFlag1 = false;
    // The XLink server needs the decoder.
    if (r.XLinkServer && !r.Decoder)
        r.Decoder = true;
}
// Writes the record as given; the Decoder forced on by ReadGeneralSetup is only stored if the
// caller writes the record back.
void WriteGeneralSetup(TSetupAccess& access, const TGeneralSetup& r) {
    WriteRecord(access, r, GeneralSetupFields());
}

void DefaultRTUServerSetup(const TSetupSite& site, TRTUServerSetup& r) {
    DefaultRecord(r, RTUServerSetupFields(), site.HomeDirectory);
}
void ReadRTUServerSetup(TSetupAccess& access, TRTUServerSetup& r) {
    ReadRecord(access, r, RTUServerSetupFields());
}
void WriteRTUServerSetup(TSetupAccess& access, const TRTUServerSetup& r) {
    WriteRecord(access, r, RTUServerSetupFields());
}

void DefaultDataServerSetup(TDataServerSetup& r) {
    DefaultRecord(r, DataServerSetupFields());
}
void ReadDataServerSetup(TSetupAccess& access, TDataServerSetup& r) {
    ReadRecord(access, r, DataServerSetupFields());
}
void WriteDataServerSetup(TSetupAccess& access, const TDataServerSetup& r) {
    WriteRecord(access, r, DataServerSetupFields());
}

// Each record is defaulted before it is read, so items missing from the store keep their defaults.
TSystemRecordCopies ReadSystemRecordCopies(TSetupAccess& access) {
    TSystemRecordCopies copies;
    DefaultGeneralSetup(access.Site(), copies.General);
    ReadGeneralSetup(access, copies.General);
    DefaultDataServerSetup(copies.DataServer);
    ReadDataServerSetup(access, copies.DataServer);
    return copies;
}

void DefaultDecoderSetup(const TSetupSite& site, TDecoderSetup& r) {
    DefaultRecord(r, DecoderSetupFields(), site.HomeDirectory);
}
void ReadDecoderSetup(TSetupAccess& access, TDecoderSetup& r) {
    ReadRecord(access, r, DecoderSetupFields());
}
void WriteDecoderSetup(TSetupAccess& access, const TDecoderSetup& r) {
    WriteRecord(access, r, DecoderSetupFields());
}

void DefaultDAPSSetup(TDAPSSetup& r) {
    DefaultRecord(r, DAPSSetupFields());
}
void ReadDAPSSetup(TSetupAccess& access, TDAPSSetup& r) {
    ReadRecord(access, r, DAPSSetupFields());
}
void WriteDAPSSetup(TSetupAccess& access, const TDAPSSetup& r) {
    WriteRecord(access, r, DAPSSetupFields());
}

void DefaultXLinkSetup(const TSetupSite& site, TXLinkSetup& r) {
    DefaultRecord(r, XLinkSetupFields(), site.HomeDirectory);
}
void ReadXLinkSetup(TSetupAccess& access, TXLinkSetup& r) {
    ReadRecord(access, r, XLinkSetupFields());
}
void WriteXLinkSetup(TSetupAccess& access, const TXLinkSetup& r) {
    WriteRecord(access, r, XLinkSetupFields());
}

void DefaultDDSSetup(TDDSSetup& r) {
    DefaultRecord(r, DDSSetupFields());
}

// DDS reads only the items that exist, with the caller's record as the defaults;
// its integers are strict (a text that is not a number leaves the field alone).
void ReadDDSSetup(TSetupAccess& access, TDDSSetup& r) {
    // The guard covers the whole loop and is released when the function returns.
    TAutoAddOff autoAddOff(access);
    for (const TFieldDef<TDDSSetup>& field : DDSSetupFields()) {
        if (!field.Stored())
            continue;
        // The stamp is read through ReadStamp rather than from text.
        if (field.Flags & kStamp) {
            ReadStamp(access, "", r, field);
            continue;
        }
        std::string text;
        // The field's current text is passed as the default; when the item cannot be read the loop
        // moves on and the field keeps its value.
        if (!access.GetSetupValue(field.ItemName(""), FieldText(r, field), text))
            continue;
        // A full copy is taken so a failed strict parse can be undone completely.
        const TDDSSetup before = r;
        if (SetFieldFromText(r, field, text))
            continue;
        // Fallbacks in order: a strict integer gets its old value back (Port1 "abc" keeps its
        // previous 16003), a DateTime takes the current time, and a kScanErrorValue field takes
        // its ScanError value; any other field keeps what SetFieldFromText left.
        if (field.Flags & kStrictInteger)
            r = before;
        else if (field.Kind == TFieldKind::DateTime)
            SetFieldFromText(r, field, DateTimeText(NowEpochSeconds()));
        else if (field.Flags & kScanErrorValue)
            SetFieldNumber(r, field, field.ScanError);
    }
}

// DDS writes only the fields that differ from the stored record; nothing is reset.
void WriteDDSSetup(TSetupAccess& access, const TDDSSetup& r) {
    // stored starts from the DDS defaults and is overlaid by ReadDDSSetup, so a field missing from
    // the store compares against its default.
    TDDSSetup stored;
    DefaultDDSSetup(stored);
    ReadDDSSetup(access, stored);
    // When the table's stamp entry is reached it is remembered rather than compared, and set to
    // the current time after the loop, whether or not any field changed.
    const TFieldDef<TDDSSetup>* stamp = nullptr;
    for (const TFieldDef<TDDSSetup>& field : DDSSetupFields()) {
        if (!field.Stored())
            continue;
        if (field.Flags & kStamp) {
            stamp = &field;
            continue;
        }
        // Fields equal to the stored record are not written.
        if (FieldEquals(r, stored, field))
            continue;
        // A zero Time or DateTime is written as "00:00:00": an Interval of 0 is stored as that
        // text.
        const bool clock = field.Kind == TFieldKind::Time || field.Kind == TFieldKind::DateTime;
        access.SetSetupValue(field.ItemForWrite(""), clock && FieldIsZero(r, field)
                                                         ? std::string("00:00:00")
                                                         : FieldText(r, field));
    }
    if (stamp)
        access.SetSetupValue(stamp->ItemForWrite(""), DateTimeText(NowEpochSeconds()));
}

} // namespace nb
