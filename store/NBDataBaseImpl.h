#pragma once

#include "platform/core/TextCase.h"
#include "store/ChunkedItems.h"
#include "store/DataItem.h"
#include "store/NamePool.h"
#include "store/StampPool.h"
#include "store/TextArena.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nb {

// An item name in its two stored parts: the topic (up to the first comma) and,
// when the name has a comma, the key after it.
struct TNameParts {
    std::string_view Topic;
    std::string_view Key;
    bool HasKey = false;

    static TNameParts Of(std::string_view name) {
        const std::size_t comma = name.find(',');
        if (comma == std::string_view::npos)
            return {name, {}, false};
        return {name.substr(0, comma), name.substr(comma + 1), true};
    }
};

// Like CompareNoCase on the whole names the parts make. Inline: every search
// step of the store calls it.
inline int CompareNames(const TNameParts& a, const TNameParts& b) {
    const std::size_t common = std::min(a.Topic.size(), b.Topic.size());
    if (const int compared = CompareNoCase(a.Topic.substr(0, common), b.Topic.substr(0, common));
        compared != 0)
        return compared;
    if (a.Topic.size() == b.Topic.size()) {
        if (a.HasKey != b.HasKey)
            return a.HasKey ? 1 : -1; // "T" before "T,..."
        return a.HasKey ? CompareNoCase(a.Key, b.Key) : 0;
    }
    // One topic goes on where the other name has its comma or ends: a name that
    // ends there comes first, else the comma is compared with that character
    // (never a comma: a topic ends at the first one).
    const bool aShorter = a.Topic.size() < b.Topic.size();
    const TNameParts& shorter = aShorter ? a : b;
    const TNameParts& longer = aShorter ? b : a;
    const int shorterFirst =
        !shorter.HasKey || UpperAscii(static_cast<unsigned char>(',')) <
                               UpperAscii(static_cast<unsigned char>(longer.Topic[common]))
            ? -1
            : 1;
    return aShorter ? shorterFirst : -shorterFirst;
}

// Whether the whole name starts with prefix, ignoring case.
bool NameStartsWith(const TNameParts& name, std::string_view prefix);

// One entry of a bulk assignment: the name Topic "," Key (Topic alone without
// HasKey) and the value. The texts are the caller's.
struct TItemText {
    std::string_view Topic;
    std::string_view Key;
    std::string_view Value;
    bool HasKey = true;
};

// The entries of a bulk assignment, in the order they are assigned.
class TItemSource {
public:
    virtual ~TItemSource() = default;
    virtual std::size_t Count() const = 0;
    virtual TItemText At(std::size_t index) const = 0;
    // The entries before index have been assigned; they are read again only to
    // report a failure, so a source may drop what it keeps for reading them fast.
    virtual void Passed(std::size_t /*index*/) const {}
};

// A bulk assignment that holds its own names and values.
class TItemBatch : public TItemSource {
public:
    void Add(std::string name, std::string value) {
        fEntries.emplace_back(std::move(name), std::move(value));
    }
    std::size_t Count() const override { return fEntries.size(); }
    TItemText At(std::size_t index) const override {
        return {fEntries[index].first, {}, fEntries[index].second, false};
    }

private:
    std::vector<std::pair<std::string, std::string>> fEntries;
};

// The sorted collection behind a store: items ordered by name (ASCII case-
// insensitive, a prefix first), at most one item per name, kept in chunks so
// that inserting and deleting single items stays cheap in a store of millions.
// An item is a small fixed-size entry in a slot that does not move while the item
// exists: the numbers of its topic and key in a pool of name parts, its value in a
// text arena, its stamp and flags; the rare advise counts and links are kept
// aside. Not locked: TNBDataBase serialises every call.
class TNBDataBaseImpl {
public:
    static constexpr std::size_t kMaxCapacity = 0x1FFFFFFF;
    static constexpr std::size_t kDefaultMaxCount = 0x1FFFFF7F;

    // The sizes are hints from a time when the items were one array; the chunks
    // grow as they need.
    TNBDataBaseImpl(std::size_t initialCapacity, std::size_t growthStep);
    ~TNBDataBaseImpl();
    TNBDataBaseImpl(const TNBDataBaseImpl&) = delete;
    TNBDataBaseImpl& operator=(const TNBDataBaseImpl&) = delete;

    // Binary search: true and the item's index when found, else false and the
    // index where it would be inserted.
    bool Search(std::string_view name, std::size_t& index) const;
    TDataItem Find(std::string_view name) const;

