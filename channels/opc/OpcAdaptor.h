#pragma once

#include "channels/opc/OpcServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <cstdint>
#include <map>
#include <memory>

class QDBusServiceWatcher;

// The data-access server on D-Bus. The class factory /OPC/DA3 makes a server
// object per CreateInstance at /OPC/DA3/<n>; enumerators it hands out live at
// /OPC/Enum/<n>. Each belongs to the client that made it: only that client may
// call it, and it goes with Release or when the client leaves the bus. Every
// method answers its HRESULT as the first out argument.

namespace nb {

class TOpcAdaptor : public QDBusVirtualObject {
    Q_OBJECT
public:
    static constexpr const char* kPath = "/OPC";
    static constexpr const char* kFactoryPath = "/OPC/DA3";
    static constexpr const char* kProgID = "Orvane.NBSetup.DA";

    TOpcAdaptor(TStoreRegistry& stores, QDBusConnection connection, QObject* parent = nullptr);
    ~TOpcAdaptor() override;

    // Registers /OPC; false (error set) when the path is taken.
    bool Register(QString& error);

    // The server objects' share of the update pass: their last update time.
    void UpdatePass(THostDateTime now);
    std::size_t ServerCount() const { return fServers.size(); }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    struct TServerObject {
        QString Client;
        std::unique_ptr<TDA3> Object;
        QString ShutdownSink; // the one connection of the shutdown connection point
    };
    struct TEnumObject {
        QString Client;
        std::unique_ptr<TOPCStringsEnumerator> Enumerator;
    };

    void CreateInstance(const QDBusMessage& message);
    void ServerCall(std::uint32_t id, TServerObject& server, const QDBusMessage& message);
    void EnumCall(std::uint32_t id, TEnumObject& enumerator, const QDBusMessage& message);
    // A new enumerator object of the client; its path.
    QString AddEnumerator(const QString& client, std::unique_ptr<TOPCStringsEnumerator> names);
    void ReleaseClient(const QString& client);

    void Reply(const QDBusMessage& message, const QVariantList& values);
    void ReplyError(const QDBusMessage& message, const QString& name, const QString& text);

    TStoreRegistry& fStores;
    QDBusConnection fConnection;
    QDBusServiceWatcher* fWatcher;
    std::uint32_t fNextId = 1;
    std::map<std::uint32_t, TServerObject> fServers; // in creation order
    std::map<std::uint32_t, TEnumObject> fEnumerators;
};

} // namespace nb
