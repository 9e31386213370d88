/*
 * Builds one table that maps each automation method name to a handler, and dispatches client calls
 * through it. A handler gets the owner, the event channel (which may be null) and the call; it
 * reads arguments with call.Text or call.In, puts replies in call.Out and usually logs a request
 * line through the owner. Members() builds the table once, on first use, from six groups of
 * registrations, and Serves, ServedMembers and Call all look names up in it. Call checks argument
 * sizes, runs the handler and then commits to the parameter database. Any thrown error becomes an
 * HRESULT, with call.Error set and call.Out cleared. Advise and Unadvise keep the object's sink
 * list, keyed by cookie.
 */
#include "channels/ClientLimits.h"
#include "channels/com/AddObjects.h"
#include "channels/com/ComEvents.h"
#include "channels/com/NBSetupCom.h"
#include "records/RecordArrays.h"
#include "records/StationRecords.h"
#include "store/Formatter.h"
#include "store/TopicEditing.h"

#include <QHash>
#include <exception>

// The members of the automation interface that the objects serve, by method name.

namespace nb {
namespace {

using THandler = std::function<void(IComOwner&, TComEvents*, TComCall&)>;

// Converts a client's array into a record of zeros and empties; the conversion's
// failure is the member's.
template <class R> R RecordFromClient(const TVariant& array) {
    // Value-initialised, so every field starts at zero or empty before the conversion fills it.
    R record{};
    // Succeeded decides on the HRESULT. The thrown code reaches the client unchanged, because Call
    // passes through any negative TComError code.
    if (const HRESULT hr = ArrayToRecord(array, record); !Succeeded(hr))
        throw TComError{hr, "The record array does not convert: wrong shape or element type."};
    return record;
}

// The defaults of a record kind that takes nothing from the site.
template <class R> std::function<void(const TSetupSite&, R&)> SiteFree(void (*defaults)(R&)) {
    // Adapts a defaults function that takes only the record to the (site, record) shape AddRecord
    // expects; the site is ignored. The function pointer is captured by value.
    return [defaults](const TSetupSite&, R& record) { defaults(record); };
}

// Record members without a key: the read always gives a record.
template <class R>
void AddRecord(QHash<QString, THandler>& members, const char* name,
               std::function<void(const TSetupSite&, R&)> defaults, void (*read)(TSetupAccess&, R&),
               void (*write)(TSetupAccess&, const R&), std::string getLine, std::string putLine) {
    // Defaults are filled first and the read then overlays them, so any field the store lacks
    // keeps its default. The lambda captures by value, so the line texts and function pointers
    // live inside the handler.
    members.insert(QStringLiteral("Get") + name,
                   [=](IComOwner& owner, TComEvents*, TComCall& call) {
                       R record;
                       defaults(owner.Access().Site(), record);
                       read(owner.Access(), record);
                       call.Out = {RecordToArray(record)};
                       owner.RequestLine(getLine);
                   });
    // The conversion runs before write, so a malformed array throws and nothing is written. The
    // change line is logged only after a write that did not throw.
    members.insert(QStringLiteral("Set") + name,
                   [=](IComOwner& owner, TComEvents*, TComCall& call) {
                       write(owner.Access(), RecordFromClient<R>(call.In.at(0)));
                       owner.RequestLine(putLine);
                   });
}

// Record members whose read reports whether the keyed topic exists: a missing one
// gives Null. keys is the number of key arguments; lineKey joins them for the lines.
template <class R, std::size_t N> struct TKeyed {
    std::function<void(const TSetupSite&, const std::array<std::string, N>&, R&)> Defaults;
    std::function<bool(TSetupAccess&, const std::array<std::string, N>&, R&)> Read;
    std::function<void(TSetupAccess&, const std::array<std::string, N>&, const R&)> Write;
    std::string GetLine, PutLine;
    // Turns the keys into the text appended to GetLine or PutLine; with StationDotSensor, keys
    // {"S1","T2"} give "S1.T2".
    std::function<std::string(const std::array<std::string, N>&)> LineKey;
    // What each key names, for the error when a put gives it empty; none for a
    // record whose key may be empty.
    std::array<const char*, N> KeyNames{};
};

// Takes the first N arguments as text, in order. For a Get these are all the arguments; for a Set,
// the record array follows at index N.
template <std::size_t N> std::array<std::string, N> Keys(const TComCall& call) {
    std::array<std::string, N> keys;
    for (std::size_t i = 0; i < N; ++i)
        keys[i] = call.Text(i);
    return keys;
}

template <class R, std::size_t N>
void AddKeyedRecord(QHash<QString, THandler>& members, const char* name, TKeyed<R, N> m) {
    // When Read returns false, the reply is Null even though defaults were already filled. The
    // request line is written whether or not the topic exists.
    members.insert(QStringLiteral("Get") + name,
                   [=](IComOwner& owner, TComEvents*, TComCall& call) {
                       const auto keys = Keys<N>(call);
                       R record;
                       m.Defaults(owner.Access().Site(), keys, record);
                       call.Out = {m.Read(owner.Access(), keys, record) ? RecordToArray(record)
                                                                        : TVariant::Null()};
                       owner.RequestLine(m.GetLine + m.LineKey(keys));
                   });
    // Every key with a name in KeyNames is checked by RequireName before the record is converted.
    // KeyNames{} starts all null, so a kind that gives no names skips the check.
    members.insert(QStringLiteral("Set") + name,
                   [=](IComOwner& owner, TComEvents*, TComCall& call) {
                       const auto keys = Keys<N>(call);
                       for (std::size_t i = 0; i < N; ++i)
                           if (m.KeyNames[i])
                               RequireName(keys[i], m.KeyNames[i]);
                       m.Write(owner.Access(), keys, RecordFromClient<R>(call.In.at(N)));
                       owner.RequestLine(m.PutLine + m.LineKey(keys));
                   });
}

// Line key of a single-key record: the key itself.
std::string First(const std::array<std::string, 1>& k) {
    return k[0];
}
// Line key of station and sensor: {"S1","T2"} gives "S1.T2".
std::string StationDotSensor(const std::array<std::string, 2>& k) {
    return k[0] + "." + k[1];
}

// Registers a Get and a Set member for each record kind below; each name is formed as "Get"/"Set"
// plus the kind.
void AddRecordMembers(QHash<QString, THandler>& m) {
    AddRecord<TGeneralSetup>(m, "GeneralSetup", DefaultGeneralSetup, ReadGeneralSetup,
                             WriteGeneralSetup, "COM Data request for General Setup",
                             "COM Data change for General Setup");
    AddRecord<TRTUServerSetup>(m, "RTUServerSetup", DefaultRTUServerSetup, ReadRTUServerSetup,
                               WriteRTUServerSetup, "COM Data request for Rtu Server Setup",
                               "COM Data change for Rtu Server Setup");
    AddRecord<TDecoderSetup>(m, "DecoderSetup", DefaultDecoderSetup, ReadDecoderSetup,
                             WriteDecoderSetup, "COM Data request for Decoder Setup",
                             "COM Data change for Decoder Setup");
    // These three kinds take defaults without the site, so SiteFree fits them to AddRecord's
    // signature.
    AddRecord<TDataServerSetup>(m, "DataServerSetup", SiteFree(DefaultDataServerSetup),
                                ReadDataServerSetup, WriteDataServerSetup,
                                "COM Data request for Data Server Setup",
                                "COM Data change for Data Server Setup");
    AddRecord<TDAPSSetup>(m, "DAPSSetup", SiteFree(DefaultDAPSSetup), ReadDAPSSetup, WriteDAPSSetup,
                          "COM Data request for DAPS Setup", "COM Data change for DAPS Setup");
    AddRecord<TDDSSetup>(m, "DDSSetup", SiteFree(DefaultDDSSetup), ReadDDSSetup, WriteDDSSetup,
                         "COM Data request for DDS Setup", "COM Data change for DDS Setup");
    AddRecord<TXLinkSetup>(m, "XLinkSetup", DefaultXLinkSetup, ReadXLinkSetup, WriteXLinkSetup,
                           "COM Data request for XLink Setup", "COM Data change for XLink Setup");

    using K1 = std::array<std::string, 1>;
    using K2 = std::array<std::string, 2>;
    using K3 = std::array<std::string, 3>;
    // Station records take one key, the station, which a Set refuses when empty.
    AddKeyedRecord<TStationSetup, 1>(
        m, "StationSetup",
        {[](const TSetupSite&, const K1& k, TStationSetup& r) { DefaultStationSetup(k[0], r); },
         [](TSetupAccess& a, const K1& k, TStationSetup& r) {
             return ReadStationSetup(a, k[0], r);
         },
         [](TSetupAccess& a, const K1& k, const TStationSetup& r) {
             WriteStationSetup(a, k[0], r);
         },
         "COM Data request for Station Setup for ",
         "COM Data change for Station Setup for ",
         First,
         {"station"}});
    AddKeyedRecord<TSensorSetup, 2>(
        m, "SensorSetup",
        {[](const TSetupSite&, const K2& k, TSensorSetup& r) { DefaultSensorSetup(k[0], k[1], r); },
         [](TSetupAccess& a, const K2& k, TSensorSetup& r) {
             return ReadSensorSetup(a, k[0], k[1], r);
         },
         [](TSetupAccess& a, const K2& k, const TSensorSetup& r) {
             WriteSensorSetup(a, k[0], k[1], r);
         },
         "COM Data request for Sensor Setup for ",
         "COM Data change for Sensor Setup for ",
         StationDotSensor,
         {"station", "sensor"}});
    AddKeyedRecord<TComSetup, 1>(
        m, "ComSetup",
        {[](const TSetupSite&, const K1& k, TComSetup& r) { DefaultComSetup(k[0], r); },
         [](TSetupAccess& a, const K1& k, TComSetup& r) { return ReadComSetup(a, k[0], r); },
         [](TSetupAccess& a, const K1& k, const TComSetup& r) { WriteComSetup(a, k[0], r); },
         "COM Data request for Com Setup for ",
         "COM Data change for Com Setup for ",
         First,
         {"port"}});
    // A receiver's read always gives a record; its write takes the name from it.
    AddKeyedRecord<TMuxSetup, 1>(
        m, "MuxSetup",
        {[](const TSetupSite&, const K1& k, TMuxSetup& r) { DefaultMuxSetup(k[0], r); },
         [](TSetupAccess& a, const K1& k, TMuxSetup& r) {
             // ReadMuxSetup's result is not used and true is returned, so GetMuxSetup never
             // replies Null. The write ignores the key, the line key is empty and KeyNames stays
             // null, so no key is checked.
             ReadMuxSetup(a, k[0], r);
             return true;
         },
         [](TSetupAccess& a, const K1&, const TMuxSetup& r) { WriteMuxSetup(a, r); },
         "COM Data request for Mux Setup", "COM Data change for Mux Setup",
         [](const K1&) { return std::string(); }});
    // Three keys: decode kind, station, sensor. The line shows only station.sensor, so keys
    // {"K","S1","T2"} log "…for S1.T2".
    AddKeyedRecord<TSensorDecodeSetup, 3>(
        m, "SensorDecodeSetup",
        {[](const TSetupSite&, const K3& k, TSensorDecodeSetup& r) {
             DefaultSensorDecodeSetup(k[0], k[1], k[2], r);
         },
         [](TSetupAccess& a, const K3& k, TSensorDecodeSetup& r) {
             return ReadSensorDecodeSetup(a, k[0], k[1], k[2], r);
         },
         [](TSetupAccess& a, const K3& k, const TSensorDecodeSetup& r) {
             WriteSensorDecodeSetup(a, k[0], k[1], k[2], r);
         },
         "COM Data request for Sensor Decode Setup for ",
         "COM Data change for Sensor Decode Setup for ",
         [](const K3& k) { return k[1] + "." + k[2]; },
         {"decode kind", "station", "sensor"}});
    // Poll group defaults, like data store group defaults below, depend on the site as well as the
    // key.
    AddKeyedRecord<TPollGroupSetup, 1>(
        m, "PollGroupSetup",
        {[](const TSetupSite& site, const K1& k, TPollGroupSetup& r) {
             DefaultPollGroupSetup(site, k[0], r);
         },
         [](TSetupAccess& a, const K1& k, TPollGroupSetup& r) {
             return ReadPollGroupSetup(a, k[0], r);
         },
         [](TSetupAccess& a, const K1& k, const TPollGroupSetup& r) {
             WritePollGroupSetup(a, k[0], r);
         },
         "COM Data request for Poll Group Setup for ",
         "COM Data change for PollGroup Setup for ",
         First,
         {"poll group"}});
    AddKeyedRecord<TDataStoreGroupSetup, 1>(
        m, "DataStoreGroupSetup",
        {[](const TSetupSite& site, const K1& k, TDataStoreGroupSetup& r) {
             DefaultDataStoreGroupSetup(site, k[0], r);
         },
         [](TSetupAccess& a, const K1& k, TDataStoreGroupSetup& r) {
             return ReadDataStoreGroupSetup(a, k[0], r);
         },
         [](TSetupAccess& a, const K1& k, const TDataStoreGroupSetup& r) {
             WriteDataStoreGroupSetup(a, k[0], r);
         },
         "COM Data request for Data Store Group Setup for ",
         "COM Data change for Data StoreGroup Setup for ",
         First,
         {"data store group"}});
}

void AddItemMembers(QHash<QString, THandler>& m) {
    // The TAutoAddOff guard sits in its own block so it lasts only for the lookup. An unknown item
    // replies "ERROR", while the log line shows whatever text value holds.
    m.insert("GetSingleItem", [](IComOwner& owner, TComEvents*, TComCall& call) {
        std::string value;
        bool found;
        {
            TAutoAddOff autoAddOff(owner.Access());
            found = owner.Access().GetSetupValue(call.Text(0), "", value);
        }
        call.Out = {TVariant::Text(found ? value : "ERROR")};
        owner.RequestLine("COM Data Request for " + call.Text(0) + " - " + value);
    });
    // The line is logged before the write, so it appears even when SetSetupValue throws.
    m.insert("SetSingleItem", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Data changed for " + call.Text(0) + " - " + call.Text(1));
        owner.Access().SetSetupValue(call.Text(0), call.Text(1));
    });
    m.insert("AddTopicItem", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Request Add Topic|Item for " + call.Text(0) + "," + call.Text(1) +
                          " - " + call.Text(2));
        owner.Access().SetTopicItem(call.Text(0), call.Text(1), call.Text(2));
    });
    // The name is checked before the store is touched. With no store nothing is added, yet the
    // call still goes on to the commit and can succeed.
    m.insert("AddNewItem", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Request Add New Item - " + call.Text(0));
        owner.Access().RequireStorableName(call.Text(0));
        if (TNBSetupDatabase* store = owner.Access().Store()) {
            store->AddItem(call.Text(0));
            store->SetModified(call.Text(0), true);
        }
    });
    // Replies true only when the item is found and its value came from a template; the value
    // itself is discarded.
    m.insert("FromTemplate", [](IComOwner& owner, TComEvents*, TComCall& call) {
        bool fromTemplate = false;
        bool found;
        {
            TAutoAddOff autoAddOff(owner.Access());
            std::string value;
            found = owner.Access().GetSetupValue(call.Text(0), "", value, &fromTemplate);
        }
        call.Out = {TVariant::Bool(found && fromTemplate)};
        owner.RequestLine("COM Request of Template Status of " + call.Text(0));
    });
    m.insert("SetItemLink", [](IComOwner& owner, TComEvents*, TComCall& call) {
        const std::string& item = call.Text(1);
        owner.Access().RequireStorableName(item);
        bool linked = false;
        std::string why;
        try {
            if (TNBSetupDatabase* store = owner.Access().Store()) {
                if (!store->ItemExists(item))
                    store->AddItem(item);
                linked = store->AddLink(item, call.Text(0));
            }
        } catch (const std::exception& error) {
            why = std::string(" - ") + error.what();
        }
        if (linked)
            owner.RequestLine("COM Data request for Item link for " + item);
        else
            owner.ErrorLine("Error 303: COM Data request for Item link failed - " + item + why);
    });
}

