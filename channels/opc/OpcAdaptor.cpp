#include "channels/opc/OpcAdaptor.h"

#include "channels/BusObjects.h"
#include "channels/VariantWire.h"
#include "channels/opc/OpcWire.h"

#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <functional>

namespace nb {
namespace {

const char* const kFactoryXml = R"xml(<interface name="com.orvane.NBSetup.ClassFactory">
<method name="CreateInstance"><arg name="object" type="o" direction="out"/></method>
</interface>
)xml";

const char* const kServerXml = R"xml(<interface name="com.orvane.NBSetup.IUnknown">
<method name="Release"></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCServer">
<method name="GetErrorString"><arg name="dwError" type="u" direction="in"/><arg name="dwLocale" type="u" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppString" type="s" direction="out"/></method>
<method name="GetStatus"><arg name="hr" type="i" direction="out"/><arg name="ppServerStatus" type="(tttuuuqqqs)" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCCommon">
<method name="SetLocaleID"><arg name="dwLcid" type="u" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="GetLocaleID"><arg name="hr" type="i" direction="out"/><arg name="pdwLcid" type="u" direction="out"/></method>
<method name="QueryAvailableLocaleIDs"><arg name="hr" type="i" direction="out"/><arg name="pdwLcid" type="au" direction="out"/></method>
<method name="GetErrorString"><arg name="dwError" type="u" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppString" type="s" direction="out"/></method>
<method name="SetClientName"><arg name="szName" type="s" direction="in"/><arg name="hr" type="i" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCBrowseServerAddressSpace">
<method name="QueryOrganization"><arg name="hr" type="i" direction="out"/><arg name="pNameSpaceType" type="u" direction="out"/></method>
<method name="ChangeBrowsePosition"><arg name="dwBrowseDirection" type="u" direction="in"/><arg name="szString" type="s" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="BrowseOPCItemIDs"><arg name="dwBrowseFilterType" type="u" direction="in"/><arg name="szFilterCriteria" type="s" direction="in"/><arg name="vtDataTypeFilter" type="q" direction="in"/><arg name="dwAccessRightsFilter" type="u" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppIEnumString" type="o" direction="out"/></method>
<method name="GetItemID"><arg name="szItemDataID" type="s" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="szItemID" type="s" direction="out"/></method>
<method name="BrowseAccessPaths"><arg name="szItemID" type="s" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppIEnumString" type="o" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCItemProperties">
<method name="QueryAvailableProperties"><arg name="szItemID" type="s" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppPropertyIDs" type="au" direction="out"/><arg name="ppDescriptions" type="as" direction="out"/><arg name="ppvtDataTypes" type="aq" direction="out"/></method>
<method name="GetItemProperties"><arg name="szItemID" type="s" direction="in"/><arg name="pdwPropertyIDs" type="au" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppvData" type="a(qv)" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="LookupItemIDs"><arg name="szItemID" type="s" direction="in"/><arg name="pdwPropertyIDs" type="au" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppszNewItemIDs" type="as" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCBrowse">
<method name="GetProperties"><arg name="pszItemIDs" type="as" direction="in"/><arg name="bReturnPropertyValues" type="b" direction="in"/><arg name="pdwPropertyIDs" type="au" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppItemProperties" type="a(ia(quss(qv)i))" direction="out"/></method>
<method name="Browse"><arg name="szItemID" type="s" direction="in"/><arg name="szContinuationPoint" type="s" direction="in"/><arg name="dwMaxElementsReturned" type="u" direction="in"/><arg name="dwBrowseFilter" type="u" direction="in"/><arg name="szElementNameFilter" type="s" direction="in"/><arg name="szVendorFilter" type="s" direction="in"/><arg name="bReturnAllProperties" type="b" direction="in"/><arg name="bReturnPropertyValues" type="b" direction="in"/><arg name="pdwPropertyIDs" type="au" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="pszContinuationPoint" type="s" direction="out"/><arg name="pbMoreElements" type="b" direction="out"/><arg name="ppBrowseElements" type="a(ssu(ia(quss(qv)i)))" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCItemIO">
<method name="Read"><arg name="pszItemIDs" type="as" direction="in"/><arg name="pdwMaxAge" type="au" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppvValues" type="a(qv)" direction="out"/><arg name="ppwQualities" type="aq" direction="out"/><arg name="ppftTimeStamps" type="at" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
<method name="WriteVQT"><arg name="pszItemIDs" type="as" direction="in"/><arg name="pItemVQT" type="a((qv)bqbt)" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="ppErrors" type="ai" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IPersistFile">
<method name="GetClassID"><arg name="hr" type="i" direction="out"/><arg name="pClassID" type="s" direction="out"/></method>
<method name="IsDirty"><arg name="hr" type="i" direction="out"/></method>
<method name="Load"><arg name="pszFileName" type="s" direction="in"/><arg name="dwMode" type="u" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="Save"><arg name="pszFileName" type="s" direction="in"/><arg name="fRemember" type="b" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="SaveCompleted"><arg name="pszFileName" type="s" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="GetCurFile"><arg name="hr" type="i" direction="out"/><arg name="ppszFileName" type="s" direction="out"/></method>
</interface>
<interface name="com.orvane.NBSetup.IOPCShutdownConnectionPoint">
<method name="Advise"><arg name="pUnkSink" type="o" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="pdwCookie" type="u" direction="out"/></method>
<method name="Unadvise"><arg name="dwCookie" type="u" direction="in"/><arg name="hr" type="i" direction="out"/></method>
</interface>
)xml";

