/*
 * Answers each DDE transaction for the setup server, deciding from service, topic and format
 * whether to serve it and writing a status-log line through the owner for each outcome. Requests
 * and pokes read and write setup values through the owner's access layer. Advises start and stop
 * on the store, and the manager's server items carry the values clients see. Other threads hand
 * values in through QueueAdvise, which only appends under a lock and wakes the main thread;
 * DeliverPending, run there, then drains the queue into the manager.
 */
#include "channels/dde/DdeTransactions.h"

#include "platform/core/TextCase.h"

namespace nb {
namespace {

// Topic names compare without regard to case, so "data" and "Data" both match DATA.
bool IsTopic(std::string_view topic, std::string_view name) {
    return EqualNoCase(topic, name);
}

} // namespace

TDdeServer::TDdeServer(IDdeOwner& owner, IDdeDelivery& delivery, std::string own)
    : fOwner(owner), fManager(TDdeManagerConfig::SetupServer(), *this, delivery, std::move(own)) {}

bool TDdeServer::ServesData(std::string_view service, std::string_view topic,
                            std::string_view format) const {
    // All three must hold: text format, a service the manager counts as its own, and topic DATA.
    // The system topic is accepted at connect but serves no requests or advises.
    return format == kDdeTextFormat && fManager.IsOwnService(service) && IsTopic(topic, "DATA");
}

bool TDdeServer::OnConnect(std::string_view service, std::string_view topic) {
    const std::string names = std::string(service) + "|" + std::string(topic);
    // Only DATA and the system topic are accepted; the service is not checked here, so a connect
    // under any service name with one of those topics succeeds.
    if (IsTopic(topic, "DATA") || IsTopic(topic, kDdeSystemTopic)) {
        fOwner.RequestLine("DDE Connect request received with " + names);
        return true;
    }
    fOwner.ErrorLine("DDE Connect request refused with " + names);
    return false;
}

bool TDdeServer::OnRequest(std::string_view service, std::string_view topic, std::string_view item,
                           std::string_view format) {
    if (!ServesData(service, topic, format)) {
        fOwner.ErrorLine("Error 181: Invalid topic for DDE Request" + std::string(item));
        return false;
    }
    std::string value;
    // A failed read leaves the item's data as an earlier request or change set it.
    if (fOwner.Access().GetSetupValue(item, "", value))
        fManager.SetServerItem(service, topic, value, item);
    else
        value.clear();
    fOwner.RequestLine("DDE Request received for " + std::string(item) + " - " + value);
    return true;
}

bool TDdeServer::OnAdviseStart(std::string_view service, std::string_view topic,
                               std::string_view item, std::string_view format) {
    TNBSetupDatabase* store = fOwner.Access().Store();
    // An advise creates its item: a name the setup file could not keep is refused.
    std::string problem;
    // RequireStorableName reports a bad name by throwing TBadItemName; catching it keeps the
    // refusal on the normal path and puts its text in the error line.
    try {
        fOwner.Access().RequireStorableName(item);
    } catch (const TBadItemName& error) {
        problem = std::string(" - ") + error.what();
    }
    // The order of the tests matters: a bad name, a wrong service, topic or format, or a missing
    // store stops before AdviseStart, so the store sees only advises that pass every check.
    if (problem.empty() && ServesData(service, topic, format) && store &&
        store->AdviseStart(item)) {
        fOwner.RequestLine("DDE Advise request for " + std::string(item));
        return true;
    }
    fOwner.ErrorLine("DDE Advise request refused for " + std::string(item) + problem);
    return false;
}

void TDdeServer::OnAdviseStop(std::string_view, std::string_view, std::string_view item) {
    fOwner.RequestLine("DDE Advise Stopped with " + std::string(item));
    // The stop is logged even when there is no store, and service and topic are not checked.
    if (TNBSetupDatabase* store = fOwner.Access().Store())
        store->AdviseStop(item);
}

bool TDdeServer::OnPoke(std::string_view, std::string_view topic, std::string_view item,
                        std::string_view data) {
    // A poke checks only the topic; any service reaches SetSetupValue.
    if (!IsTopic(topic, "DATA"))
        return false;
    fOwner.RequestLine("DDE Poke received for: " + std::string(item) + " - " + std::string(data));
    try {
        fOwner.Access().SetSetupValue(item, data);
    } catch (const TBadItemName& error) {
        fOwner.ErrorLine("DDE Poke refused for " + std::string(item) + " - " + error.what());
        return false;
    }
    std::string refused;
    // The poke succeeds only if the owner commits it; the refusal text is filled in but not logged
    // here.
    return fOwner.CommitChanges(refused);
}

bool TDdeServer::OnExecute(std::string_view, const std::vector<std::string>&) {
    // Executes are not offered: the configured delimiters let no command through,
    // and clients know every execute as not processed.
    return false;
}

void TDdeServer::OnDisconnect(std::string_view service, std::string_view) {
    fOwner.RequestLine("DDE disconnect from " + std::string(service));
}

void TDdeServer::OnError(std::string_view message) {
    fOwner.ErrorLine("Error 180: DDE Error - " + std::string(message));
}

void TDdeServer::AdviseItem(std::string_view service, std::string_view topic, std::string_view item,
                            std::string_view value) {
    fManager.SetServerItem(service, topic, value, item);
}

void TDdeServer::QueueAdvise(TDDEItem item) {
    {
        // The lock covers only the append; WakeMainThread runs after it is released, so the
        // owner's post never happens while the queue is held.
        const std::lock_guard lock(fPendingLock);
        fPending.push_back(std::move(item));
    }
    fOwner.WakeMainThread();
}

void TDdeServer::DeliverPending() {
    // One item is taken per turn under the lock and delivered unlocked, so other threads can keep
    // queueing during SetServerItem; items queued meanwhile are delivered in this same call.
    for (;;) {
        TDDEItem item;
        {
            const std::lock_guard lock(fPendingLock);
            if (fPending.empty())
                return;
            item = std::move(fPending.front());
            fPending.pop_front();
        }
        fManager.SetServerItem(item.Service, item.Topic, item.Value, item.Item);
    }
}

} // namespace nb
