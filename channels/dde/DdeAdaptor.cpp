/*
 * Serves the DDE manager on D-Bus as one virtual object for /DDE and every path beneath it.
 * handleMessage filters incoming calls, HandleCall passes each through the optional gate and
 * routes it by path, and Connect or Conversation turn the arguments into a TDdeManager call whose
 * TDdeResult ReplyFailure maps to an error reply. A service watcher follows each client that
 * opened a conversation; when it leaves the bus, its pending sink calls are dropped and the
 * manager ends its conversations. Deliver posts OnAdvise calls to the sinks through fCalls without
 * waiting. SetManager must come first: without a manager every call is declined.
 */
#include "channels/dde/DdeAdaptor.h"

#include "channels/BusObjects.h"
#include "channels/ClientLimits.h"
#include "channels/VariantWire.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>

namespace nb {
namespace {

// One error name for each TDdeResult that is not Ok; HandleGuarded is also given kRefused.
const QString kRefused = QStringLiteral("com.orvane.NBSetup.DDE.Error.Refused");
const QString kBusy = QStringLiteral("com.orvane.NBSetup.DDE.Error.Busy");
const QString kNoConversation = QStringLiteral("com.orvane.NBSetup.DDE.Error.NoConversation");
const QString kNotProcessed = QStringLiteral("com.orvane.NBSetup.DDE.Error.NotProcessed");
const QString kTooMany = QStringLiteral("com.orvane.NBSetup.DDE.Error.TooMany");

// Copies the text, so the array does not depend on the view's storage.
QByteArray Bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

const char* const kIntrospection = R"(<interface name="com.orvane.NBSetup.DDE">
<method name="Connect"><arg name="service" type="s" direction="in"/><arg name="topic" type="s" direction="in"/><arg name="conversation" type="o" direction="out"/></method>
</interface>
)";

// Returned by introspect for every path other than /DDE itself, so it covers each /DDE/<n>.
const char* const kConversationIntrospection =
    R"(<interface name="com.orvane.NBSetup.DDEConversation">
<method name="Request"><arg name="item" type="s" direction="in"/><arg name="format" type="s" direction="in"/><arg name="data" type="ay" direction="out"/></method>
<method name="Poke"><arg name="item" type="s" direction="in"/><arg name="format" type="s" direction="in"/><arg name="data" type="ay" direction="in"/></method>
<method name="AdviseStart"><arg name="item" type="s" direction="in"/><arg name="format" type="s" direction="in"/><arg name="sink" type="o" direction="in"/></method>
<method name="AdviseStop"><arg name="item" type="s" direction="in"/></method>
<method name="Execute"><arg name="command" type="ay" direction="in"/></method>
<method name="Disconnect"></method>
</interface>
)";

} // namespace

TDdeAdaptor::TDdeAdaptor(QDBusConnection connection, QObject* parent)
    : QDBusVirtualObject(parent), fConnection(connection), fWatcher(new QDBusServiceWatcher(this)),
      fCalls(
          std::move(connection),
          [this](const std::string& line) {
              // The manager may not be set yet when fCalls reports, so the line is only forwarded
              // once one is.
              if (fManager)
                  fManager->ReportError(line);
          },
          "advises", this) {
    fWatcher->setConnection(fConnection);
    // Only departures matter: they are what ends a client's conversations.
    fWatcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(fWatcher, &QDBusServiceWatcher::serviceUnregistered, this,
            [this](const QString& client) {
                // The client is forgotten in order: first the watch, then its pending advise
                // calls, then its conversations in the manager.
                fWatcher->removeWatchedService(client);
                fCalls.ForgetClient(client);
                if (fManager)
                    fManager->ClientGone(client.toStdString());
            });
}

TDdeAdaptor::~TDdeAdaptor() {
    // UnregisterTree also takes down the conversation paths below /DDE.
    fConnection.unregisterObject(QString::fromLatin1(kPath), QDBusConnection::UnregisterTree);
}

bool TDdeAdaptor::Register(QString& error) {
    return RegisterTree(fConnection, kPath, this, error);
}

QString TDdeAdaptor::introspect(const QString& path) const {
    if (path == QLatin1String(kPath))
        return QString::fromLatin1(kIntrospection);
    return QString::fromLatin1(kConversationIntrospection);
}

void TDdeAdaptor::Reply(const QDBusMessage& message, const QVariantList& values) {
    SendReply(fConnection, message, values, kDBusLimitsExceeded);
}