const char* const kEnumXml = R"xml(<interface name="com.orvane.NBSetup.IUnknown">
<method name="Release"></method>
</interface>
<interface name="com.orvane.NBSetup.IEnumString">
<method name="Next"><arg name="celt" type="i" direction="in"/><arg name="hr" type="i" direction="out"/><arg name="rgelt" type="as" direction="out"/><arg name="pceltFetched" type="u" direction="out"/></method>
<method name="Skip"><arg name="celt" type="u" direction="in"/><arg name="hr" type="i" direction="out"/></method>
<method name="Reset"><arg name="hr" type="i" direction="out"/></method>
<method name="Clone"><arg name="hr" type="i" direction="out"/><arg name="ppEnum" type="o" direction="out"/></method>
</interface>
)xml";

// The interface of each method name, and its in signature, taken from the XML so
// that a call is checked against what introspection says.
struct TMethod {
    QString Interface;
    QString In;
};
std::map<QString, TMethod> MethodsOf(const char* xml) {
    std::map<QString, TMethod> methods;
    const QString text = QString::fromLatin1(xml);
    QString interface;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("<interface name=\"")))
            interface = line.section(QLatin1Char('"'), 1, 1);
        if (!line.startsWith(QLatin1String("<method name=\"")))
            continue;
        TMethod method{interface, {}};
        // Each in argument is: type="X" direction="in".
        for (qsizetype at = line.indexOf(QLatin1String("type=\"")); at >= 0;
             at = line.indexOf(QLatin1String("type=\""), at + 1)) {
            const qsizetype start = at + 6;
            const qsizetype end = line.indexOf(QLatin1Char('"'), start);
            if (line.mid(end, 20).startsWith(QLatin1String("\" direction=\"in\"")))
                method.In += line.mid(start, end - start);
        }
        // GetErrorString is on two interfaces with different arguments: both are
        // kept under the signature.
        methods.emplace(line.section(QLatin1Char('"'), 1, 1) + QLatin1Char(' ') + method.In,
                        method);
    }
    return methods;
}

const std::map<QString, TMethod>& ServerMethods() {
    static const std::map<QString, TMethod> methods = MethodsOf(kServerXml);
    return methods;
}

const std::map<QString, TMethod>& EnumMethods() {
    static const std::map<QString, TMethod> methods = MethodsOf(kEnumXml);
    return methods;
}