void AddOtherMembers(QHash<QString, THandler>& m) {
    // A nonzero second argument is passed to LoadSetup as true; a false result fails the call with
    // E_FAIL.
    m.insert("LoadSetup", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Request Load new INI file - " + call.Text(0));
        if (!owner.LoadSetup(call.Text(0), call.In.at(1).SignedValue() != 0))
            throw TComError{E_FAIL, "The setup file " + call.Text(0) +
                                        " could not be loaded; the status log says why."};
    });
    // The failure text comes from LastSaveError, read right after the save attempt.
    m.insert("SaveINIFile", [](IComOwner& owner, TComEvents*, TComCall&) {
        owner.RequestLine("COM Request to Save INI file");
        if (!owner.SaveSetup())
            throw TComError{E_FAIL, "The setup was not saved: " + owner.LastSaveError()};
    });
    // The reply is the same time stamp text the heart beat sends.
    m.insert("IsAlive", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Data request for application heartbeat - ");
        call.Out = {TVariant::Text(HeartBeatText())};
    });
    // Two outputs, user then access; no request line is logged.
    m.insert("CurrentUser", [](IComOwner& owner, TComEvents*, TComCall& call) {
        std::string user, access;
        owner.CurrentUser(user, access);
        call.Out = {TVariant::Text(user), TVariant::Text(access)};
    });
    // Accepted and ignored, as clients expect of them.
    for (const char* name : {"RenameTopicItem", "RenameStation", "RenameSensor"})
        m.insert(name, [](IComOwner&, TComEvents*, TComCall&) {});
    // The line shows only argument 0, while both arguments go to AssignTemplate.
    m.insert("AssignTemplate", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Request Assign Template - " + call.Text(0) + " ");
        AssignTemplate(owner.Access(), call.Text(0), call.Text(1));
    });
    m.insert("UnAssignTemplate", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Request Unassign Template - " + call.Text(1));
        UnAssignTemplate(owner.Access(), call.Text(0), call.Text(1));
    });
}

