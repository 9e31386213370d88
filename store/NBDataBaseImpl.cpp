#include "store/NBDataBaseImpl.h"

#include "platform/core/TextCase.h"

#include <algorithm>
#include <atomic>
#include <numeric>

namespace nb {

namespace {

// The parts of a bulk entry's name. A topic that holds a comma is split again at
// its first one, with the help of buffer.
TNameParts PartsOfText(const TItemText& text, std::string& buffer) {
    if (text.Topic.find(',') == std::string_view::npos)
        return {text.Topic, text.Key, text.HasKey};
    buffer.assign(text.Topic);
    if (text.HasKey)
        buffer.append(1, ',').append(text.Key);
    return TNameParts::Of(buffer);
}

} // namespace

// The item's view of its entry.

std::string TDataItem::Name() const {
    std::string name;
    NameInto(name);
    return name;
}

void TDataItem::NameInto(std::string& out) const {
    const TNameParts parts = fStore->PartsOf(fSlot);
    out.assign(parts.Topic);
    if (parts.HasKey)
        out.append(1, ',').append(parts.Key);
}

std::string_view TDataItem::NameTail(std::size_t from) const {
    const TNameParts parts = fStore->PartsOf(fSlot);
    return parts.Key.substr(from - parts.Topic.size() - 1);
}

bool TDataItem::Parts(std::string_view& topic, std::string_view& key) const {
    const TNameParts parts = fStore->PartsOf(fSlot);
    topic = parts.Topic;
    key = parts.Key;
    return parts.HasKey;
}

std::string_view TDataItem::Value() const {
    return fStore->fValues.Get(fStore->Entry(fSlot).Value);
}

bool TDataItem::Modified() const {
    return (fStore->Entry(fSlot).Key & TNBDataBaseImpl::kModified) != 0;
}

void TDataItem::SetModified(bool modified) const {
    fStore->SetModified(*this, modified);
}

THostDateTime TDataItem::Stamp() const {
    return fStore->fStamps.Stamp(fStore->Entry(fSlot).Stamp);
}

std::int32_t TDataItem::AdviseCount() const {
    const auto* extra = fStore->ExtraOf(fSlot);
    return extra ? extra->AdviseCount : 0;
}

const std::vector<std::string>* TDataItem::Links() const {
    const auto* extra = fStore->ExtraOf(fSlot);
    return extra && !extra->Links.empty() ? &extra->Links : nullptr;
}

bool TDataItem::Watched() const {
    const auto* extra = fStore->ExtraOf(fSlot);
    return extra && (extra->AdviseCount > 0 || !extra->Links.empty());
}

// The collection.

namespace {

// Each store's generations start at a multiple of 2^32 of their own, so that a
// generation read from one store never matches another's.
std::atomic<std::uint64_t> gNextGenerations{std::uint64_t(1) << 32};

} // namespace

TNBDataBaseImpl::TNBDataBaseImpl(std::size_t, std::size_t)
    : fGeneration(gNextGenerations.fetch_add(std::uint64_t(1) << 32)) {}

TNBDataBaseImpl::~TNBDataBaseImpl() = default;

const TNBDataBaseImpl::TExtra* TNBDataBaseImpl::ExtraOf(TSlot slot) const {
    if (!(Entry(slot).Key & kExtra))
        return nullptr;
    const auto found = fExtras.find(slot);
    return found == fExtras.end() ? nullptr : &found->second;
}

TNBDataBaseImpl::TSlot TNBDataBaseImpl::NewEntry(const TNameParts& name) {
    TSlot slot;
    if (!fFreeSlots.empty()) {
        slot = fFreeSlots.back();
        fFreeSlots.pop_back();
    } else {
        slot = fSlotsMade++;
        if ((slot >> kPageShift) == fPages.size())
            fPages.push_back(std::make_unique<TEntry[]>(kPage));
    }
    TEntry& entry = Entry(slot);
    entry = TEntry{};
    entry.Topic = fNames.Acquire(name.Topic);
    entry.Key = name.HasKey ? fNames.Acquire(name.Key) : 0;
    return slot;
}

void TNBDataBaseImpl::FreeEntry(TSlot slot) {
    ++fGeneration;
    TEntry& entry = Entry(slot);
    fNames.Release(entry.Topic);
    if (const std::uint32_t key = entry.Key & kKeyMask)
        fNames.Release(key);
    fValues.Release(entry.Value);
    fStamps.Release(entry.Stamp);
    if (entry.Key & kExtra)
        fExtras.erase(slot);
    entry = TEntry{};
    fFreeSlots.push_back(slot);
}

TNBDataBaseImpl::TTopicRun* TNBDataBaseImpl::RunOf(std::string_view topic, bool note) const {
    if (fTopicRunsVersion != fItems.Version()) {
        // The order changed: every run is out of date.
        fTopicRunsVersion = fItems.Version();
        for (TTopicRun& run : fTopicRuns) {
            run.Kept = false;
            run.Listed = false;
            run.Used = 0;
        }
    }
    // Look-ups come in runs on one topic: the last one's is tried first.
    if (TTopicRun& last = fTopicRuns[fLastTopicRun]; last.Kept && EqualNoCase(last.Topic, topic)) {
        last.Used = ++fTopicClock;
        return &last;
    }
    std::size_t oldest = 0;
    for (std::size_t i = 0; i < kTopicRuns; ++i) {
        TTopicRun& run = fTopicRuns[i];
        if (run.Kept && EqualNoCase(run.Topic, topic)) {
            run.Used = ++fTopicClock;
            fLastTopicRun = i;
            return &run;
        }
        if (run.Used < fTopicRuns[oldest].Used)
            oldest = i;
    }
    if (note) {
        TTopicRun& run = fTopicRuns[oldest];
        run.Kept = true;
        run.Topic.assign(topic);
        run.Listed = false;
        run.Slots.clear();
        run.Used = ++fTopicClock;
        fLastTopicRun = oldest;
    }
    return nullptr;
}

void TNBDataBaseImpl::List(TTopicRun& run) const {
    if (run.Listed)
        return;
    run.Listed = true;
    const std::string_view topic = run.Topic;
    run.First = fItems.LowerBound([&](TSlot slot) {
        return CompareNames(PartsOf(slot), TNameParts{topic, {}, true}) < 0;
    });
    run.Slots.clear();
    // Neighbours mostly share the topic's number; the text is compared where the
    // number changes.
    TNamePool::TId same = TNamePool::kNone;
    fItems.VisitFrom(run.First, [&](TSlot slot) {
        const TEntry& entry = Entry(slot);
        if (!(entry.Key & kKeyMask))
            return false;
        if (entry.Topic != same) {
            if (!EqualNoCase(fNames.Text(entry.Topic), topic))
                return false;
            same = entry.Topic;
        }
        run.Slots.push_back(slot);
        return true;
    });
}

const TNBDataBaseImpl::TTopicRun& TNBDataBaseImpl::ListTopic(std::string_view topic) const {
    TTopicRun* run = RunOf(topic, true);
    if (!run)
        run = &fTopicRuns[fLastTopicRun]; // noted just now
    List(*run);
    return *run;
}

TChunkedItems::TSlot TNBDataBaseImpl::Locate(const TNameParts& wanted, std::size_t* index) const {
    // A topic seen before is listed and searched by key; one that is not is noted,
    // to be listed if it is looked up again.
    if (TTopicRun* found = wanted.HasKey ? RunOf(wanted.Topic, true) : nullptr) {
        List(*found);
        const TTopicRun& run = *found;
        const auto at = std::partition_point(run.Slots.begin(), run.Slots.end(), [&](TSlot slot) {
            return CompareNoCase(KeyOf(slot), wanted.Key) < 0;
        });
        if (index)
            *index = run.First + static_cast<std::size_t>(at - run.Slots.begin());
        return at != run.Slots.end() && CompareNoCase(KeyOf(*at), wanted.Key) == 0
                   ? *at
                   : TChunkedItems::kNone;
    }
    auto below = [&](TSlot candidate) { return CompareNames(PartsOf(candidate), wanted) < 0; };
    TSlot slot = TChunkedItems::kNone;
    if (index)
        *index = fItems.LowerBound(below, &slot);
    else
        slot = fItems.FirstNotBelow(below);
    return slot != TChunkedItems::kNone && CompareNames(PartsOf(slot), wanted) == 0
               ? slot
               : TChunkedItems::kNone;
}

bool TNBDataBaseImpl::Search(std::string_view name, std::size_t& index) const {
    return Locate(TNameParts::Of(name), &index) != TChunkedItems::kNone;
}

TDataItem TNBDataBaseImpl::Find(std::string_view name) const {
    const TSlot slot = Locate(TNameParts::Of(name), nullptr);
    return slot != TChunkedItems::kNone ? View(slot) : TDataItem();
}

TDataItem TNBDataBaseImpl::Insert(std::string_view name) {
    std::size_t index;
    return Search(name, index) ? TDataItem() : InsertAt(index, name);
}

TDataItem TNBDataBaseImpl::InsertAt(std::size_t index, std::string_view name) {
    if (fItems.size() >= kMaxCapacity)
        return {};
    const TSlot slot = NewEntry(TNameParts::Of(name));
    fItems.insert(index, slot);
    const TDataItem item = View(slot);
    SetStamp(item, HostDateTimeNow());
    return item;
}

bool TNBDataBaseImpl::SearchFrom(std::string_view name, std::size_t& index) const {
    const TNameParts wanted = TNameParts::Of(name);
    const std::size_t count = fItems.size();
    auto below = [&](std::size_t i) { return CompareNames(PartsOf(fItems[i]), wanted) < 0; };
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
    return low < count && CompareNames(PartsOf(fItems[low]), wanted) == 0;
}

TDataItem TNBDataBaseImpl::FindOrInsert(std::string_view name, bool& created, TNameCheck check) {
    std::size_t index;
    const bool found = Search(name, index);
    return Place(found, name, index, created, check);
}

TDataItem TNBDataBaseImpl::FindOrInsertFrom(std::string_view name, std::size_t& index,
                                            bool& created, TNameCheck check) {
    const bool found = SearchFrom(name, index);
    return Place(found, name, index, created, check);
}

TDataItem TNBDataBaseImpl::Place(bool found, std::string_view name, std::size_t& index,
                                 bool& created, TNameCheck check) {
    created = false;
    if (found)
        return View(fItems[index]);
    if (!check)
        return {};
    check(name);
    if (fItems.size() >= MaxCount) {
        Evict();
        Search(name, index);
    }
    const TDataItem item = InsertAt(index, name);
    created = static_cast<bool>(item);
    return item;
}

void TNBDataBaseImpl::SetValue(TDataItem item, std::string_view value, bool shared) {
    TEntry& entry = Entry(item.Handle());
    // Added before the old text is released: value may be that text.
    const TTextArena::TRef old = entry.Value;
    entry.Value = shared ? fValues.AddShared(value) : fValues.Add(value);
    fValues.Release(old);
}

void TNBDataBaseImpl::SetStamp(TDataItem item, THostDateTime stamp) {
    TStampPool::TId& id = Entry(item.Handle()).Stamp;
    // Acquired before the old one goes: it may be the same.
    const TStampPool::TId old = id;
    id = fStamps.Acquire(stamp);
    fStamps.Release(old);
}

void TNBDataBaseImpl::SetModified(TDataItem item, bool modified) {
    std::uint32_t& key = Entry(item.Handle()).Key;
    key = modified ? key | kModified : key & ~kModified;
}

std::int32_t TNBDataBaseImpl::AddAdvise(TDataItem item, std::int32_t step) {
    Entry(item.Handle()).Key |= kExtra;
    return fExtras[item.Handle()].AdviseCount += step;
}

void TNBDataBaseImpl::AddLink(TDataItem item, std::string_view link) {
    Entry(item.Handle()).Key |= kExtra;
    fExtras[item.Handle()].Links.emplace_back(link);
}

void TNBDataBaseImpl::Assign(TDataItem item, std::string_view value) {
    if (item.Value() != value) {
        SetModified(item, true);
        SetValue(item, value);
    }
    SetStamp(item, HostDateTimeNow());
}

TDataItem TNBDataBaseImpl::FindOrCreate(std::string_view name) {
    if (fItems.size() >= MaxCount)
        Evict();
    if (const TDataItem found = Find(name))
        return found;
    if (!AutoAdd)
        return {};
    const TDataItem item = Insert(name);
    if (item)
        Assign(item, DefaultValue);
    return item;
}

void TNBDataBaseImpl::Evict() {
    for (;;) {
        int attempts = 20000;
        while (fItems.size() + 128 >= MaxCount && attempts > 0 && !fItems.empty()) {
            std::uniform_int_distribution<std::size_t> pick(0, fItems.size() - 1);
            const std::size_t index = pick(fRandom);
            if (Entry(fItems[index]).Key & kModified)
                --attempts;
            else
                Delete(index);
        }
        if (attempts > 0 || !OnEvictionExhausted || !OnEvictionExhausted())
            return;
    }
}

void TNBDataBaseImpl::ShareText(std::shared_ptr<const std::string> text) {
    if (text == fValues.Shared())
        return;
    if (fValues.Shared())
        fItems.ForEach([&](TSlot slot) {
            TEntry& entry = Entry(slot);
            if (entry.Value & TTextArena::kShared)
                entry.Value = fValues.Add(fValues.Get(entry.Value));
        });
    fValues.Share(std::move(text));
}

void TNBDataBaseImpl::AssignMany(const TItemSource& source, std::vector<std::size_t>& failed,
                                 std::shared_ptr<const std::string> sharedText) {
    const std::size_t count = source.Count();
    if (count == 0)
        return;
    if (sharedText)
        ShareText(std::move(sharedText));
    // Near the item limit eviction may be needed between assignments: keep the
    // exact one-by-one behaviour there.
    if (fItems.size() + count + 128 >= MaxCount) {
        std::string name;
        for (std::size_t i = 0; i < count; ++i) {
            const TItemText text = source.At(i);
            name.assign(text.Topic);
            if (text.HasKey)
                name.append(1, ',').append(text.Key);
            if (const TDataItem item = FindOrCreate(name))
                Assign(item, text.Value);
            else
                failed.push_back(i);
        }
        return;
    }

    // Names of entries, in two buffers used in turn (a topic with a comma needs
    // one): an entry's name stays valid while the next one is read.
    std::string buffers[2];
    int which = 0;
    auto nameOf = [&](const TItemText& text) {
        which ^= 1;
        return PartsOfText(text, buffers[which]);
    };
    bool sorted = true;
    {
        TNameParts previous = nameOf(source.At(0));
        for (std::size_t i = 1; i < count && sorted; ++i) {
            const TNameParts current = nameOf(source.At(i));
            sorted = CompareNames(previous, current) < 0;
            previous = current;
        }
    }
    // Entries in order need no order of their own (a load's are).
    std::vector<std::uint32_t> order;
    if (!sorted) {
        order.resize(count);
        std::iota(order.begin(), order.end(), 0u);
        std::string a, b;
        // Stable, so that equal names keep their order and the last one wins.
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
            return CompareNames(PartsOfText(source.At(x), a), PartsOfText(source.At(y), b)) < 0;
        });
    }
    auto entry = [&](std::size_t k) -> std::size_t { return sorted ? k : order[k]; };

    const THostDateTime now = HostDateTimeNow();
    TChunkedItems::TArray items = fItems.TakeAll();
    TChunkedItems merged;
    std::size_t old = 0;
    // Each entry is read once: the one that ends a group of equal names is the
    // first of the next group.
    TItemText text = source.At(entry(0));
    TNameParts name = nameOf(text);
    std::size_t k = 0;
    while (k < count) {
        while (old < items.size() && CompareNames(PartsOf(items[old]), name) < 0)
            merged.push_back(items[old++]);
        TSlot slot = TChunkedItems::kNone;
        bool modified = false;
        if (old < items.size() && CompareNames(PartsOf(items[old]), name) == 0) {
            slot = items[old++];
            modified = Entry(slot).Key & kModified;
        } else if (AutoAdd && merged.size() + (items.size() - old) < kMaxCapacity) {
            // A new name is created with the default value and then assigned.
            slot = NewEntry(name);
            SetValue(View(slot), DefaultValue);
            modified = !DefaultValue.empty();
        }
        // The group of equal names in order: Modified is set when any assignment
        // of the chain changes the value.
        std::string_view value =
            slot != TChunkedItems::kNone ? View(slot).Value() : std::string_view();
        bool changed = false;
        for (;;) {
            if (slot == TChunkedItems::kNone)
                failed.push_back(entry(k));
            else if (text.Value != value) {
                value = text.Value;
                changed = true;
            }
            if (++k == count)
                break;
            // The store's order grows as the source's chunks go.
            if (sorted && k % TChunkedItems::kChunk == 0)
                source.Passed(k);
            text = source.At(entry(k));
            const TNameParts next = nameOf(text);
            const bool same = CompareNames(next, name) == 0;
            name = next;
            if (!same)
                break;
        }
        if (slot == TChunkedItems::kNone)
            continue;
        const TDataItem item = View(slot);
        if (changed) {
            modified = true;
            SetValue(item, value, true);
        }
        SetModified(item, modified);
        SetStamp(item, now);
        merged.push_back(slot);
    }
    while (old < items.size())
        merged.push_back(items[old++]);
    fItems = std::move(merged);
}