    // A slot names the same item for as long as the generation stays: it changes
    // whenever an item is removed or renamed (a slot may then be reused or renamed),
    // and no two stores share a generation. Readers that find an item once and come
    // back to it often (by slot) check the generation instead of searching again.
    std::uint64_t Generation() const { return fGeneration; }
    TDataItem AtSlot(std::uint32_t slot) const { return View(slot); }

    // Inserts a new item with an empty value; none when the name exists or the
    // collection is at its capacity limit.
    TDataItem Insert(std::string_view name);

    // Find or create: runs eviction when the count reached MaxCount, creates a
    // missing item with DefaultValue when AutoAdd is on. None when missing.
    TDataItem FindOrCreate(std::string_view name);

    // Search for a name not below the item before index (names looked up in
    // order): from index on, in steps that double, then binary. index is set as by
    // Search.
    bool SearchFrom(std::string_view name, std::size_t& index) const;

    // Find, or insert a new item with an empty value (whatever AutoAdd says) once
    // check accepted its name (it throws to refuse it); without check nothing is
    // inserted. One search unless eviction had to make room first. None when the
    // item is missing and is not inserted. The From form searches as SearchFrom
    // and leaves index at the item.
    using TNameCheck = void (*)(std::string_view name);
    TDataItem FindOrInsert(std::string_view name, bool& created, TNameCheck check);
    TDataItem FindOrInsertFrom(std::string_view name, std::size_t& index, bool& created,
                               TNameCheck check);

    // Assigns a value with the Modified rule and renews the stamp.
    void Assign(TDataItem item, std::string_view value);
    // The item's value, stamp and flags, set as they are given.
    // With shared, a value that lies in the shared text stays there.
    void SetValue(TDataItem item, std::string_view value, bool shared = false);
    void SetStamp(TDataItem item, THostDateTime stamp);
    void SetModified(TDataItem item, bool modified);
    // Adds step to the advise count; the count after.
    std::int32_t AddAdvise(TDataItem item, std::int32_t step);
    void AddLink(TDataItem item, std::string_view link);

    // Equivalent to FindOrCreate + Assign for every entry in order, in one
    // n log n pass (sorting the entries, merging them into the store). Indexes of
    // the entries that could not be stored are appended to failed.
    // Values that lie in text as whole values stay there (text is kept while they
    // do) instead of being copied.
    void AssignMany(const TItemSource& source, std::vector<std::size_t>& failed,
                    std::shared_ptr<const std::string> sharedText = nullptr);

    void Delete(std::size_t index);
    // Removes the items of [first, last) with one move of the items after them.
    void DeleteRange(std::size_t first, std::size_t last);
    // Removes every item the predicate selects, in one pass; the count removed.
    std::size_t DeleteWhere(const std::function<bool(const TDataItem&)>& selected);
    // Gives the items that rename selects (setting their new name) new names and
    // files them in order, in one pass. An item whose new name is taken gives its
    // value to the item of that name (which is marked modified) and goes.
    void Rename(const std::function<bool(const TDataItem&, std::string& newName)>& rename);
    void Clear();
    void Pack();

    std::size_t Count() const { return fItems.size(); }
    // Bytes the names and values take where they are kept, in use or not yet
    // dropped by Tidy.
    std::size_t TextBytes() const { return fNames.TextBytes() + fValues.Bytes(); }
    TDataItem At(std::size_t index) const {
        return index < fItems.size() ? View(fItems[index]) : TDataItem();
    }
    // Every item in order, cheaper than At for each index.
    template <class Visit> void ForEach(Visit visit) const {
        fItems.ForEach([&](TSlot slot) {
            TDataItem item = View(slot);
            visit(item);
        });
    }
    // The index range of the items whose names start with prefix (ignoring case).
    void PrefixRange(std::string_view prefix, std::size_t& first, std::size_t& last) const;
    // Calls visit for the items whose names start with prefix, in order.
    void ForEachWithPrefix(std::string_view prefix,
                           const std::function<void(const TDataItem&)>& visit) const;

    // Drops texts no longer used once they take more room than those in use. Views
    // of names and values are valid until then: the store calls it once an
    // operation is done.
    void Tidy();

    bool AutoAdd = false;
    std::string DefaultValue;
    std::size_t MaxCount = kDefaultMaxCount;

