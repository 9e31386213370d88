#include "db/ParameterTransfer.h"

#include "records/SystemRecords.h"
#include "store/Formatter.h"
#include "store/Scanner.h"
#include "store/TextHelpers.h"

#include <functional>
#include <stdexcept>

namespace nb {

bool TParameterTransfer::SetupIsVersion3() const {
    std::string version;
    fSetup.GetSetupValue("General,Version", "3", version);
    return version == "3";
}

bool TParameterTransfer::Refresh() {
    bool result = ReadStations();
    result = ReadSensors() && result;
    result = ReadPollGroups() && result;
    ReadDefaultStations();
    return result;
}

// A record read from the database is what the database holds. Without a template
// nothing else can show through a value left unstored, so the usual write (which
// leaves defaults out) reads back the same; with one, every value is stored, or a
// default would read as the template's value.
TRecordWrite TParameterTransfer::WriteModeFor(std::string_view templateName,
                                              std::string_view otherTemplate) {
    return TrimBlanks(templateName).empty() && TrimBlanks(otherTemplate).empty()
               ? TRecordWrite::Update
               : TRecordWrite::Exact;
}

bool TParameterTransfer::ReadStations() {
    Log("Reading stations from database...");
    TNameList names;
    std::string error, message;
    if (!fServer.ListStations(false, names, error)) {
        Log(error);
        return false;
    }
    bool result = true;
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        fProgress.Progress(i, names.size());
        TStationSetup station;
        if (!fServer.ReadStation(name, station, error)) {
            Log(error);
            result = false;
            continue;
        }
        Log("Station " + name + " read from database...");
        // The database keeps a station's sensors in their own rows: its list is
        // the sensors' read to set, and a station without sensor rows keeps its own.
        fSetup.GetSetupValue("-STATION:" + name + ",Sensors", "", station.Sensors);
        WriteStationSetup(fSetup, name, station, WriteModeFor(station.TemplateName));
        TNameList records;
        if (fServer.ListLogInfo(name, records, error)) {
            for (const std::string& record : records) {
                std::string sensors;
                if (fServer.ReadLogInfo(name, record, error, sensors))
                    fSetup.SetSetupValue("LOGINFO:" + name + "," + record, sensors);
            }
        } else {
            Log(error);
            result = false;
        }
        FormatAppend(list, "%P", name);
    }
    fProgress.Progress(names.size(), names.size());
    if (SetupIsVersion3())
        fSetup.SetSetupValue("General,Stations", list);
    return result;
}

bool TParameterTransfer::ReadSensors() {
    Log("Reading sensors from database...");
    std::string stationList;
    fSetup.GetSetupValue("General,Stations", "", stationList);
    const std::vector<std::string> stations = ListElements(stationList);
    const bool version3 = SetupIsVersion3();
    bool result = true;
    std::vector<TGenServer::TStationSensor> sensors;
    std::vector<std::string> errors;
    for (std::size_t s = 0; s < stations.size(); ++s) {
        const std::string& station = stations[s];
        fProgress.Progress(s, stations.size());
        Log("Reading sensors for " + station);
        std::string stationTemplate;
        fSetup.GetSetupValue("-STATION:" + station + ",Template", "", stationTemplate);
        const bool listed = fServer.ReadStationSensors(station, sensors, errors);
        for (const std::string& error : errors)
            Log(error);
        result = result && listed && errors.empty();
        if (!listed)
            continue; // the station keeps its "Sensors" item
        std::string list;
        for (TGenServer::TStationSensor& sensor : sensors) {
            WriteSensorSetup(fSetup, station, sensor.Name, sensor.Setup,
                             WriteModeFor(stationTemplate, sensor.Setup.TemplateName));
            Log("Sensor " + station + "." + sensor.Name + " read from database...");
            for (TGenServer::TDecodeChain& chain : sensor.Chains)
                WriteDecodeChain(station, sensor.Name, stationTemplate, chain);
            FormatAppend(list, "%P", sensor.Name);
        }
        if (version3)
            fSetup.SetSetupValue("STATION:" + station + ",Sensors", list);
    }
    fProgress.Progress(stations.size(), stations.size());
    return result;
}

// Written from the last entry back, so that each one can point to the one after
// it: SENSOR, SENSOR-1, SENSOR-2 ... through More. An entry that could not be read
// keeps its name free.
void TParameterTransfer::WriteDecodeChain(const std::string& station, const std::string& sensor,
                                          const std::string& stationTemplate,
                                          TGenServer::TDecodeChain& chain) {
    std::string following;
    for (std::size_t n = chain.Entries.size(); n-- > 0;) {
        if (!chain.Entries[n])
            continue;
        TSensorDecodeSetup& decode = *chain.Entries[n];
        const std::string key = n == 0 ? sensor : sensor + "-" + std::to_string(n);
        decode.More =
            following.empty() ? std::string() : chain.Topic + ":" + station + ":" + following;
        WriteSensorDecodeSetup(fSetup, chain.Topic, station, key, decode,
                               WriteModeFor(stationTemplate));
        following = key;
    }
}

