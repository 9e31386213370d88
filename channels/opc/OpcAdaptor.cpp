/*
 * Serves the data-access objects over D-Bus as one virtual object tree under /OPC, routing each
 * method call by path to a server object, group or enumerator held in three id-keyed maps.
 * handleMessage passes calls through the optional gate, which may hold a call and replay it later.
 * HandleCall then resolves the path, checks that the sender is the object's client, looks the
 * method up in the object's interface table and dispatches, handling Release itself. Each object
 * records its client and quota tokens, and a service watcher removes all of a client's objects
 * when it leaves the bus. Groups are reference counted: AdoptGroup, HandOut and each enumerator
 * over groups add references, while ReleaseGroup and ReleaseEnumerator drop them.
 */
#include "channels/opc/OpcAdaptor.h"

#include "channels/BusObjects.h"
#include "channels/opc/OpcCallArguments.h"
#include "channels/opc/OpcInterfaces.h"

#include <QDBusServiceWatcher>
#include <exception>

namespace nb {

using namespace opcwire;

namespace {

// Each table is built once on first use. The pointer comparison works because callers pass exactly
// the constants EnumXml returns; any other pointer gets the attributes table.
const TOpcMethodTable& EnumMethods(const char* xml) {
    static const TOpcMethodTable strings(kOpcEnumStringXml);
    static const TOpcMethodTable unknowns(kOpcEnumUnknownXml);
    static const TOpcMethodTable attributes(kOpcEnumAttributesXml);
    return xml == kOpcEnumStringXml ? strings : xml == kOpcEnumUnknownXml ? unknowns : attributes;
}

// The interface follows which list the enumerator holds: strings first, then groups; one with
// neither is taken as an attributes enumerator.
const char* EnumXml(const auto& enumerator) {
    return enumerator.Strings  ? kOpcEnumStringXml
           : enumerator.Groups ? kOpcEnumUnknownXml
                               : kOpcEnumAttributesXml;
}

// One child node per map key for introspection, e.g. servers 1 and 3 give <node name="1"/> and
// <node name="3"/>.
QString Nodes(const auto& objects) {
    QString xml;
    for (const auto& entry : objects)
        xml += QStringLiteral("<node name=\"%1\"/>\n").arg(entry.first);
    return xml;
}

} // namespace

TOpcAdaptor::TOpcAdaptor(TStoreRegistry& stores, QDBusConnection connection,
                         TSinkCalls::TErrorLine errorLine, QObject* parent)
    : QDBusVirtualObject(parent), fStores(stores), fConnection(connection),
      fWatcher(new QDBusServiceWatcher(this)), fCalls(connection, errorLine, "data callbacks"),
      fErrorLine(errorLine), fQuota(errorLine) {
    RegisterOpcWireTypes();
    fWatcher->setConnection(fConnection);
    // Only unregistration is watched. Each client's bus name is added at CreateInstance, and its
    // disappearance calls ReleaseClient.
    fWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(fWatcher, &QDBusServiceWatcher::serviceUnregistered, this,
            [this](const QString& client) { ReleaseClient(client); });
}

TOpcAdaptor::~TOpcAdaptor() {
    // The tree is unregistered before the maps are cleared, so no call is routed to objects while
    // they are destroyed.
    fConnection.unregisterObject(QString::fromLatin1(kPath), QDBusConnection::UnregisterTree);
    // Groups first: each leaves its server's lists as it goes.
    fEnumerators.clear();
    fGroups.clear();
    fServers.clear();
}

bool TOpcAdaptor::Register(QString& error) {
    return RegisterTree(fConnection, kPath, this, error);
}

void TOpcAdaptor::UpdatePass(THostDateTime now) {
    try {
        // Servers update in id order, which is creation order, so a throw skips the servers made
        // after the failing one.
        for (auto& [id, server] : fServers)
            server.Object->UpdatePass(now);
    } catch (const std::exception&) {
        // Ends this pass; the next pulse runs the next one.
    }
}

QString TOpcAdaptor::introspect(const QString& path) const {
    const QString factory = QString::fromLatin1(kFactoryPath);
    // The root lists the three kinds as children; the factory adds its interface plus one node per
    // server id, and the Group and Enum paths list one node per live object.
    if (path == QLatin1String(kPath))
        return QStringLiteral(
            "<node name=\"DA3\"/>\n<node name=\"Group\"/>\n<node name=\"Enum\"/>\n");
    if (path == factory)
        return QString::fromLatin1(kOpcFactoryXml) + Nodes(fServers);
    if (path == QLatin1String("/OPC/Group"))
        return Nodes(fGroups);
    if (path == QLatin1String("/OPC/Enum"))
        return Nodes(fEnumerators);
    // An object's interfaces, while it lives.
    bool ok = false;
    // For /OPC/Group/7, section 2 is "Group" and section 3 is "7". Requiring exactly three slashes
    // rejects deeper paths such as /OPC/Group/7/x, and a non-numeric id fails toUInt.
    const std::uint32_t id = path.section(QLatin1Char('/'), 3, 3).toUInt(&ok);
    const QString kind = path.section(QLatin1Char('/'), 2, 2);
    if (!ok || path.count(QLatin1Char('/')) != 3)
        return {};
    if (kind == QLatin1String("DA3") && fServers.count(id))
        return QString::fromLatin1(kOpcServerXml);
    if (kind == QLatin1String("Group") && fGroups.count(id))
        return QString::fromLatin1(kOpcGroupXml);
    if (const auto found = fEnumerators.find(id);
        kind == QLatin1String("Enum") && found != fEnumerators.end())
        return QString::fromLatin1(EnumXml(found->second));
    return {};
}

void TOpcAdaptor::Reply(const QDBusMessage& message, const QVariantList& values) {
    SendReply(fConnection, message, values, kDBusLimitsExceeded);
}

void TOpcAdaptor::ReplyError(const QDBusMessage& message, const QString& name,
                             const QString& text) {
    fConnection.send(message.createErrorReply(name, text));
}

bool TOpcAdaptor::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    // Signals, replies and the standard org.freedesktop.DBus interfaces, such as introspection,
    // are left to Qt by returning false.
    if (message.type() != QDBusMessage::MethodCallMessage ||
        message.interface().startsWith(QLatin1String("org.freedesktop.DBus.")))
        return false;
    // HandleCall runs inside HandleGuarded, which is given E_UNEXPECTED's error name and the
    // error-line writer for calls that go wrong.
    return HandleGuarded(message, fConnection, HresultErrorName(E_UNEXPECTED), fErrorLine,
                         [&] { return HandleCall(message); });
}

