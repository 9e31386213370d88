#pragma once

#include "records/FieldTable.h"
#include "store/SetupAccess.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Stations: one topic STATION:name each, listed in "General,Stations". A station
// takes the values it does not hold itself from its template station (",Template"),
// and its identifiers are listed in the index topics UNITS, SATID, MBDEVID, SMSID
// and IMEIID, whose items map an identifier to the station name.

namespace nb {

struct TStationSetup {
    std::string Station, UnitID, SatID, OrbID, IPAddress, IMEIID, SMSID, SetupFile, LogFile,
        RadioPath, PhoneNumber, UserName, Password, ComPort, AckDelay, ResponseTimeout, Sensors,
        ModemInitString, ModemHangupString;
    std::uint8_t SiteType = 0, PollType = 0;
    bool Enable = false, LoginReqd = false, QuickProto = false, AutoProto = false;
    std::int32_t LastPoll = 0;
    bool Concentrate = false;
    float HoursAhead = 0;
    std::int32_t RDIBaseTime = 0, RDIInterval = 0, RDIDwell = 0;
    std::string TemplateName;
    std::uint8_t Status = 0;
    std::string LongName;
    std::int32_t SiteCode = 0;
    std::string USGSID, Reservoir;
    float RiverMile = 0;
    std::string Comment;
    std::int32_t InstallDate = 0;
    std::string Agency, Country, District, City, State, County, Basin;
    float Latitude = 0, Longitude = 0, Elevation = 0, Coefficient1 = 0, Coefficient2 = 0,
          Coefficient3 = 0;
    std::int32_t PrimaryChannel = 0, RandomChannel = 0, ReportingTime = 0, ReportingInterval = 0,
                 LastUpdate = 0;
    std::string TimeZone;
    std::int32_t GMTOffset = 0;
    std::string SHEFID, AltCharID1, AltCharID2, GPString1, GPString2;
    float GPNumber1 = 0, GPNumber2 = 0;
    std::string PicFileName;
    float WeightFactor = 0;
    std::string MBDeviceID;
    bool MBConsecutiveRegisters = false;
    std::int32_t MBBaseRegister = 0;
    std::uint8_t MBRegisterType = 0;
    std::int32_t MBRegisterCount = 0;
    std::uint8_t MSGParity = 0;
    std::int32_t Modified = 0;
};

// The station's fields in the order of its exchange array.
std::span<const TFieldDef<TStationSetup>> StationSetupFields();

std::string StationTopic(std::string_view station);

void DefaultStationSetup(std::string_view station, TStationSetup& record);
// False when the station is not in "General,Stations"; the record is then left
// as passed.
bool ReadStationSetup(TSetupAccess& access, std::string_view station, TStationSetup& record);
// Writes the record's fields with the template-aware rule and keeps the
// identifier indexes; does not add the station to the station list.
void WriteStationSetup(TSetupAccess& access, std::string_view station, const TStationSetup& record,
                       TRecordWrite mode = TRecordWrite::Update);

// Attaches station to the template station templateStation: its sensors that the
// station lacks are copied as template copies, with their decode chains.
void AssignTemplate(TSetupAccess& access, std::string_view station,
                    std::string_view templateStation);
// Detaches station from templateStation, removing the template copies of its
// sensors and their decode chains.
void UnAssignTemplate(TSetupAccess& access, std::string_view station,
                      std::string_view templateStation);

} // namespace nb
