/*
 * Serves the automation objects on D-Bus as a virtual object tree, with the class factory at
 * kFactoryPath and each object at kFactoryPath/<id>. handleMessage passes each method call through
 * the guard and the call gate, then HandleCall routes it to the factory, to Release, Advise or
 * Unadvise, or to a member. Members are reached by name (CallMember) or by DISPID (Invoke); both
 * look the member up in the type library, convert the wire arguments to TVariant and run the same
 * TNBSetupCom::Call. The object list is shared with the event sender and guarded by fListLock, and
 * fQuota bounds each client's objects and sinks. When a client leaves the bus, its objects are
 * dropped after a grace delay.
 */
#include "channels/com/ComServer.h"

#include "channels/BusObjects.h"
#include "channels/VariantWire.h"
#include "channels/com/ComTypeLibrary.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>

namespace nb {
namespace {

// An in argument as the member receives it.
bool ArgumentIn(const QVariant& wire, QChar signature, TVariant& value, HRESULT* failure) {
    // Text and booleans arrive as plain D-Bus values of their declared type. Anything else is a
    // 'v' argument wrapped in QDBusVariant, and FromWire may set failure when it cannot convert
    // it.
    if (signature == QLatin1Char('s')) {
        value = TVariant::Text(StoreText(wire.toString()));
        return true;
    }
    if (signature == QLatin1Char('b')) {
        value = TVariant::Bool(wire.toBool());
        return true;
    }
    return FromWire(qvariant_cast<QDBusVariant>(wire).variant(), value, failure);
}

// The description of an in argument that did not convert.
QString WireFailure(HRESULT failure, qsizetype index, const QString& member) {
    // index is zero-based, so the text numbers arguments from 1.
    if (failure == DISP_E_BADINDEX)
        return QStringLiteral("Argument %1 of %2 holds an array of more than %3 elements")
            .arg(index + 1)
            .arg(member)
            .arg(kMaxWireArrayElements);
    return QStringLiteral("Argument %1 of %2 holds a value of no automation type")
        .arg(index + 1)
        .arg(member);
}

// An out value in the D-Bus type of its argument.
QVariant ArgumentOut(const TVariant& value, QChar signature) {
    if (signature == QLatin1Char('s'))
        return WireText(value.TextValue());
    // A nonzero value becomes true, so a value holding -1 or 1 gives true.
    if (signature == QLatin1Char('b'))
        return value.SignedValue() != 0;
    return QVariant::fromValue(QDBusVariant(ToWire(value)));
}

// The interface sections of the type library that an object at a path serves.
QString InterfacesXml(const QString& xml, const QStringList& names) {
    QString out;
    for (const QString& name : names) {
        // Each section is copied from its opening tag through "</interface>". That tag is 12
        // characters long, so end - start + 12 includes it. A name not found in the XML adds
        // nothing.
        const QString open = QStringLiteral("<interface name=\"%1\">").arg(name);
        const qsizetype start = xml.indexOf(open);
        const qsizetype end = xml.indexOf(QStringLiteral("</interface>"), start);
        if (start >= 0 && end > start)
            out += xml.mid(start, end - start + 12) + QLatin1Char('\n');
    }
    return out;
}

} // namespace

TComServer::TComServer(IComOwner& owner, QDBusConnection connection, QObject* parent)
    : QDBusVirtualObject(parent), fOwner(owner), fConnection(std::move(connection)),
      fEvents(new TComEvents(
          owner, fConnection,
          [this](const std::function<void(TNBSetupCom&)>& visit) { ForEachObject(visit); }, this)),
      fWatcher(new QDBusServiceWatcher(this)),
      fQuota([&owner](const std::string& line) { owner.ErrorLine(line); }) {
    bool ok = false;
    const int grace = qEnvironmentVariableIntValue("NBSETUP_CLIENT_GRACE_MS", &ok);
    // An unset, unparsable or negative value leaves the default of 10000 ms.
    if (ok && grace >= 0)
        fDeadClientGraceMs = grace;
    fWatcher->setConnection(fConnection);
    // Only unregistrations matter here: a client's unique name vanishing means it left the bus,
    // and ReleaseClient then drops its objects.
    fWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(fWatcher, &QDBusServiceWatcher::serviceUnregistered, this,
            [this](const QString& client) { ReleaseClient(client); });
}

TComServer::~TComServer() {
    // UnregisterTree also takes away every object path below the factory.
    fConnection.unregisterObject(QString::fromLatin1(kFactoryPath),
                                 QDBusConnection::UnregisterTree);
}

bool TComServer::Register(QString& error) {
    return RegisterTree(fConnection, kFactoryPath, this, error);
}

void TComServer::ForEachObject(const std::function<void(TNBSetupCom&)>& fn) {
    // The lock is recursive, so fn may itself call members that take fListLock again.
    std::lock_guard lock(fListLock);
    for (const auto& object : fObjects)
        fn(*object);
}

QString TComServer::introspect(const QString& path) const {
    const QString& xml = TComTypeLibrary::Instance().Xml();
    // Besides its own interface, the factory lists one child node per live object, so
    // introspecting tools can walk to each object. Any other path gets the object and
    // connection-point interfaces, even when no object lives there.
    if (path == QLatin1String(kFactoryPath)) {
        QString nodes = InterfacesXml(xml, {TComTypeLibrary::kFactoryInterface});
        // fListLock is not mutable, so the const method casts away const to take it.
        auto* self = const_cast<TComServer*>(this);
        std::lock_guard lock(self->fListLock);
        for (const auto& object : fObjects)
            nodes += QStringLiteral("<node name=\"%1\"/>\n").arg(object->Id());
        return nodes;
    }
    return InterfacesXml(xml,
                         {TComTypeLibrary::kInterface, TComTypeLibrary::kConnectionPointInterface});
}

TNBSetupCom* TComServer::Find(const QString& path) {
    // Object paths are /NBSetupCom/<id>.
    const QString prefix = QString::fromLatin1(kFactoryPath) + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return nullptr;
    bool ok = false;
    const std::uint32_t id = QStringView(path).mid(prefix.size()).toUInt(&ok);
    if (!ok)
        return nullptr;
    std::lock_guard lock(fListLock);
    for (const auto& object : fObjects)
        if (object->Id() == id)
            return object.get();
    return nullptr;
}

void TComServer::Reply(const QDBusMessage& message, const QVariantList& values) {
    SendReply(fConnection, message, values, HresultErrorName(E_OUTOFMEMORY));
}

void TComServer::ReplyError(const QDBusMessage& message, const QString& name, const QString& text) {
    fConnection.send(message.createErrorReply(name, text));
}

bool TComServer::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    // Introspection and the other standard interfaces are answered by QtDBus.
    if (message.type() != QDBusMessage::MethodCallMessage ||
        message.interface().startsWith(QLatin1String("org.freedesktop.DBus.")))
        return false;
    return HandleGuarded(
        message, fConnection, HresultErrorName(E_UNEXPECTED),
        [this](const std::string& line) { fOwner.ErrorLine(line); },
        [&] { return HandleCall(message); });
}

