/*
 * Dispatches one D-Bus call on a server object to the matching TDA3 method by its key
 * ("Interface.Method"). It turns the message arguments into store text, numbers and values, and
 * turns the results into a reply whose first element is the HRESULT. Groups and enumerators are
 * not sent by value: a new group goes to AdoptGroup and an enumerator to AddEnumerator, and the
 * reply carries the object path they give, or NoObject where there is none. Quotas are checked
 * before a group or enumerator is made, and the shutdown connection lives in the server object's
 * ShutdownSink. A key that matches no branch gets a D-Bus unknown-method error.
 */
#include "channels/BusObjects.h"
#include "channels/opc/OpcAdaptor.h"
#include "channels/opc/OpcCallArguments.h"
#include "channels/opc/OpcInterfaces.h"

// The server object's methods on D-Bus: arguments in, the server object's
// results out, HRESULT first.

namespace nb {

using namespace opcwire;

void TOpcAdaptor::ServerCall(TServerObject& server, const TOpcMethod& method,
                             const QDBusMessage& message) {
    TDA3& da = *server.Object;
    const QString& key = method.Key;
    // The arguments are copied once; a.value(i) gives an invalid QVariant for a missing index, so
    // an absent argument reads as 0, false or empty text.
    const QVariantList a = message.arguments();
    // Argument i as store text, converted from the QString by StoreText.
    auto text = [&](int i) { return StoreText(a.value(i).toString()); };
    auto is = [&](const char* name) { return key == QLatin1String(name); };
    // A group for the client through the interface riid names.
    auto groupReply = [&](HRESULT found, const TOPCGroup* group, const QString& riid) {
        // A missing group answers with the caller's not-found code even when riid is also wrong,
        // because the interface is checked only for a group that exists.
        if (!group)
            Reply(message, {found, NoObject()});
        else if (!ServesInterface(kOpcGroupXml, riid))
            Reply(message, {E_NOINTERFACE, NoObject()});
        else
            Reply(message, {S_OK, Path(HandOut(*group))});
    };

    if (is("IOPCServer.GetErrorString") || is("IOPCCommon.GetErrorString")) {
        // The code arrives unsigned and is cast back to HRESULT, so a failure code such as
        // 0x80004005 is looked up as the negative value the server uses.
        Reply(message,
              {S_OK, WireText(TDA3::GetErrorString(static_cast<HRESULT>(a.value(0).toUInt())))});
    } else if (is("IOPCServer.GetStatus")) {
        Reply(message, {S_OK, Wire(ToWire(da.GetStatus()))});
    } else if (is("IOPCServer.AddGroup")) {
        // The interface is checked before the quota, so a request for an interface the group does
        // not serve never reaches fQuota.
        const QString riid = a.value(7).toString();
        if (!ServesInterface(kOpcGroupXml, riid)) {
            Reply(message, {E_NOINTERFACE, 0u, 0u, NoObject()});
            return;
        }
        // The group quota is kept per client name; a refusal answers E_OUTOFMEMORY with a zero
        // handle and a zero revised rate.
        if (!fQuota.Admit(server.Client.toStdString(), THolding::Groups)) {
            Reply(message, {E_OUTOFMEMORY, 0u, 0u, NoObject()});
            return;
        }
        TOpcGroupState state;
        state.Name = text(0);
        state.Active = a.value(1).toBool();
        state.UpdateRate = a.value(2).toUInt();
        state.ClientGroup = a.value(3).toUInt();
        // Time bias and deadband arrive as lists, where an empty list means "not given": no bias
        // becomes a null pointer (the host's bias), and no deadband becomes 0. Only the first
        // deadband element is used, narrowed to float.
        const std::vector<std::int32_t> bias = Values<std::int32_t>(a.value(4));
        const std::vector<double> deadband = Values<double>(a.value(5));
        state.PercentDeadband = deadband.empty() ? 0.0f : static_cast<float>(deadband.front());
        state.LocaleId = a.value(6).toUInt();
        std::unique_ptr<TOPCGroup> group;
        std::uint32_t handle = 0, revised = 0;
        const HRESULT hr =
            da.AddGroup(state, bias.empty() ? nullptr : &bias.front(), group, handle, revised);
        // A group made by AddGroup moves into the adaptor under the client's name. hr is replied
        // as AddGroup gave it, whether or not a group was made.
        const QString path = group ? AdoptGroup(server.Client, std::move(group)) : QString();
        Reply(message, {hr, handle, revised, path.isEmpty() ? NoObject() : Path(path)});
    } else if (is("IOPCServer.GetGroupByName")) {
        // A private group that is not found answers E_INVALIDARG. The public lookup below answers
        // OPC_E_NOTFOUND instead.
        groupReply(E_INVALIDARG, da.GetGroupByName(text(0)), a.value(1).toString());
    } else if (is("IOPCServerPublicGroups.GetPublicGroupByName")) {
        groupReply(OPC_E_NOTFOUND, da.GetPublicGroupByName(text(0)), a.value(1).toString());
    } else if (is("IOPCServer.RemoveGroup")) {
        Reply(message, {da.RemoveGroup(a.value(0).toUInt(), a.value(1).toBool())});
    } else if (is("IOPCServerPublicGroups.RemovePublicGroup")) {
        Reply(message, {da.RemovePublicGroup(a.value(0).toUInt())});
    } else if (is("IOPCServer.CreateGroupEnumerator")) {
        // The interface name is normalised by InterfaceNamed first. Only IEnumString and
        // IEnumUnknown reach GroupsIn; GroupsIn itself refuses an unknown scope with E_INVALIDARG.
        const QString riid = InterfaceNamed(a.value(1).toString());
        std::vector<TOPCGroup*> groups;
        HRESULT hr = riid == QLatin1String("IEnumString") || riid == QLatin1String("IEnumUnknown")
                         ? da.GroupsIn(a.value(0).toUInt(), groups)
                         : E_NOINTERFACE;
        // The enumerator quota is asked only once the scope is valid, and it is counted as
        // non-flat.
        if (hr == S_OK && !AdmitEnumerator(server.Client, false))
            hr = E_OUTOFMEMORY;
        QString path;
        if (hr == S_OK && riid == QLatin1String("IEnumString")) {
            std::vector<std::string> names;
            for (const TOPCGroup* group : groups)
                names.push_back(group->Name());
            path = AddEnumerator({server.Client,
                                  std::make_unique<TOPCStringsEnumerator>(
                                      std::make_shared<const TOpcNameList>(names)),
                                  {},
                                  {},
                                  {}});
        } else if (hr == S_OK && !groups.empty()) { // no groups: no enumerator, still S_OK
            // The IEnumUnknown form lists the groups' server handles, not pointers. The same
            // handles also go into the last field of the enumerator record.
            auto list = std::make_shared<TGroupList>();
            for (const TOPCGroup* group : groups)
                list->Items.push_back(group->ServerGroup());
            std::vector<std::uint32_t> held = list->Items;
            path = AddEnumerator({server.Client,
                                  {},
                                  std::make_unique<TListEnumerator<TGroupList>>(std::move(list)),
                                  {},
                                  std::move(held)});
        }
        // For IEnumString an enumerator is made even for no groups; for IEnumUnknown an empty
        // scope replies S_OK with NoObject.
        Reply(message, {hr, path.isEmpty() ? NoObject() : Path(path)});
    } else if (is("IOPCCommon.SetLocaleID")) {
        Reply(message, {da.SetLocaleID(a.value(0).toUInt())});
    } else if (is("IOPCCommon.GetLocaleID")) {
        Reply(message, {S_OK, da.GetLocaleID()});
    } else if (is("IOPCCommon.QueryAvailableLocaleIDs")) {
        const std::vector<std::uint32_t> locales = TDA3::QueryAvailableLocaleIDs();
        // The locale list goes out as a D-Bus array of uint.
        Reply(message, {S_OK, Wire(QList<uint>(locales.begin(), locales.end()))});
    } else if (is("IOPCCommon.SetClientName")) {
        // The name is stored as given and the call always answers S_OK.
        da.SetClientName(text(0));
        Reply(message, {S_OK});
    } else if (is("IOPCBrowseServerAddressSpace.QueryOrganization")) {
        Reply(message, {S_OK, TDA3::QueryOrganization()});
    } else if (is("IOPCBrowseServerAddressSpace.ChangeBrowsePosition")) {
        Reply(message, {da.ChangeBrowsePosition(a.value(0).toUInt(), text(1))});
    } else if (is("IOPCBrowseServerAddressSpace.BrowseOPCItemIDs")) {
        // A flat list is counted apart: it is the whole address space.
        const bool flat = a.value(0).toUInt() == OPC_FLAT;
        // Admission comes before BrowseOPCItemIDs, so a refused flat list costs no browsing. The
        // same flat flag is stored in the enumerator record below.
        if (!AdmitEnumerator(server.Client, flat)) {
            Reply(message, {E_OUTOFMEMORY, NoObject()});
            return;
        }
        std::unique_ptr<TOPCStringsEnumerator> names;
        // names stays null when browsing fails, and the reply then carries NoObject.
        const HRESULT hr = da.BrowseOPCItemIDs(a.value(0).toUInt(), names);
        Reply(message,
              {hr, names ? Path(AddEnumerator({server.Client, std::move(names), {}, {}, {}, flat}))
                         : NoObject()});
    } else if (is("IOPCBrowseServerAddressSpace.GetItemID")) {
        std::string id;
        const HRESULT hr = da.GetItemID(text(0), id);
        // The id is sent whatever hr is, as GetItemID left it.
        Reply(message, {hr, WireText(id)});
    } else if (is("IOPCBrowseServerAddressSpace.BrowseAccessPaths")) {
        // Access paths are not served: always E_NOTIMPL and no enumerator.
        Reply(message, {E_NOTIMPL, NoObject()});
    } else if (is("IOPCItemProperties.QueryAvailableProperties")) {
        std::vector<TOpcProperty> available;
        const HRESULT hr = da.QueryAvailableProperties(text(0), available);
        QList<uint> ids;
        QStringList descriptions;
        QList<quint16> types;
        // The three lists are parallel: index i of ids, descriptions and types describes the same
        // property.
        for (const TOpcProperty& p : available) {
            ids.push_back(p.Id);
            descriptions.push_back(WireText(p.Description));
            types.push_back(p.DataType);
        }
        Reply(message, {hr, Wire(ids), descriptions, Wire(types)});
    } else if (is("IOPCItemProperties.GetItemProperties")) {
        std::vector<TVariant> values;
        std::vector<HRESULT> errors;
        // UInts reads the requested property ids from argument 1; values and errors come back with
        // one entry per id.
        const HRESULT hr = da.GetItemProperties(text(0), UInts(a.value(1)), values, errors);
        QList<TWireValue> wire;
        for (const TVariant& value : values)
            wire.push_back(ToWireValue(value));
        Reply(message, {hr, Wire(wire), Errors(errors)});
    } else if (is("IOPCItemProperties.LookupItemIDs")) {
        std::vector<std::string> ids;
        std::vector<HRESULT> errors;
        const HRESULT hr = da.LookupItemIDs(text(0), UInts(a.value(1)), ids, errors);
        QStringList wire;
        for (const std::string& id : ids)
            wire.push_back(WireText(id));
        Reply(message, {hr, wire, Errors(errors)});
    } else if (is("IOPCBrowse.GetProperties")) {
        std::vector<TOpcItemProperties> properties;
        const HRESULT hr =
            da.GetProperties(Texts(a.value(0)), a.value(1).toBool(), UInts(a.value(2)), properties);
        // Each item's properties are converted to their wire structure by ToWireList.
        Reply(message, {hr, ToWireList(properties)});
    } else if (is("IOPCBrowse.Browse")) {
        bool more = false;
        // The continuation point is in and out: the client's point from argument 1 is replaced by
        // where the next call resumes. Arguments 3 to 5 are not read here.
        std::string point = text(1);
        std::vector<TOpcBrowseElement> elements;
        const HRESULT hr = da.Browse(text(0), point, a.value(2).toUInt(), a.value(6).toBool(),
                                     a.value(7).toBool(), UInts(a.value(8)), more, elements);
        QList<TWireBrowseElement> wire;
        for (const TOpcBrowseElement& e : elements)
            wire.push_back({WireText(e.Name), WireText(e.ItemId), e.Flags, ToWire(e.Properties)});
        Reply(message, {hr, WireText(point), more, Wire(wire)});
    } else if (is("IOPCItemIO.Read")) {
        const std::vector<std::string> ids = Texts(a.value(0));
        std::vector<TOpcItemRead> reads;
        // The maximum ages are ignored, but there must be one per item.
        const HRESULT hr =
            UInts(a.value(1)).size() != ids.size() ? E_INVALIDARG : da.Read(ids, reads);
        QList<TWireValue> values;
        QList<quint16> qualities;
        QList<qulonglong> stamps;
        QList<qint32> errors;
        // Four parallel lists, one entry per item in request order.
        for (const TOpcItemRead& read : reads) {
            values.push_back(ToWireValue(read.Value));
            qualities.push_back(read.Quality);
            stamps.push_back(read.TimeStamp);
            errors.push_back(read.Error);
        }
        Reply(message, {hr, Wire(values), Wire(qualities), Wire(stamps), Wire(errors)});
    } else if (is("IOPCItemIO.WriteVQT")) {
        // Only each VQT's Value is used here; the quality, the time stamp and their Specified
        // flags are not passed on.
        const QList<TWireVQT> vqts = qdbus_cast<QList<TWireVQT>>(a.value(1));
        std::vector<TVariant> values;
        HRESULT hr = S_OK;
        for (const TWireVQT& vqt : vqts) {
            TVariant value;
            // A value that fails to decode sets E_INVALIDARG but the loop goes on. WriteVQT is
            // then not called at all, so nothing is written and the error list is empty.
            if (!FromWireValue(vqt.Value, value))
                hr = E_INVALIDARG; // a payload that does not fit its VARTYPE
            values.push_back(std::move(value));
        }
        std::vector<HRESULT> errors;
        if (hr == S_OK)
            hr = da.WriteVQT(Texts(a.value(0)), values, errors);
        Reply(message, {hr, Errors(errors)});
    } else if (is("IPersistFile.GetClassID") || is("IPersistFile.GetCurFile")) {
        Reply(message, {S_FALSE, QString()}); // the persistence methods fill in nothing
    } else if (method.Interface.endsWith(QLatin1String("IPersistFile"))) {
        Reply(message, {S_FALSE});
    } else if (is("IOPCShutdownConnectionPoint.Advise")) {
        // One connection at a time; the sink is kept and never called.
        if (!server.ShutdownSink.isEmpty()) {
            Reply(message, {CONNECT_E_ADVISELIMIT, 0u});
        } else {
            server.ShutdownSink = qvariant_cast<QDBusObjectPath>(a.value(0)).path();
            Reply(message, {S_OK, 1u});
        }
    } else if (is("IOPCShutdownConnectionPoint.Unadvise")) {
        // Only cookie 1 with a sink present disconnects; any other cookie, or no sink, answers
        // CONNECT_E_NOCONNECTION.
        const bool connected = !server.ShutdownSink.isEmpty() && a.value(0).toUInt() == 1u;
        if (connected)
            server.ShutdownSink.clear();
        Reply(message, {connected ? S_OK : CONNECT_E_NOCONNECTION});
    } else { // listed in the introspection but not served: a fault of ours, said so
        // The key is echoed in the error text so the missing branch can be found.
        ReplyError(message, kDBusUnknownMethod, QStringLiteral("%1 is not served").arg(key));
    }
}

} // namespace nb
