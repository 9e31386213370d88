/*
 * Adds stations, sensors, COM ports, poll groups and data store groups with their default records,
 * and builds the short arrays the client's list views show for each kind of object. Every add
 * first refuses a topic that already holds any item. Stations, sensors and poll groups then go
 * through AddToStoreAndDatabase, which writes the store before the parameter database and drops
 * the topic again when the database refuses. Each summary reads its items with defaults through
 * Read inside Summary, so any exception turns the whole array into Null.
 */
#include "channels/com/AddObjects.h"

#include "channels/com/NBSetupCom.h"
#include "platform/core/TextCase.h"
#include "records/GroupRecords.h"
#include "records/PortRecords.h"
#include "records/SensorRecords.h"
#include "records/StationRecords.h"
#include "records/SystemRecords.h"
#include "records/ValueText.h"
#include "store/TextHelpers.h"
#include "store/TimeModel.h"

#include <exception>

namespace nb {

namespace {

// An add writes a whole record of defaults, which resets every setting of an object
// that is already there: an object whose topic holds any item is refused instead.
void RefuseExisting(IComOwner& owner, const std::string& topic, const std::string& what) {
    // Any item under "topic," counts, whatever it holds; without a store nothing is found, so the
    // add is not refused here.
    bool found = false;
    if (TNBSetupDatabase* store = owner.Access().Store())
        store->ForEachWithPrefix(topic + ",", [&](const TDataItem&) { found = true; });
    if (found)
        throw TComError{E_FAIL, what + " already exists; nothing was changed."};
}

// The objects the parameter database keeps are added to the store and the
// database together or not at all: without a database nothing is written, and
// when the database refuses the record the store write is taken back (the topic
// was empty before, see RefuseExisting).
template <class WriteStore, class WriteDatabase>
void AddToStoreAndDatabase(IComOwner& owner, const std::string& topic, const std::string& what,
                           WriteStore writeStore, WriteDatabase writeDatabase) {
    RefuseExisting(owner, topic, what);
    // The database check comes after the existence check, so an existing object is reported as
    // existing even when no database is connected.
    if (!owner.DatabaseConnected())
        throw TComError{E_UNEXPECTED, "No parameter database is connected: " + what +
                                          " was not added; nothing was changed."};
    writeStore();
    std::string reason;
    // A false result and a thrown std::exception lead to the same rollback; only the reason text
    // in the TComError differs.
    try {
        if (writeDatabase())
            return;
        reason = "the write failed";
    } catch (const std::exception& error) {
        reason = error.what();
    }
    owner.Access().DropTopic(topic);
    throw TComError{E_FAIL, "The parameter database refused " + what + " (" + reason +
                                "): it was not added and the setup is as it was."};
}

} // namespace

// The name is checked before the defaults are built, and the store write and the database write
// use the same record.
void AddStation(IComOwner& owner, std::string_view station) {
    RequireName(station, "station");
    TStationSetup record;
    DefaultStationSetup(station, record);
    AddToStoreAndDatabase(
        owner, StationTopic(station), "Station " + std::string(station),
        [&] { WriteStationSetup(owner.Access(), station, record); },
        [&] { return owner.DatabaseWriteStation(record); });
}

void AddSensor(IComOwner& owner, std::string_view station, std::string_view sensor) {
    RequireName(station, "station");
    RequireName(sensor, "sensor");
    TSensorSetup record;
    DefaultSensorSetup(station, sensor, record);
    AddToStoreAndDatabase(
        owner, SensorTopic(station, sensor),
        "Sensor " + std::string(station) + "." + std::string(sensor),
        [&] { WriteSensorSetup(owner.Access(), station, sensor, record); },
        [&] { return owner.DatabaseWriteSensor(record); });
}

// COM ports are kept in the store only, under a topic that is the port name itself. The type is
// set after the existence check from the position of typeText: "MODEM" gives 3, and an unlisted
// text gives 0.
void AddComPort(IComOwner& owner, std::string_view typeText, std::string_view port) {
    RequireName(port, "port");
    TComSetup record;
    DefaultComSetup(port, record);
    RefuseExisting(owner, std::string(port), "Port " + std::string(port));
    record.Type = static_cast<std::uint8_t>(
        ListPosition(typeText, "DIRECT,RADIO,MODEM,VIRTUAL,SMS MODEM,SOCKET"));
    WriteComSetup(owner.Access(), port, record);
}

void AddPollGroup(IComOwner& owner, std::string_view group) {
    RequireName(group, "poll group");
    TPollGroupSetup record;
    // A poll group's defaults are built from the site as well as its name.
    DefaultPollGroupSetup(owner.Access().Site(), group, record);
    AddToStoreAndDatabase(
        owner, PollGroupTopic(group), "Poll group " + std::string(group),
        [&] { WritePollGroupSetup(owner.Access(), group, record); },
        [&] { return owner.DatabaseWritePollGroup(record); });
}

// Like ports, data store groups are written to the store only.
void AddDataStoreGroup(IComOwner& owner, std::string_view group) {
    RequireName(group, "data store group");
    TDataStoreGroupSetup record;
    DefaultDataStoreGroupSetup(owner.Access().Site(), group, record);
    RefuseExisting(owner, StoreGroupTopic(group), "Data store group " + std::string(group));
    WriteDataStoreGroupSetup(owner.Access(), group, record);
}

namespace {

// Reads topic,item with template fallback; the default when found nowhere.
std::string Read(IComOwner& owner, std::string_view topic, std::string_view item,
                 std::string_view defaultValue, bool* found = nullptr) {
    std::string value;
    const bool ok = owner.Access().GetSetupValue(std::string(topic) + "," + std::string(item),
                                                 defaultValue, value);
    // found lets a caller tell a stored value from the default, as MuxPortListDetails does.
    if (found)
        *found = ok;
    return value;
}

std::string Modified(IComOwner& owner, std::string_view topic) {
    // A topic with no Modified item shows the current time as its modification text.
    return Read(owner, topic, "Modified", DateTimeText(NowEpochSeconds()));
}

// Enable: true only for an item holding "YES" in any letter case; a topic without
// the item reads as not enabled.
bool Enabled(IComOwner& owner, std::string_view topic) {
    return ToUpperAscii(Read(owner, topic, "Enable", "")) == "YES";
}

// Builds a summary, giving Null when anything fails.
template <class Build> TVariant Summary(Build build) {
    try {
        // build runs inside the try, so any std::exception thrown while building gives Null rather
        // than a partial array.
        return TVariant::Array(build());
    } catch (const std::exception&) {
        return TVariant::Null();
    }
}

TVariant T(std::string text) {
    return TVariant::Text(std::move(text));
}

} // namespace

TVariant StationListDetails(IComOwner& owner, std::string_view name) {
    return Summary([&] {
        const std::string topic(name);
        std::string siteType = Read(owner, topic, "SiteType", "NONE");
        // Listing a station rewrites a stored QUORLITE site type to RX30, so later reads see RX30;
        // without a store, only the returned text changes.
        if (siteType == "QUORLITE") {
            siteType = "RX30";
            if (TNBSetupDatabase* store = owner.Access().Store())
                store->SetValue(topic + ",SiteType", siteType);
        }
        const TGeneralSetup& general = owner.SystemGeneral();
        std::string port;
        // The port column follows the system's general setup: the station's ComPort when RtuServer
        // or MBRtuServer is set, the fixed text DDRGS when only Mux is set, otherwise empty.
        if (general.RtuServer || general.MBRtuServer)
            port = Read(owner, topic, "ComPort", "");
        else if (general.Mux)
            port = "DDRGS";
        return std::vector<TVariant>{T(topic), T(siteType), T(port), T(Modified(owner, topic)),
                                     TVariant::Bool(Enabled(owner, topic))};
    });
}

TVariant RtuPortListDetails(IComOwner& owner, std::string_view name) {
    return Summary([&] {
        const std::string topic(name);
        return std::vector<TVariant>{T(topic), T(Read(owner, topic, "Type", "NONE")),
                                     T(Modified(owner, topic)), T(Read(owner, topic, "Baud", "0")),
                                     T(Read(owner, topic, "ComProtocol", "RLP"))};
    });
}

TVariant MuxPortListDetails(IComOwner& owner, std::string_view name) {
    return Summary([&] {
        const std::string topic = MuxTopic(name);
        bool found = false;
        // The type text is shown even when it is the default, but only a stored type selects the
        // port and baud: when found is false, position is 0 and both stay empty.
        const std::string type = Read(owner, topic, "DDRGSType", "100-BPS DDRGS", &found);
        const int position = found ? ListPosition(type, "100-BPS DDRGS,HDR DDRGS,DSR DRGS") : 0;
        std::string port, baud;
        // The first two types use a serial port and baud (9600 by default); DSR DRGS, position 3,
        // uses an IP port (5010 by default) and no baud.
        if (position == 1 || position == 2) {
            port = Read(owner, topic, "ComPort", "");
            baud = Read(owner, topic, "Baud", "9600");
        } else if (position == 3) {
            port = Read(owner, topic, "IPPort", "5010");
        }
        // Unlike the other summaries, the first column is the port rather than the name, and the
        // last column is always empty.
        return std::vector<TVariant>{T(port), T(type), T(Modified(owner, topic)), T(baud), T("")};
    });
}

TVariant PollGroupListDetails(IComOwner& owner, std::string_view name) {
    return Summary([&] {
        const std::string topic(name);
        return std::vector<TVariant>{T(topic),
                                     T(Read(owner, topic, "PollType", "NONE")),
                                     T(Read(owner, topic, "BaseTime", "00:00:00")),
                                     T(Read(owner, topic, "Interval", "00:00:00")),
                                     T(Read(owner, topic, "Description", "")),
                                     T(Modified(owner, topic)),
                                     TVariant::Bool(Enabled(owner, topic))};
    });
}

TVariant DataStoreGroupListDetails(IComOwner& owner, std::string_view name) {
    return Summary([&] {
        const std::string topic(name);
        const std::string source = Read(owner, topic, "DataSource", "NONE");
        std::string path;
        // The source's position picks the path item. DESKDB reads DataPath; ORACLE, ACCESS,
        // SQLSERVER, HDB and INSQL read ODBCSource; LOGGER, EXCEL and XML read LogPath. An
        // unlisted source, such as the default NONE at position 0, leaves the path empty.
        switch (ListPosition(source, "DESKDB,ORACLE,LOGGER,ACCESS,EXCEL,XML,SQLSERVER,HDB,INSQL")) {
        case 1:
            path = Read(owner, topic, "DataPath", "");
            break;
        case 2:
        case 4:
        case 7:
        case 8:
        case 9:
            path = Read(owner, topic, "ODBCSource", "");
            break;
        case 3:
        case 5:
        case 6:
            path = Read(owner, topic, "LogPath", "");
            break;
        default:
            break;
        }
        return std::vector<TVariant>{T(topic), T(source), T(path), T(Modified(owner, topic)),
                                     TVariant::Bool(Enabled(owner, topic))};
    });
}

} // namespace nb