void TNBDataBaseImpl::Delete(std::size_t index) {
    if (index >= fItems.size())
        return;
    const TSlot slot = fItems[index];
    fItems.erase(index);
    FreeEntry(slot);
}

void TNBDataBaseImpl::DeleteRange(std::size_t first, std::size_t last) {
    last = std::min(last, fItems.size());
    if (first >= last)
        return;
    // A topic's few items go one by one; a large range in one pass over the store.
    constexpr std::size_t kOneByOne = 4096;
    if (last - first <= kOneByOne) {
        for (std::size_t i = last; i-- > first;)
            Delete(i);
        return;
    }
    TChunkedItems::TArray items = fItems.TakeAll();
    for (std::size_t i = first; i < last; ++i)
        FreeEntry(items[i]);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(first),
                items.begin() + static_cast<std::ptrdiff_t>(last));
    fItems.Assign(std::move(items));
}

std::size_t TNBDataBaseImpl::DeleteWhere(const std::function<bool(const TDataItem&)>& selected) {
    TChunkedItems::TArray items = fItems.TakeAll();
    std::vector<TSlot> removed;
    std::size_t kept = 0;
    for (const TSlot slot : items) {
        if (selected(View(slot)))
            removed.push_back(slot);
        else
            items[kept++] = slot;
    }
    items.resize(kept);
    fItems.Assign(std::move(items));
    for (const TSlot slot : removed)
        FreeEntry(slot);
    return removed.size();
}