void TDdeAdaptor::ReplyError(const QDBusMessage& message, const QString& name,
                             const QString& text) {
    fConnection.send(message.createErrorReply(name, text));
}

// Ok sends nothing and returns false, so the caller goes on to its own reply. Every other result
// sends exactly one error and returns true. NoConversation quotes the called path rather than
// what, and TooMany quotes the manager's last refusal.
bool TDdeAdaptor::ReplyFailure(const QDBusMessage& message, TDdeResult result,
                               const QString& what) {
    switch (result) {
    case TDdeResult::Ok:
        return false;
    case TDdeResult::Busy:
        ReplyError(message, kBusy, QStringLiteral("The DDE server is busy: %1").arg(what));
        break;
    case TDdeResult::Refused:
        ReplyError(message, kRefused, QStringLiteral("Refused: %1").arg(what));
        break;
    case TDdeResult::NoConversation:
        ReplyError(message, kNoConversation,
                   QStringLiteral("No conversation of this client at %1").arg(message.path()));
        break;
    case TDdeResult::NotProcessed:
        ReplyError(message, kNotProcessed, QStringLiteral("Not processed: %1").arg(what));
        break;
    case TDdeResult::TooMany:
        ReplyError(message, kTooMany, QString::fromStdString(fManager->LastRefusal()));
        break;
    }
    return true;
}

// Returning false for signals, replies and the standard org.freedesktop.DBus interfaces leaves
// them to Qt, which answers introspection through introspect. Everything is declined while no
// manager is set.
bool TDdeAdaptor::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.type() != QDBusMessage::MethodCallMessage ||
        message.interface().startsWith(QLatin1String("org.freedesktop.DBus.")) || !fManager)
        return false;
    // HandleCall runs through HandleGuarded, which is given the Refused error name and a reporter
    // that forwards lines to the manager's error handler.
    return HandleGuarded(
        message, fConnection, kRefused,
        [this](const std::string& line) { fManager->ReportError(line); },
        [&] { return HandleCall(message); });
}

bool TDdeAdaptor::HandleCall(const QDBusMessage& message) {
    // No DDE transaction loads, saves or reads the database: every one waits.
    if (HeldByGate(fGate, TCallKind::Ordinary, message, fConnection, kBusy,
                   [this, message] { handleMessage(message, fConnection); }))
        return true;
    const QString path = message.path();
    if (path == QLatin1String(kPath)) {
        if (message.member() == QLatin1String("Connect") &&
            message.signature() == QLatin1String("ss"))
            Connect(message);
        else
            ReplyError(message, kDBusUnknownMethod,
                       QStringLiteral("/DDE has no method %1(%2)")
                           .arg(message.member(), message.signature()));
        return true;
    }
    // Conversations are /DDE/<n>.
    bool ok = false;
    // The id is the text after "/DDE/". For example, "/DDE/7" gives 7, while "/DDE/x" fails to
    // parse and is answered NoConversation. Whether the id belongs to the sender is left to the
    // manager.
    const TDdeConversationId id =
        QStringView(path).mid(qsizetype(std::string_view(kPath).size()) + 1).toULongLong(&ok);
    if (!ok) {
        ReplyFailure(message, TDdeResult::NoConversation, {});
        return true;
    }
    Conversation(id, message);
    return true;
}

void TDdeAdaptor::Connect(const QDBusMessage& message) {
    const QString service = message.arguments().value(0).toString();
    const QString topic = message.arguments().value(1).toString();
    TDdeConversationId id = 0;
    // The client is the sender's bus name, so only that sender can later use the conversation.
    const TDdeResult result = fManager->Connect(message.service().toStdString(), StoreText(service),
                                                StoreText(topic), id);
    if (ReplyFailure(message, result,
                     QStringLiteral("DDE Connect request refused with %1|%2").arg(service, topic)))
        return;
    // Only a client that holds a conversation is watched, and only after the manager accepted it.
    fWatcher->addWatchedService(message.service());
    // The reply is the conversation's object path; for example, id 3 gives "/DDE/3".
    Reply(message,
          {QVariant::fromValue(QDBusObjectPath(QStringLiteral("%1/%2").arg(kPath).arg(id)))});
}