// The events a member raises need the event channel; without one (an object made
// outside the server) the member fails.
TComEvents& EventsOf(TComEvents* events) {
    // Called before raising, so with no channel the call fails with E_UNEXPECTED and nothing is
    // raised.
    if (!events)
        throw TComError{E_UNEXPECTED, "No event channel."};
    return *events;
}

void AddNotificationMembers(QHash<QString, THandler>& m) {
    // Both names register the same handler, which raises ResetAll with argument 0 as the AppID.
    for (const char* name : {"ResetParams", "ResetAllParams"})
        m.insert(name, [](IComOwner&, TComEvents* e, TComCall& call) {
            EventsOf(e).RaiseResetAll(call.Text(0));
        });
    m.insert("AppShutdown", [](IComOwner&, TComEvents* e, TComCall& call) {
        EventsOf(e).RaiseShutdown(call.Text(0));
    });
    m.insert("ResetCOMParams", [](IComOwner&, TComEvents* e, TComCall& call) {
        EventsOf(e).RaiseResetCOM(call.Text(0));
    });
    m.insert("ResetDecoderParms", [](IComOwner&, TComEvents* e, TComCall& call) {
        EventsOf(e).RaiseDecoder(call.Text(0));
    });
    // These send LastAppID; their own AppID is not used.
    m.insert("ResetMuxParms", [](IComOwner&, TComEvents* e, TComCall&) { EventsOf(e).RaiseMux(); });
    m.insert("ResetRtuServerParms",
             [](IComOwner&, TComEvents* e, TComCall&) { EventsOf(e).RaiseRtuServer(); });
    m.insert("ResetDAPSParms",
             [](IComOwner&, TComEvents* e, TComCall&) { EventsOf(e).RaiseDAPS(); });
    m.insert("ResetDDSParams",
             [](IComOwner&, TComEvents* e, TComCall&) { EventsOf(e).RaiseDDS(); });
    // Uses arguments 1 to 3 as topic, station and sensor; argument 0 is not read.
    m.insert("ResetSensorDecodeParms", [](IComOwner&, TComEvents* e, TComCall& call) {
        EventsOf(e).RaiseSensorDecode(call.Text(1), call.Text(2), call.Text(3));
    });
    m.insert("SetItemChange", [](IComOwner&, TComEvents* e, TComCall& call) {
        EventsOf(e).RaiseItemChange(call.Text(0), call.Text(1), call.Text(2));
    });
    // pollGroupsOnly is fixed per name at registration: true only for ResetDBPollGroups. The
    // refresh runs before the ResetAll event is raised.
    for (const char* name : {"ResetDBParams", "ResetDBPollGroups"})
        m.insert(name, [pollGroupsOnly = std::string_view(name) == "ResetDBPollGroups"](
                           IComOwner& owner, TComEvents* e, TComCall& call) {
            owner.RequestLine("Refresh parameters from database command received.");
            owner.RefreshFromDatabase(pollGroupsOnly);
            EventsOf(e).RaiseResetAll(call.Text(0));
        });
    // Goes to TComEvents::UserLoginChange, not a Raise method; its boolean result is dropped.
    m.insert("UserLoginChange", [](IComOwner&, TComEvents* e, TComCall& call) {
        EventsOf(e).UserLoginChange(call.Text(0), call.Text(1), call.Text(2));
    });
}