void TNBDataBaseImpl::Rename(
    const std::function<bool(const TDataItem&, std::string& newName)>& rename) {
    TChunkedItems::TArray items = fItems.TakeAll();
    std::vector<TSlot> moved;
    std::vector<std::string> newNames;
    TChunkedItems::TArray staying;
    staying.reserve(items.size());
    for (const TSlot slot : items) {
        std::string newName;
        if (rename(View(slot), newName)) {
            moved.push_back(slot);
            newNames.push_back(std::move(newName));
        } else {
            staying.push_back(slot);
        }
    }
    if (moved.empty()) {
        fItems.Assign(std::move(staying));
        return;
    }
    ++fGeneration;
    for (std::size_t i = 0; i < moved.size(); ++i) {
        TEntry& entry = Entry(moved[i]);
        const TNameParts name = TNameParts::Of(newNames[i]);
        // Acquired before the old parts go: a part may stay the same.
        const TNamePool::TId topic = fNames.Acquire(name.Topic);
        const std::uint32_t key = name.HasKey ? fNames.Acquire(name.Key) : 0;
        fNames.Release(entry.Topic);
        if (const std::uint32_t oldKey = entry.Key & kKeyMask)
            fNames.Release(oldKey);
        entry.Topic = topic;
        entry.Key = (entry.Key & ~kKeyMask) | key;
    }
    newNames.clear();
    auto before = [&](TSlot a, TSlot b) { return CompareNames(PartsOf(a), PartsOf(b)) < 0; };
    auto same = [&](TSlot a, TSlot b) { return CompareNames(PartsOf(a), PartsOf(b)) == 0; };
    std::stable_sort(moved.begin(), moved.end(), before);
    TChunkedItems::TArray merged;
    merged.reserve(staying.size() + moved.size());
    std::size_t s = 0;
    for (const TSlot slot : moved) {
        while (s < staying.size() && before(staying[s], slot))
            merged.push_back(staying[s++]);
        const TSlot taken = !merged.empty() && same(merged.back(), slot)   ? merged.back()
                            : s < staying.size() && same(staying[s], slot) ? staying[s]
                                                                           : TChunkedItems::kNone;
        if (taken != TChunkedItems::kNone) {
            const TDataItem item = View(taken);
            if (item.Value() != View(slot).Value())
                SetValue(item, View(slot).Value());
            SetModified(item, true);
            FreeEntry(slot);
            continue;
        }
        merged.push_back(slot);
    }
    while (s < staying.size())
        merged.push_back(staying[s++]);
    fItems.Assign(std::move(merged));
}

