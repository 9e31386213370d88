/*
 * Keeps one client group's items, each bound to a store item handle, and serves synchronous calls
 * and queued asynchronous reads, writes and refreshes over them. fItems holds the items in order,
 * and fIndex maps each server handle to its position; AddItems, RemoveItems and CloneGroup keep
 * the two matching. Asynchronous calls only append to fPending. UpdateCycle runs the queued
 * requests on its next call, then, once the update rate has passed, checks the active items
 * against the store and sends the changed ones to the data-callback sink.
 */
#include "channels/opc/OpcGroup.h"

#include "channels/ClientLimits.h"
#include "channels/opc/OpcServer.h"
#include "channels/opc/OpcWrites.h"
#include "platform/core/TextCase.h"

#include <cmath>
#include <ctime>

namespace nb {
namespace {

// Handles and identifiers shared by every group of the process, never reused.
std::uint32_t gNextServerGroup = 1;
// Server item handles start at 1 and only grow, so a removed item's handle is never found again.
std::uint32_t gNextServerItem = 1;
// Cancel ids start at 1; Queue and Refresh2 answer 0 when they return before taking one.
std::uint32_t gNextCancelId = 1;

// The highest requested type an item takes: the basic types VT_EMPTY to VT_I8.
constexpr std::uint16_t kLastBasicType = VT_I8;

// The master quality is S_FALSE as soon as one state is not GOOD; an empty list gives S_OK.
HRESULT QualitiesOf(const std::vector<TOpcItemState>& items) {
    for (const TOpcItemState& item : items)
        if (item.Quality != OPC_QUALITY_GOOD)
            return S_FALSE;
    return S_OK;
}

// A local date-time as whole milliseconds from the date-time epoch.
std::int64_t Milliseconds(THostDateTime t) {
    // The date-time counts days, so 0.5 gives 43,200,000 ms; rounding keeps neighbouring cycles
    // from drifting by truncation.
    return std::llround(t * 86'400'000.0);
}

} // namespace

// Rates above 198 ms are kept and others become 1000: 250 stays 250, while 198, 50 and 0 all
// become 1000.
std::uint32_t TOPCGroup::RevisedRate(std::uint32_t requested) {
    return requested > 198 ? requested : 1000;
}

// tm_gmtoff is seconds east of UTC, so a zone at UTC+2 gives 7200 seconds, and the bias is -120
// minutes.
std::int32_t TOPCGroup::HostTimeBias() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<std::int32_t>(-local.tm_gmtoff / 60);
}

// The constructor revises the rate silently; only SetState reports OPC_S_UNSUPPORTEDRATE.
TOPCGroup::TOPCGroup(TStoreRegistry& stores, TDA3* server, TOpcGroupState state)
    : fStores(stores), fServer(server), fState(std::move(state)) {
    fState.ServerGroup = gNextServerGroup++;
    fState.UpdateRate = RevisedRate(fState.UpdateRate);
}

// Only a group that belongs to a server takes itself off that server's lists.
TOPCGroup::~TOPCGroup() {
    if (fServer)
        fServer->Leave(this);
}

// ---- Items -----------------------------------------------------------------

TOPCGroup::TOPCItem* TOPCGroup::Find(std::uint32_t serverHandle) {
    // The pointer goes into fItems and holds only until fItems next grows or shrinks.
    const auto found = fIndex.find(serverHandle);
    return found == fIndex.end() ? nullptr : &fItems[found->second];
}

// Used after compaction moves items, so every server handle maps to its new position again.
void TOPCGroup::Reindex() {
    fIndex.clear();
    for (std::size_t i = 0; i < fItems.size(); ++i)
        fIndex[fItems[i].ServerHandle] = i;
}