// The method a call names, or null: by name and signature, and by interface when
// the call gives one.
const TMethod* Lookup(const std::map<QString, TMethod>& methods, const QDBusMessage& message) {
    const auto found = methods.find(message.member() + QLatin1Char(' ') + message.signature());
    if (found == methods.end())
        return nullptr;
    if (!message.interface().isEmpty() && message.interface() != found->second.Interface)
        return nullptr;
    return &found->second;
}

std::vector<std::uint32_t> UInts(const QVariant& wire) {
    std::vector<std::uint32_t> values;
    for (const uint v : qdbus_cast<QList<uint>>(wire))
        values.push_back(v);
    return values;
}

std::vector<std::string> Texts(const QVariant& wire) {
    std::vector<std::string> texts;
    for (const QString& text : qdbus_cast<QStringList>(wire))
        texts.push_back(StoreText(text));
    return texts;
}

template <class T> QVariant Wire(const T& value) {
    return QVariant::fromValue(value);
}

QVariant Path(const QString& path) {
    return QVariant::fromValue(QDBusObjectPath(path));
}

QList<qint32> Errors(const std::vector<HRESULT>& errors) {
    return QList<qint32>(errors.begin(), errors.end());
}

} // namespace

TOpcAdaptor::TOpcAdaptor(TStoreRegistry& stores, QDBusConnection connection, QObject* parent)
    : QDBusVirtualObject(parent), fStores(stores), fConnection(std::move(connection)),
      fWatcher(new QDBusServiceWatcher(this)) {
    RegisterOpcWireTypes();
    fWatcher->setConnection(fConnection);
    fWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(fWatcher, &QDBusServiceWatcher::serviceUnregistered, this,
            [this](const QString& client) { ReleaseClient(client); });
}

TOpcAdaptor::~TOpcAdaptor() {
    fConnection.unregisterObject(QString::fromLatin1(kPath), QDBusConnection::UnregisterTree);
}

bool TOpcAdaptor::Register(QString& error) {
    return RegisterTree(fConnection, kPath, this, error);
}

void TOpcAdaptor::UpdatePass(THostDateTime now) {
    for (auto& [id, server] : fServers)
        server.Object->SetLastUpdateTime(now);
}

QString TOpcAdaptor::introspect(const QString& path) const {
    const QString factory = QString::fromLatin1(kFactoryPath);
    if (path == QLatin1String(kPath))
        return QStringLiteral("<node name=\"DA3\"/>\n<node name=\"Enum\"/>\n");
    if (path == factory) {
        QString xml = QString::fromLatin1(kFactoryXml);
        for (const auto& [id, server] : fServers)
            xml += QStringLiteral("<node name=\"%1\"/>\n").arg(id);
        return xml;
    }
    if (path == QLatin1String("/OPC/Enum")) {
        QString xml;
        for (const auto& [id, enumerator] : fEnumerators)
            xml += QStringLiteral("<node name=\"%1\"/>\n").arg(id);
        return xml;
    }
    // An object's interfaces, while it lives.
    bool ok = false;
    const std::uint32_t id = path.section(QLatin1Char('/'), 3, 3).toUInt(&ok);
    if (ok && path.startsWith(factory + QLatin1Char('/')) && fServers.count(id))
        return QString::fromLatin1(kServerXml);
    if (ok && path.startsWith(QLatin1String("/OPC/Enum/")) && fEnumerators.count(id))
        return QString::fromLatin1(kEnumXml);
    return {};
}

void TOpcAdaptor::Reply(const QDBusMessage& message, const QVariantList& values) {
    fConnection.send(message.createReply(values));
}

void TOpcAdaptor::ReplyError(const QDBusMessage& message, const QString& name,
                             const QString& text) {
    fConnection.send(message.createErrorReply(name, text));
}