bool TParameterTransfer::ReadPollGroups() {
    Log("Reading pollgroups from database...");
    TNameList numbers;
    std::string error, list;
    if (!fServer.ListPollGroups(false, numbers, error)) {
        Log(error);
        return false;
    }
    bool result = true;
    for (const std::string& number : numbers) {
        TPollGroupSetup group;
        if (!fServer.ReadPollGroup(number, group, error)) {
            Log(error);
            result = false;
            continue;
        }
        Log("Pollgroup " + number + " read from database...");
        WritePollGroupSetup(fSetup, number, group);
        FormatAppend(list, "%P", number);
    }
    if (SetupIsVersion3())
        fSetup.SetSetupValue("RTUServer,PollGroups", list);
    return result;
}

void TParameterTransfer::ReadDefaultStations() {
    TNameList names;
    std::string error;
    if (fServer.ListStationsByTemplateFlag(0, names, error) && !names.empty()) {
        std::string list;
        for (const std::string& name : names)
            FormatAppend(list, "%P", name);
        fSetup.SetSetupValue("General,DefaultStations", list);
    } else {
        fSetup.SetSetupValueUnsaved("General,DefaultStations", "");
    }
}

void TParameterTransfer::StoreDecodeChains(const std::string& station, const std::string& sensor) {
    std::string error, message;
    for (const char* topic : kDecodeTopics) {
        std::string key = sensor;
        for (int seqNum = 0;; ++seqNum) {
            TSensorDecodeSetup decode;
            DefaultSensorDecodeSetup(topic, station, key, decode);
            if (!ReadSensorDecodeSetup(fSetup, topic, station, key, decode))
                break;
            decode.SeqNum = seqNum;
            if (fServer.WriteSensorDecode(decode, sensor, error, message))
                Log("Parameters for the sensor decode " + station + "." + key +
                    " stored to database");
            else
                Fail(error);
            if (decode.More.empty())
                break;
            std::string moreTopic, moreStation;
            if (!ScanText(decode.More, "%s:%s:%s", &moreTopic, &moreStation, &key))
                break;
        }
    }
}

void TParameterTransfer::StoreSensor(const std::string& station, const std::string& sensor,
                                     const std::string& stationTemplate) {
    fProgress.Progress(0, 0);
    Log("Retrieving parameters for the sensor " + station + "." + sensor);
    TSensorSetup record;
    DefaultSensorSetup(station, sensor, record);
    std::string error, message;
    if (!ReadSensorSetup(fSetup, station, sensor, record)) {
        Log("Sensor " + station + "." + sensor + " is not in the setup");
        return;
    }
    if (record.TemplateStatus && !TrimBlanks(stationTemplate).empty())
        record.TemplateName = stationTemplate;
    if (!fServer.WriteSensor(record, message, error)) {
        Fail(error);
        return;
    }
    Log("Parameters for the sensor " + station + "." + sensor + " stored to database");
    StoreDecodeChains(station, sensor);
}

void TParameterTransfer::StoreLogInfo(const std::string& station) {
    const TIniSection* section = fSetup.Image().FindSection("Loginfo:" + station);
    if (!section)
        return;
    std::string error, message;
    fSetup.Image().ForEachLine(*section, [&](const TIniEntry& line, TIniLineRef) {
        if (!line.HasKey || line.Value.empty())
            return;
        if (!fServer.WriteLogInfo(station, line.Key, error, message, line.Value))
            Fail("Unable to store the log info " + std::string(line.Key) + " of station " +
                 station + " to database" + (error.empty() ? std::string() : " - " + error));
    });
}

bool TParameterTransfer::StoreStation(const std::string& name, TStationSetup& station) {
    DefaultStationSetup(name, station);
    if (!ReadStationSetup(fSetup, name, station)) {
        Log("Station " + name + " is not in the setup");
        return false;
    }
    std::string message, error;
    if (!fServer.WriteStation(station, message, error)) {
        Fail(error);
        return false;
    }
    return true;
}

