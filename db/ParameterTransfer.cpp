/*
 * Moves parameters between the setup file (fSetup) and the database server (fServer) in both
 * directions. Refresh reads stations, sensors, poll groups and template stations into the file,
 * rebuilding their list items. Import writes template stations, then the other stations, then poll
 * groups. StoreFileOnlyObjects writes only what the file has and the database lacks. Each topic
 * that is read or stored goes to Hold. Fail counts each refusal in fFailures, and callers compare
 * that count before and after to judge success. InBatch wraps writes in a server batch and
 * releases the batch's held topics from fHoldings when the commit fails.
 */
#include "db/ParameterTransfer.h"

#include "platform/core/TextCase.h"
#include "records/SystemRecords.h"
#include "store/Formatter.h"
#include "store/Scanner.h"
#include "store/ScopedFlag.h"
#include "store/TextHelpers.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace nb {

// A file without the item reads the default "3", so it counts as version 3.
bool TParameterTransfer::SetupIsVersion3() const {
    std::string version;
    fSetup.GetSetupValue("General,Version", "3", version);
    return version == "3";
}

// Each read runs even after an earlier one fails, because the call sits left of &&. ReadStations
// must come first: ReadSensors takes General,Stations from the file, which ReadStations may have
// just rewritten. The result of ReadDefaultStations does not count.
bool TParameterTransfer::Refresh() {
    bool result = ReadStations();
    result = ReadSensors() && result;
    result = ReadPollGroups() && result;
    ReadDefaultStations();
    if (fHoldings)
        fHoldings->SetReadComplete(result);
    return result;
}

// True when the file image has a section of that exact name, whether or not it holds lines.
bool TParameterTransfer::FileHas(const std::string& topic) const {
    return fSetup.Image().SectionExists(topic);
}

// Appends to list each name of oldList that the database lacks, compared ignoring case, when the
// file still has its section. Example: oldList "A,B", database ["a"], section STATION:B present;
// only B is appended.
void TParameterTransfer::KeepFileOnly(const std::string& oldList, const TNameList& inDatabase,
                                      std::string_view prefix, std::string& list) const {
    for (const std::string& name : ListElements(oldList)) {
        const bool inDb =
            std::any_of(inDatabase.begin(), inDatabase.end(),
                        [&](const std::string& held) { return EqualNoCase(held, name); });
        if (!inDb && FileHas(std::string(prefix) + name))
            FormatAppend(list, "%P", name);
    }
}

// A record read from the database is what the database holds. Without a template
// nothing else can show through a value left unstored, so the usual write (which
// leaves defaults out) reads back the same; with one, every value is stored, or a
// default would read as the template's value.
TRecordWrite TParameterTransfer::WriteModeFor(std::string_view templateName,
                                              std::string_view otherTemplate) {
    // Update only when both names are blank; any non-blank template name gives Exact. Blanks count
    // as empty.
    return TrimBlanks(templateName).empty() && TrimBlanks(otherTemplate).empty()
               ? TRecordWrite::Update
               : TRecordWrite::Exact;
}

