#pragma once

#include "platform/core/TextCase.h"
#include "store/NBDataBase.h"
#include "store/TimeModel.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

class TNBDataBase;

// A list of stores, in creation order, and the flat item handles
// that the OPC address space uses. An item identifier is the store name, '.', and
// the item name. Lock order: the registry lock, then a store's lock.
class TStoreRegistry {
public:
    void Add(TNBDataBase* store);
    void Remove(TNBDataBase* store);

    // Handle of an existing item, assigned on the first request for an identifier
    // (handle-list size + 1) and the same for it in any letter case; 0 when the
    // store or item is missing.
    int GetItemHandle(std::string_view identifier);
    // The identifier of a handle from 1 to the handle-list size; empty otherwise.
    std::string GetHandleName(int handle);
    // Value and stamp of the handle's item; value is emptied first. False when the
    // store or item is missing.
    bool ReadByHandle(int handle, std::string& value, THostDateTime& stamp);
    // Stores the text on the handle's existing item and notifies its change.
    bool WriteByHandle(int handle, std::string_view value);
    // What makes the writes so far final beyond the store (the parameter database
    // of the objects they changed): false, with the reason, when it refused them
    // (they are then taken back). Without one set, every write is final.
    using TCommit = std::function<bool(std::string& error)>;
    void SetCommit(TCommit commit) { fCommit = std::move(commit); }
    bool CommitWrites(std::string& error) { return !fCommit || fCommit(error); }
    // Calls visit with the identifier of every item of every store, store by store
    // in creation order (so not sorted across stores), each store's items in its
    // order; the view lasts for the call. No list is made: for address spaces of
    // millions of items.
    void VisitIdentifiers(const std::function<void(std::string_view identifier)>& visit);
    // What the identifiers depend on, store by store: equal layouts list the same
    // identifiers in the same order, so that a list made for one serves the other.
    struct TStoreLayout {
        std::string Name;
        std::uint64_t Generation = 0;
        std::size_t Count = 0;
        bool operator==(const TStoreLayout&) const = default;
    };
    std::vector<TStoreLayout> Layout();
    std::vector<std::string> ListStoreNames();
    bool StoreExists(std::string_view name);
    bool ListStoreItems(std::string_view storeName, std::vector<std::string>& items);
    // Up to max item names of the store from the first not below from (ignoring
    // case) on, in order; next is the name that follows them (empty at the end).
    // False when the store is missing.
    bool ListStoreItemsFrom(std::string_view storeName, std::string_view from, std::size_t max,
                            std::vector<std::string>& items, std::string& next);

private:
    TNBDataBase* FindStore(std::string_view name);
    // The store of a handle's identifier, with the item name (valid while the
    // lock is held); null when missing.
    TNBDataBase* StoreOfHandle(int handle, std::string_view& itemName);
    bool SplitIdentifier(std::string_view identifier, std::string& store, std::string& item);

    std::recursive_mutex fLock;
    std::vector<TNBDataBase*> fStores;
    // An identifier with its two parts, split once: update passes read items by
    // handle many times a second.
    struct THandle {
        std::string Identifier;
        std::string Store;
        std::string Item;
        // Where the item was last found, in which store object (a store replaced
        // by a new one is searched again).
        const TNBDataBase* FoundIn = nullptr;
        TNBDataBase::TItemCursor Cursor;
    };
    std::vector<THandle> fHandles;
    std::map<std::string, int, TLessNoCase> fHandleIndex;
    TCommit fCommit;
};

} // namespace nb
