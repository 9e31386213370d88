#include "store/NBDataBase.h"

#include "store/StoreRegistry.h"

#include <algorithm>

namespace nb {

TNBDataBase::TNBDataBase(std::size_t initialCapacity, std::size_t growthStep,
                         TStoreServices services)
    : fImpl(initialCapacity, growthStep), fServices(std::move(services)),
      fMainThread(std::this_thread::get_id()) {
    if (fServices.DdeServer)
        fServiceName = fServices.DdeServer->ServiceName();
    fImpl.OnEvictionExhausted = [this] { return AskAfterFailedEviction(); };
    if (fServices.Registry)
        fServices.Registry->Add(this);
}

TNBDataBase::~TNBDataBase() {
    if (fServices.Registry)
        fServices.Registry->Remove(this);
}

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
    return fImpl.Find(name) != nullptr || fImpl.Insert(name) != nullptr;
}

bool TNBDataBase::DeleteItem(std::string_view name) {
    std::lock_guard lock(fLock);
    std::size_t index;
    if (fImpl.Search(name, index))
        fImpl.Delete(index);
    return true;
}

bool TNBDataBase::ItemExists(std::string_view name) const {
    std::lock_guard lock(fLock);
    return fImpl.Find(name) != nullptr;
}

bool TNBDataBase::SetValue(std::string_view name, std::string_view value) {
    std::lock_guard lock(fLock);
    TDataItem* item = fImpl.FindOrCreate(name);
    if (!item)
        return false;
    TNBDataBaseImpl::Assign(*item, std::string(value));
    return true;
}

bool TNBDataBase::GetValue(std::string_view name, std::string& value) {
    std::lock_guard lock(fLock);
    TDataItem* item = fImpl.FindOrCreate(name);
    if (!item)
        return false;
    value = item->Value;
    return true;
}

bool TNBDataBase::GetValueAndStamp(std::string_view name, std::string& value,
                                   THostDateTime& stamp) {
    std::lock_guard lock(fLock);
    TDataItem* item = fImpl.FindOrCreate(name);
    if (!item)
        return false;
    value = item->Value;
    stamp = item->Stamp;
    return true;
}

bool TNBDataBase::PeekValue(std::string_view name, std::string& value, THostDateTime& stamp) const {
    std::lock_guard lock(fLock);
    TDataItem* item = fImpl.Find(name);
    if (!item)
        return false;
    value = item->Value;
    stamp = item->Stamp;
    return true;
}

void TNBDataBase::SetModified(std::string_view name, bool modified) {
    std::lock_guard lock(fLock);
    if (TDataItem* item = fImpl.Find(name))
        item->Modified = modified;
}

TNBDataBase::TStoreResult TNBDataBase::ApplyWrite(TDataItem* item, bool created,
                                                  std::string_view value, bool saved) {
    if (!item)
        return TStoreResult::Missing;
    if (saved && !created && item->Value == value)
        return TStoreResult::Unchanged;
    item->Value.assign(value);
    item->Modified = saved;
    item->Stamp = HostDateTimeNow();
    return item->Watched() ? TStoreResult::ChangedWatched : TStoreResult::Changed;
}

TNBDataBase::TStoreResult TNBDataBase::StoreValue(std::string_view name, std::string_view value,
                                                  TNameCheck createChecked) {
    std::lock_guard lock(fLock);
    bool created = false;
    TDataItem* item = fImpl.FindOrInsert(name, created, createChecked);
    return ApplyWrite(item, created, value, true);
}

TNBDataBase::TStoreResult TNBDataBase::AssignUnsaved(std::string_view name,
                                                     std::string_view value) {
    std::lock_guard lock(fLock);
    return ApplyWrite(fImpl.Find(name), false, value, false);
}

void TNBDataBase::StoreValues(std::span<TItemWrite> writes, TNameCheck createChecked) {
    std::vector<TItemWrite*> order;
    order.reserve(writes.size());
    for (TItemWrite& write : writes) {
        write.Result = TStoreResult::Missing;
        order.push_back(&write);
    }
    // Writes of one name keep their order (the later one wins).
    std::sort(order.begin(), order.end(), [](const TItemWrite* a, const TItemWrite* b) {
        const int compared = CompareNoCase(a->Name, b->Name);
        return compared < 0 || (compared == 0 && a < b);
    });
    std::lock_guard lock(fLock);
    // The first name is searched for in the whole store, each other from the one
    // before it on.
    std::size_t index = 0;
    if (!order.empty())
        fImpl.Search(order.front()->Name, index);
    for (TItemWrite* write : order) {
        bool created = false;
        TDataItem* item = fImpl.FindOrInsertFrom(write->Name, index, created,
                                                 write->Saved ? createChecked : nullptr);
        write->Result = ApplyWrite(item, created, write->Value, write->Saved);
    }
}