// A failing station listing returns before anything in the file changes. A station that fails to
// read is logged, marked as a failure and left out of the rebuilt list.
bool TParameterTransfer::ReadStations() {
    Log("Reading stations from database...");
    TNameList names;
    std::string error, message;
    if (!fServer.ListStations(false, names, error)) {
        Log(error);
        return false;
    }
    bool result = true;
    std::string list, oldList;
    fSetup.GetSetupValue("General,Stations", "", oldList);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        fProgress.Progress(i, names.size());
        TStationSetup station;
        if (!fServer.ReadStation(name, station, error)) {
            Log(error);
            result = false;
            continue;
        }
        Hold("STATION:" + name);
        Log("Station " + name + " read from database...");
        // The database keeps a station's sensors in their own rows: its list is
        // the sensors' read to set, and a station without sensor rows keeps its own.
        fSetup.GetSetupValue("-STATION:" + name + ",Sensors", "", station.Sensors);
        // The write mode depends only on the station's own template.
        WriteStationSetup(fSetup, name, station, WriteModeFor(station.TemplateName));
        TNameList records;
        // A log-info record that fails to read is skipped; only a failing listing changes result.
        if (fServer.ListLogInfo(name, records, error)) {
            Hold("LOGINFO:" + name);
            for (const std::string& record : records) {
                std::string sensors;
                if (fServer.ReadLogInfo(name, record, error, sensors))
                    fSetup.SetSetupValue("LOGINFO:" + name + "," + record, sensors);
            }
        } else {
            Log(error);
            result = false;
        }
        // The list gathers only stations that were read, in the database's order.
        FormatAppend(list, "%P", name);
    }
    fProgress.Progress(names.size(), names.size());
    // Only a version-3 file gets its station list rewritten. Names kept by KeepFileOnly go after
    // the database's names. For other versions the built list is discarded.
    if (SetupIsVersion3()) {
        KeepFileOnly(oldList, names, "STATION:", list);
        fSetup.SetSetupValue("General,Stations", list);
    }
    return result;
}

// The station list comes from the file as it now stands, so stations kept only in the file are
// asked for too. result turns false if a listing fails or reports any error.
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
        std::string list, oldList;
        fSetup.GetSetupValue("-STATION:" + station + ",Sensors", "", oldList);
        TNameList names;
        for (TGenServer::TStationSensor& sensor : sensors) {
            // Exact whenever the station or the sensor names a template, so values equal to
            // defaults are stored as well.
            WriteSensorSetup(fSetup, station, sensor.Name, sensor.Setup,
                             WriteModeFor(stationTemplate, sensor.Setup.TemplateName));
            Hold("SENSOR:" + station + ":" + sensor.Name);
            Log("Sensor " + station + "." + sensor.Name + " read from database...");
            for (TGenServer::TDecodeChain& chain : sensor.Chains)
                WriteDecodeChain(station, sensor.Name, stationTemplate, chain);
            FormatAppend(list, "%P", sensor.Name);
            names.push_back(sensor.Name);
        }
        // The list keeps the database's sensor order, followed by sensors the database lacks but
        // the file has a section for.
        if (version3) {
            KeepFileOnly(oldList, names, "SENSOR:" + station + ":", list);
            fSetup.SetSetupValue("STATION:" + station + ",Sensors", list);
        }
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
    // n-- > 0 counts down from size-1 to 0 without wrapping the unsigned index. Example with
    // entries [a, b, c]: S-2 gets an empty More, S-1 points to TOPIC:st:S-2, and S points to
    // TOPIC:st:S-1. With [a, null, c], S points straight to S-2.
    for (std::size_t n = chain.Entries.size(); n-- > 0;) {
        if (!chain.Entries[n])
            continue;
        TSensorDecodeSetup& decode = *chain.Entries[n];
        const std::string key = n == 0 ? sensor : sensor + "-" + std::to_string(n);
        decode.More =
            following.empty() ? std::string() : chain.Topic + ":" + station + ":" + following;
        WriteSensorDecodeSetup(fSetup, chain.Topic, station, key, decode,
                               WriteModeFor(stationTemplate));
        Hold(chain.Topic + ":" + station + ":" + key);
        following = key;
    }
}

// Poll-group holdings are cleared only after the listing succeeds, so a failed listing leaves them
// as they were.
bool TParameterTransfer::ReadPollGroups() {
    Log("Reading pollgroups from database...");
    TNameList numbers;
    std::string error, list, oldList;
    if (!fServer.ListPollGroups(false, numbers, error)) {
        Log(error);
        return false;
    }
    if (fHoldings)
        fHoldings->Clear(TDatabaseTopicKind::PollGroup);
    // Read before any group is written, so KeepFileOnly compares against the list as it was
    // before.
    fSetup.GetSetupValue("RTUServer,PollGroups", "", oldList);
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
        Hold("PollGroup:" + number);
        FormatAppend(list, "%P", number);
    }
    if (SetupIsVersion3()) {
        KeepFileOnly(oldList, numbers, "PollGroup:", list);
        fSetup.SetSetupValue("RTUServer,PollGroups", list);
    }
    return result;
}

