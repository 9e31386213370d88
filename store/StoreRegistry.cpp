/*
 * Keeps the list of named stores and a table of handles for identifiers of the form store.item,
 * all under fLock. GetItemHandle gives each new identifier the next handle and returns the same
 * handle when that identifier comes again. A handle records the store's name rather than the
 * store, so every call resolves it to whichever store bears that name at that moment. Reads keep a
 * cursor per handle, which is reset when the name resolves to a different store.
 */
#include "store/StoreRegistry.h"

#include "store/NBDataBase.h"
#include "store/Scanner.h"

#include <algorithm>
#include <exception>

namespace nb {

void TStoreRegistry::Add(TNBDataBase* store) {
    std::lock_guard lock(fLock);
    fStores.push_back(store);
}

void TStoreRegistry::Remove(TNBDataBase* store) {
    std::lock_guard lock(fLock);
    fStores.erase(std::remove(fStores.begin(), fStores.end(), store), fStores.end());
}

// Callers hold fLock. Names compare without case, and the first registered store with the name is
// returned.
TNBDataBase* TStoreRegistry::FindStore(std::string_view name) {
    for (TNBDataBase* store : fStores)
        if (EqualNoCase(store->GetName(), name))
            return store;
    return nullptr;
}

bool TStoreRegistry::SplitIdentifier(std::string_view identifier, std::string& store,
                                     std::string& item) {
    // Both outputs are cleared first, so a scan that fills nothing leaves them empty and the
    // result false.
    store.clear();
    item.clear();
    ScanText(identifier, "%s.%s", &store, &item);
    return !store.empty() && !item.empty();
}

int TStoreRegistry::GetItemHandle(std::string_view identifier) {
    try {
        std::lock_guard lock(fLock);
        std::string storeName, itemName;
        if (!SplitIdentifier(identifier, storeName, itemName))
            return 0;
        TNBDataBase* store = FindStore(storeName);
        if (!store || !store->ItemExists(itemName))
            return 0;
        // An identifier seen before gets its first handle again, but only after its store and item
        // are found to exist at this call.
        const std::string key(identifier);
        if (auto found = fHandleIndex.find(key); found != fHandleIndex.end())
            return found->second;
        fHandles.push_back({key, std::move(storeName), std::move(itemName), nullptr, {}});
        // Handles count from 1, since 0 means failure, and each is its entry's position plus one.
        // Nothing here removes entries, so a handle keeps its meaning.
        const int handle = static_cast<int>(fHandles.size());
        fHandleIndex.emplace(key, handle);
        return handle;
    } catch (const std::exception&) {
        return 0;
    }
}

std::string TStoreRegistry::GetHandleName(int handle) {
    std::lock_guard lock(fLock);
    if (handle < 1 || static_cast<std::size_t>(handle) > fHandles.size())
        return {};
    return fHandles[static_cast<std::size_t>(handle) - 1].Identifier;
}

// Caller holds fLock. itemName views the entry and stays valid only until fHandles grows.
TNBDataBase* TStoreRegistry::StoreOfHandle(int handle, std::string_view& itemName) {
    if (handle < 1 || static_cast<std::size_t>(handle) > fHandles.size())
        return nullptr;
    const THandle& entry = fHandles[static_cast<std::size_t>(handle) - 1];
    itemName = entry.Item;
    return FindStore(entry.Store);
}

bool TStoreRegistry::ReadByHandle(int handle, std::string& value, THostDateTime& stamp) {
    value.clear();
    try {
        std::lock_guard lock(fLock);
        if (handle < 1 || static_cast<std::size_t>(handle) > fHandles.size())
            return false;
        THandle& entry = fHandles[static_cast<std::size_t>(handle) - 1];
        TNBDataBase* store = FindStore(entry.Store);
        if (!store)
            return false;
        // The name now resolves to another store, for example a new one made at a reload. A cursor
        // from the old store would point into the wrong one, so it is dropped.
        if (store != entry.FoundIn) {
            entry.FoundIn = store;
            entry.Cursor = {};
        }
        return store->PeekValue(entry.Item, value, stamp, entry.Cursor);
    } catch (const std::exception&) {
        return false;
    }
}

bool TStoreRegistry::WriteByHandle(int handle, std::string_view value) {
    try {
        std::lock_guard lock(fLock);
        std::string_view view;
        TNBDataBase* store = StoreOfHandle(handle, view);
        // A copy: the notification may add handles, which moves the entries.
        const std::string itemName(view);
        // A handle never creates an item: it must already exist, and SetValue must accept the
        // value.
        if (!store || !store->ItemExists(itemName) || !store->SetValue(itemName, value))
            return false;
        store->NotifyChanged(itemName);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TStoreRegistry::VisitIdentifiers(
    const std::function<void(std::string_view identifier)>& visit) {
    std::lock_guard lock(fLock);
    // Buffers are reused across items. Each identifier is the store's prefix plus the item name,
    // and visit sees it only during its call.
    std::string identifier;
    std::string name;
    for (TNBDataBase* store : fStores) {
        const std::string prefix = store->GetName() + ".";
        store->ForEach([&](const TDataItem& item) {
            item.NameInto(name);
            identifier.assign(prefix).append(name);
            visit(identifier);
        });
    }
}

std::vector<TStoreRegistry::TStoreLayout> TStoreRegistry::Layout() {
    std::lock_guard lock(fLock);
    std::vector<TStoreLayout> layout;
    for (TNBDataBase* store : fStores)
        layout.push_back({store->GetName(), store->Generation(), store->Count()});
    return layout;
}

std::vector<std::string> TStoreRegistry::ListStoreNames() {
    std::lock_guard lock(fLock);
    std::vector<std::string> names;
    for (TNBDataBase* store : fStores)
        names.push_back(store->GetName());
    return names;
}

bool TStoreRegistry::StoreExists(std::string_view name) {
    std::lock_guard lock(fLock);
    return FindStore(name) != nullptr;
}

bool TStoreRegistry::ListStoreItems(std::string_view storeName, std::vector<std::string>& items) {
    items.clear();
    try {
        std::lock_guard lock(fLock);
        TNBDataBase* store = FindStore(storeName);
        if (!store)
            return false;
        store->ForEach([&](const TDataItem& item) { items.push_back(item.Name()); });
        return true;
    } catch (const std::exception&) {
        items.clear();
        return false;
    }
}

// Returns one page of at most max names, walking from the name in from. next is the name of the
// first item left out, ready to pass as from for the following page.
bool TStoreRegistry::ListStoreItemsFrom(std::string_view storeName, std::string_view from,
                                        std::size_t max, std::vector<std::string>& items,
                                        std::string& next) {
    items.clear();
    next.clear();
    try {
        std::lock_guard lock(fLock);
        const TNBDataBase* store = FindStore(storeName);
        if (!store)
            return false;
        store->ForEachFrom(from, [&](const TDataItem& item) {
            // The walk goes one item past a full page, so next stays empty only when no item
            // remains. With max 0, next is simply the first item.
            if (items.size() == max) {
                next = item.Name();
                return false;
            }
            items.push_back(item.Name());
            return true;
        });
        return true;
    } catch (const std::exception&) {
        // A failure returns no partial page.
        items.clear();
        next.clear();
        return false;
    }
}

} // namespace nb