// The gate comes first. When it holds a call, the message copy captured by value is replayed later
// through handleMessage, so the replay passes the guard and the gate again; with no gate set the
// call runs at once.
bool TOpcAdaptor::HandleCall(const QDBusMessage& message) {
    // No data-access call loads, saves or reads the database: every one waits.
    if (HeldByGate(fGate, TCallKind::Ordinary, message, fConnection,
                   HresultErrorName(RPC_E_SERVERCALL_RETRYLATER),
                   [this, message] { handleMessage(message, fConnection); }))
        return true;
    const QString path = message.path();
    // The factory answers only CreateInstance with no arguments; any other member or signature is
    // an unknown method.
    if (path == QLatin1String(kFactoryPath)) {
        if (message.member() == QLatin1String("CreateInstance") && message.signature().isEmpty())
            CreateInstance(message);
        else
            ReplyError(message, kDBusUnknownMethod,
                       QStringLiteral("The class factory has no method %1(%2)")
                           .arg(message.member(), message.signature()));
        return true;
    }
    // /OPC/DA3/<n>, /OPC/Group/<n> and /OPC/Enum/<n>.
    const QString kind = path.section(QLatin1Char('/'), 2, 2);
    bool ok = false;
    const std::uint32_t id = path.section(QLatin1Char('/'), 3, 3).toUInt(&ok);
    ok = ok && path.count(QLatin1Char('/')) == 3;
    TServerObject* server = nullptr;
    TGroupObject* group = nullptr;
    TEnumObject* enumerator = nullptr;
    const char* xml = nullptr;
    // owner stays null unless a live object matches both kind and id. A malformed path, an unknown
    // kind and a released id therefore all get the same unknown-object reply.
    const QString* owner = nullptr;
    if (ok && kind == QLatin1String("DA3")) {
        if (const auto found = fServers.find(id); found != fServers.end()) {
            server = &found->second;
            owner = &server->Client;
            xml = kOpcServerXml;
        }
    } else if (ok && kind == QLatin1String("Group")) {
        if (const auto found = fGroups.find(id); found != fGroups.end()) {
            group = &found->second;
            owner = &group->Client;
            xml = kOpcGroupXml;
        }
    } else if (ok && kind == QLatin1String("Enum")) {
        if (const auto found = fEnumerators.find(id); found != fEnumerators.end()) {
            enumerator = &found->second;
            owner = &enumerator->Client;
            xml = EnumXml(*enumerator);
        }
    }
    if (!owner) {
        ReplyError(message, kDBusUnknownObject,
                   QStringLiteral("No object at %1: released or never made").arg(path));
        return true;
    }
    // Only the bus name that made an object may call it; any other client gets access denied, even
    // with a valid path.
    if (*owner != message.service()) {
        ReplyError(message, kDBusAccessDenied,
                   QStringLiteral("The object at %1 belongs to another client").arg(path));
        return true;
    }
    // The tables are built once. Servers and groups use fixed ones, and enumerators use the one
    // for their kind.
    static const TOpcMethodTable serverMethods(kOpcServerXml);
    static const TOpcMethodTable groupMethods(kOpcGroupXml);
    const TOpcMethodTable& methods = server  ? serverMethods
                                     : group ? groupMethods
                                             : EnumMethods(xml);
    // A member or signature missing from the table is refused as an unknown method, with the full
    // call shown in the text.
    const TOpcMethod* method = methods.Lookup(message);
    if (!method) {
        ReplyError(message, kDBusUnknownMethod,
                   QStringLiteral("The object at %1 has no method %2.%3(%4)")
                       .arg(path, message.interface(), message.member(), message.signature()));
        return true;
    }
    // Release removes a server object outright. For an enumerator it also drops the references it
    // held on groups; for a group it drops one reference and removes the group only at the last.
    // The caller gets an empty reply in every case.
    if (method->Key == QLatin1String("IUnknown.Release")) {
        if (server)
            fServers.erase(id);
        else if (group)
            ReleaseGroup(id);
        else
            ReleaseEnumerator(id);
        Reply(message, {});
    } else if (server) {
        ServerCall(*server, *method, message);
    } else if (group) {
        GroupCall(*group, *method, message);
    } else {
        EnumCall(*enumerator, message);
    }
    return true;
}