// Template flag 0 is the value StoreTemplateStation sets. Unlike the other reads, KeepFileOnly
// runs here whatever the file's version.
void TParameterTransfer::ReadDefaultStations() {
    TNameList names, stations;
    std::string error, list, oldList;
    fSetup.GetSetupValue("General,DefaultStations", "", oldList);
    const bool listed = fServer.ListStationsByTemplateFlag(0, names, error);
    for (const std::string& name : names)
        FormatAppend(list, "%P", name);
    // A template station the database lacks keeps its place while the file has it.
    if (listed && fServer.ListStations(false, stations, error))
        KeepFileOnly(oldList, stations, "STATION:", list);
    // A failed listing, or no template station at all, empties the item without saving it.
    if (listed && !list.empty()) {
        fSetup.SetSetupValue("General,DefaultStations", list);
    } else {
        fSetup.SetSetupValueUnsaved("General,DefaultStations", "");
    }
}

// Follows each decode topic's chain from the sensor's own key through More, giving SeqNum 0, 1, 2
// in walk order. The walk ends at an entry missing from the file, an empty More, or a More that
// does not scan. A refused write is counted but the walk goes on. Only the key part of More is
// used; topic and station stay as they are.
void TParameterTransfer::StoreDecodeChains(const std::string& station, const std::string& sensor,
                                           std::string_view onlyTopic) {
    std::string error, message;
    for (const char* topic : kDecodeTopics) {
        if (!onlyTopic.empty() && !EqualNoCase(onlyTopic, topic))
            continue;
        std::string key = sensor;
        for (int seqNum = 0;; ++seqNum) {
            TSensorDecodeSetup decode;
            // Defaults first, so fields the file leaves out keep their default values.
            DefaultSensorDecodeSetup(topic, station, key, decode);
            if (!ReadSensorDecodeSetup(fSetup, topic, station, key, decode))
                break;
            decode.SeqNum = seqNum;
            if (fServer.WriteSensorDecode(decode, sensor, error, message)) {
                Log("Parameters for the sensor decode " + station + "." + key +
                    " stored to database");
                Hold(std::string(topic) + ":" + station + ":" + key);
            } else {
                Fail(error);
            }
            if (decode.More.empty())
                break;
            std::string moreTopic, moreStation;
            if (!ScanText(decode.More, "%s:%s:%s", &moreTopic, &moreStation, &key))
                break;
        }
    }
}

// A sensor missing from the setup counts as stored, without its chains. Once the record is
// written, success means that no chain write failed.
bool TParameterTransfer::StoreSensor(const std::string& station, const std::string& sensor,
                                     const std::string& stationTemplate) {
    fProgress.Progress(0, 0);
    Log("Retrieving parameters for the sensor " + station + "." + sensor);
    bool inSetup = true;
    if (!WriteSensorRecord(station, sensor, stationTemplate, inSetup))
        return false;
    if (!inSetup)
        return true;
    const std::size_t failures = fFailures;
    StoreDecodeChains(station, sensor);
    return fFailures == failures;
}

// inSetup tells the caller whether the file has the sensor. A missing sensor still returns true,
// and nothing is written.
bool TParameterTransfer::WriteSensorRecord(const std::string& station, const std::string& sensor,
                                           const std::string& stationTemplate, bool& inSetup) {
    TSensorSetup record;
    DefaultSensorSetup(station, sensor, record);
    std::string error, message;
    inSetup = ReadSensorSetup(fSetup, station, sensor, record);
    if (!inSetup) {
        Log("Sensor " + station + "." + sensor + " is not in the setup");
        return true;
    }
    // A sensor marked with TemplateStatus takes the station's template name, unless that name is
    // blank.
    if (record.TemplateStatus && !TrimBlanks(stationTemplate).empty())
        record.TemplateName = stationTemplate;
    if (!fServer.WriteSensor(record, message, error)) {
        Fail(error);
        return false;
    }
    Log("Parameters for the sensor " + station + "." + sensor + " stored to database");
    Hold("SENSOR:" + station + ":" + sensor);
    return true;
}

