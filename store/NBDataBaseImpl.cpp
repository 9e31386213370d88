#include "store/NBDataBaseImpl.h"

#include "platform/core/TextCase.h"

#include <algorithm>
#include <numeric>

namespace nb {

TNBDataBaseImpl::TNBDataBaseImpl(std::size_t, std::size_t) {}

TNBDataBaseImpl::~TNBDataBaseImpl() = default;

bool TNBDataBaseImpl::Search(std::string_view name, std::size_t& index) const {
    TDataItem* item = nullptr;
    index = fItems.LowerBound(
        [&](const TDataItem& candidate) { return CompareNoCase(candidate.Name, name) < 0; }, &item);
    return item && CompareNoCase(item->Name, name) == 0;
}

TDataItem* TNBDataBaseImpl::Find(std::string_view name) const {
    TDataItem* item = fItems.FirstNotBelow(
        [&](const TDataItem& candidate) { return CompareNoCase(candidate.Name, name) < 0; });
    return item && CompareNoCase(item->Name, name) == 0 ? item : nullptr;
}

TDataItem* TNBDataBaseImpl::Insert(std::string_view name) {
    std::size_t index;
    return Search(name, index) ? nullptr : InsertAt(index, name);
}

TDataItem* TNBDataBaseImpl::InsertAt(std::size_t index, std::string_view name) {
    if (fItems.size() >= kMaxCapacity)
        return nullptr;
    auto item = std::make_unique<TDataItem>();
    item->Name.assign(name);
    item->Stamp = HostDateTimeNow();
    TDataItem* raw = item.get();
    fItems.insert(index, std::move(item));
    return raw;
}

bool TNBDataBaseImpl::SearchFrom(std::string_view name, std::size_t& index) const {
    const std::size_t count = fItems.size();
    auto below = [&](std::size_t i) { return CompareNoCase(fItems[i]->Name, name) < 0; };
    // Every item before low is below; the one at probe (or the end) is not.
    std::size_t low = std::min(index, count), probe = low;
    for (std::size_t step = 1; probe < count && below(probe); step *= 2) {
        low = probe + 1;
        probe = low + step;
    }
    std::size_t high = std::min(probe, count);
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (below(mid))
            low = mid + 1;
        else
            high = mid;
    }
    index = low;
    return low < count && CompareNoCase(fItems[low]->Name, name) == 0;
}

TDataItem* TNBDataBaseImpl::FindOrInsert(std::string_view name, bool& created, TNameCheck check) {
    std::size_t index;
    const bool found = Search(name, index);
    return Place(found, name, index, created, check);
}

TDataItem* TNBDataBaseImpl::FindOrInsertFrom(std::string_view name, std::size_t& index,
                                             bool& created, TNameCheck check) {
    const bool found = SearchFrom(name, index);
    return Place(found, name, index, created, check);
}

TDataItem* TNBDataBaseImpl::Place(bool found, std::string_view name, std::size_t& index,
                                  bool& created, TNameCheck check) {
    created = false;
    if (found)
        return fItems[index];
    if (!check)
        return nullptr;
    check(name);
    if (fItems.size() >= MaxCount) {
        Evict();
        Search(name, index);
    }
    TDataItem* item = InsertAt(index, name);
    created = item != nullptr;
    return item;
}

void TNBDataBaseImpl::Assign(TDataItem& item, std::string value) {
    if (item.Value != value) {
        item.Modified = true;
        item.Value = std::move(value);
    }
    item.Stamp = HostDateTimeNow();
}

TDataItem* TNBDataBaseImpl::FindOrCreate(std::string_view name) {
    if (fItems.size() >= MaxCount)
        Evict();
    if (TDataItem* found = Find(name))
        return found;
    if (!AutoAdd)
        return nullptr;
    TDataItem* item = Insert(name);
    if (item)
        Assign(*item, DefaultValue);
    return item;
}

