#pragma once

#include "channels/opc/OpcCodes.h"
#include "channels/opc/OpcTime.h"
#include "platform/core/Variant.h"
#include "store/StoreRegistry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A data-access group: items of the address space that a client reads and
// writes by server item handle, synchronously or through queued requests whose
// results go to the client's data-callback sink, and that report their changed
// values on their own at the group's update rate. Plain C++: the D-Bus adaptor
// owns the groups, counts the clients' references and carries the callbacks.
//
// A group polls the store: at each due cycle every active item is read again by
// its item handle, and a change of its value or of its store stamp is reported.

namespace nb {

class TDA3;

// One entry of a read result or a data-change callback (an OPCITEMSTATE with
// its error).
struct TOpcItemState {
    std::uint32_t ClientHandle = 0;
    TVariant Value;
    std::uint16_t Quality = 0;
    TFileTime TimeStamp = 0;
    HRESULT Error = S_OK;
};

// What AddItems and ValidateItems take for one item (an OPCITEMDEF; the access
// path and the blob are not used).
struct TOpcItemDef {
    std::string ItemId;
    bool Active = true;
    std::uint32_t ClientHandle = 0;
    std::uint16_t RequestedType = VT_EMPTY;
};

// What AddItems and ValidateItems answer for one item (an OPCITEMRESULT).
struct TOpcItemResult {
    std::uint32_t ServerHandle = 0;
    std::uint16_t CanonicalType = VT_VARIANT;
    std::uint32_t AccessRights = OPC_READABLE | OPC_WRITEABLE;
};

// One item's attributes, for the attribute enumerator (an OPCITEMATTRIBUTES;
// no access path, no blob, no engineering units).
struct TOPCItemAttributes {
    std::string ItemId;
    bool Active = false;
    std::uint32_t ClientHandle = 0;
    std::uint32_t ServerHandle = 0;
    std::uint32_t AccessRights = OPC_READABLE | OPC_WRITEABLE;
    std::uint16_t RequestedType = VT_EMPTY;
    std::uint16_t CanonicalType = VT_VARIANT;
};

// The bytes the attributes take in a reply (an enumerator's Next).
inline std::size_t ElementBytes(const TOPCItemAttributes& attributes) {
    return attributes.ItemId.size() + 48;
}

// The client's data-callback sink. Calls must not wait for the client: they
// are made from the update pass.
class IOPCDataCallback {
public:
    virtual ~IOPCDataCallback() = default;
    virtual void OnDataChange(std::uint32_t transactionId, std::uint32_t clientGroup,
                              HRESULT masterQuality, HRESULT masterError,
                              const std::vector<TOpcItemState>& items) = 0;
    virtual void OnReadComplete(std::uint32_t transactionId, std::uint32_t clientGroup,
                                HRESULT masterQuality, HRESULT masterError,
                                const std::vector<TOpcItemState>& items) = 0;
    virtual void OnWriteComplete(std::uint32_t transactionId, std::uint32_t clientGroup,
                                 HRESULT masterError,
                                 const std::vector<std::uint32_t>& clientHandles,
                                 const std::vector<HRESULT>& errors) = 0;
};

// The state a group is made with (AddGroup) and reports (GetState).
struct TOpcGroupState {
    std::string Name;
    bool Active = false;
    std::uint32_t UpdateRate = 1000;
    std::uint32_t ClientGroup = 0;
    std::int32_t TimeBias = 0;
    float PercentDeadband = 0;
    std::uint32_t LocaleId = 0;
    std::uint32_t ServerGroup = 0;
};

class TOPCGroup {
public:
    // The rate a group runs at for a requested one: more than 198 ms is kept,
    // anything else becomes 1000 ms.
    static std::uint32_t RevisedRate(std::uint32_t requested);
    // The host's current time-zone bias in minutes (UTC = local + bias).
    static std::int32_t HostTimeBias();