void TDdeAdaptor::Conversation(TDdeConversationId id, const QDBusMessage& message) {
    const std::string client = message.service().toStdString();
    const QString member = message.member(), signature = message.signature();
    const QVariantList args = message.arguments();
    auto text = [&](int i) { return StoreText(args.value(i).toString()); };
    TDdeResult result;
    // Request is answered before the size loop below. An invalid item, or a format with no data,
    // replies with an empty byte array.
    if (member == QLatin1String("Request") && signature == QLatin1String("ss")) {
        std::optional<std::string> data;
        result = fManager->Request(client, id, text(0), text(1), data);
        if (!ReplyFailure(message, result, args.value(0).toString()))
            Reply(message, {Bytes(data.value_or(std::string()))});
        return;
    }
    // No text larger than a client may send reaches the manager, let alone the store.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QVariant& arg = args[i];
        // Byte arrays are measured by their length and every other argument by its stored text,
        // including AdviseStart's object path. The label counts from one; for example, Poke's data
        // is "Argument 3 of Poke".
        const std::size_t bytes = static_cast<std::size_t>(arg.userType() == QMetaType::QByteArray
                                                               ? arg.toByteArray().size()
                                                               : StoreText(arg.toString()).size());
        if (const std::string problem = ValueSizeProblem(
                bytes, "Argument " + std::to_string(i + 1) + " of " + member.toStdString());
            !problem.empty()) {
            ReplyError(message, kDBusInvalidArgs, QString::fromStdString(problem));
            return;
        }
    }
    // Each member is matched together with its exact signature, and Disconnect takes no arguments,
    // so its signature is empty. A mismatch on either falls through to the unknown-method error.
    if (member == QLatin1String("Poke") && signature == QLatin1String("ssay"))
        result = fManager->Poke(client, id, text(0), text(1), View(args.value(2).toByteArray()));
    else if (member == QLatin1String("AdviseStart") && signature == QLatin1String("sso"))
        result = fManager->AdviseStart(
            client, id, text(0), text(1),
            qvariant_cast<QDBusObjectPath>(args.value(2)).path().toStdString());
    else if (member == QLatin1String("AdviseStop") && signature == QLatin1String("s"))
        result = fManager->AdviseStop(client, id, text(0));
    else if (member == QLatin1String("Execute") && signature == QLatin1String("ay"))
        result = fManager->Execute(client, id, View(args.value(0).toByteArray()));
    else if (member == QLatin1String("Disconnect") && signature.isEmpty())
        result = fManager->Disconnect(client, id);
    else {
        ReplyError(message, kDBusUnknownMethod,
                   QStringLiteral("A conversation has no method %1(%2)").arg(member, signature));
        return;
    }
    // Every successful transaction other than Request replies with no values.
    if (!ReplyFailure(message, result,
                      QStringLiteral("%1 %2").arg(member, args.value(0).toString())))
        Reply(message, {});
}

// The manager links items case-insensitively, so links in one batch may spell the topic or item
// differently. For example, a "data" link following a "DATA" link rebuilds the arguments, while a
// run of equal spellings shares one list. The error line is taken from the first link, so links
// must not be empty, as IDdeDelivery promises.
void TDdeAdaptor::Deliver(std::span<const TDdeLink* const> links, std::string_view data) {
    // What the calls share is made once: the arguments are made again only for a
    // link that spells the topic or the item otherwise.
    const TDdeLink& first = *links.front();
    const std::string errorLine =
        "client not responding to the advise of " + first.Topic + "|" + first.Item;
    const QByteArray bytes = Bytes(data);
    const QString sinkInterface = QString::fromLatin1(kSinkInterface);
    const QString member = QStringLiteral("OnAdvise");
    const TDdeLink* spelled = nullptr;
    QVariantList arguments;
    for (const TDdeLink* link : links) {
        if (!spelled || link->Topic != spelled->Topic || link->Item != spelled->Item) {
            spelled = link;
            arguments = {WireText(link->Topic), WireText(link->Item), bytes};
        }
        const QString client = QString::fromStdString(link->Client);
        const QString sink = QString::fromStdString(link->Sink);
        // The factory only builds the call; fCalls decides whether and when it is sent for this
        // client and sink.
        fCalls.Post(client, sink, "OnAdvise", errorLine, [&] {
            QDBusMessage call = QDBusMessage::createMethodCall(client, sink, sinkInterface, member);
            call.setArguments(arguments);
            return call;
        });
    }
}

} // namespace nb