HRESULT TOPCGroup::AddItems(const std::vector<TOpcItemDef>& items,
                            std::vector<TOpcItemResult>& results, std::vector<HRESULT>& errors) {
    results.assign(items.size(), {});
    errors.assign(items.size(), S_OK);
    if (items.empty())
        return E_INVALIDARG;
    bool failed = false;
    const THostDateTime now = HostDateTimeNow();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TOpcItemDef& def = items[i];
        // The store is asked only for a non-empty id. The checks run in order, so an empty id gets
        // OPC_E_INVALIDITEMID, an unknown id OPC_E_UNKNOWNITEMID, and only a known id is tested
        // for its type; VT_BSTR passes, while any VT_ARRAY type is above VT_I8 and fails.
        const int handle = def.ItemId.empty() ? 0 : fStores.GetItemHandle(def.ItemId);
        if (def.ItemId.empty())
            errors[i] = OPC_E_INVALIDITEMID;
        else if (handle == 0)
            errors[i] = OPC_E_UNKNOWNITEMID;
        else if (def.RequestedType > kLastBasicType)
            errors[i] = OPC_E_BADTYPE;
        // A failed entry keeps its value-initialised result and gets no server handle, and the
        // other entries still go on.
        if (errors[i] != S_OK) {
            results[i].CanonicalType = VT_EMPTY;
            results[i].AccessRights = 0;
            failed = true;
            continue;
        }
        TOPCItem item;
        item.ItemId = def.ItemId;
        item.ItemHandle = handle;
        item.ServerHandle = gNextServerItem++;
        item.ClientHandle = def.ClientHandle;
        item.Active = def.Active;
        item.Quality = def.Active ? OPC_QUALITY_GOOD : OPC_QUALITY_OUT_OF_SERVICE;
        item.RequestedType = def.RequestedType;
        // Checked stays false, so the item's first Check reports it as changed and the first cycle
        // sends it.
        item.Stamp = item.PreviousStamp = now;
        // The position is recorded before the push, when fItems.size() is exactly the index the
        // new item will take.
        fIndex[item.ServerHandle] = fItems.size();
        results[i].ServerHandle = item.ServerHandle;
        fItems.push_back(std::move(item));
    }
    return SomeFailed(failed);
}

// Nothing is added here and the requested type is not checked; an empty or unknown id both give
// OPC_E_INVALIDITEMID.
HRESULT TOPCGroup::ValidateItems(const std::vector<TOpcItemDef>& items,
                                 std::vector<TOpcItemResult>& results,
                                 std::vector<HRESULT>& errors) {
    results.assign(items.size(), {});
    errors.assign(items.size(), S_OK);
    if (items.empty())
        return E_INVALIDARG;
    bool failed = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].ItemId.empty() || fStores.GetItemHandle(items[i].ItemId) == 0) {
            errors[i] = OPC_E_INVALIDITEMID;
            results[i] = {0, VT_EMPTY, 0};
            failed = true;
        }
    }
    return SomeFailed(failed);
}

HRESULT TOPCGroup::RemoveItems(const std::vector<std::uint32_t>& serverHandles,
                               std::vector<HRESULT>& errors) {
    errors.assign(serverHandles.size(), S_OK);
    if (serverHandles.empty())
        return E_INVALIDARG;
    bool failed = false;
    // Flags are kept by position, so the second occurrence of a handle in one call finds its flag
    // set and is refused.
    std::vector<bool> removed(fItems.size(), false);
    for (std::size_t i = 0; i < serverHandles.size(); ++i) {
        const auto found = fIndex.find(serverHandles[i]);
        if (found == fIndex.end() || removed[found->second]) {
            errors[i] = OPC_E_INVALIDHANDLE; // also a handle given twice
            failed = true;
            continue;
        }
        removed[found->second] = true;
    }
    // One pass over the items, however many go.
    std::size_t kept = 0;
    // The compaction keeps the order: removing position 1 of [A,B,C] moves C to position 1, and
    // Reindex then maps C's handle to 1.
    for (std::size_t i = 0; i < fItems.size(); ++i) {
        if (removed[i])
            continue;
        if (kept != i)
            fItems[kept] = std::move(fItems[i]);
        ++kept;
    }
    fItems.resize(kept);
    Reindex();
    return SomeFailed(failed);
}