void TNBDataBaseImpl::Clear() {
    ++fGeneration;
    fItems.clear();
    fPages.clear();
    fSlotsMade = 0;
    fFreeSlots.clear();
    fNames.Clear();
    fValues.Clear();
    fStamps.Clear();
    fExtras.clear();
}

void TNBDataBaseImpl::Pack() {
    // Items are removed from their chunks as they are deleted, so there are no
    // empty places to drop; release the spare capacity instead.
    fItems.shrink_to_fit();
    fFreeSlots.shrink_to_fit();
    Tidy();
}

void TNBDataBaseImpl::Tidy() {
    fNames.Tidy();
    if (!fValues.Wasteful())
        return;
    // In name order: the values of neighbouring items end up side by side.
    // Values in the shared text stay there.
    TTextArena kept;
    kept.Share(fValues.Shared());
    fItems.ForEach([&](TSlot slot) {
        TEntry& entry = Entry(slot);
        if (!(entry.Value & TTextArena::kShared))
            entry.Value = kept.Add(fValues.Get(entry.Value));
    });
    fValues = std::move(kept);
}

void TNBDataBaseImpl::PrefixRange(std::string_view prefix, std::size_t& first,
                                  std::size_t& last) const {
    if (IsTopicPrefix(prefix)) {
        const TTopicRun& run = ListTopic(prefix.substr(0, prefix.size() - 1));
        first = run.First;
        last = first + run.Slots.size();
        return;
    }
    // A name that starts with prefix is not below it: the first of them is the
    // first name not below prefix.
    const TNameParts wanted = TNameParts::Of(prefix);
    first = fItems.LowerBound([&](TSlot slot) { return CompareNames(PartsOf(slot), wanted) < 0; });
    // The range is short: walking to its end is cheaper than a second binary
    // search through the whole store.
    last = first + fItems.VisitFrom(
                       first, [&](TSlot slot) { return NameStartsWith(PartsOf(slot), prefix); });
}

