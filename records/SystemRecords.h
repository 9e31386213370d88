/*
 * Plain structs hold the values of the seven once-per-system sections, and for each section a
 * field table ties its members to stored items. Each section follows one call order: its Default
 * function fills the record, its Read function is then given that same record, and its Write
 * function stores a record back. Members start at zero, false or empty until a Default function
 * sets them. TSystemRecordCopies pairs the General and DataServer records that
 * ReadSystemRecordCopies returns.
 */
#pragma once

#include "records/FieldTable.h"
#include "store/SetupAccess.h"

#include <cstdint>
#include <span>
#include <string>

// The records of the seven sections that exist once per system: "General",
// "RTUServer", "DataServer", "Decoder", "DDS", "DAPSDialer" and "XLink". Each has
// a defaults, a read and a write operation; reads take the caller's record, which
// holds the defaults, and switch AutoAdd off around their reads.

namespace nb {

struct TGeneralSetup {
    std::string Version, DataPath, SetupPath, TablePath, LogPath, RawPath, Stations;
    bool Use24Hour = false;
    // The data counts are 16-bit unsigned (0 to 65535), while the matching time limits on the next
    // line are signed 32-bit.
    std::uint16_t MaxDDEData = 0, MaxAutoData = 0;
    std::int32_t MaxDDETime = 0, MaxAutoTime = 0;
    bool GMTToLocal = false, CustomGMT = false;
    // GMT is a signed 32-bit member kept beside the GMTToLocal and CustomGMT flags.
    std::int32_t GMT = 0;
    bool DecodeAll = false, RtuServer = false, Decoder = false, Mux = false, SpareFlag1 = false,
         DDS = false, DataStore = false;
    std::string DefaultStations, DefaultSensors;
    bool UseNoValueIndicator = false;
    std::int32_t NoValueIndicator = 0;
    bool AllNoValue = false;
    std::string IniFilename, SystemName;
    bool SpareFlag2 = false, IsINSAT = false, IsMSG = false, MBRtuServer = false,
         EnableLogging = false;
    std::int32_t LoggingDays = 0;
    bool XLinkServer = false;
    std::int32_t Modified = 0;
};

struct TRTUServerSetup {
    std::string MasterID, ListenID, ComPort, PollGroups, SpareText, Run;
    std::int32_t SpareValue1 = 0, SpareValue2 = 0, AutoPoll = 0, AutoUpdate = 0, RePollLimit = 0;
    // PacketSize here and MBPacketSize below are both 16-bit unsigned, so neither can exceed
    // 65535.
    std::uint16_t PacketSize = 0;
    bool ListenUpdate = false, SaveDataItems = false, LogQuality = false;
    std::string QualityPath, QualityName;
    bool FinishPollBeforeReInit = false;
    std::uint16_t MBPacketSize = 0;
    std::int32_t Modified = 0;
};

struct TDataServerSetup {
    std::string StoreGroups, DefaultDB, DefaultUser, DefaultPass;
    // A single unsigned byte, so its range is 0 to 255.
    std::uint8_t DefaultDataSource = 0;
    std::int32_t Modified = 0;
};

struct TDecoderSetup {
    std::string Run, Clients, AutoPath;
    std::int32_t BaseTime = 0, AutoInterval = 0;
    bool LogQuality = false;
    std::string QualityPath, QualityName;
    bool SaveDataItems = false;
    std::int32_t Modified = 0;
};

struct TDDSSetup {
    // Three numbered connections: IPAddress, Port, UserName and Password share the suffixes 1 to
    // 3.
    std::string Run, IPAddress1, IPAddress2, IPAddress3;
    std::int32_t Port1 = 0, Port2 = 0, Port3 = 0;
    std::string UserName1, UserName2, UserName3, Password1, Password2, Password3, RawPath, RawFile;
    std::int32_t LastDownload = 0, BaseTime = 0, Interval = 0;
    // Here RetryWait is 16-bit unsigned, whereas in TDAPSSetup it is signed 32-bit; a DAPS wait
    // above 65535 or below zero copied into this member would not keep its value.
    std::uint16_t Retries = 0, RetryWait = 0;
    std::string MsgTypes;
    bool SaveDataItems = false, NoNESDISHdr = false;
    std::string Stations;
    std::int32_t Modified = 0;
};

struct TDAPSSetup {
    // Unlike TDDSSetup, DAPS holds a single connection, plus a FirewallPassword.
    std::string Run, IPAddress, RawPath, RawFile, User, Password, FirewallPassword;
    std::int32_t BaseTime = 0, Interval = 0;
    std::uint16_t Retries = 0;
    std::int32_t RetryWait = 0;
    std::string MsgTypes;
    bool SaveDataItems = false, NoNESDISHdr = false;
    std::int32_t LastDownload = 0;
    std::string Stations;
    std::int32_t Modified = 0;
};

struct TXLinkSetup {
    std::string ComPort, Run;
    bool SaveDataItems = false;
    std::string RawPath, RawFile, SpareText;
    std::int32_t Modified = 0;
};

// The field tables, in declared order.
std::span<const TFieldDef<TGeneralSetup>> GeneralSetupFields();
std::span<const TFieldDef<TRTUServerSetup>> RTUServerSetupFields();
std::span<const TFieldDef<TDataServerSetup>> DataServerSetupFields();
std::span<const TFieldDef<TDecoderSetup>> DecoderSetupFields();
std::span<const TFieldDef<TDDSSetup>> DDSSetupFields();
std::span<const TFieldDef<TDAPSSetup>> DAPSSetupFields();
std::span<const TFieldDef<TXLinkSetup>> XLinkSetupFields();

// Four of the seven Default functions take a TSetupSite (General, RTUServer, Decoder, XLink); the
// DataServer, DDS and DAPS defaults take only the record.
void DefaultGeneralSetup(const TSetupSite& site, TGeneralSetup& record);
// The record is an in-out argument, unlike the const record that the matching Write takes.
void ReadGeneralSetup(TSetupAccess& access, TGeneralSetup& record);
void WriteGeneralSetup(TSetupAccess& access, const TGeneralSetup& record);

void DefaultRTUServerSetup(const TSetupSite& site, TRTUServerSetup& record);
void ReadRTUServerSetup(TSetupAccess& access, TRTUServerSetup& record);
void WriteRTUServerSetup(TSetupAccess& access, const TRTUServerSetup& record);

void DefaultDataServerSetup(TDataServerSetup& record);
void ReadDataServerSetup(TSetupAccess& access, TDataServerSetup& record);
void WriteDataServerSetup(TSetupAccess& access, const TDataServerSetup& record);

void DefaultDecoderSetup(const TSetupSite& site, TDecoderSetup& record);
void ReadDecoderSetup(TSetupAccess& access, TDecoderSetup& record);
void WriteDecoderSetup(TSetupAccess& access, const TDecoderSetup& record);

void DefaultDDSSetup(TDDSSetup& record);
void ReadDDSSetup(TSetupAccess& access, TDDSSetup& record);
void WriteDDSSetup(TSetupAccess& access, const TDDSSetup& record);

void DefaultDAPSSetup(TDAPSSetup& record);
void ReadDAPSSetup(TSetupAccess& access, TDAPSSetup& record);
void WriteDAPSSetup(TSetupAccess& access, const TDAPSSetup& record);

void DefaultXLinkSetup(const TSetupSite& site, TXLinkSetup& record);
void ReadXLinkSetup(TSetupAccess& access, TXLinkSetup& record);
void WriteXLinkSetup(TSetupAccess& access, const TXLinkSetup& record);

// The General and DataServer records as the last load read them: the programs
// the suite runs and the data-store groups do not change under a running setup.
struct TSystemRecordCopies {
    TGeneralSetup General;
    TDataServerSetup DataServer;
};

// Reads both records from access.
TSystemRecordCopies ReadSystemRecordCopies(TSetupAccess& access);

} // namespace nb