bool TComServer::HandleCall(const QDBusMessage& message) {
    // Invoke calls are classified by the member their DISPID reaches, so a late-bound load or save
    // counts as a long operation just as a named one does.
    const TCallKind kind = TNBSetupCom::StartsLongOperation(MemberOf(message))
                               ? TCallKind::LongOperation
                               : TCallKind::Ordinary;
    // If the gate holds the call, the work it is given later is handleMessage itself, so the
    // replayed call starts over and passes every check below again.
    if (HeldByGate(fGate, kind, message, fConnection, HresultErrorName(RPC_E_SERVERCALL_RETRYLATER),
                   [this, message] { handleMessage(message, fConnection); }))
        return true;
    const QString path = message.path();
    const QString member = message.member();
    if (path == QLatin1String(kFactoryPath)) {
        // CreateInstance takes no arguments. Any other factory member, or CreateInstance with
        // arguments, gets an unknown-method error.
        if (member == QLatin1String("CreateInstance") && message.signature().isEmpty()) {
            CreateInstance(message);
            return true;
        }
        ReplyError(message, kDBusUnknownMethod,
                   QStringLiteral("The class factory has no method %1(%2)")
                       .arg(member, message.signature()));
        return true;
    }
    TNBSetupCom* object = Find(path);
    if (!object) {
        ReplyError(message, kDBusUnknownObject,
                   QStringLiteral("No object at %1: released or never made").arg(path));
        return true;
    }
    // An object is its client's: another connection may not call it, let alone
    // release it (introspection, answered by QtDBus above, stays open to all).
    if (!object->Client().isEmpty() && object->Client() != message.service()) {
        ReplyError(message, kDBusAccessDenied,
                   QStringLiteral("The object at %1 belongs to another client").arg(path));
        return true;
    }
    if (member == QLatin1String("Release")) {
        Release(message.service(), object->Id());
        Reply(message, {});
    } else if (member == QLatin1String("Invoke")) {
        Invoke(*object, message);
    } else if (member == QLatin1String("Advise")) {
        Advise(*object, message);
    } else if (member == QLatin1String("Unadvise")) {
        if (message.signature() != QLatin1String("u"))
            ReplyError(message, kDBusInvalidArgs, QStringLiteral("Unadvise takes (u)"));
        else if (object->Unadvise(message.arguments().value(0).toUInt())) {
            // After a sink is removed, the sink count taken from the client's quota shrinks to the
            // sinks left, which gives the freed one back.
            object->CountedSinks().Resize(object->Sinks().size());
            Reply(message, {});
        } else
            ReplyError(message, HresultErrorName(CONNECT_E_NOCONNECTION),
                       QStringLiteral("No connection has that cookie."));
    } else {
        CallMember(*object, message);
    }
    return true;
}

