#pragma once

#include "channels/dde/DdeManager.h"
#include "store/SetupAccess.h"
#include "store/StoreServices.h"

#include <deque>
#include <mutex>
#include <string>
#include <string_view>

// The setup server's DDE side: the decisions of each transaction with their
// status-log lines, over the setup access layer, and the server-item operations
// the store and the rest of the program use.

namespace nb {

// What the DDE side needs from the program that owns the setup.
class IDdeOwner {
public:
    virtual ~IDdeOwner() = default;
    virtual TSetupAccess& Access() = 0;
    // A request line: written only while the log shows all messages.
    virtual void RequestLine(std::string_view line) = 0;
    // An error line: always written.
    virtual void ErrorLine(std::string_view line) = 0;
    // Asks the main thread to call DeliverPending soon. Called from any thread;
    // must only post, never wait.
    virtual void WakeMainThread() = 0;
    // Makes a poke's change final beyond the store (the parameter database of the
    // object it changed): false, with the reason, when that was refused (the
    // change is then taken back). Nothing to do by default.
    virtual bool CommitChanges(std::string& /*error*/) { return true; }
};

class TDdeServer : public IDdeTransactions, public IDdeServer {
public:
    // own: the name under which the program itself would connect (refused).
    TDdeServer(IDdeOwner& owner, IDdeDelivery& delivery, std::string own = {});

    TDdeManager& Manager() { return fManager; }

    // IDdeTransactions: all on the main thread.
    bool OnConnect(std::string_view service, std::string_view topic) override;
    bool OnRequest(std::string_view service, std::string_view topic, std::string_view item,
                   std::string_view format) override;
    bool OnAdviseStart(std::string_view service, std::string_view topic, std::string_view item,
                       std::string_view format) override;
    void OnAdviseStop(std::string_view service, std::string_view topic,
                      std::string_view item) override;
    bool OnPoke(std::string_view service, std::string_view topic, std::string_view item,
                std::string_view data) override;
    bool OnExecute(std::string_view command, const std::vector<std::string>& parameters) override;
    void OnDisconnect(std::string_view service, std::string_view topic) override;
    void OnError(std::string_view message) override;

    // IDdeServer, for the store.
    std::string ServiceName() const override { return fManager.ServiceName(0); }
    void AdviseItem(std::string_view service, std::string_view topic, std::string_view item,
                    std::string_view value) override;
    void QueueAdvise(TDDEItem item) override;
    // Sends the advises other threads queued. Main thread.
    void DeliverPending();

    // The server-item operations.
    void SetServerItem(std::string_view service, std::string_view topic, std::string_view value,
                       std::string_view item) {
        fManager.SetServerItem(service, topic, value, item);
    }
    void RemoveServerItem(std::string_view service, std::string_view topic, std::string_view item) {
        fManager.RemoveServerItem(service, topic, item);
    }
    void ShutDownServices() { fManager.ShutDownServices(); }
    bool IsOwnService(std::string_view name) const { return fManager.IsOwnService(name); }

private:
    // Requests and advises are served in text on topic DATA of the program's own
    // service.
    bool ServesData(std::string_view service, std::string_view topic,
                    std::string_view format) const;

    IDdeOwner& fOwner;
    TDdeManager fManager;
    std::mutex fPendingLock;
    std::deque<TDDEItem> fPending;
};

} // namespace nb