bool TParameterTransfer::Import(TImportMode mode) {
    fFailures = 0;
    TGeneralSetup general;
    DefaultGeneralSetup(fSetup.Site(), general);
    ReadGeneralSetup(fSetup, general);
    TRTUServerSetup rtu;
    DefaultRTUServerSetup(fSetup.Site(), rtu);
    ReadRTUServerSetup(fSetup, rtu);
    const std::vector<std::string> templates = ListElements(general.DefaultStations);
    std::vector<std::string> stations;
    for (const std::string& name : ListElements(general.Stations))
        if (ListPosition(name, general.DefaultStations) == 0)
            stations.push_back(name);
    const std::vector<std::string> groups = ListElements(rtu.PollGroups);
    const std::size_t total = templates.size() + stations.size() + groups.size();
    std::size_t done = 0;
    std::string error, message;

    // All or nothing: one transaction around everything, and the first refusal
    // ends the import (the transaction is lost anyway).
    const bool whole = mode == TImportMode::AllOrNothing;
    if (whole && !fServer.BeginBatch(error, TGenServer::TBatchMode::AllOrNothing)) {
        Fail(error);
        return false;
    }
    auto stopped = [&] { return whole && fFailures > 0; };

    // A station goes in one batch with its sensors, decode entries and log info.
    auto batch = [&](const std::function<void()>& work) {
        if (!fServer.BeginBatch(error))
            Fail(error);
        work();
        if (!fServer.EndBatch(error))
            Fail(error);
    };

    for (const std::string& name : templates) {
        if (stopped())
            break;
        fProgress.Progress(done++, total);
        Log("Retrieving parameters for the template station " + name);
        batch([&] {
            TStationSetup station;
            if (!StoreStation(name, station))
                return;
            if (!fServer.SetTemplateFlag(name, 0, error, message))
                Fail(error);
            Log("Parameters for the template station " + name + " stored to database");
            for (const std::string& sensor : ListElements(station.Sensors))
                StoreSensor(name, sensor, std::string());
        });
    }

    for (const std::string& name : stations) {
        if (stopped())
            break;
        fProgress.Progress(done++, total);
        Log("Retrieving parameters for the station " + name);
        batch([&] {
            TStationSetup station;
            if (!StoreStation(name, station))
                return;
            std::string fallback;
            if (!TrimBlanks(station.TemplateName).empty()) {
                fSetup.GetSetupValue(station.TemplateName + ",sensors", "", fallback);
                std::string kind, templateName;
                if (ScanText(station.TemplateName, "%s:%p", &kind, &templateName) &&
                    !fServer.AssignTemplate(name, "", error, message, templateName))
                    Fail(error);
            }
            Log("Parameters for the station " + name + " stored to database");
            StoreLogInfo(name);
            const std::string& sensors = station.Sensors.empty() ? fallback : station.Sensors;
            for (const std::string& sensor : ListElements(sensors))
                StoreSensor(name, sensor, station.TemplateName);
        });
    }

    for (const std::string& number : groups) {
        if (stopped())
            break;
        fProgress.Progress(done++, total);
        Log("Retrieving parameters for pollgroup " + number);
        TPollGroupSetup group;
        try {
            DefaultPollGroupSetup(fSetup.Site(), number, group);
        } catch (const std::exception& failure) {
            Fail("Pollgroup " + number + " - " + failure.what());
            continue;
        }
        if (!ReadPollGroupSetup(fSetup, number, group)) {
            Log("Pollgroup " + number + " is not in the setup");
            continue;
        }
        if (fServer.WritePollGroup(group, message, error))
            Log("Parameters for pollgroup " + number + " stored to database");
        else
            Fail(error);
    }
    if (whole) {
        if (fFailures == 0 && !fServer.EndBatch(error))
            Fail(error);
        if (fFailures > 0) {
            fServer.CancelBatch();
            Log("The import was undone: the database holds nothing of it");
            return false;
        }
    }
    fProgress.Progress(total, total);
    fSetup.SetSetupValue("General,Version", "3");
    return fFailures == 0;
}

void TParameterTransfer::Fail(std::string_view line) {
    ++fFailures;
    Log(line.empty() ? std::string_view("The parameter database refused a write") : line);
}

bool DatabaseHoldsParameters(TGenServer& server, std::string& error) {
    TNameList stations, groups;
    if (!server.ListStations(false, stations, error) ||
        !server.ListPollGroups(false, groups, error))
        throw std::runtime_error(error);
    return !stations.empty() || !groups.empty();
}

bool SetupHoldsParameters(TSetupAccess& setup) {
    for (const char* list :
         {"General,Stations", "General,DefaultStations", "RTUServer,PollGroups"}) {
        std::string value;
        setup.GetSetupValue(list, "", value);
        if (!TrimBlanks(value).empty())
            return true;
    }
    return false;
}

} // namespace nb