void TNBDataBase::SetAutoAdd(bool autoAdd, std::string_view defaultValue) {
    std::lock_guard lock(fLock);
    fImpl.AutoAdd = autoAdd;
    fImpl.DefaultValue.assign(defaultValue);
}

bool TNBDataBase::AddLink(std::string_view name, std::string_view link) {
    std::lock_guard lock(fLock);
    TDataItem* item = fImpl.FindOrCreate(name);
    if (!item)
        return false;
    if (!item->Links)
        item->Links = std::make_unique<std::vector<std::string>>();
    item->Links->emplace_back(link);
    return true;
}

bool TNBDataBase::GetLinks(std::string_view name, std::vector<std::string>& links) const {
    std::lock_guard lock(fLock);
    links.clear();
    TDataItem* item = fImpl.Find(name);
    if (item && item->Links)
        links = *item->Links;
    return !links.empty();
}

bool TNBDataBase::AdviseStart(std::string_view name) {
    std::lock_guard lock(fLock);
    TDataItem* item = fImpl.FindOrCreate(name);
    if (!item)
        return false;
    ++item->AdviseCount;
    return true;
}

bool TNBDataBase::AdviseStop(std::string_view name) {
    std::lock_guard lock(fLock);
    TDataItem* item = fImpl.Find(name);
    if (!item)
        return false;
    --item->AdviseCount;
    return item->AdviseCount >= 0;
}

bool TNBDataBase::NotifyChanged(std::string_view name) {
    std::lock_guard lock(fLock);
    return AdviseChanged(name) != nullptr;
}

const TDataItem* TNBDataBase::AdviseChanged(std::string_view name) {
    TDataItem* item = fImpl.Find(name);
    if (!item)
        return nullptr;
    if (item->AdviseCount > 0 && fServices.DdeServer) {
        if (std::this_thread::get_id() == fMainThread) {
            fServices.DdeServer->AdviseItem(fServiceName, fStoreName, item->Name, item->Value);
        } else {
            fServices.DdeServer->QueueAdvise(
                TDDEItem{fServiceName, fStoreName, item->Name, item->Value});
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

TDataItem* TNBDataBase::ItemAt(std::size_t index) {
    std::lock_guard lock(fLock);
    return fImpl.At(index);
}

void TNBDataBase::DeleteAt(std::size_t index) {
    std::lock_guard lock(fLock);
    fImpl.Delete(index);
}

std::vector<std::size_t> TNBDataBase::SetValues(TItemBatch& batch) {
    std::lock_guard lock(fLock);
    std::vector<std::size_t> failed;
    fImpl.AssignMany(batch, failed);
    return failed;
}

std::size_t TNBDataBase::DeleteWithPrefix(std::string_view prefix) {
    std::lock_guard lock(fLock);
    std::size_t first, last;
    fImpl.PrefixRange(prefix, first, last);
    fImpl.DeleteRange(first, last);
    return last - first;
}

std::size_t TNBDataBase::DeleteWhere(const std::function<bool(const TDataItem&)>& selected) {
    std::lock_guard lock(fLock);
    return fImpl.DeleteWhere(selected);
}

void TNBDataBase::Rename(
    const std::function<bool(const TDataItem&, std::string& newName)>& rename) {
    std::lock_guard lock(fLock);
    fImpl.Rename(rename);
}

void TNBDataBase::ForEachWithPrefix(std::string_view prefix,
                                    const std::function<void(const TDataItem&)>& visit) const {
    std::lock_guard lock(fLock);
    fImpl.ForEachWithPrefix(prefix, visit);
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
        std::lock_guard lock(Lock());
        const TDataItem* item = AdviseChanged(name);
        if (!item)
            return false;
        if (!item->Links || item->Links->empty())
            return true;
        value = item->Value;
    }
    // The event fan-out may wait on clients: it runs without the store lock so
    // that other threads keep their access to the store meanwhile.
    IItemChangeSink* sink = Services().ItemChanges;
    return sink != nullptr && sink->SetItemChange(kServerAppID, name, value);
}

} // namespace nb