// Returns true when the file lacks the station. Unlike StoreStation, it logs the server's message.
bool TParameterTransfer::StoreStationRecord(const std::string& name) {
    TStationSetup station;
    DefaultStationSetup(name, station);
    if (!ReadStationSetup(fSetup, name, station))
        return true;
    std::string message, error;
    if (!fServer.WriteStation(station, message, error)) {
        Fail(error);
        return false;
    }
    if (!message.empty())
        Log(message);
    Hold("STATION:" + name);
    return true;
}

// Writes only the sensor record, with the station's template, and leaves its decode chains
// untouched.
bool TParameterTransfer::StoreSensorRecord(const std::string& station, const std::string& sensor) {
    std::string stationTemplate;
    fSetup.GetSetupValue("-STATION:" + station + ",Template", "", stationTemplate);
    bool inSetup = true;
    return WriteSensorRecord(station, sensor, stationTemplate, inSetup);
}

// Finds the sensor whose chain in topic reaches key, then rewrites that sensor's whole chain for
// that topic only. Example: key S-2 is reached from S via S-1 on the second step. The 1000-step
// bound ends a More cycle. Returns true when no chain of the station reaches key.
bool TParameterTransfer::StoreDecodeEntry(std::string_view topic, const std::string& station,
                                          const std::string& key) {
    std::string sensors;
    fSetup.GetSetupValue("-STATION:" + station + ",Sensors", "", sensors);
    for (const std::string& sensor : ListElements(sensors)) {
        // The chain from the sensor's own entry on, through More; a loop ends it.
        std::string at = sensor;
        for (int step = 0; step < 1000; ++step) {
            if (EqualNoCase(at, key)) {
                const std::size_t failures = fFailures;
                StoreDecodeChains(station, sensor, topic);
                return fFailures == failures;
            }
            std::string more, moreTopic, moreStation;
            fSetup.GetSetupValue("-" + std::string(topic) + ":" + station + ":" + at + ",More", "",
                                 more);
            if (more.empty() || !ScanText(more, "%s:%s:%s", &moreTopic, &moreStation, &at))
                break;
        }
    }
    return true;
}

// The records come from the "*" item of the section. The Modified item and records with empty
// values are skipped. The topic is held only when no write failed.
bool TParameterTransfer::StoreLogInfoItems(const std::string& station) {
    const std::string topic = "LOGINFO:" + station;
    std::string records;
    fSetup.GetSetupValue("-" + topic + ",*", "", records);
    const std::size_t failures = fFailures;
    std::string error, message;
    for (const std::string& record : ListElements(records)) {
        if (EqualNoCase(record, "Modified"))
            continue;
        std::string sensors;
        fSetup.GetSetupValue("-" + topic + "," + record, "", sensors);
        if (sensors.empty())
            continue;
        if (!fServer.WriteLogInfo(station, record, error, message, sensors))
            Fail("Unable to store the log info " + record + " of station " + station +
                 " to database" + (error.empty() ? std::string() : " - " + error));
    }
    if (fFailures != failures)
        return false;
    Hold(topic);
    return true;
}

// Reads the section's lines directly from the image, taking each keyed line with a value as one
// record. A missing section writes nothing and holds nothing.
void TParameterTransfer::StoreLogInfo(const std::string& station) {
    const TIniSection* section = fSetup.Image().FindSection("Loginfo:" + station);
    if (!section)
        return;
    std::string error, message;
    const std::size_t failures = fFailures;
    fSetup.Image().ForEachLine(*section, [&](const TIniEntry& line, TIniLineRef) {
        if (!line.HasKey || line.Value.empty())
            return;
        if (!fServer.WriteLogInfo(station, line.Key, error, message, line.Value))
            Fail("Unable to store the log info " + std::string(line.Key) + " of station " +
                 station + " to database" + (error.empty() ? std::string() : " - " + error));
    });
    if (fFailures == failures)
        Hold("LOGINFO:" + station);
}

