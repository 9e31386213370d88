#pragma once

#include "store/NBDataBaseImpl.h"
#include "store/StoreServices.h"

#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nb {

class TStoreRegistry;

// Told of every value a write of the setup changes, just before it changes: the
// item still holds its previous value (created: the item is new). Called with
// the store's lock held, on the writer's thread: it may read the item, but must
// not call the store.
class IStoreChangeObserver {
public:
    virtual ~IStoreChangeObserver() = default;
    virtual void ValueChanging(const TDataItem& item, bool created) = 0;
};

// Services a store is built with. Every pointer may be null: no DDE server means
// no advises, no change sink no item-changed events, no prompt means eviction
// gives up quietly.
struct TStoreServices {
    IDdeServer* DdeServer = nullptr;
    IItemChangeSink* ItemChanges = nullptr;
    IStoreChangeObserver* Changes = nullptr;
    IPrompt* Prompt = nullptr;
    // The registry the store enters itself in while it exists (the flat item
    // handles of the OPC address space); none: the store is in no registry.
    TStoreRegistry* Registry = nullptr;
    // Posts a close request to the application (the eviction prompt's Abort).
    std::function<void()> RequestClose;
};

// A thread-safe setup store: the sorted item collection behind one lock. Every
// public operation holds the lock for its whole run; the lock is re-entrant, so
// change notification may call back into the store. The store enters itself in
// its services' registry of stores while it exists.
class TNBDataBase {
public:
    TNBDataBase(std::size_t initialCapacity, std::size_t growthStep, TStoreServices services);
    virtual ~TNBDataBase();
    TNBDataBase(const TNBDataBase&) = delete;
    TNBDataBase& operator=(const TNBDataBase&) = delete;

    // Creates an item with an empty value; the store is unchanged when the name
    // exists. False only when the item cannot be created.
    bool AddItem(std::string_view name);
    // Removes the item when it exists; always true.
    bool DeleteItem(std::string_view name);
    bool ItemExists(std::string_view name) const;
    // Find or create, then assign (Modified when the value changes, Stamp always).
    // False when the item is missing and AutoAdd is off.
    bool SetValue(std::string_view name, std::string_view value);
    bool GetValue(std::string_view name, std::string& value);
    bool GetValueAndStamp(std::string_view name, std::string& value, THostDateTime& stamp);
    // Lookup only: the value and stamp of an existing item; never creates.
    bool PeekValue(std::string_view name, std::string& value, THostDateTime& stamp) const;
    // The same for a reader that comes back to one item many times (the data-access
    // update pass): cursor remembers where the item was found, and is used without
    // a search while no item was removed or renamed since.
    struct TItemCursor {
        std::uint32_t Slot = 0;
        std::uint64_t Generation = 0; // 0: not found yet
    };
    bool PeekValue(std::string_view name, std::string& value, THostDateTime& stamp,
                   TItemCursor& cursor) const;
    void SetModified(std::string_view name, bool modified);

    // The setup's writes, each in one look-up. StoreValue finds the item, or with
    // a name check makes it (whatever AutoAdd says) once the check passed (it
    // throws to refuse the name), and when the value differs or the item is new
    // assigns it, marks the item modified and renews its stamp. AssignUnsaved
    // gives an existing item the value and clears its Modified. A change of a
    // watched item (Watched) needs NotifyChanged; one of another item tells nobody.
    enum class TStoreResult { Missing, Unchanged, Changed, ChangedWatched };
    using TNameCheck = TNBDataBaseImpl::TNameCheck;
    TStoreResult StoreValue(std::string_view name, std::string_view value,
                            TNameCheck createChecked = nullptr);
    TStoreResult AssignUnsaved(std::string_view name, std::string_view value);
    // Many writes in one pass over the store, taken in the order of their names
    // (a record's fields are neighbours there): each as StoreValue (with the name
    // check) or AssignUnsaved would do it, with its result. A name the check
    // refuses ends the pass; the writes done before it stay done.
    struct TItemWrite {
        std::string_view Name;
        std::string_view Value;
        bool Saved = true; // StoreValue's write, else AssignUnsaved's
        TStoreResult Result = TStoreResult::Missing;
    };
    void StoreValues(std::span<TItemWrite> writes, TNameCheck createChecked);
    void SetAutoAdd(bool autoAdd, std::string_view defaultValue);
    bool AddLink(std::string_view name, std::string_view link);
    bool GetLinks(std::string_view name, std::vector<std::string>& links) const;
    // Adds links DDE advise links to the item, creating it (empty) when missing.
    bool AdviseStart(std::string_view name, std::int32_t links = 1);
    bool AdviseStop(std::string_view name);
    // The items that have DDE advise links, with their counts: the links belong to
    // the DDE conversations, which outlive the store's contents.
    struct TAdvised {
        std::string Name;
        std::int32_t Count = 0;
    };
    std::vector<TAdvised> Advised() const;
    // Change notification: advises DDE clients (queued when called off the main
    // thread). True when the item exists.
    virtual bool NotifyChanged(std::string_view name);