QString TComServer::MemberOf(const QDBusMessage& message) {
    // Only an Invoke with its full (iiav) signature is looked up by DISPID. For any other call the
    // plain member name is returned, even for a malformed Invoke that Invoke will reject.
    if (message.member() != QLatin1String("Invoke") || message.signature() != QLatin1String("iiav"))
        return message.member();
    const QVariantList arguments = message.arguments();
    const TComMethod* method =
        TComTypeLibrary::Instance().FindByDispId(arguments[0].toInt(), arguments[1].toInt());
    // An unknown DISPID gives an empty name.
    return method ? method->Name : QString();
}

void TComServer::CreateInstance(const QDBusMessage& message) {
    const QString client = message.service();
    // The quota is checked before anything is made, so a refused client gets E_OUTOFMEMORY's error
    // name and the reason, and no id is used up.
    if (std::string why;
        !fQuota.Admit(client.toStdString(), THolding::AutomationObjects, 1, &why)) {
        ReplyError(message, HresultErrorName(E_OUTOFMEMORY), QString::fromStdString(why));
        return;
    }
    std::uint32_t id;
    {
        std::lock_guard lock(fListLock);
        // Ids start at 1 and are never reused while the server lives, so a path of a released
        // object stays unknown rather than reaching a newer object.
        id = fNextId++;
        auto object = std::make_unique<TNBSetupCom>(fOwner, fEvents, id, client);
        // The object holds tokens for its own count and for its sinks, starting at 0, and gives
        // both back when it is destroyed.
        object->CountedAsObject() = fQuota.Take(client.toStdString(), THolding::AutomationObjects);
        object->CountedSinks() = fQuota.Take(client.toStdString(), THolding::EventSinks, 0);
        fObjects.push_back(std::move(object));
    }
    // Watching starts only for a named client. Adding the same service again for a second object
    // is harmless to the release logic, which drops all of the client's objects at once.
    if (!client.isEmpty())
        fWatcher->addWatchedService(client);
    Reply(message, {QVariant::fromValue(
                       QDBusObjectPath(QStringLiteral("%1/%2").arg(kFactoryPath).arg(id)))});
}