    // Asked when eviction runs out of attempts; returns true to run another pass.
    std::function<bool()> OnEvictionExhausted;

private:
    friend class TDataItem;
    using TSlot = TChunkedItems::TSlot;

    // Twenty bytes per item.
    struct TEntry {
        TNamePool::TId Topic = TNamePool::kNone; // kNone: the slot is free
        std::uint32_t Key = 0;                   // the key's number and the flags below
        TTextArena::TRef Value = TTextArena::kEmpty;
        TStampPool::TId Stamp = TStampPool::kZero;
    };
    static constexpr std::uint32_t kModified = 1u << 31;
    static constexpr std::uint32_t kExtra = 1u << 30; // has advises or links
    static constexpr std::uint32_t kKeyMask = kExtra - 1;
    struct TExtra {
        std::int32_t AdviseCount = 0;
        std::vector<std::string> Links;
    };
    static constexpr std::size_t kPageShift = 12;
    static constexpr std::size_t kPage = std::size_t(1) << kPageShift;

    TEntry& Entry(TSlot slot) const { return fPages[slot >> kPageShift][slot & (kPage - 1)]; }
    TDataItem View(TSlot slot) const { return TDataItem(const_cast<TNBDataBaseImpl*>(this), slot); }
    TNameParts PartsOf(TSlot slot) const {
        const TEntry& entry = Entry(slot);
        const std::uint32_t key = entry.Key & kKeyMask;
        return {fNames.Text(entry.Topic), key ? fNames.Text(key) : std::string_view(), key != 0};
    }
    const TExtra* ExtraOf(TSlot slot) const;
    std::string_view KeyOf(TSlot slot) const {
        const std::uint32_t key = Entry(slot).Key & kKeyMask;
        return key ? fNames.Text(key) : std::string_view();
    }
    // The search of Search and Find: the slot of the item named wanted (kNone when
    // missing) and, with index, where it is or would go.
    TSlot Locate(const TNameParts& wanted, std::size_t* index) const;
    // Whether prefix is "topic," (with no other comma): the items of one topic.
    static bool IsTopicPrefix(std::string_view prefix) {
        return !prefix.empty() && prefix.find(',') == prefix.size() - 1;
    }
    // A new entry for the name with an empty value; the caller files it.
    TSlot NewEntry(const TNameParts& name);
    void FreeEntry(TSlot slot);
    // Makes text the one values may stay in; values still in another one are
    // copied first.
    void ShareText(std::shared_ptr<const std::string> text);
    void Evict();
    // Inserts a new item at index, where Search said it belongs.
    TDataItem InsertAt(std::size_t index, std::string_view name);
    // The rest of FindOrInsert once the search said whether and where.
    TDataItem Place(bool found, std::string_view name, std::size_t& index, bool& created,
                    TNameCheck check);

    TChunkedItems fItems;
    std::vector<std::unique_ptr<TEntry[]>> fPages;
    TSlot fSlotsMade = 0; // slots handed out at least once
    std::vector<TSlot> fFreeSlots;
    TNamePool fNames;
    TTextArena fValues;
    TStampPool fStamps;
    std::unordered_map<TSlot, TExtra> fExtras;
    std::uint64_t fGeneration;
    // The items of the topics looked up last, each listed once it is looked up
    // twice: a record's reads look up dozens of keys of one topic and a few of its
    // templates', and finding them among the topic's few items by key alone is
    // several times cheaper than comparing whole names through the store. Good
    // while the order's version stays the same.
    struct TTopicRun {
        bool Kept = false; // holds a topic
        std::string Topic;
        bool Listed = false;
        std::size_t First = 0; // the index of its first item
        std::vector<TSlot> Slots;
        std::uint64_t Used = 0; // when it was last looked up
    };
    static constexpr std::size_t kTopicRuns = 8;
    mutable std::array<TTopicRun, kTopicRuns> fTopicRuns;
    mutable TChunkedItems::TVersion fTopicRunsVersion; // the order's they hold for
    mutable std::size_t fLastTopicRun = 0;
    mutable std::uint64_t fTopicClock = 0;
    // The run of topic, or null when none is kept; with note, a run that is not
    // kept is noted (not listed) in place of the least recently used one.
    TTopicRun* RunOf(std::string_view topic, bool note) const;
    // The items of topic (the names that start with "topic,"), listed unless they
    // are already.
    const TTopicRun& ListTopic(std::string_view topic) const;
    void List(TTopicRun& run) const;
    std::minstd_rand fRandom{20240601u};
};

} // namespace nb