    void SetName(std::string_view name);
    std::string GetName() const;
    std::string ServiceName() const { return fServiceName; }
    void Clear();
    void Pack();
    std::size_t Count() const;
    // Changes whenever an item is removed or renamed; no two stores share one. With
    // the count, it tells whether the store still holds the same names.
    std::uint64_t Generation() const;
    // Bytes the item names and values take in memory: it stays near the bytes in
    // use however often values change.
    std::size_t TextBytes() const;
    // The item at index in name order; none past the end.
    TDataItem ItemAt(std::size_t index);
    void DeleteAt(std::size_t index);

    // Assigns many entries as SetValue would one after another; returns the
    // indexes of the entries that could not be stored.
    // Values that lie in text as whole values (a loaded file's) stay there.
    std::vector<std::size_t> SetValues(const TItemSource& source,
                                       std::shared_ptr<const std::string> text = nullptr);
    // Removes every item whose name starts with prefix (ignoring case); the count.
    std::size_t DeleteWithPrefix(std::string_view prefix);
    // Whole-store edits in one pass each (see TNBDataBaseImpl). The callbacks must
    // not call the store.
    std::size_t DeleteWhere(const std::function<bool(const TDataItem&)>& selected);
    void Rename(const std::function<bool(const TDataItem&, std::string& newName)>& rename);
    // Calls visit for every item whose name starts with prefix (ignoring case), in
    // sorted order, under the lock. visit must not call the store.
    void ForEachWithPrefix(std::string_view prefix,
                           const std::function<void(const TDataItem&)>& visit) const;
    // Calls visit for the items from the first whose name is not below from
    // (ignoring case) on, in sorted order, under the lock, until visit returns
    // false. visit must not call the store.
    void ForEachFrom(std::string_view from,
                     const std::function<bool(const TDataItem&)>& visit) const;
    // Calls visit for every item in sorted order, under the lock. visit may change
    // an item's fields but not its name, and must not call the store.
    void ForEach(const std::function<void(TDataItem&)>& visit);

    // The item count at which eviction starts (tests lower it).
    void SetMaxCount(std::size_t maxCount);

protected:
    std::recursive_mutex& Lock() const { return fLock; }
    // NotifyChanged's look-up and advise; the item, or none. The caller holds the
    // lock.
    TDataItem AdviseChanged(std::string_view name);
    const TStoreServices& Services() const { return fServices; }

private:
    bool AskAfterFailedEviction();
    // The value of a write: saved, as StoreValue; else as AssignUnsaved.
    TStoreResult ApplyWrite(TDataItem item, bool created, std::string_view value, bool saved);

    // Readers take it too: they are const, the lock is not part of the store's state.
    mutable std::recursive_mutex fLock;
    TNBDataBaseImpl fImpl;
    TStoreServices fServices;
    std::string fServiceName;
    std::string fStoreName;
    std::thread::id fMainThread;
};

// The store NBSetup uses: change notification of a linked item also tells the
// store's change sink, which raises the item-changed event to the linked clients.
class TNBSetupDatabase : public TNBDataBase {
public:
    using TNBDataBase::TNBDataBase;
    bool NotifyChanged(std::string_view name) override;
};

} // namespace nb