bool TOpcAdaptor::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.type() != QDBusMessage::MethodCallMessage ||
        message.interface().startsWith(QLatin1String("org.freedesktop.DBus.")))
        return false;
    const QString path = message.path();
    if (path == QLatin1String(kFactoryPath)) {
        if (message.member() == QLatin1String("CreateInstance") && message.signature().isEmpty())
            CreateInstance(message);
        else
            ReplyError(message, kDBusUnknownMethod,
                       QStringLiteral("The class factory has no method %1(%2)")
                           .arg(message.member(), message.signature()));
        return true;
    }
    // /OPC/DA3/<n> and /OPC/Enum/<n>.
    const QString kind = path.section(QLatin1Char('/'), 2, 2);
    bool ok = false;
    const std::uint32_t id = path.section(QLatin1Char('/'), 3, 3).toUInt(&ok);
    QString owner;
    TServerObject* server = nullptr;
    TEnumObject* enumerator = nullptr;
    if (ok && kind == QLatin1String("DA3")) {
        if (const auto found = fServers.find(id); found != fServers.end()) {
            server = &found->second;
            owner = server->Client;
        }
    } else if (ok && kind == QLatin1String("Enum")) {
        if (const auto found = fEnumerators.find(id); found != fEnumerators.end()) {
            enumerator = &found->second;
            owner = enumerator->Client;
        }
    }
    if (!server && !enumerator) {
        ReplyError(message, kDBusUnknownObject,
                   QStringLiteral("No object at %1: released or never made").arg(path));
        return true;
    }
    if (owner != message.service()) {
        ReplyError(message, kDBusAccessDenied,
                   QStringLiteral("The object at %1 belongs to another client").arg(path));
        return true;
    }
    if (server)
        ServerCall(id, *server, message);
    else
        EnumCall(id, *enumerator, message);
    return true;
}

void TOpcAdaptor::CreateInstance(const QDBusMessage& message) {
    const std::uint32_t id = fNextId++;
    fServers[id] = TServerObject{message.service(), std::make_unique<TDA3>(fStores), {}};
    fWatcher->addWatchedService(message.service());
    Reply(message, {Path(QStringLiteral("%1/%2").arg(kFactoryPath).arg(id))});
}

QString TOpcAdaptor::AddEnumerator(const QString& client,
                                   std::unique_ptr<TOPCStringsEnumerator> names) {
    const std::uint32_t id = fNextId++;
    fEnumerators[id] = TEnumObject{client, std::move(names)};
    return QStringLiteral("/OPC/Enum/%1").arg(id);
}

void TOpcAdaptor::ReleaseClient(const QString& client) {
    fWatcher->removeWatchedService(client);
    std::erase_if(fServers, [&](const auto& entry) { return entry.second.Client == client; });
    std::erase_if(fEnumerators, [&](const auto& entry) { return entry.second.Client == client; });
}