void TNBDataBaseImpl::Evict() {
    for (;;) {
        int attempts = 20000;
        while (fItems.size() + 128 >= MaxCount && attempts > 0 && !fItems.empty()) {
            std::uniform_int_distribution<std::size_t> pick(0, fItems.size() - 1);
            const std::size_t index = pick(fRandom);
            if (fItems[index]->Modified)
                --attempts;
            else
                Delete(index);
        }
        if (attempts > 0 || !OnEvictionExhausted || !OnEvictionExhausted())
            return;
    }
}

std::unique_ptr<TDataItem> MakeBatchEntry(std::string name, std::string value) {
    auto entry = std::make_unique<TDataItem>();
    entry->Name = std::move(name);
    entry->Value = std::move(value);
    return entry;
}

void TNBDataBaseImpl::AssignMany(TItemBatch& batch, std::vector<std::size_t>& failed) {
    if (batch.empty())
        return;
    // Near the item limit eviction may be needed between assignments: keep the
    // exact one-by-one behaviour there.
    if (fItems.size() + batch.size() + 128 >= MaxCount) {
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (TDataItem* item = FindOrCreate(batch[i]->Name)) {
                Assign(*item, std::move(batch[i]->Value));
                batch[i].reset();
            } else {
                failed.push_back(i);
            }
        }
        return;
    }

    TChunkedItems::TArray items = fItems.TakeAll();
    std::vector<std::uint32_t> order(batch.size());
    std::iota(order.begin(), order.end(), 0u);
    bool sorted = true;
    for (std::size_t i = 1; i < batch.size() && sorted; ++i)
        sorted = CompareNoCase(batch[i - 1]->Name, batch[i]->Name) < 0;
    // Stable, so that equal names keep their batch order and the last one wins.
    if (!sorted)
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return CompareNoCase(batch[a]->Name, batch[b]->Name) < 0;
        });

    const THostDateTime now = HostDateTimeNow();
    std::vector<std::unique_ptr<TDataItem>> merged;
    merged.reserve(items.size() + batch.size());
    std::size_t old = 0;
    std::size_t k = 0;
    while (k < order.size()) {
        const std::size_t first = order[k];
        const std::string_view name = batch[first]->Name;
        while (old < items.size() && CompareNoCase(items[old]->Name, name) < 0)
            merged.push_back(std::move(items[old++]));
        std::size_t end = k;
        while (end < order.size() && CompareNoCase(batch[order[end]]->Name, name) == 0)
            ++end;

        std::unique_ptr<TDataItem> item;
        std::string firstValue;
        if (old < items.size() && CompareNoCase(items[old]->Name, name) == 0) {
            item = std::move(items[old++]);
            firstValue = std::move(batch[first]->Value);
            batch[first].reset();
        } else if (AutoAdd && merged.size() + (items.size() - old) < kMaxCapacity) {
            // The first entry of a new name becomes the item, created with the
            // default value and then assigned.
            item = std::move(batch[first]);
            firstValue = std::move(item->Value);
            item->Value = DefaultValue;
            item->Modified = !DefaultValue.empty();
        } else {
            for (; k < end; ++k)
                failed.push_back(order[k]);
            continue;
        }
        // Apply the group of equal names in batch order: Modified is set when any
        // assignment of the chain changes the value.
        auto assign = [&](std::string& value) {
            if (item->Value != value) {
                item->Modified = true;
                item->Value = std::move(value);
            }
        };
        assign(firstValue);
        for (++k; k < end; ++k) {
            assign(batch[order[k]]->Value);
            batch[order[k]].reset();
        }
        item->Stamp = now;
        merged.push_back(std::move(item));
    }
    while (old < items.size())
        merged.push_back(std::move(items[old++]));
    fItems.Assign(std::move(merged));
}

void TNBDataBaseImpl::Delete(std::size_t index) {
    if (index < fItems.size())
        fItems.erase(index);
}

void TNBDataBaseImpl::DeleteRange(std::size_t first, std::size_t last) {
    last = std::min(last, fItems.size());
    if (first >= last)
        return;
    // A topic's few items go one by one; a large range in one pass over the store.
    constexpr std::size_t kOneByOne = 4096;
    if (last - first <= kOneByOne) {
        for (std::size_t i = last; i-- > first;)
            fItems.erase(i);
        return;
    }
    TChunkedItems::TArray items = fItems.TakeAll();
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(first),
                items.begin() + static_cast<std::ptrdiff_t>(last));
    fItems.Assign(std::move(items));
}