// Unlike StoreStationRecord, a station missing from the setup returns false, so callers skip its
// sensors. station is filled for the caller, which uses its Sensors and TemplateName.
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
    Hold("STATION:" + name);
    return true;
}

// A failing BeginBatch is counted, but work still runs. The result is true only if neither the
// batch calls nor work added a failure.
bool TParameterTransfer::InBatch(const std::function<void()>& work) {
    const std::size_t failures = fFailures;
    std::string error;
    if (!fServer.BeginBatch(error))
        Fail(error);
    std::vector<std::string> held;
    // While work runs, fBatchHolds points at this batch's own list; the outer pointer is put back
    // before the batch ends.
    std::vector<std::string>* const outer = std::exchange(fBatchHolds, &held);
    work();
    fBatchHolds = outer;
    if (!fServer.EndBatch(error)) {
        Fail(error);
        // The commit failed, or the engine had ended the transaction: nothing of the
        // batch is in the database, so nothing of it may leave the file.
        if (fHoldings)
            for (const std::string& topic : held)
                fHoldings->Release(topic);
    } else if (outer) {
        // A batch inside another one joins it, and stands or falls with it.
        outer->insert(outer->end(), held.begin(), held.end());
    }
    return fFailures == failures;
}

// The template's sensors are stored with an empty station template. A refused flag write is
// counted, but the sensors are still stored.
bool TParameterTransfer::StoreTemplateStation(const std::string& name) {
    Log("Retrieving parameters for the template station " + name);
    return InBatch([&] {
        TStationSetup station;
        if (!StoreStation(name, station))
            return;
        std::string error, message;
        if (!fServer.SetTemplateFlag(name, 0, error, message))
            Fail(error);
        Log("Parameters for the template station " + name + " stored to database");
        for (const std::string& sensor : ListElements(station.Sensors)) {
            if (Stopped())
                break;
            StoreSensor(name, sensor, std::string());
        }
    });
}

// TemplateName is split at its first colon, and only the part after it is handed to
// AssignTemplate. When the station lists no sensors, those in the template section's sensors item
// are stored.
bool TParameterTransfer::StoreListedStation(const std::string& name) {
    Log("Retrieving parameters for the station " + name);
    return InBatch([&] {
        TStationSetup station;
        if (!StoreStation(name, station))
            return;
        std::string fallback, error, message;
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
        for (const std::string& sensor : ListElements(sensors)) {
            if (Stopped())
                break;
            StoreSensor(name, sensor, station.TemplateName);
        }
    });
}

// Templates are the DefaultStations entries. Stations are the Stations entries not among them,
// since ListPosition 0 means absent. Example: Stations "A,T,B" and DefaultStations "T" give
// templates [T] and stations [A, B]. The progress total spans templates, stations and poll groups.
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
    std::string error;

    // All or nothing: one transaction around everything, and the first refusal
    // ends the import, between two sensors too (the transaction is lost anyway).
    const bool whole = mode == TImportMode::AllOrNothing;
    // In all-or-nothing mode, a batch that cannot begin ends the import before anything is
    // written.
    if (whole && !fServer.BeginBatch(error, TGenServer::TBatchMode::AllOrNothing)) {
        Fail(error);
        return false;
    }
    std::optional<TScopedFlag> stopAtFirstFailure;
    // The scoped flag holds fStopAtFirstFailure for as long as the optional lives, which is until
    // Import returns.
    if (whole)
        stopAtFirstFailure.emplace(fStopAtFirstFailure);

    for (const std::string& name : templates) {
        if (Stopped())
            break;
        fProgress.Progress(done++, total);
        StoreTemplateStation(name);
    }
    for (const std::string& name : stations) {
        if (Stopped())
            break;
        fProgress.Progress(done++, total);
        StoreListedStation(name);
    }
    for (const std::string& number : groups) {
        if (Stopped())
            break;
        fProgress.Progress(done++, total);
        StorePollGroup(number);
    }
    if (whole) {
        // Commits only when nothing failed; a failed commit counts as a failure and falls into the
        // undo below.
        if (fFailures == 0 && !fServer.EndBatch(error))
            Fail(error);
        if (fFailures > 0) {
            fServer.CancelBatch();
            // Nothing of it is in the database: nothing of it may leave the file.
            if (fHoldings)
                fHoldings->Clear();
            Log("The import was undone: the database holds nothing of it");
            return false;
        }
    }
    fProgress.Progress(total, total);
    // Set whenever the import is not undone, even when some writes failed.
    fSetup.SetSetupValue("General,Version", "3");
    return fFailures == 0;
}