void TOpcAdaptor::ServerCall(std::uint32_t id, TServerObject& server, const QDBusMessage& message) {
    const TMethod* method = Lookup(ServerMethods(), message);
    if (!method) {
        ReplyError(message, kDBusUnknownMethod,
                   QStringLiteral("A server object has no method %1.%2(%3)")
                       .arg(message.interface(), message.member(), message.signature()));
        return;
    }
    TDA3& da = *server.Object;
    const QString member = message.member();
    const QVariantList a = message.arguments();
    auto text = [&](int i) { return StoreText(a.value(i).toString()); };

    if (member == QLatin1String("Release")) {
        fServers.erase(id);
        Reply(message, {});
    } else if (member == QLatin1String("GetErrorString")) {
        Reply(message,
              {S_OK, WireText(TDA3::GetErrorString(static_cast<HRESULT>(a.value(0).toUInt())))});
    } else if (member == QLatin1String("GetStatus")) {
        Reply(message, {S_OK, Wire(ToWire(da.GetStatus()))});
    } else if (member == QLatin1String("SetLocaleID")) {
        Reply(message, {da.SetLocaleID(a.value(0).toUInt())});
    } else if (member == QLatin1String("GetLocaleID")) {
        Reply(message, {S_OK, da.GetLocaleID()});
    } else if (member == QLatin1String("QueryAvailableLocaleIDs")) {
        const std::vector<std::uint32_t> locales = TDA3::QueryAvailableLocaleIDs();
        Reply(message, {S_OK, Wire(QList<uint>(locales.begin(), locales.end()))});
    } else if (member == QLatin1String("SetClientName")) {
        da.SetClientName(text(0));
        Reply(message, {S_OK});
    } else if (member == QLatin1String("QueryOrganization")) {
        Reply(message, {S_OK, TDA3::QueryOrganization()});
    } else if (member == QLatin1String("ChangeBrowsePosition")) {
        Reply(message, {da.ChangeBrowsePosition(a.value(0).toUInt(), text(1))});
    } else if (member == QLatin1String("BrowseOPCItemIDs")) {
        std::unique_ptr<TOPCStringsEnumerator> names;
        const HRESULT hr = da.BrowseOPCItemIDs(a.value(0).toUInt(), names);
        Reply(message, {hr, Path(names ? AddEnumerator(server.Client, std::move(names))
                                       : QStringLiteral("/"))});
    } else if (member == QLatin1String("GetItemID")) {
        std::string id;
        const HRESULT hr = da.GetItemID(text(0), id);
        Reply(message, {hr, WireText(id)});
    } else if (member == QLatin1String("BrowseAccessPaths")) {
        Reply(message, {E_NOTIMPL, Path(QStringLiteral("/"))});
    } else if (member == QLatin1String("QueryAvailableProperties")) {
        std::vector<TOpcProperty> available;
        const HRESULT hr = da.QueryAvailableProperties(text(0), available);
        QList<uint> ids;
        QStringList descriptions;
        QList<quint16> types;
        for (const TOpcProperty& p : available) {
            ids.push_back(p.Id);
            descriptions.push_back(WireText(p.Description));
            types.push_back(p.DataType);
        }
        Reply(message, {hr, Wire(ids), descriptions, Wire(types)});
    } else if (member == QLatin1String("GetItemProperties")) {
        std::vector<TVariant> values;
        std::vector<HRESULT> errors;
        const HRESULT hr = da.GetItemProperties(text(0), UInts(a.value(1)), values, errors);
        QList<TWireValue> wire;
        for (const TVariant& value : values)
            wire.push_back(ToWireValue(value));
        Reply(message, {hr, Wire(wire), Wire(Errors(errors))});
    } else if (member == QLatin1String("LookupItemIDs")) {
        std::vector<std::string> ids;
        std::vector<HRESULT> errors;
        const HRESULT hr = da.LookupItemIDs(text(0), UInts(a.value(1)), ids, errors);
        QStringList wire;
        for (const std::string& id : ids)
            wire.push_back(WireText(id));
        Reply(message, {hr, wire, Wire(Errors(errors))});
    } else if (member == QLatin1String("GetProperties")) {
        std::vector<TOpcItemProperties> properties;
        const HRESULT hr =
            da.GetProperties(Texts(a.value(0)), a.value(1).toBool(), UInts(a.value(2)), properties);
        QList<TWireItemProperties> wire;
        for (const TOpcItemProperties& p : properties)
            wire.push_back(ToWire(p));
        Reply(message, {hr, Wire(wire)});
    } else if (member == QLatin1String("Browse")) {
        bool more = false;
        std::vector<TOpcBrowseElement> elements;
        const HRESULT hr = da.Browse(text(0), a.value(2).toUInt(), a.value(6).toBool(),
                                     a.value(7).toBool(), UInts(a.value(8)), more, elements);
        QList<TWireBrowseElement> wire;
        for (const TOpcBrowseElement& e : elements)
            wire.push_back({WireText(e.Name), WireText(e.ItemId), e.Flags, ToWire(e.Properties)});
        // No continuation points are given.
        Reply(message, {hr, QString(), more, Wire(wire)});
    } else if (member == QLatin1String("Read")) {
        const std::vector<std::string> ids = Texts(a.value(0));
        std::vector<TOpcItemRead> reads;
        // The maximum ages are ignored, but there must be one per item.
        const HRESULT hr =
            UInts(a.value(1)).size() != ids.size() ? E_INVALIDARG : da.Read(ids, reads);
        QList<TWireValue> values;
        QList<quint16> qualities;
        QList<qulonglong> stamps;
        QList<qint32> errors;
        for (const TOpcItemRead& read : reads) {
            values.push_back(ToWireValue(read.Value));
            qualities.push_back(read.Quality);
            stamps.push_back(read.TimeStamp);
            errors.push_back(read.Error);
        }
        Reply(message, {hr, Wire(values), Wire(qualities), Wire(stamps), Wire(errors)});
    } else if (member == QLatin1String("WriteVQT")) {
        const QList<TWireVQT> vqts = qdbus_cast<QList<TWireVQT>>(a.value(1));
        std::vector<TVariant> values;
        HRESULT hr = S_OK;
        for (const TWireVQT& vqt : vqts) {
            TVariant value;
            if (!FromWireValue(vqt.Value, value))
                hr = E_INVALIDARG; // a payload that does not fit its VARTYPE
            values.push_back(std::move(value));
        }
        std::vector<HRESULT> errors;
        if (hr == S_OK)
            hr = da.WriteVQT(Texts(a.value(0)), values, errors);
        Reply(message, {hr, Wire(Errors(errors))});
    } else if (member == QLatin1String("GetClassID") || member == QLatin1String("GetCurFile")) {
        Reply(message, {S_FALSE, QString()}); // the persistence methods fill in nothing
    } else if (method->Interface.endsWith(QLatin1String("IPersistFile"))) {
        Reply(message, {S_FALSE});
    } else if (member == QLatin1String("Advise")) {
        // One connection at a time; the sink is kept and never called.
        if (!server.ShutdownSink.isEmpty()) {
            Reply(message, {CONNECT_E_ADVISELIMIT, 0u});
        } else {
            server.ShutdownSink = qvariant_cast<QDBusObjectPath>(a.value(0)).path();
            Reply(message, {S_OK, 1u});
        }
    } else if (member == QLatin1String("Unadvise")) {
        const bool connected = !server.ShutdownSink.isEmpty() && a.value(0).toUInt() == 1u;
        if (connected)
            server.ShutdownSink.clear();
        Reply(message, {connected ? S_OK : CONNECT_E_NOCONNECTION});
    } else { // listed in the introspection but not served: a fault of ours, said so
        ReplyError(message, kDBusUnknownMethod, QStringLiteral("%1 is not served").arg(member));
    }
}