std::size_t TNBDataBaseImpl::DeleteWhere(const std::function<bool(const TDataItem&)>& selected) {
    TChunkedItems::TArray items = fItems.TakeAll();
    const auto kept =
        std::remove_if(items.begin(), items.end(),
                       [&](const std::unique_ptr<TDataItem>& item) { return selected(*item); });
    const auto removed = static_cast<std::size_t>(items.end() - kept);
    items.erase(kept, items.end());
    fItems.Assign(std::move(items));
    return removed;
}

void TNBDataBaseImpl::Rename(
    const std::function<bool(const TDataItem&, std::string& newName)>& rename) {
    TChunkedItems::TArray items = fItems.TakeAll();
    std::vector<std::unique_ptr<TDataItem>> moved;
    std::vector<std::unique_ptr<TDataItem>> staying;
    staying.reserve(items.size());
    for (auto& item : items) {
        std::string newName;
        if (rename(*item, newName)) {
            item->Name = std::move(newName);
            moved.push_back(std::move(item));
        } else {
            staying.push_back(std::move(item));
        }
    }
    if (moved.empty()) {
        fItems.Assign(std::move(staying));
        return;
    }
    auto before = [](const std::unique_ptr<TDataItem>& a, const std::unique_ptr<TDataItem>& b) {
        return CompareNoCase(a->Name, b->Name) < 0;
    };
    std::stable_sort(moved.begin(), moved.end(), before);
    std::vector<std::unique_ptr<TDataItem>> merged;
    merged.reserve(staying.size() + moved.size());
    std::size_t s = 0;
    for (auto& item : moved) {
        while (s < staying.size() && before(staying[s], item))
            merged.push_back(std::move(staying[s++]));
        TDataItem* same = !merged.empty() && CompareNoCase(merged.back()->Name, item->Name) == 0
                              ? merged.back().get()
                          : s < staying.size() && CompareNoCase(staying[s]->Name, item->Name) == 0
                              ? staying[s].get()
                              : nullptr;
        if (same) {
            if (same->Value != item->Value)
                same->Value = std::move(item->Value);
            same->Modified = true;
            continue;
        }
        merged.push_back(std::move(item));
    }
    while (s < staying.size())
        merged.push_back(std::move(staying[s++]));
    fItems.Assign(std::move(merged));
}

void TNBDataBaseImpl::Clear() {
    fItems.clear();
}

void TNBDataBaseImpl::Pack() {
    // Items are removed from their chunks as they are deleted, so there are no
    // empty slots to drop; release the spare capacity instead.
    fItems.shrink_to_fit();
}

namespace {

bool HasPrefix(const TDataItem& item, std::string_view prefix) {
    return CompareNoCase(std::string_view(item.Name).substr(0, prefix.size()), prefix) == 0;
}

} // namespace

void TNBDataBaseImpl::PrefixRange(std::string_view prefix, std::size_t& first,
                                  std::size_t& last) const {
    first = fItems.LowerBound([&](const TDataItem& item) {
        return CompareNoCase(std::string_view(item.Name).substr(0, prefix.size()), prefix) < 0;
    });
    // A topic's items are few: walking to the end of the range is cheaper than a
    // second binary search through the whole store.
    last = first +
           fItems.VisitFrom(first, [&](const TDataItem& item) { return HasPrefix(item, prefix); });
}

void TNBDataBaseImpl::ForEachWithPrefix(std::string_view prefix,
                                        const std::function<void(const TDataItem&)>& visit) const {
    const std::size_t first = fItems.LowerBound([&](const TDataItem& item) {
        return CompareNoCase(std::string_view(item.Name).substr(0, prefix.size()), prefix) < 0;
    });
    fItems.VisitFrom(first, [&](const TDataItem& item) {
        if (!HasPrefix(item, prefix))
            return false;
        visit(item);
        return true;
    });
}

} // namespace nb