void TComServer::Release(const QString&, std::uint32_t id) {
    std::lock_guard lock(fListLock);
    // Destroying the object gives its quota tokens back. An id that is no longer present erases
    // nothing, and HandleCall still replies with success.
    std::erase_if(fObjects, [&](const auto& object) { return object->Id() == id; });
}

void TComServer::ReleaseClient(const QString& client) {
    // The watch goes at once, but the objects stay for fDeadClientGraceMs (10 s unless
    // overridden).
    fWatcher->removeWatchedService(client);
    // As with a crashed client's objects elsewhere, the release comes a little
    // later: events raised in between still try the client's sinks and report
    // that it does not answer, so the log shows which client went away.
    QTimer::singleShot(fDeadClientGraceMs, this, [this, client] {
        {
            std::lock_guard lock(fListLock);
            std::erase_if(fObjects, [&](const auto& object) { return object->Client() == client; });
        }
        // The object erase and ForgetClient happen together in the timer, after the list lock is
        // released.
        fEvents->ForgetClient(client);
    });
}

void TComServer::CallMember(TNBSetupCom& object, const QDBusMessage& message) {
    const TComMethod* method = TComTypeLibrary::Instance().Find(
        QString::fromLatin1(TComTypeLibrary::kInterface), message.member());
    // The interface may be left out of a call. If it is given, it must be the automation
    // interface.
    if (!method || (!message.interface().isEmpty() &&
                    message.interface() != QLatin1String(TComTypeLibrary::kInterface))) {
        ReplyError(message, kDBusUnknownMethod,
                   QStringLiteral("No method %1.%2").arg(message.interface(), message.member()));
        return;
    }
    const QString in = method->InSignature();
    // The message's signature must match the member's in signature exactly, so each argument i is
    // read with the type character at the same position in it.
    if (message.signature() != in) {
        ReplyError(
            message, kDBusInvalidArgs,
            QStringLiteral("%1 takes (%2), not (%3)").arg(method->Name, in, message.signature()));
        return;
    }
    TComCall call;
    const QVariantList arguments = message.arguments();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        TVariant value;
        // This is the fallback code if ArgumentIn fails without setting one.
        HRESULT failure = DISP_E_TYPEMISMATCH;
        if (!ArgumentIn(arguments[i], in[i], value, &failure)) {
            ReplyError(message, HresultErrorName(failure), WireFailure(failure, i, method->Name));
            return;
        }
        call.In.push_back(std::move(value));
    }
    if (!Run(object, *method, call, message))
        return;
    const QString out = method->OutSignature();
    QVariantList results;
    // One reply value is given for each out type. Out values the member did not fill go as empty
    // variants, and extra ones are dropped. For example, OutSignature "sb" with one Out value
    // sends that text and an empty variant converted to bool.
    for (qsizetype i = 0; i < out.size(); ++i)
        results.push_back(ArgumentOut(static_cast<std::size_t>(i) < call.Out.size()
                                          ? call.Out[static_cast<std::size_t>(i)]
                                          : TVariant(),
                                      out[i]));
    Reply(message, results);
}

bool TComServer::Run(TNBSetupCom& object, const TComMethod& method, TComCall& call,
                     const QDBusMessage& message) {
    // On failure the member's own description in call.Error becomes the D-Bus error text, under
    // the HRESULT's error name.
    const HRESULT hr = object.Call(method.Name, call);
    if (Succeeded(hr))
        return true;
    ReplyError(message, HresultErrorName(hr), QString::fromStdString(call.Error));
    return false;
}