// parallel is the length of the list that goes with the handles; a mismatch or no handles gives
// E_INVALIDARG with errors left empty. Any result from apply other than S_OK counts as a failure.
template <class Apply>
HRESULT TOPCGroup::ForEachItem(const std::vector<std::uint32_t>& serverHandles,
                               std::size_t parallel, std::vector<HRESULT>& errors, Apply&& apply) {
    errors.clear();
    if (serverHandles.empty() || parallel != serverHandles.size())
        return E_INVALIDARG;
    errors.assign(serverHandles.size(), S_OK);
    bool failed = false;
    for (std::size_t i = 0; i < serverHandles.size(); ++i) {
        TOPCItem* item = Find(serverHandles[i]);
        errors[i] = item ? apply(*item, i) : OPC_E_INVALIDHANDLE;
        failed = failed || errors[i] != S_OK;
    }
    return SomeFailed(failed);
}

HRESULT TOPCGroup::SetActiveState(const std::vector<std::uint32_t>& serverHandles, bool active,
                                  std::vector<HRESULT>& errors) {
    // The handle count is passed as its own parallel, so only the empty check can fail the call.
    return ForEachItem(serverHandles, serverHandles.size(), errors, [&](TOPCItem& item, auto) {
        item.Active = active;
        item.Quality = active ? OPC_QUALITY_GOOD : OPC_QUALITY_OUT_OF_SERVICE;
        return S_OK;
    });
}

HRESULT TOPCGroup::SetClientHandles(const std::vector<std::uint32_t>& serverHandles,
                                    const std::vector<std::uint32_t>& clientHandles,
                                    std::vector<HRESULT>& errors) {
    return ForEachItem(serverHandles, clientHandles.size(), errors,
                       [&](TOPCItem& item, std::size_t i) {
                           item.ClientHandle = clientHandles[i];
                           return S_OK;
                       });
}

HRESULT TOPCGroup::SetDatatypes(const std::vector<std::uint32_t>& serverHandles,
                                const std::vector<std::uint16_t>& types,
                                std::vector<HRESULT>& errors) {
    return ForEachItem(serverHandles, types.size(), errors, [&](TOPCItem& item, std::size_t i) {
        // A refused type leaves the item's previous requested type in place.
        if (types[i] > kLastBasicType)
            return OPC_E_BADTYPE;
        item.RequestedType = types[i];
        return S_OK;
    });
}

// With no items the list stays empty and the answer is S_FALSE.
HRESULT TOPCGroup::CreateEnumerator(std::vector<TOPCItemAttributes>& attributes) const {
    attributes.clear();
    if (fItems.empty())
        return S_FALSE;
    attributes.reserve(fItems.size());
    for (const TOPCItem& item : fItems) {
        TOPCItemAttributes a;
        a.ItemId = item.ItemId;
        a.Active = item.Active;
        a.ClientHandle = item.ClientHandle;
        a.ServerHandle = item.ServerHandle;
        a.RequestedType = item.RequestedType;
        attributes.push_back(std::move(a));
    }
    return S_OK;
}

// ---- State -----------------------------------------------------------------

HRESULT TOPCGroup::SetState(const std::uint32_t* requestedRate, std::uint32_t& revisedRate,
                            const bool* active, const std::int32_t* timeBias, const float* deadband,
                            const std::uint32_t* localeId, const std::uint32_t* clientGroup) {
    // A null pointer leaves that field as it was, so a call may change any subset of the fields.
    HRESULT hr = S_OK;
    if (requestedRate) {
        // Requesting 100 stores 1000 and answers OPC_S_UNSUPPORTEDRATE, while requesting 500
        // stores 500 and answers S_OK.
        fState.UpdateRate = RevisedRate(*requestedRate);
        if (fState.UpdateRate != *requestedRate)
            hr = OPC_S_UNSUPPORTEDRATE;
    }
    if (active)
        fState.Active = *active;
    if (timeBias)
        fState.TimeBias = *timeBias;
    if (deadband)
        fState.PercentDeadband = *deadband;
    if (localeId)
        fState.LocaleId = *localeId;
    if (clientGroup)
        fState.ClientGroup = *clientGroup;
    // The current rate is reported even when no rate was requested.
    revisedRate = fState.UpdateRate;
    return hr;
}

