#pragma once

#include "channels/CallGate.h"
#include "channels/ClientLimits.h"
#include "channels/SinkCalls.h"
#include "channels/opc/OpcServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QDBusServiceWatcher;

// The data-access server on D-Bus. The class factory /OPC/DA3 makes a server
// object per CreateInstance at /OPC/DA3/<n>; its groups live at
// /OPC/Group/<server group handle>, the enumerators it hands out at
// /OPC/Enum/<n>. Each belongs to the client that made it: only that client may
// call it. A server object or enumerator goes with Release; a group with the
// last Release of the references the client was given (one per AddGroup,
// GetGroupByName, CloneGroup and group handed out by an enumerator; an
// enumerator of groups holds one on each while it lives). Everything of a client
// goes when it leaves the bus. Every method answers its HRESULT as the first out
// argument.

namespace nb {

struct TOpcMethod;

class TOpcAdaptor : public QDBusVirtualObject {
    Q_OBJECT
public:
    static constexpr const char* kPath = "/OPC";
    static constexpr const char* kFactoryPath = "/OPC/DA3";
    static constexpr const char* kProgID = "Orvane.NBSetup.DA";

    // errorLine writes a status line (a client whose data-callback sink stops
    // answering).
    TOpcAdaptor(TStoreRegistry& stores, QDBusConnection connection,
                TSinkCalls::TErrorLine errorLine, QObject* parent = nullptr);
    ~TOpcAdaptor() override;

    // Registers /OPC; false (error set) when the path is taken.
    bool Register(QString& error);
    // The gate every call passes before it runs (none: calls run at once).
    void SetGate(ICallGate* gate) { fGate = gate; }

    // The update pass at local time now: for every server object, its last
    // update time and its groups' cycles. A failure ends the pass for this time.
    void UpdatePass(THostDateTime now);
    std::size_t ServerCount() const { return fServers.size(); }
    std::size_t GroupCount() const { return fGroups.size(); }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    struct TServerObject {
        QString Client;
        std::unique_ptr<TDA3> Object;
        QString ShutdownSink; // the one connection of the shutdown connection point
        TClientQuota::TToken Counted{};
    };
    struct TGroupObject {
        QString Client;
        std::unique_ptr<TOPCGroup> Group;
        std::uint32_t NextCookie = 1;
        std::set<std::uint32_t> Cookies; // the data-callback connections
        TClientQuota::TToken Counted{};
        TClientQuota::TToken Items{}; // the group's items, counted for its client
    };
    using TGroupList = TVectorList<std::uint32_t>; // server group handles
    using TAttributeList = TVectorList<TOPCItemAttributes>;
    // One of the three kinds of enumerator.
    struct TEnumObject {
        QString Client;
        std::unique_ptr<TOPCStringsEnumerator> Strings;
        std::unique_ptr<TListEnumerator<TGroupList>> Groups;
        std::unique_ptr<TListEnumerator<TAttributeList>> Attributes;
        std::vector<std::uint32_t> Held; // the groups it holds a reference on
        bool Flat = false;               // over the whole address space
        TClientQuota::TToken Counted{};
        TClientQuota::TToken CountedFlat{};
    };

    bool HandleCall(const QDBusMessage& message);
    void CreateInstance(const QDBusMessage& message);
    void ServerCall(TServerObject& server, const TOpcMethod& method, const QDBusMessage& message);
    void GroupCall(TGroupObject& group, const TOpcMethod& method, const QDBusMessage& message);
    void EnumCall(TEnumObject& enumerator, const QDBusMessage& message);

    // A new group object of the client, with the client's first reference; its path.
    QString AdoptGroup(const QString& client, std::unique_ptr<TOPCGroup> group);
    // One more reference on an adopted group for the client; its path.
    QString HandOut(const TOPCGroup& group);
    // Drops a reference; the group goes with the last.
    void ReleaseGroup(std::uint32_t serverGroup);
    // Whether the client may have one more enumerator (flat: over the whole
    // address space); a refusal is said in the status log once.
    bool AdmitEnumerator(const QString& client, bool flat);
    // A new enumerator object of the client; its path. One over groups takes a
    // reference on each.
    QString AddEnumerator(TEnumObject enumerator);
    void ReleaseEnumerator(std::uint32_t id);
    void ReleaseClient(const QString& client);

    void Reply(const QDBusMessage& message, const QVariantList& values);
    void ReplyError(const QDBusMessage& message, const QString& name, const QString& text);

    TStoreRegistry& fStores;
    ICallGate* fGate = nullptr;
    QDBusConnection fConnection;
    QDBusServiceWatcher* fWatcher;
    TSinkCalls fCalls;
    TSinkCalls::TErrorLine fErrorLine;
    // What each client holds; before the objects, which give their counts back
    // as they go.
    TClientQuota fQuota;
    std::uint32_t fNextId = 1;
    std::map<std::uint32_t, TServerObject> fServers; // in creation order
    std::map<std::uint32_t, TGroupObject> fGroups;   // by server group handle
    std::map<std::uint32_t, TEnumObject> fEnumerators;
};

} // namespace nb