void TOpcAdaptor::CreateInstance(const QDBusMessage& message) {
    const std::string client = message.service().toStdString();
    // A client at its server-object quota gets E_OUTOFMEMORY with the reason, and nothing is made.
    if (std::string why; !fQuota.Admit(client, THolding::OpcServers, 1, &why)) {
        ReplyError(message, HresultErrorName(E_OUTOFMEMORY), QString::fromStdString(why));
        return;
    }
    // One counter serves both servers and enumerators, so their ids never coincide within a run.
    const std::uint32_t id = fNextId++;
    fServers[id] = TServerObject{message.service(),
                                 std::make_unique<TDA3>(fStores),
                                 {},
                                 fQuota.Take(client, THolding::OpcServers)};
    // Watching the creator's bus name lets its departure release everything it holds.
    fWatcher->addWatchedService(message.service());
    // The path is the factory path plus the id, e.g. /OPC/DA3/4 for id 4.
    Reply(message, {Path(QStringLiteral("%1/%2").arg(kFactoryPath).arg(id))});
}

// ---- Lifetimes -----------------------------------------------------------------

QString TOpcAdaptor::AdoptGroup(const QString& client, std::unique_ptr<TOPCGroup> group) {
    // Groups are keyed by their server group handle, not by fNextId, so the path carries that
    // handle.
    const std::uint32_t id = group->ServerGroup();
    // The client's first reference. The group counts once against Groups, and its item count
    // against Items.
    group->AddRef();
    TGroupObject& object = fGroups[id];
    object.Client = client;
    object.Counted = fQuota.Take(client.toStdString(), THolding::Groups);
    object.Items = fQuota.Take(client.toStdString(), THolding::Items, group->ItemCount());
    object.Group = std::move(group);
    return QStringLiteral("/OPC/Group/%1").arg(id);
}

QString TOpcAdaptor::HandOut(const TOPCGroup& group) {
    const std::uint32_t id = group.ServerGroup();
    // at throws for a group that was never adopted; each hand-out adds a reference the client must
    // Release.
    fGroups.at(id).Group->AddRef();
    return QStringLiteral("/OPC/Group/%1").arg(id);
}

void TOpcAdaptor::ReleaseGroup(std::uint32_t serverGroup) {
    const auto found = fGroups.find(serverGroup);
    // Release returns the remaining count. At zero or below the entry is erased, and its quota
    // tokens go with it.
    if (found != fGroups.end() && found->second.Group->Release() <= 0)
        fGroups.erase(found);
}

bool TOpcAdaptor::AdmitEnumerator(const QString& client, bool flat) {
    // A flat enumerator must pass both quotas. The flat quota is asked only after the ordinary one
    // admits.
    return fQuota.Admit(client.toStdString(), THolding::Enumerators) &&
           (!flat || fQuota.Admit(client.toStdString(), THolding::FlatEnumerators));
}

QString TOpcAdaptor::AddEnumerator(TEnumObject enumerator) {
    const std::string client = enumerator.Client.toStdString();
    enumerator.Counted = fQuota.Take(client, THolding::Enumerators);
    if (enumerator.Flat)
        enumerator.CountedFlat = fQuota.Take(client, THolding::FlatEnumerators);
    const std::uint32_t id = fNextId++;
    // Each group listed in Held gets one reference, which ReleaseEnumerator drops again; at throws
    // if a listed group is gone.
    for (const std::uint32_t group : enumerator.Held)
        fGroups.at(group).Group->AddRef();
    fEnumerators[id] = std::move(enumerator);
    return QStringLiteral("/OPC/Enum/%1").arg(id);
}