bool TParameterTransfer::StorePollGroup(const std::string& number) {
    Log("Retrieving parameters for pollgroup " + number);
    TPollGroupSetup group;
    try {
        // Building the defaults can throw; the exception becomes a counted failure for this poll
        // group.
        DefaultPollGroupSetup(fSetup.Site(), number, group);
    } catch (const std::exception& failure) {
        Fail("Pollgroup " + number + " - " + failure.what());
        return false;
    }
    if (!ReadPollGroupSetup(fSetup, number, group)) {
        Log("Pollgroup " + number + " is not in the setup");
        return true;
    }
    std::string error, message;
    if (!fServer.WritePollGroup(group, message, error)) {
        Fail(error);
        return false;
    }
    Log("Parameters for pollgroup " + number + " stored to database");
    Hold("PollGroup:" + number);
    return true;
}

namespace {

// A set of names that compare ignoring case.
using TNameSet = std::set<std::string, TLessNoCase>;

// Names that differ only in case fold into one entry.
TNameSet NameSet(const TNameList& names) {
    return TNameSet(names.begin(), names.end());
}

} // namespace

// The file's sections are sorted by kind. With none of a database kind, it returns an empty result
// without asking the server. Failing station or poll-group listings throw std::runtime_error.
// fFailures is reset, and each store is tallied as stored or refused.
TParameterTransfer::TFileOnly TParameterTransfer::StoreFileOnlyObjects() {
    TFileOnly result;
    // What the file has: the database's objects with sections of their own.
    TNameSet fileStations, filePollGroups;
    std::map<std::string, TNameSet, TLessNoCase> fileSensors;
    std::map<std::string, std::set<std::pair<std::string, std::string>>, TLessNoCase> fileDecodes;
    for (const TIniSection* section : fSetup.Image().Sections()) {
        const TDatabaseTopic topic = ClassifyDatabaseTopic(section->Name);
        switch (topic.Kind) {
        case TDatabaseTopicKind::Station:
            fileStations.emplace(topic.Station);
            break;
        case TDatabaseTopicKind::Sensor:
            fileSensors[std::string(topic.Station)].emplace(topic.Name);
            break;
        case TDatabaseTopicKind::Decode: {
            // The kind is the section name up to its first colon, so decodes are told apart by
            // topic.
            const std::string_view kind = section->Name.substr(0, section->Name.find(':'));
            fileDecodes[std::string(topic.Station)].emplace(kind, topic.Name);
            break;
        }
        case TDatabaseTopicKind::PollGroup:
            filePollGroups.emplace(topic.Name);
            break;
        default:
            break;
        }
    }
    if (fileStations.empty() && fileSensors.empty() && fileDecodes.empty() &&
        filePollGroups.empty())
        return result;

    TNameList listed;
    std::string error;
    if (!fServer.ListStations(false, listed, error))
        throw std::runtime_error(error);
    const TNameSet databaseStations = NameSet(listed);
    fFailures = 0;
    auto count = [&](bool stored, std::size_t& counter) {
        if (stored)
            ++counter;
        else
            ++result.Refused;
    };

    // Stations, templates first as an import takes them; a station in both lists
    // once.
    std::string templates, stations;
    fSetup.GetSetupValue("General,DefaultStations", "", templates);
    fSetup.GetSetupValue("General,Stations", "", stations);
    TNameSet done;
    // A station the database has, or one without a section, is skipped, and done lets each name
    // through only once. Membership in DefaultStations picks the template path.
    for (const std::string& name : ListElements(templates + "," + stations)) {
        if (databaseStations.contains(name) || !fileStations.contains(name) ||
            !done.emplace(name).second)
            continue;
        count(ListPosition(name, templates) > 0 ? StoreTemplateStation(name)
                                                : StoreListedStation(name),
              result.Stations);
    }

    // Sensors and decode chains of the stations the database has.
    for (const std::string& station : databaseStations) {
        const auto sensors = fileSensors.find(station);
        const auto decodes = fileDecodes.find(station);
        if (sensors == fileSensors.end() && decodes == fileDecodes.end())
            continue;
        std::vector<TGenServer::TStationSensor> held;
        std::vector<std::string> errors;
        // If the read fails, held may be empty, and then every sensor with a section is stored as
        // new.
        fServer.ReadStationSensors(station, held, errors);
        std::string stationTemplate, sensorList;
        fSetup.GetSetupValue("-STATION:" + station + ",Template", "", stationTemplate);
        fSetup.GetSetupValue("-STATION:" + station + ",Sensors", "", sensorList);
        auto heldSensor = [&](std::string_view name) {
            return std::find_if(held.begin(), held.end(),
                                [&](const auto& sensor) { return EqualNoCase(sensor.Name, name); });
        };
        InBatch([&] {
            for (const std::string& sensor : ListElements(sensorList)) {
                const auto inDatabase = heldSensor(sensor);
                if (inDatabase == held.end()) {
                    if (sensors != fileSensors.end() && sensors->second.contains(sensor))
                        count(StoreSensor(station, sensor, stationTemplate), result.Sensors);
                    continue;
                }
                // A sensor the database has, without a chain the file has.
                if (decodes == fileDecodes.end())
                    continue;
                // A chain is stored only when the file has that topic's first entry for the
                // sensor, and the database holds no non-empty chain of that topic.
                for (const char* topic : kDecodeTopics) {
                    const bool inFile = std::any_of(decodes->second.begin(), decodes->second.end(),
                                                    [&](const auto& entry) {
                                                        return EqualNoCase(entry.first, topic) &&
                                                               EqualNoCase(entry.second, sensor);
                                                    });
                    const bool heldChain = std::any_of(
                        inDatabase->Chains.begin(), inDatabase->Chains.end(),
                        [&](const auto& chain) {
                            return EqualNoCase(chain.Topic, topic) && !chain.Entries.empty();
                        });
                    if (!inFile || heldChain)
                        continue;
                    const std::size_t failures = fFailures;
                    StoreDecodeChains(station, sensor, topic);
                    count(fFailures == failures, result.DecodeChains);
                }
            }
        });
    }

    // Poll groups.
    TNameList groups;
    if (!fServer.ListPollGroups(false, groups, error))
        throw std::runtime_error(error);
    const TNameSet databaseGroups = NameSet(groups);
    std::string groupList;
    fSetup.GetSetupValue("RTUServer,PollGroups", "", groupList);
    // Only groups on the file's list that the database lacks and that have a section are stored.
    for (const std::string& number : ListElements(groupList))
        if (!databaseGroups.contains(number) && filePollGroups.contains(number))
            count(StorePollGroup(number), result.PollGroups);
    return result;
}

void TParameterTransfer::Fail(std::string_view line) {
    ++fFailures;
    // An empty error text is logged as a generic refusal, so every failure leaves a line.
    Log(line.empty() ? std::string_view("The parameter database refused a write") : line);
}

// A failing listing throws with the error text instead of returning false. True when the database
// has any station or any poll group.
bool DatabaseHoldsParameters(TGenServer& server, std::string& error) {
    TNameList stations, groups;
    if (!server.ListStations(false, stations, error) ||
        !server.ListPollGroups(false, groups, error))
        throw std::runtime_error(error);
    return !stations.empty() || !groups.empty();
}

// True when any of the three lists holds more than blanks.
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
