/*
 * Implements the store's operations: each public method takes the recursive lock, hands the work
 * to the sorted item collection (fImpl), and calls Tidy after edits that may add, remove or assign
 * items. Writes of the setup go through ApplyWrite, which tells the change observer while the item
 * still holds its old value and reports whether the item is watched, so the caller knows when to
 * call NotifyChanged. Change notification advises DDE clients directly on the thread that built
 * the store and queues the advise on any other thread. The setup store then raises the
 * item-changed event after releasing the lock.
 */
#include "store/NBDataBase.h"

#include "store/StoreRegistry.h"

#include <algorithm>

namespace nb {

// The constructing thread is recorded as the main thread, which AdviseChanged compares against.
// The service name is copied into a string once here.
TNBDataBase::TNBDataBase(std::size_t initialCapacity, std::size_t growthStep,
                         TStoreServices services)
    : fImpl(initialCapacity, growthStep), fServices(std::move(services)),
      fMainThread(std::this_thread::get_id()) {
    if (fServices.DdeServer)
        fServiceName = fServices.DdeServer->ServiceName();
    // The lambda captures this; fImpl is a member, so it never calls back into a destroyed store.
    fImpl.OnEvictionExhausted = [this] { return AskAfterFailedEviction(); };
    if (fServices.Registry)
        fServices.Registry->Add(this);
}

TNBDataBase::~TNBDataBase() {
    if (fServices.Registry)
        fServices.Registry->Remove(this);
}

// The answer becomes whether the collection keeps trying. Abort posts a close request when one is
// set and still returns true. Retry returns true. Ignore, or any other answer, returns false.
// Without a prompt it gives up at once.
bool TNBDataBase::AskAfterFailedEviction() {
    if (!fServices.Prompt)
        return false;
    TPromptRequest request;
    request.Caption = "Memory Problem";
    request.Text = "Application running out of database memory.";
    request.Buttons = TPromptButtons::AbortRetryIgnore;
    request.Icon = TPromptIcon::Error;
    request.Default = TPromptAnswer::Ignore;
    switch (fServices.Prompt->Ask(request)) {
    case TPromptAnswer::Abort:
        if (fServices.RequestClose)
            fServices.RequestClose();
        return true;
    case TPromptAnswer::Retry:
        return true;
    default:
        return false;
    }
}

bool TNBDataBase::AddItem(std::string_view name) {
    std::lock_guard lock(fLock);
    // Find runs first, so an existing name is left as it is and reports true; Insert runs only for
    // a missing name, and its result is returned.
    return fImpl.Find(name) || fImpl.Insert(name);
}

bool TNBDataBase::DeleteItem(std::string_view name) {
    std::lock_guard lock(fLock);
    std::size_t index;
    // A missing name is not an error: the index is used only when Search finds the name, and the
    // result is true either way.
    if (fImpl.Search(name, index))
        fImpl.Delete(index);
    fImpl.Tidy();
    return true;
}

bool TNBDataBase::ItemExists(std::string_view name) const {
    std::lock_guard lock(fLock);
    return static_cast<bool>(fImpl.Find(name));
}

bool TNBDataBase::SetValue(std::string_view name, std::string_view value) {
    std::lock_guard lock(fLock);
    const TDataItem item = fImpl.FindOrCreate(name);
    if (!item)
        return false;
    // The observer is told only when the value differs, and before Assign, so it still sees the
    // old value. Assign runs even for an equal value.
    if (fServices.Changes && item.Value() != value)
        fServices.Changes->ValueChanging(item, false);
    fImpl.Assign(item, value);
    fImpl.Tidy();
    return true;
}

bool TNBDataBase::GetValue(std::string_view name, std::string& value) {
    std::lock_guard lock(fLock);
    // Uses FindOrCreate, as SetValue does, rather than Find, which is why GetValue is not const,
    // unlike PeekValue.
    const TDataItem item = fImpl.FindOrCreate(name);
    if (!item)
        return false;
    value = item.Value();
    return true;
}

bool TNBDataBase::GetValueAndStamp(std::string_view name, std::string& value,
                                   THostDateTime& stamp) {
    std::lock_guard lock(fLock);
    const TDataItem item = fImpl.FindOrCreate(name);
    if (!item)
        return false;
    value = item.Value();
    stamp = item.Stamp();
    return true;
}

bool TNBDataBase::PeekValue(std::string_view name, std::string& value, THostDateTime& stamp) const {
    std::lock_guard lock(fLock);
    const TDataItem item = fImpl.Find(name);
    if (!item)
        return false;
    value = item.Value();
    stamp = item.Stamp();
    return true;
}

bool TNBDataBase::PeekValue(std::string_view name, std::string& value, THostDateTime& stamp,
                            TItemCursor& cursor) const {
    std::lock_guard lock(fLock);
    TDataItem item;
    // A cursor whose generation matches the store's is used without a search, because no item was
    // removed or renamed since it was filled. The name is not checked on this path.
    if (cursor.Generation == fImpl.Generation()) {
        item = fImpl.AtSlot(cursor.Slot);
    } else {
        item = fImpl.Find(name);
        if (!item)
            return false;
        // Only a found item fills the cursor; a missing name leaves it unchanged, so the next call
        // searches again.
        cursor = {item.Handle(), fImpl.Generation()};
    }
    value = item.Value();
    stamp = item.Stamp();
    return true;
}

void TNBDataBase::SetModified(std::string_view name, bool modified) {
    std::lock_guard lock(fLock);
    if (const TDataItem item = fImpl.Find(name))
        fImpl.SetModified(item, modified);
}

// A null item gives Missing. A saved write to an existing item that already holds the value gives
// Unchanged and touches nothing. An unsaved write is never Unchanged. For example, an item holding
// "5" that gets "5" through AssignUnsaved: the observer is not told, but the value, Modified
// (cleared) and stamp are still set.
TNBDataBase::TStoreResult TNBDataBase::ApplyWrite(TDataItem item, bool created,
                                                  std::string_view value, bool saved) {
    if (!item)
        return TStoreResult::Missing;
    if (saved && !created && item.Value() == value)
        return TStoreResult::Unchanged;
    if (fServices.Changes && (created || item.Value() != value))
        fServices.Changes->ValueChanging(item, created);
    fImpl.SetValue(item, value);
    // saved doubles as the Modified flag: a StoreValue write marks the item, an AssignUnsaved
    // write clears it.
    fImpl.SetModified(item, saved);
    fImpl.SetStamp(item, HostDateTimeNow());
    return item.Watched() ? TStoreResult::ChangedWatched : TStoreResult::Changed;
}

TNBDataBase::TStoreResult TNBDataBase::StoreValue(std::string_view name, std::string_view value,
                                                  TNameCheck createChecked) {
    std::lock_guard lock(fLock);
    bool created = false;
    // created is set when FindOrInsert made the item; ApplyWrite then tells the observer so and
    // skips the Unchanged check.
    const TDataItem item = fImpl.FindOrInsert(name, created, createChecked);
    const TStoreResult result = ApplyWrite(item, created, value, true);
    fImpl.Tidy();
    return result;
}

TNBDataBase::TStoreResult TNBDataBase::AssignUnsaved(std::string_view name,
                                                     std::string_view value) {
    std::lock_guard lock(fLock);
    // Find never creates, so AssignUnsaved of a missing name returns Missing.
    const TStoreResult result = ApplyWrite(fImpl.Find(name), false, value, false);
    fImpl.Tidy();
    return result;
}

void TNBDataBase::StoreValues(std::span<TItemWrite> writes, TNameCheck createChecked) {
    // Every result is preset to Missing before the pass, so a write the pass never reaches, after
    // a refused name throws, reports Missing.
    std::vector<TItemWrite*> order;
    order.reserve(writes.size());
    for (TItemWrite& write : writes) {
        write.Result = TStoreResult::Missing;
        order.push_back(&write);
    }
    // Writes of one name keep their order (the later one wins).
    std::sort(order.begin(), order.end(), [](const TItemWrite* a, const TItemWrite* b) {
        // Ties are broken by address within the span, which is the writes' order. For example,
        // ("B",1), ("a",2), ("A",3) sort to a:2, A:3, B:1, so "A" ends with 3.
        const int compared = CompareNoCase(a->Name, b->Name);
        return compared < 0 || (compared == 0 && a < b);
    });
    // The lock is taken only after the sort, which touches nothing but the caller's writes.
    std::lock_guard lock(fLock);
    // The first name is searched for in the whole store, each other from the one
    // before it on.
    std::size_t index = 0;
    if (!order.empty())
        fImpl.Search(order.front()->Name, index);
    for (TItemWrite* write : order) {
        bool created = false;
        const TDataItem item = fImpl.FindOrInsertFrom(write->Name, index, created,
                                                      write->Saved ? createChecked : nullptr);
        write->Result = ApplyWrite(item, created, write->Value, write->Saved);
    }
    fImpl.Tidy();
}

void TNBDataBase::SetAutoAdd(bool autoAdd, std::string_view defaultValue) {
    std::lock_guard lock(fLock);
    fImpl.AutoAdd = autoAdd;
    fImpl.DefaultValue.assign(defaultValue);
}

bool TNBDataBase::AddLink(std::string_view name, std::string_view link) {
    std::lock_guard lock(fLock);
    const TDataItem item = fImpl.FindOrCreate(name);
    if (!item)
        return false;
    fImpl.AddLink(item, link);
    return true;
}

bool TNBDataBase::GetLinks(std::string_view name, std::vector<std::string>& links) const {
    std::lock_guard lock(fLock);
    links.clear();
    // An item without links has no Links() list; a missing item and one with no links both leave
    // links empty and return false.
    if (const TDataItem item = fImpl.Find(name); item && item.Links())
        links = *item.Links();
    return !links.empty();
}

bool TNBDataBase::AdviseStart(std::string_view name, std::int32_t links) {
    std::lock_guard lock(fLock);
    const TDataItem item = fImpl.FindOrCreate(name);
    if (!item)
        return false;
    fImpl.AddAdvise(item, links);
    return true;
}

std::vector<TNBDataBase::TAdvised> TNBDataBase::Advised() const {
    std::lock_guard lock(fLock);
    std::vector<TAdvised> advised;
    fImpl.ForEach([&](const TDataItem& item) {
        if (const std::int32_t count = item.AdviseCount(); count != 0)
            advised.push_back({item.Name(), count});
    });
    return advised;
}

bool TNBDataBase::AdviseStop(std::string_view name) {
    std::lock_guard lock(fLock);
    const TDataItem item = fImpl.Find(name);
    if (!item)
        return false;
    // True when AddAdvise's result after taking one link away is not negative.
    return fImpl.AddAdvise(item, -1) >= 0;
}

bool TNBDataBase::NotifyChanged(std::string_view name) {
    std::lock_guard lock(fLock);
    // AdviseChanged expects the lock to be held, so NotifyChanged takes it here.
    return static_cast<bool>(AdviseChanged(name));
}

TDataItem TNBDataBase::AdviseChanged(std::string_view name) {
    const TDataItem item = fImpl.Find(name);
    if (!item)
        return item;
    if (item.AdviseCount() > 0 && fServices.DdeServer) {
        // Off the main thread the advise is queued with its own copy of the value rather than sent
        // directly.
        if (std::this_thread::get_id() == fMainThread) {
            fServices.DdeServer->AdviseItem(fServiceName, fStoreName, item.Name(), item.Value());
        } else {
            fServices.DdeServer->QueueAdvise(
                TDDEItem{fServiceName, fStoreName, item.Name(), std::string(item.Value())});
        }
    }
    return item;
}

void TNBDataBase::SetName(std::string_view name) {
    std::lock_guard lock(fLock);
    fStoreName.assign(name);
}

std::string TNBDataBase::GetName() const {
    std::lock_guard lock(fLock);
    return fStoreName;
}

void TNBDataBase::Clear() {
    std::lock_guard lock(fLock);
    fImpl.Clear();
}

void TNBDataBase::Pack() {
    std::lock_guard lock(fLock);
    fImpl.Pack();
}

std::size_t TNBDataBase::Count() const {
    std::lock_guard lock(fLock);
    return fImpl.Count();
}

std::uint64_t TNBDataBase::Generation() const {
    std::lock_guard lock(fLock);
    return fImpl.Generation();
}

std::size_t TNBDataBase::TextBytes() const {
    std::lock_guard lock(fLock);
    return fImpl.TextBytes();
}

TDataItem TNBDataBase::ItemAt(std::size_t index) {
    std::lock_guard lock(fLock);
    return fImpl.At(index);
}

void TNBDataBase::DeleteAt(std::size_t index) {
    std::lock_guard lock(fLock);
    fImpl.Delete(index);
    fImpl.Tidy();
}

std::vector<std::size_t> TNBDataBase::SetValues(const TItemSource& source,
                                                std::shared_ptr<const std::string> text) {
    std::lock_guard lock(fLock);
    std::vector<std::size_t> failed;
    fImpl.AssignMany(source, failed, std::move(text));
    fImpl.Tidy();
    return failed;
}

std::size_t TNBDataBase::DeleteWithPrefix(std::string_view prefix) {
    std::lock_guard lock(fLock);
    std::size_t first, last;
    fImpl.PrefixRange(prefix, first, last);
    fImpl.DeleteRange(first, last);
    fImpl.Tidy();
    // The count is the size of the range PrefixRange found, and first and last are read before the
    // deletion.
    return last - first;
}

std::size_t TNBDataBase::DeleteWhere(const std::function<bool(const TDataItem&)>& selected) {
    std::lock_guard lock(fLock);
    const std::size_t removed = fImpl.DeleteWhere(selected);
    fImpl.Tidy();
    return removed;
}

void TNBDataBase::Rename(
    const std::function<bool(const TDataItem&, std::string& newName)>& rename) {
    std::lock_guard lock(fLock);
    fImpl.Rename(rename);
    fImpl.Tidy();
}

void TNBDataBase::ForEachWithPrefix(std::string_view prefix,
                                    const std::function<void(const TDataItem&)>& visit) const {
    std::lock_guard lock(fLock);
    fImpl.ForEachWithPrefix(prefix, visit);
}

void TNBDataBase::ForEachFrom(std::string_view from,
                              const std::function<bool(const TDataItem&)>& visit) const {
    std::lock_guard lock(fLock);
    std::size_t index = 0;
    fImpl.Search(from, index); // found or not, index is the first item not below from
    // The count is read once; visit must not call the store, so it stays valid for the loop.
    for (const std::size_t count = fImpl.Count(); index < count; ++index)
        if (!visit(fImpl.At(index)))
            break;
}

void TNBDataBase::ForEach(const std::function<void(TDataItem&)>& visit) {
    std::lock_guard lock(fLock);
    fImpl.ForEach([&](TDataItem& item) { visit(item); });
}

void TNBDataBase::SetMaxCount(std::size_t maxCount) {
    std::lock_guard lock(fLock);
    fImpl.MaxCount = maxCount;
}

bool TNBSetupDatabase::NotifyChanged(std::string_view name) {
    std::string value;
    {
        // The base's recursive lock; the value is copied while it is held, so it can be used after
        // the block ends.
        std::lock_guard lock(Lock());
        const TDataItem item = AdviseChanged(name);
        if (!item)
            return false;
        // An existing item without links was advised over DDE and raises no event, and the call
        // still reports true.
        if (!item.Links())
            return true;
        value = item.Value();
    }
    // The event fan-out may wait on clients: it runs without the store lock so
    // that other threads keep their access to the store meanwhile.
    IItemChangeSink* sink = Services().ItemChanges;
    // Without a change sink this returns false even though the item exists and was advised.
    return sink != nullptr && sink->SetItemChange(kServerAppID, name, value);
}

} // namespace nb
