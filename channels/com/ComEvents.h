#pragma once

#include "channels/SinkCalls.h"
#include "channels/com/ComOwner.h"
#include "channels/com/NBSetupCom.h"
#include "store/StoreServices.h"

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <string>
#include <string_view>

// The events of the automation objects: each raising operation calls its event on
// every sink of every live object, in list order, through the sink calls (see
// TSinkCalls): never waited for, and bounded for a sink that does not keep up.

namespace nb {

// Now as "yyyy/mm/dd hh:mm:ss" with the host's date and time separators: the
// heart beat's time stamp and IsAlive's answer.
std::string HeartBeatText();

class TComEvents : public QObject, public IItemChangeSink {
    Q_OBJECT
public:
    using TObjectWalk = std::function<void(const std::function<void(TNBSetupCom&)>&)>;

    // walk visits the live objects in creation order under the object list's lock.
    TComEvents(IComOwner& owner, QDBusConnection connection, TObjectWalk walk,
               QObject* parent = nullptr);
    ~TComEvents() override;

    // The identifier sent by the operations that do not take their caller's own.
    const std::string& LastAppID() const { return fLastAppID; }

    void RaiseResetAll(std::string_view appId);
    void RaiseShutdown(std::string_view appId);
    void RaiseResetCOM(std::string_view appId);
    void RaiseDecoder(std::string_view appId);
    void RaiseMux();
    void RaiseRtuServer();
    void RaiseSensorDecode(std::string_view topic, std::string_view station,
                           std::string_view sensor);
    void RaiseDAPS();
    void RaiseDDS();
    void RaiseItemChange(std::string_view appId, std::string_view item, std::string_view value);
    void RaiseUserLogin(std::string_view appId, std::string_view user, std::string_view access);
    void RaiseHeartBeat(std::string_view appId);

    // The running object's SetItemChange, for a change of a linked store item.
    // False when no automation object is alive.
    bool SetItemChange(std::string_view appId, std::string_view item,
                       std::string_view value) override;
    // The running object's UserLoginChange for a login on NBSetup's own window.
    bool UserLoginChange(std::string_view appId, std::string_view user, std::string_view access);
    // The running object's ResetAllParams with LastAppID (the ReInitialize
    // command). False when no automation object is alive.
    bool ResetAllWithLastAppID();

    // A client's objects were released: what is known of its sinks goes too.
    void ForgetClient(const QString& service);

private:
    bool AnyObject();
    // requestLine is written while all messages are shown; errorLine (when not
    // empty) for each sink that fails.
    void FanOut(const char* event, const QStringList& arguments, std::string_view requestLine,
                std::string errorLine);

    IComOwner& fOwner;
    TObjectWalk fWalk;
    std::string fLastAppID;
    TSinkCalls fCalls;
};

} // namespace nb