// A delete the parameter database refused is a failure for the client, not a
// silent success.
void Refused(bool done, const std::string& what) {
    // A false result throws E_FAIL with the description of what was refused, e.g. "station S1".
    if (!done)
        throw TComError{E_FAIL, "The parameter database refused to delete " + what + "."};
}

void AddEditingMembers(QHash<QString, THandler>& m) {
    // Two keys, topic and item; the result of DeleteTopicItem is not checked here.
    m.insert("DeleteTopicItem", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Request to Delete Item for " + call.Text(0) + "," + call.Text(1));
        DeleteTopicItem(owner.Access(), owner.EditHost(), call.Text(0), call.Text(1));
    });
    m.insert("DeleteStation", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Request Delete Station - " + call.Text(0));
        Refused(DeleteStation(owner.Access(), owner.EditHost(), call.Text(0)),
                "station " + call.Text(0));
    });
    m.insert("DeleteSensor", [](IComOwner& owner, TComEvents*, TComCall& call) {
        // The formatted name is used in both the request line and the refusal message.
        const std::string name = FormatText("%p.%p", call.Text(0), call.Text(1));
        owner.RequestLine("COM Request Delete Sensor - " + name);
        Refused(DeleteSensor(owner.Access(), owner.EditHost(), call.Text(0), call.Text(1)),
                "sensor " + name);
    });
    m.insert("DeleteComPort", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Request Delete Com Port - " + call.Text(0));
        DeleteComPort(owner.Access(), owner.EditHost(), call.Text(0));
    });
    m.insert("DeletePollGroup", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Request Delete Poll Group - " + FormatText("%p", call.Text(0)));
        Refused(DeletePollGroup(owner.Access(), owner.EditHost(), call.Text(0)),
                "poll group " + call.Text(0));
    });
    m.insert("DeleteDataStoreGroup", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Request Delete Data Store Group - " +
                          FormatText("%p", call.Text(0)));
        DeleteDataStoreGroup(owner.Access(), call.Text(0));
    });
    // The request line is logged before the names are checked, so an empty name is still logged
    // and then fails through TBadItemName or TComError.
    m.insert("RenameComPort", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Request Rename Com Port - " + call.Text(0) + " --> " + call.Text(1));
        RequireName(call.Text(0), "old port");
        RequireName(call.Text(1), "new port");
        RenameTopic(owner.Access(), owner.EditHost(), call.Text(0), call.Text(1));
    });
    // The Add members below pass the owner itself rather than its access, unlike the delete
    // members.
    m.insert("AddStation", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Request Station - " + FormatText("%p ", call.Text(0)));
        AddStation(owner, call.Text(0));
    });
    m.insert("AddSensor", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Request Sensor - " +
                          FormatText("%p.%p ", call.Text(0), call.Text(1)));
        AddSensor(owner, call.Text(0), call.Text(1));
    });
    m.insert("AddComPort", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Request Add Com Port - " +
                          FormatText("%p - %p", call.Text(0), call.Text(1)));
        AddComPort(owner, call.Text(0), call.Text(1));
    });
    m.insert("AddPollGroup", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Request Add Poll Group - " + FormatText("%p ", call.Text(0)));
        AddPollGroup(owner, call.Text(0));
    });
    m.insert("AddDataStoreGroup", [](IComOwner& owner, TComEvents*, TComCall& call) {
        owner.RequestLine("COM Request Add Data Store Group - " + FormatText("%p ", call.Text(0)));
        AddDataStoreGroup(owner, call.Text(0));
    });
}