void TNBDataBaseImpl::ForEachWithPrefix(std::string_view prefix,
                                        const std::function<void(const TDataItem&)>& visit) const {
    if (IsTopicPrefix(prefix)) {
        const TTopicRun& run = ListTopic(prefix.substr(0, prefix.size() - 1));
        // Taken from the order, not from the topic's list, which a look-up made by
        // visit may list anew.
        fItems.VisitFrom(run.First, [&, count = run.Slots.size()](TSlot slot) mutable {
            if (count == 0)
                return false;
            --count;
            visit(View(slot));
            return true;
        });
        return;
    }
    // One walk from the first name not below prefix, while the names start with it.
    const TNameParts wanted = TNameParts::Of(prefix);
    const std::size_t first =
        fItems.LowerBound([&](TSlot slot) { return CompareNames(PartsOf(slot), wanted) < 0; });
    fItems.VisitFrom(first, [&](TSlot slot) {
        if (!NameStartsWith(PartsOf(slot), prefix))
            return false;
        visit(View(slot));
        return true;
    });
}

bool NameStartsWith(const TNameParts& name, std::string_view prefix) {
    const std::size_t inTopic = std::min(prefix.size(), name.Topic.size());
    if (!EqualNoCase(name.Topic.substr(0, inTopic), prefix.substr(0, inTopic)))
        return false;
    if (prefix.size() <= name.Topic.size())
        return true;
    return name.HasKey && prefix[inTopic] == ',' &&
           StartsWithNoCase(name.Key, prefix.substr(inTopic + 1));
}

} // namespace nb
