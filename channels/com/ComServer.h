#pragma once

#include "channels/CallGate.h"
#include "channels/com/ComEvents.h"
#include "channels/com/ComOwner.h"
#include "channels/com/NBSetupCom.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <memory>
#include <mutex>
#include <vector>

class QDBusServiceWatcher;

namespace nb {
struct TComMethod;
}

// The automation channel on D-Bus: the class factory at /NBSetupCom, one object per
// CreateInstance at /NBSetupCom/<n>, the objects of a client released when it calls
// Release or leaves the bus. Messages reach the members through the type library,
// so the named methods and Invoke by DISPID run the same code.

namespace nb {

class TComServer : public QDBusVirtualObject {
    Q_OBJECT
public:
    static constexpr const char* kFactoryPath = "/NBSetupCom";

    TComServer(IComOwner& owner, QDBusConnection connection, QObject* parent = nullptr);
    ~TComServer() override;

    // Registers the factory; false (error set) when the path is taken.
    bool Register(QString& error);
    // The gate every call passes before it runs (none: calls run at once).
    void SetGate(ICallGate* gate) { fGate = gate; }

    // The live objects in creation order (ComObjectList). fn runs under its lock.
    void ForEachObject(const std::function<void(TNBSetupCom&)>& fn);
    TComEvents& Events() { return *fEvents; }
    // The automation objects clients hold now.
    std::size_t ObjectCount() const { return fObjects.size(); }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    bool HandleCall(const QDBusMessage& message);
    TNBSetupCom* Find(const QString& path);
    void Reply(const QDBusMessage& message, const QVariantList& values);
    void ReplyError(const QDBusMessage& message, const QString& name, const QString& text);
    void CreateInstance(const QDBusMessage& message);
    void Release(const QString& client, std::uint32_t id);
    void ReleaseClient(const QString& client);
    void CallMember(TNBSetupCom& object, const QDBusMessage& message);
    void Invoke(TNBSetupCom& object, const QDBusMessage& message);
    // Runs the member; on failure replies with its error and returns false.
    bool Run(TNBSetupCom& object, const TComMethod& method, TComCall& call,
             const QDBusMessage& message);
    void Advise(TNBSetupCom& object, const QDBusMessage& message);

    // The member a call runs, by name or (Invoke) by DISPID.
    static QString MemberOf(const QDBusMessage& message);

    IComOwner& fOwner;
    ICallGate* fGate = nullptr;
    QDBusConnection fConnection;
    TComEvents* fEvents;
    QDBusServiceWatcher* fWatcher;
    std::recursive_mutex fListLock;
    // What each client holds; before the objects, which give their counts back.
    TClientQuota fQuota;
    std::vector<std::unique_ptr<TNBSetupCom>> fObjects;
    std::uint32_t fNextId = 1;
    // How long the objects of a client that left the bus stay; the environment
    // variable NBSETUP_CLIENT_GRACE_MS overrides it (tests shorten it).
    int fDeadClientGraceMs = 10000;
};

} // namespace nb