void AddListMembers(QHash<QString, THandler>& m) {
    // Build always receives argument 0; WithName only decides whether argument 0 is also appended
    // to the line.
    struct TList {
        const char* Member;
        TVariant (*Build)(IComOwner&, std::string_view);
        const char* Line;
        bool WithName;
    };
    // Static, because each handler captures its entry by reference, and the entries must outlive
    // this function.
    static const TList lists[] = {
        {"StationListDetails", StationListDetails, "COM Data request for Station List Details for ",
         true},
        {"RtuPortListDetails", RtuPortListDetails, "COM Data request for Rtu Com Port List Details",
         false},
        {"MuxPortListDetails", MuxPortListDetails, "COM Data request for Mux Port List Details",
         false},
        {"PollGroupListDetails", PollGroupListDetails,
         "COM Data request for PollGroup Details for ", true},
        {"DataStoreGroupListDetails", DataStoreGroupListDetails,
         "COM Data request for Data StoreGroup Details for ", true},
    };
    for (const TList& list : lists)
        m.insert(list.Member, [&list](IComOwner& owner, TComEvents*, TComCall& call) {
            call.Out = {list.Build(owner, call.Text(0))};
            owner.RequestLine(std::string(list.Line) + (list.WithName ? call.Text(0) : ""));
        });
    // No request line; the reply is the text StartSuiteApplications returns.
    m.insert("AppStartUp", [](IComOwner& owner, TComEvents*, TComCall& call) {
        call.Out = {TVariant::Text(owner.StartSuiteApplications())};
    });
}