void TComServer::Invoke(TNBSetupCom& object, const QDBusMessage& message) {
    if (message.signature() != QLatin1String("iiav")) {
        ReplyError(message, kDBusInvalidArgs, QStringLiteral("Invoke takes (iiav)"));
        return;
    }
    const QVariantList arguments = message.arguments();
    // The signature check above guarantees three arguments here: the DISPID, the invoke flags and
    // the array.
    const TComMethod* method =
        TComTypeLibrary::Instance().FindByDispId(arguments[0].toInt(), arguments[1].toInt());
    if (!method) {
        ReplyError(message, HresultErrorName(DISP_E_MEMBERNOTFOUND),
                   QStringLiteral("No member with DISPID %1 for flags %2")
                       .arg(arguments[0].toInt())
                       .arg(arguments[1].toInt()));
        return;
    }
    TVariant args;
    HRESULT failure = DISP_E_TYPEMISMATCH;
    // failure keeps DISP_E_TYPEMISMATCH when FromWire succeeded but the value is not an array.
    if (!FromWire(arguments[2], args, &failure) || !args.IsArray()) {
        ReplyError(message, HresultErrorName(failure),
                   failure == DISP_E_BADINDEX
                       ? WireFailure(failure, 2, QStringLiteral("Invoke"))
                       : QStringLiteral("The arguments are not an array of variants"));
        return;
    }
    const QString in = method->InSignature();
    // Invoke has no optional arguments: the array must hold exactly one element per in argument.
    if (args.Elements().size() != static_cast<std::size_t>(in.size())) {
        ReplyError(message, HresultErrorName(DISP_E_BADPARAMCOUNT),
                   QStringLiteral("%1 takes %2 arguments").arg(method->Name).arg(in.size()));
        return;
    }
    TComCall call;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const TVariant& given = args.Elements()[static_cast<std::size_t>(i)];
        TVariant value = given;
        // 'v' arguments pass as given. Every other type is coerced, 's' to BSTR and any other to
        // BOOL, so a client may send the number 1 for a flag or a number for a text.
        if (in[i] != QLatin1Char('v')) {
            const HRESULT hr =
                given.ChangeType(in[i] == QLatin1Char('s') ? VT_BSTR : VT_BOOL, value);
            if (!Succeeded(hr)) {
                ReplyError(message, HresultErrorName(hr),
                           QStringLiteral("Argument %1 of %2 does not convert")
                               .arg(i + 1)
                               .arg(method->Name));
                return;
            }
        }
        call.In.push_back(std::move(value));
    }
    if (!Run(object, *method, call, message))
        return;
    // No out value: EMPTY; one: itself; several: an array of them in order.
    TVariant result;
    // For example, one out value "abc" replies "abc", while two out values "abc" and true reply a
    // two-element array of them.
    if (call.Out.size() == 1)
        result = call.Out[0];
    else if (call.Out.size() > 1)
        result = TVariant::Array(call.Out);
    Reply(message, {QVariant::fromValue(QDBusVariant(ToWire(result)))});
}

void TComServer::Advise(TNBSetupCom& object, const QDBusMessage& message) {
    if (message.signature() != QLatin1String("o")) {
        ReplyError(message, kDBusInvalidArgs, QStringLiteral("Advise takes (o)"));
        return;
    }
    // Every event goes to every sink: a client's sinks are bounded as its objects are.
    if (std::string why;
        !fQuota.Admit(message.service().toStdString(), THolding::EventSinks, 1, &why)) {
        ReplyError(message, HresultErrorName(CONNECT_E_ADVISELIMIT), QString::fromStdString(why));
        return;
    }
    // The path names the sink object on the calling client's own connection. The sink is recorded
    // with the caller's service name.
    const QString path = qvariant_cast<QDBusObjectPath>(message.arguments()[0]).path();
    const std::uint32_t cookie = object.Advise(message.service(), path);
    // The sink token grows to the new number of sinks.
    object.CountedSinks().Resize(object.Sinks().size());
    Reply(message, {QVariant::fromValue(cookie)});
}

} // namespace nb