void TOpcAdaptor::ReleaseEnumerator(std::uint32_t id) {
    const auto found = fEnumerators.find(id);
    if (found == fEnumerators.end())
        return;
    // Held is moved out before the erase, so the groups are released from a copy that outlives the
    // map entry.
    const std::vector<std::uint32_t> held = std::move(found->second.Held);
    fEnumerators.erase(found);
    for (const std::uint32_t group : held)
        ReleaseGroup(group);
}

void TOpcAdaptor::ReleaseClient(const QString& client) {
    fWatcher->removeWatchedService(client);
    fCalls.ForgetClient(client);
    // All of the client's objects go, whatever their references: enumerators,
    // then groups (which leave their servers' lists), then server objects.
    std::erase_if(fEnumerators, [&](const auto& entry) { return entry.second.Client == client; });
    std::erase_if(fGroups, [&](const auto& entry) { return entry.second.Client == client; });
    std::erase_if(fServers, [&](const auto& entry) { return entry.second.Client == client; });
}

// ---- Enumerators -----------------------------------------------------------------

void TOpcAdaptor::EnumCall(TEnumObject& enumerator, const QDBusMessage& message) {
    const QString member = message.member();
    const QVariantList a = message.arguments();
    // common serves Skip, Reset and Clone for whichever list type the enumerator holds; if
    // constexpr picks the member that stores the clone.
    auto common = [&](auto& list) {
        if (member == QLatin1String("Skip")) {
            Reply(message, {list.Skip(a.value(0).toUInt())});
        } else if (member == QLatin1String("Reset")) {
            Reply(message, {list.Reset()});
        } else if (member == QLatin1String("Clone")) {
            // A clone over the client's enumerator quota is answered with E_OUTOFMEMORY and no
            // object, not with a D-Bus error.
            if (!AdmitEnumerator(enumerator.Client, enumerator.Flat)) {
                Reply(message, {E_OUTOFMEMORY, NoObject()});
                return;
            }
            // The copy gets the same Held list, and AddEnumerator takes fresh references on those
            // groups, so each enumerator must be released on its own.
            TEnumObject copy{enumerator.Client, {}, {}, {}, enumerator.Held, enumerator.Flat};
            if constexpr (std::is_same_v<std::decay_t<decltype(list)>, TOPCStringsEnumerator>)
                copy.Strings = list.Clone();
            else if constexpr (std::is_same_v<std::decay_t<decltype(list)>,
                                              TListEnumerator<TGroupList>>)
                copy.Groups = list.Clone();
            else
                copy.Attributes = list.Clone();
            Reply(message, {S_OK, Path(AddEnumerator(std::move(copy)))});
        } else {
            ReplyError(message, kDBusUnknownMethod, QStringLiteral("%1 is not served").arg(member));
        }
    };
    if (member != QLatin1String("Next")) {
        if (enumerator.Strings)
            common(*enumerator.Strings);
        else if (enumerator.Groups)
            common(*enumerator.Groups);
        else
            common(*enumerator.Attributes);
        return;
    }
    std::uint32_t fetched = 0;
    if (enumerator.Strings) {
        QStringList out;
        const HRESULT hr =
            enumerator.Strings->Next(a.value(0).toInt(), fetched,
                                     [&](std::string_view name) { out.push_back(WireText(name)); });
        Reply(message, {hr, out, fetched});
    } else if (enumerator.Groups) {
        // Each group handed out is one more reference of the client's.
        QList<QDBusObjectPath> out;
        const HRESULT hr =
            enumerator.Groups->Next(a.value(0).toInt(), fetched, [&](std::uint32_t group) {
                // HandOut adds one reference per group yielded; a Next that returns 3 groups
                // leaves 3 more references for the client to release.
                out.push_back(QDBusObjectPath(HandOut(*fGroups.at(group).Group)));
            });
        Reply(message, {hr, Wire(out), fetched});
    } else {
        // celt is unsigned here; what no list can hold counts as all of it.
        const std::uint32_t celt = a.value(0).toUInt();
        QList<TWireItemAttributes> out;
        // e.g. celt 4294967295 becomes INT32_MAX, which asks for everything left.
        const HRESULT hr = enumerator.Attributes->Next(
            static_cast<std::int32_t>(std::min<std::uint32_t>(celt, INT32_MAX)), fetched,
            [&](const TOPCItemAttributes& item) { out.push_back(ToWire(item)); });
        Reply(message, {hr, Wire(out), fetched});
    }
}

} // namespace nb
