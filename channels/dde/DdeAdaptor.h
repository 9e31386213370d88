#pragma once

#include "channels/CallGate.h"
#include "channels/SinkCalls.h"
#include "channels/dde/DdeManager.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>

class QDBusServiceWatcher;

// The DDE manager on D-Bus: Connect at /DDE makes a conversation at /DDE/<n>,
// owned by the connecting client, with Request, Poke, AdviseStart, AdviseStop,
// Execute and Disconnect. Advise data goes to the client's sink object as an
// OnAdvise(topic, item, data) call that nobody waits for, bounded per sink like
// the automation events (TSinkCalls); advises a sink misses are reported as the
// manager's errors. A client that leaves the bus ends its conversations.

namespace nb {

class TDdeAdaptor : public QDBusVirtualObject, public IDdeDelivery {
    Q_OBJECT
public:
    static constexpr const char* kPath = "/DDE";
    static constexpr const char* kInterface = "com.orvane.NBSetup.DDE";
    static constexpr const char* kConversationInterface = "com.orvane.NBSetup.DDEConversation";
    static constexpr const char* kSinkInterface = "com.orvane.NBSetup.DDEAdviseSink";

    explicit TDdeAdaptor(QDBusConnection connection, QObject* parent = nullptr);
    ~TDdeAdaptor() override;

    // The manager the calls go to; set before Register.
    void SetManager(TDdeManager* manager) { fManager = manager; }
    // The gate every call passes before it runs (none: calls run at once).
    void SetGate(ICallGate* gate) { fGate = gate; }
    // Registers /DDE; false (error set) when the path is taken.
    bool Register(QString& error);

    // IDdeDelivery
    void Deliver(std::span<const TDdeLink* const> links, std::string_view data) override;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    bool HandleCall(const QDBusMessage& message);
    void Connect(const QDBusMessage& message);
    void Conversation(TDdeConversationId id, const QDBusMessage& message);
    // Replies to a transaction that did not succeed; false when it did.
    bool ReplyFailure(const QDBusMessage& message, TDdeResult result, const QString& what);
    void Reply(const QDBusMessage& message, const QVariantList& values);
    void ReplyError(const QDBusMessage& message, const QString& name, const QString& text);

    QDBusConnection fConnection;
    TDdeManager* fManager = nullptr;
    ICallGate* fGate = nullptr;
    QDBusServiceWatcher* fWatcher;
    TSinkCalls fCalls;
};

} // namespace nb