    // A group of server (null: of no server) with a new server group handle.
    TOPCGroup(TStoreRegistry& stores, TDA3* server, TOpcGroupState state);
    // Leaves its server's lists.
    ~TOPCGroup();
    TOPCGroup(const TOPCGroup&) = delete;
    TOPCGroup& operator=(const TOPCGroup&) = delete;

    // The clients' references (the adaptor counts them; RemoveGroup asks).
    void AddRef() { ++fReferences; }
    int Release() { return --fReferences; }
    int References() const { return fReferences; }

    TDA3* Server() const { return fServer; }
    void Detach() { fServer = nullptr; }
    const std::string& Name() const { return fState.Name; }
    std::uint32_t ServerGroup() const { return fState.ServerGroup; }
    std::size_t ItemCount() const { return fItems.size(); }
    std::size_t PendingCount() const { return fPending.size(); }

    // IOPCItemMgt.
    HRESULT AddItems(const std::vector<TOpcItemDef>& items, std::vector<TOpcItemResult>& results,
                     std::vector<HRESULT>& errors);
    HRESULT ValidateItems(const std::vector<TOpcItemDef>& items,
                          std::vector<TOpcItemResult>& results, std::vector<HRESULT>& errors);
    HRESULT RemoveItems(const std::vector<std::uint32_t>& serverHandles,
                        std::vector<HRESULT>& errors);
    HRESULT SetActiveState(const std::vector<std::uint32_t>& serverHandles, bool active,
                           std::vector<HRESULT>& errors);
    HRESULT SetClientHandles(const std::vector<std::uint32_t>& serverHandles,
                             const std::vector<std::uint32_t>& clientHandles,
                             std::vector<HRESULT>& errors);
    HRESULT SetDatatypes(const std::vector<std::uint32_t>& serverHandles,
                         const std::vector<std::uint16_t>& types, std::vector<HRESULT>& errors);
    // The attributes of every item now; S_FALSE (and none) without items.
    HRESULT CreateEnumerator(std::vector<TOPCItemAttributes>& attributes) const;

    // IOPCGroupStateMgt. SetState's arguments are optional, as its pointers are.
    TOpcGroupState GetState() const { return fState; }
    HRESULT SetState(const std::uint32_t* requestedRate, std::uint32_t& revisedRate,
                     const bool* active, const std::int32_t* timeBias, const float* deadband,
                     const std::uint32_t* localeId, const std::uint32_t* clientGroup);
    HRESULT SetName(std::string_view name);
    // A new private group of the same server: inactive, enabled, no sink, no
    // requests, copies of the items with their server handles.
    HRESULT CloneGroup(std::string_view name, std::unique_ptr<TOPCGroup>& clone) const;

    // IOPCPublicGroupStateMgt.
    bool IsPublic() const;
    HRESULT MoveToPublic();

    // IOPCSyncIO.
    HRESULT Read(std::uint32_t source, const std::vector<std::uint32_t>& serverHandles,
                 std::vector<TOpcItemState>& states, std::vector<HRESULT>& errors);
    HRESULT Write(const std::vector<std::uint32_t>& serverHandles,
                  const std::vector<TVariant>& values, std::vector<HRESULT>& errors);

    // IOPCAsyncIO2: requests run at the group's next update cycle.
    HRESULT AsyncRead(const std::vector<std::uint32_t>& serverHandles, std::uint32_t transactionId,
                      std::uint32_t& cancelId, std::vector<HRESULT>& errors);
    HRESULT AsyncWrite(const std::vector<std::uint32_t>& serverHandles,
                       const std::vector<TVariant>& values, std::uint32_t transactionId,
                       std::uint32_t& cancelId, std::vector<HRESULT>& errors);
    HRESULT Refresh2(std::uint32_t source, std::uint32_t transactionId, std::uint32_t& cancelId);
    HRESULT Cancel2(std::uint32_t cancelId);
    HRESULT SetEnable(bool enable);
    HRESULT GetEnable(bool& enable) const;

