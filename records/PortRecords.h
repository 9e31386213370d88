#pragma once

#include "records/FieldTable.h"
#include "store/SetupAccess.h"

#include <cstdint>
#include <span>
#include <string>

// Communication ports (topic: the port name) and satellite downlink receivers
// (topic: "Mux:" + name, or "Mux").

namespace nb {

struct TComSetup {
    std::string Port;
    std::uint8_t Type = 0;
    std::int32_t Baud = 0;
    std::uint16_t DialRetries = 0, SSPRetries = 0, NumberOfRings = 0, MaxParsers = 0;
    std::int32_t CarrierDelay = 0, NullDelay = 0, UnKeyDelay = 0, ReplyDelay = 0,
                 ConnectTimeout = 0, NoConnectTimeout = 0, DialTimeout = 0, AutoTimeout = 0,
                 AckDelay = 0, ResponseTimeout = 0, ConnectDelay = 0;
    bool Handshake = false, HWHandshake = false, TouchTone = false, NoWait = false,
         AutoBaud = false;
    std::string ControlLine, ModemInitString, ModemHangupString;
    std::int32_t HangUpDelay = 0;
    std::string TXPort, RXPort, Protocol;
    std::int32_t MessageDelay = 0, InterCharTimeout = 0;
    std::uint8_t ComProtocol = 0;
    std::int32_t SpareValue1 = 0;
    std::uint8_t MBTransMode = 0, MBParity = 0;
    std::int32_t SpareValue2 = 0;
    bool NeedSIMPin = false;
    std::string SIMPin;
    bool SetClockAck = false;
    std::int32_t Modified = 0;
};

struct TMuxSetup {
    std::string Name, Run, ComPort;
    std::uint8_t DDRGSType = 0;
    std::uint16_t Baud = 0;
    std::string RawPath, RawFile, Reset;
    std::int32_t Bound1 = 0, Bound2 = 0;
    bool Listen = false;
    float TimeOffset = 0;
    std::int32_t RawCopies = 0;
    bool SaveDataItems = false;
    std::string IPAddress, IPPort;
    bool AddETX = false, Add4Bytes = false, AddEOT = false, ForceTimeSync = false,
         NoNESDISHdr = false;
    std::int32_t Modified = 0;
};

std::span<const TFieldDef<TComSetup>> ComSetupFields();
std::span<const TFieldDef<TMuxSetup>> MuxSetupFields();

void DefaultComSetup(std::string_view port, TComSetup& record);
// False when the port is in neither "RtuServer,ComPort" nor "XLink,ComPort", or its
// type reads as 0; the record is then left as passed.
bool ReadComSetup(TSetupAccess& access, std::string_view port, TComSetup& record);
void WriteComSetup(TSetupAccess& access, std::string_view port, const TComSetup& record);

// The topic of a receiver: "Mux:" + name, or "Mux" for an empty name.
std::string MuxTopic(std::string_view name);
void DefaultMuxSetup(std::string_view name, TMuxSetup& record);
void ReadMuxSetup(TSetupAccess& access, std::string_view name, TMuxSetup& record);
void WriteMuxSetup(TSetupAccess& access, const TMuxSetup& record);

} // namespace nb