void TOpcAdaptor::EnumCall(std::uint32_t id, TEnumObject& enumerator, const QDBusMessage& message) {
    if (!Lookup(EnumMethods(), message)) {
        ReplyError(message, kDBusUnknownMethod,
                   QStringLiteral("An enumerator has no method %1.%2(%3)")
                       .arg(message.interface(), message.member(), message.signature()));
        return;
    }
    const QString member = message.member();
    const QVariantList a = message.arguments();
    TOPCStringsEnumerator& names = *enumerator.Enumerator;
    if (member == QLatin1String("Next")) {
        QStringList out;
        std::uint32_t fetched = 0;
        const HRESULT hr = names.Next(a.value(0).toInt(), fetched, [&](std::string_view name) {
            out.push_back(WireText(name));
        });
        Reply(message, {hr, out, fetched});
    } else if (member == QLatin1String("Skip")) {
        Reply(message, {names.Skip(a.value(0).toUInt())});
    } else if (member == QLatin1String("Reset")) {
        Reply(message, {names.Reset()});
    } else if (member == QLatin1String("Clone")) {
        Reply(message, {S_OK, Path(AddEnumerator(enumerator.Client, names.Clone()))});
    } else if (member == QLatin1String("Release")) {
        fEnumerators.erase(id);
        Reply(message, {});
    } else { // listed in the introspection but not served: a fault of ours, said so
        ReplyError(message, kDBusUnknownMethod, QStringLiteral("%1 is not served").arg(member));
    }
}

} // namespace nb