    // The data-callback connection point: the sink all callbacks go to, or none.
    void SetSink(std::shared_ptr<IOPCDataCallback> sink) { fSink = std::move(sink); }
    bool HasSink() const { return fSink != nullptr; }

    // The group's share of the update pass at local time now: its queued
    // requests, then, when due, the change check of its active items.
    void UpdateCycle(THostDateTime now);

private:
    struct TOPCItem {
        std::string ItemId;
        int ItemHandle = 0;
        std::uint32_t ServerHandle = 0;
        std::uint32_t ClientHandle = 0;
        bool Active = true;
        std::uint16_t Quality = OPC_QUALITY_GOOD;
        std::uint16_t RequestedType = VT_EMPTY;
        // The value read at the last change check, which is also the value last
        // reported: they only differ during a check. Before the first check the
        // last reported value is Null, so the first check always reports.
        std::string Value;
        bool Checked = false;
        THostDateTime Stamp = 0;
        THostDateTime PreviousStamp = 0;
    };
    // An item a request names, by handle so that removals of other items do not
    // move it; the client handle is the one it had when the request was made.
    struct TRequestItem {
        std::uint32_t ServerHandle = 0;
        std::uint32_t ClientHandle = 0;
    };
    enum class TRequestKind { Read = 1, Write = 2, Refresh = 3 };
    struct TAsyncIO2 {
        TRequestKind Kind = TRequestKind::Read;
        std::uint32_t Source = OPC_DS_DEVICE;
        std::uint32_t TransactionId = 0;
        std::uint32_t CancelId = 0;
        bool Cancelled = false;
        std::vector<TRequestItem> Items;
        std::vector<TVariant> Values; // parallel to Items (write)
    };

    TOPCItem* Find(std::uint32_t serverHandle);
    // Calls apply(item, i) for the item of each handle, which returns the entry's
    // error; a handle of no item is OPC_E_INVALIDHANDLE. parallel is the length the
    // call's other arrays have: another than the handles' is E_INVALIDARG.
    template <class Apply>
    HRESULT ForEachItem(const std::vector<std::uint32_t>& serverHandles, std::size_t parallel,
                        std::vector<HRESULT>& errors, Apply&& apply);
    void Reindex();
    // Reads the item from the store; true when its value or stamp changed.
    bool Check(TOPCItem& item);
    TVariant ValueFor(const TOPCItem& item) const;
    TOpcItemState StateOf(const TOPCItem& item, TFileTime stamp) const;
    // Writes a value to the store when the item is of the setup store.
    // The item's write: its error (E_FAIL when the write could not be made final).
    HRESULT WriteValue(const TOPCItem& item, const TVariant& value);
    // Queues a read or write of the handles found (S_FALSE and nothing queued
    // when none is).
    HRESULT Queue(TRequestKind kind, const std::vector<std::uint32_t>& serverHandles,
                  const std::vector<TVariant>* values, std::uint32_t transactionId,
                  std::uint32_t& cancelId, std::vector<HRESULT>& errors);
    void Execute(const TAsyncIO2& request, THostDateTime now);
    void SendDataChange(const std::vector<std::size_t>& positions, std::uint32_t transactionId,
                        const TFileTime* stamp);

    TStoreRegistry& fStores;
    TDA3* fServer;
    TOpcGroupState fState;
    bool fEnable = true;
    int fReferences = 0;
    std::vector<TOPCItem> fItems;
    std::unordered_map<std::uint32_t, std::size_t> fIndex; // server handle -> position
    std::vector<TAsyncIO2> fPending;
    std::shared_ptr<IOPCDataCallback> fSink;
    std::int64_t fLastCycle = 0;
    std::vector<std::size_t> fChanged;
    std::string fReadBuffer;
};

} // namespace nb