HRESULT TOPCGroup::SetName(std::string_view name) {
    if (name.empty())
        return E_INVALIDARG;
    // Only private groups are compared, and a group with no server takes any non-empty name.
    if (fServer && fServer->HasPrivateGroup(name))
        return OPC_E_DUPLICATENAME;
    fState.Name.assign(name);
    return S_OK;
}

HRESULT TOPCGroup::CloneGroup(std::string_view name, std::unique_ptr<TOPCGroup>& clone) const {
    clone.reset();
    // A group of no server has no list for its clone to join.
    if (!fServer)
        return E_FAIL;
    std::string cloneName(name);
    // A name given by the caller must be free. An empty name is passed to FreeName when the server
    // reports it in use, and a failure there gives E_FAIL.
    if (!cloneName.empty() && fServer->NameInUse(cloneName))
        return OPC_E_DUPLICATENAME;
    if (cloneName.empty() && fServer->NameInUse(cloneName) && !fServer->FreeName(cloneName))
        return E_FAIL;
    // The clone starts inactive, with the same items under the same server handles and the same
    // last cycle time.
    TOpcGroupState state = fState;
    state.Name = std::move(cloneName);
    state.Active = false;
    try {
        auto copy = std::make_unique<TOPCGroup>(fStores, fServer, state);
        copy->fItems = fItems;
        copy->fIndex = fIndex;
        copy->fLastCycle = fLastCycle;
        // The clone is joined to the server before the caller receives it; allocation failure here
        // answers E_OUTOFMEMORY with clone left empty.
        fServer->Join(copy.get());
        clone = std::move(copy);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

bool TOPCGroup::IsPublic() const {
    return fServer && fServer->IsPublic(this);
}

HRESULT TOPCGroup::MoveToPublic() {
    return fServer && fServer->MoveToPublic(fState.Name) ? S_OK : E_FAIL;
}

// ---- Values ------------------------------------------------------------------

bool TOPCGroup::Check(TOPCItem& item) {
    THostDateTime stamp = item.Stamp;
    // fReadBuffer is reused for every item; after a swap it holds the item's old value, which the
    // next read overwrites.
    if (!fStores.ReadByHandle(item.ItemHandle, fReadBuffer, stamp)) {
        // The store item is gone: an empty value, the stamp as it was.
        fReadBuffer.clear();
        stamp = item.Stamp;
    }
    const bool valueChanged = fReadBuffer != item.Value;
    // An item counts as changed on its first check, when its value differs, or when the store's
    // stamp moved with the value unchanged.
    const bool changed = !item.Checked || valueChanged || stamp != item.PreviousStamp;
    if (valueChanged)
        item.Value.swap(fReadBuffer);
    item.Checked = true;
    item.Stamp = stamp;
    item.PreviousStamp = stamp;
    return changed;
}

TVariant TOPCGroup::ValueFor(const TOPCItem& item) const {
    // An item not yet checked has an empty value. VT_EMPTY and VT_VARIANT take the value as it is;
    // any other type converts it.
    TVariant value = item.Checked ? TVariant::Text(item.Value) : TVariant();
    if (item.RequestedType == VT_EMPTY || item.RequestedType == VT_VARIANT)
        return value;
    TVariant converted;
    // A failed conversion still answers with a value, namely DISP_E_TYPEMISMATCH as a 4-byte
    // integer, and the item's error stays S_OK.
    if (!Succeeded(value.ChangeType(item.RequestedType, converted)))
        return TVariant::I4(DISP_E_TYPEMISMATCH);
    return converted;
}

TOpcItemState TOPCGroup::StateOf(const TOPCItem& item, TFileTime stamp) const {
    // The caller chooses the stamp: an item's own or a refresh time.
    return {item.ClientHandle, ValueFor(item), item.Quality, stamp, S_OK};
}

HRESULT TOPCGroup::WriteValue(const TOPCItem& item, const TVariant& value) {
    // Only the setup store takes writes; what the store refuses is not reported.
    const std::string_view id = item.ItemId;
    // Only the part before the first dot is compared: "data.Speed" is written, while "Plant.Speed"
    // and a bare "DATA" answer S_OK without writing.
    const std::size_t dot = id.find('.');
    if (dot == std::string_view::npos || !EqualNoCase(id.substr(0, dot), "DATA"))
        return S_OK;
    // A value with no text form is likewise answered with S_OK and not written.
    if (TVariant text; Succeeded(value.ChangeType(VT_BSTR, text)))
        return WriteText(fStores, item.ItemHandle, text.TextValue());
    return S_OK;
}

// ---- Synchronous I/O ---------------------------------------------------------

HRESULT TOPCGroup::Read(std::uint32_t source, const std::vector<std::uint32_t>& serverHandles,
                        std::vector<TOpcItemState>& states, std::vector<HRESULT>& errors) {
    states.clear();
    errors.clear();
    if (serverHandles.empty())
        return E_INVALIDARG;
    states.reserve(serverHandles.size());
    errors.reserve(serverHandles.size());
    bool failed = false;
    TReplyBudget budget; // values of more than one reply can carry are not read
    for (const std::uint32_t handle : serverHandles) {
        TOPCItem* item = Find(handle);
        if (!item) {
            // A bad handle still takes one entry, so states and errors stay parallel to
            // serverHandles.
            states.push_back({0, TVariant::I4(0), 0, 0, OPC_E_INVALIDHANDLE});
            errors.push_back(OPC_E_INVALIDHANDLE);
            failed = true;
            continue;
        }
        // The values are those of the last update cycle, from either source.
        const bool cache = source == OPC_DS_CACHE;
        // The quality is stored on the item itself. A device read makes even an inactive item
        // GOOD, until a cache read or SetActiveState sets it again.
        item->Quality = cache && !item->Active ? OPC_QUALITY_OUT_OF_SERVICE : OPC_QUALITY_GOOD;
        TOpcItemState state = StateOf(*item, FileTimeFromLocal(item->Stamp));
        // An inactive group lowers only the quality in this reply, and the item keeps the value
        // set above.
        if (cache && !fState.Active)
            state.Quality = OPC_QUALITY_OUT_OF_SERVICE;
        // One value past the reply budget fails the whole call with empty lists, not just the
        // entries that did not fit.
        if (!budget.Add(LongestText(state.Value))) {
            states.clear();
            errors.clear();
            return E_OUTOFMEMORY;
        }
        states.push_back(std::move(state));
        errors.push_back(S_OK);
    }
    return SomeFailed(failed);
}

HRESULT TOPCGroup::Write(const std::vector<std::uint32_t>& serverHandles,
                         const std::vector<TVariant>& values, std::vector<HRESULT>& errors) {
    // Every item is writable.
    return ForEachItem(serverHandles, values.size(), errors,
                       [&](TOPCItem& item, std::size_t i) { return WriteValue(item, values[i]); });
}

// ---- Asynchronous I/O --------------------------------------------------------

HRESULT TOPCGroup::Queue(TRequestKind kind, const std::vector<std::uint32_t>& serverHandles,
                         const std::vector<TVariant>* values, std::uint32_t transactionId,
                         std::uint32_t& cancelId, std::vector<HRESULT>& errors) {
    errors.clear();
    cancelId = 0;
    // Without a sink nothing could report completion, so the request is refused before any check.
    if (!fSink)
        return CONNECT_E_NOCONNECTION;
    if (serverHandles.empty() || (values && values->size() != serverHandles.size()))
        return E_INVALIDARG;
    TAsyncIO2 request;
    request.Kind = kind;
    request.TransactionId = transactionId;
    request.CancelId = cancelId = gNextCancelId++;
    errors.assign(serverHandles.size(), S_OK);
    for (std::size_t i = 0; i < serverHandles.size(); ++i) {
        // The client handle is taken now, so a completion can still name an item removed before
        // the cycle runs.
        if (const TOPCItem* item = Find(serverHandles[i])) {
            request.Items.push_back({item->ServerHandle, item->ClientHandle});
            if (values)
                request.Values.push_back((*values)[i]);
        } else {
            errors[i] = OPC_E_INVALIDHANDLE;
        }
    }
    // When no handle was valid nothing is queued, and the answer is S_FALSE with the per-handle
    // errors.
    if (request.Items.empty())
        return S_FALSE;
    fPending.push_back(std::move(request));
    return S_OK;
}

HRESULT TOPCGroup::AsyncRead(const std::vector<std::uint32_t>& serverHandles,
                             std::uint32_t transactionId, std::uint32_t& cancelId,
                             std::vector<HRESULT>& errors) {
    return Queue(TRequestKind::Read, serverHandles, nullptr, transactionId, cancelId, errors);
}

HRESULT TOPCGroup::AsyncWrite(const std::vector<std::uint32_t>& serverHandles,
                              const std::vector<TVariant>& values, std::uint32_t transactionId,
                              std::uint32_t& cancelId, std::vector<HRESULT>& errors) {
    return Queue(TRequestKind::Write, serverHandles, &values, transactionId, cancelId, errors);
}

HRESULT TOPCGroup::Refresh2(std::uint32_t source, std::uint32_t transactionId,
                            std::uint32_t& cancelId) {
    cancelId = 0;
    if (!fSink)
        return CONNECT_E_NOCONNECTION;
    bool anyActive = false;
    for (const TOPCItem& item : fItems)
        anyActive = anyActive || item.Active;
    // A refresh needs an active group and at least one active item, else E_FAIL with cancelId 0.
    if (!fState.Active || !anyActive)
        return E_FAIL;
    TAsyncIO2 request;
    request.Kind = TRequestKind::Refresh;
    request.Source = source;
    request.TransactionId = transactionId;
    request.CancelId = cancelId = gNextCancelId++;
    fPending.push_back(std::move(request));
    return S_OK;
}

HRESULT TOPCGroup::Cancel2(std::uint32_t cancelId) {
    // Only requests still queued can be cancelled; once UpdateCycle has taken them, the same id
    // answers E_FAIL.
    for (TAsyncIO2& request : fPending) {
        if (request.CancelId == cancelId && !request.Cancelled) {
            request.Cancelled = true;
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT TOPCGroup::SetEnable(bool enable) {
    if (!fSink)
        return CONNECT_E_NOCONNECTION;
    fEnable = enable;
    return S_OK;
}

HRESULT TOPCGroup::GetEnable(bool& enable) const {
    enable = fEnable;
    // enable is filled in even without a sink, although the answer is then CONNECT_E_NOCONNECTION.
    return fSink ? S_OK : CONNECT_E_NOCONNECTION;
}

// ---- The update cycle --------------------------------------------------------

void TOPCGroup::SendDataChange(const std::vector<std::size_t>& positions,
                               std::uint32_t transactionId, const TFileTime* stamp) {
    std::vector<TOpcItemState> states;
    states.reserve(positions.size());
    for (const std::size_t position : positions) {
        const TOPCItem& item = fItems[position];
        // A null stamp sends each item's own stamp; a refresh passes its own time for all items.
        states.push_back(StateOf(item, stamp ? *stamp : FileTimeFromLocal(item.Stamp)));
    }
    fSink->OnDataChange(transactionId, fState.ClientGroup, QualitiesOf(states), S_OK, states);
}

void TOPCGroup::Execute(const TAsyncIO2& request, THostDateTime now) {
    switch (request.Kind) {
    case TRequestKind::Read: {
        // An item removed since the request was made is reported with its
        // client handle of then, no value, bad quality and OPC_E_INVALIDITEMID,
        // as a write of it is.
        std::vector<TOpcItemState> states;
        states.reserve(request.Items.size());
        for (const TRequestItem& entry : request.Items) {
            if (const TOPCItem* item = Find(entry.ServerHandle))
                states.push_back(StateOf(*item, FileTimeFromLocal(item->Stamp)));
            else
                states.push_back({entry.ClientHandle, {}, 0, 0, OPC_E_INVALIDITEMID});
        }
        fSink->OnReadComplete(request.TransactionId, fState.ClientGroup, QualitiesOf(states), S_OK,
                              states);
        break;
    }
    case TRequestKind::Write: {
        std::vector<std::uint32_t> clients;
        std::vector<HRESULT> errors;
        bool failed = false;
        for (std::size_t i = 0; i < request.Items.size(); ++i) {
            const TRequestItem& entry = request.Items[i];
            const TOPCItem* item = Find(entry.ServerHandle);
            clients.push_back(item ? item->ClientHandle : entry.ClientHandle);
            // A write error from the store counts as failed only if it is a failure code, unlike
            // ForEachItem, which counts every result other than S_OK.
            errors.push_back(item ? WriteValue(*item, request.Values[i]) : OPC_E_INVALIDITEMID);
            failed = failed || !Succeeded(errors.back());
        }
        fSink->OnWriteComplete(request.TransactionId, fState.ClientGroup, SomeFailed(failed),
                               clients, errors);
        break;
    }
    case TRequestKind::Refresh: {
        std::vector<std::size_t> active;
        for (std::size_t i = 0; i < fItems.size(); ++i) {
            if (!fItems[i].Active)
                continue;
            // Only a device refresh with a non-zero transaction id reads the store first. That
            // read also updates the value and the stamp, so the next cycle does not report these
            // items again.
            if (request.TransactionId != 0 && request.Source == OPC_DS_DEVICE)
                Check(fItems[i]);
            active.push_back(i);
        }
        const TFileTime stamp = FileTimeFromLocal(now);
        // Every active item is sent, changed or not. The send is not held back by fEnable or the
        // group's Active flag.
        SendDataChange(active, request.TransactionId, &stamp);
        break;
    }
    }
}

void TOPCGroup::UpdateCycle(THostDateTime now) {
    // With no items, queued requests stay queued until an item is added.
    if (fItems.empty())
        return;
    if (!fPending.empty()) {
        // Without a sink the requests are dropped; cancelled ones always are.
        std::vector<TAsyncIO2> pending;
        // Swapping empties fPending first, so requests queued during this pass wait for the next
        // cycle, and cancelled ones are dropped with the rest.
        pending.swap(fPending);
        if (fSink)
            for (const TAsyncIO2& request : pending)
                if (!request.Cancelled)
                    Execute(request, now);
    }
    const std::int64_t ms = Milliseconds(now);
    // With a last cycle at 10,000 ms and a rate of 1000, nothing is checked before 11,000 ms.
    if (ms < fLastCycle + static_cast<std::int64_t>(fState.UpdateRate))
        return;
    fChanged.clear();
    // Items are checked even when the group is inactive or has no sink, so changes made meanwhile
    // are taken up here and not sent later.
    for (std::size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i].Active && Check(fItems[i]))
            fChanged.push_back(i);
    if (fState.Active && fSink && fEnable && !fChanged.empty())
        SendDataChange(fChanged, 0, nullptr);
    // The cycle time advances whether or not anything was sent.
    fLastCycle = ms;
}

} // namespace nb