// A function-local static, built on the first call and shared by every object afterwards.
// QHash::insert replaces an entry with the same name, so a later group would override an earlier
// one.
const QHash<QString, THandler>& Members() {
    static const QHash<QString, THandler> members = [] {
        QHash<QString, THandler> m;
        AddRecordMembers(m);
        AddItemMembers(m);
        AddOtherMembers(m);
        AddNotificationMembers(m);
        AddEditingMembers(m);
        AddListMembers(m);
        return m;
    }();
    return members;
}

} // namespace

// True only for names in the table; the sizes of a call's arguments play no part.
bool TNBSetupCom::Serves(const QString& member) {
    return Members().contains(member);
}

// A fixed list of four names, kept separately from the table; the two database refreshes are among
// them.
bool TNBSetupCom::StartsLongOperation(const QString& member) {
    for (const char* name : {"LoadSetup", "SaveINIFile", "ResetDBParams", "ResetDBPollGroups"})
        if (member == QLatin1String(name))
            return true;
    return false;
}

// Copies the table's keys in QHash order, which follows no declared order.
std::vector<QString> TNBSetupCom::ServedMembers() {
    const QList<QString> names = Members().keys();
    return std::vector<QString>(names.begin(), names.end());
}

HRESULT TNBSetupCom::Call(const QString& member, TComCall& call) {
    const auto handler = Members().find(member);
    if (handler == Members().end()) {
        call.Error = "The member " + member.toStdString() + " is not available in this version.";
        return E_NOTIMPL;
    }
    // No value larger than a client may send reaches a member, let alone the store.
    for (std::size_t i = 0; i < call.In.size(); ++i)
        if (const std::string problem =
                ValueSizeProblem(LongestText(call.In[i]), "Argument " + std::to_string(i + 1) +
                                                              " of " + member.toStdString());
            !problem.empty()) {
            // The first oversized argument stops the call, counted from 1: a too-long third
            // argument of X reports "Argument 3 of X". The handler never runs.
            call.Error = problem;
            call.Out.clear();
            return E_INVALIDARG;
        }
    // CommitChanges runs only after the handler returns normally. A refused commit is thrown as
    // TComError, so it takes the same catch path as a handler failure.
    try {
        (*handler)(fOwner, fEvents, call);
        // A change of an object the parameter database keeps is made there too;
        // refused, it was taken back and the call fails.
        if (std::string refused; !fOwner.CommitChanges(refused))
            throw TComError{E_FAIL, refused};
        return S_OK;
    } catch (const TComError& error) {
        // Negative codes (failure HRESULTs) pass through; a code of zero or above becomes
        // E_UNEXPECTED.
        call.Error = error.Description;
        call.Out.clear();
        return error.Code < 0 ? error.Code : E_UNEXPECTED;
    } catch (const TBadItemName& error) {
        // Caught ahead of std::exception, so if TBadItemName is one, a bad name still gives
        // E_INVALIDARG.
        call.Error = error.what();
        call.Out.clear();
        return E_INVALIDARG;
    } catch (const std::exception& error) {
        // Other failures set only the text and fall through to the shared clear and E_UNEXPECTED
        // below.
        call.Error = error.what();
    } catch (...) {
        call.Error = "Unexpected failure.";
    }
    call.Out.clear();
    return E_UNEXPECTED;
}

// Post-increment: the sink gets the current cookie and the counter moves on. The same service and
// path advised twice get two entries with different cookies.
std::uint32_t TNBSetupCom::Advise(const QString& service, const QString& path) {
    fSinks.push_back(TComSink{fNextCookie, service, path});
    return fNextCookie++;
}

// Removes the first sink with that cookie; an unknown cookie leaves the list as it is and returns
// false.
bool TNBSetupCom::Unadvise(std::uint32_t cookie) {
    for (auto it = fSinks.begin(); it != fSinks.end(); ++it)
        if (it->Cookie == cookie) {
            fSinks.erase(it);
            return true;
        }
    return false;
}

} // namespace nb
