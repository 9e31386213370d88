#pragma once

#include "store/ChunkedItems.h"
#include "store/DataItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

// Names and values to assign in bulk, for a whole load: each entry is an item
// holding the name and the value. Entries for new names become the store's items,
// so a load allocates every item once.
using TItemBatch = std::vector<std::unique_ptr<TDataItem>>;

// A batch entry for a name and a value.
std::unique_ptr<TDataItem> MakeBatchEntry(std::string name, std::string value);

// The sorted collection behind a store: item pointers ordered by name (ASCII
// case-insensitive, a prefix first), at most one item per name, kept in chunks so
// that inserting and deleting single items stays cheap in a store of millions.
// Not locked: TNBDataBase serialises every call.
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
    TDataItem* Find(std::string_view name) const;

    // Inserts a new item with an empty value; null when the name exists or the
    // collection is at its capacity limit.
    TDataItem* Insert(std::string_view name);

    // Find or create: runs eviction when the count reached MaxCount, creates a
    // missing item with DefaultValue when AutoAdd is on. Null when missing.
    TDataItem* FindOrCreate(std::string_view name);

    // Search for a name not below the item before index (names looked up in
    // order): from index on, in steps that double, then binary. index is set as by
    // Search.
    bool SearchFrom(std::string_view name, std::size_t& index) const;

    // Find, or insert a new item with an empty value (whatever AutoAdd says) once
    // check accepted its name (it throws to refuse it); without check nothing is
    // inserted. One search unless eviction had to make room first. Null when the
    // item is missing and is not inserted. The From form searches as SearchFrom
    // and leaves index at the item.
    using TNameCheck = void (*)(std::string_view name);
    TDataItem* FindOrInsert(std::string_view name, bool& created, TNameCheck check);
    TDataItem* FindOrInsertFrom(std::string_view name, std::size_t& index, bool& created,
                                TNameCheck check);

    // Assigns a value with the Modified rule and renews the stamp.
    static void Assign(TDataItem& item, std::string value);

    // Equivalent to FindOrCreate + Assign for every entry in order, in one
    // n log n pass (sorting the batch, merging it into the array). Indexes of the
    // entries that could not be stored are appended to failed; those entries stay
    // in the batch, the others are taken or freed.
    void AssignMany(TItemBatch& batch, std::vector<std::size_t>& failed);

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
    TDataItem* At(std::size_t index) const {
        return index < fItems.size() ? fItems[index] : nullptr;
    }
    // Every item in order, cheaper than At for each index.
    template <class Visit> void ForEach(Visit visit) const { fItems.ForEach(visit); }
    // The index range of the items whose names start with prefix (ignoring case).
    void PrefixRange(std::string_view prefix, std::size_t& first, std::size_t& last) const;
    // Calls visit for the items whose names start with prefix, in order.
    void ForEachWithPrefix(std::string_view prefix,
                           const std::function<void(const TDataItem&)>& visit) const;

    bool AutoAdd = false;
    std::string DefaultValue;
    std::size_t MaxCount = kDefaultMaxCount;

    // Asked when eviction runs out of attempts; returns true to run another pass.
    std::function<bool()> OnEvictionExhausted;

private:
    void Evict();
    // Inserts a new item at index, where Search said it belongs.
    TDataItem* InsertAt(std::size_t index, std::string_view name);
    // The rest of FindOrInsert once the search said whether and where.
    TDataItem* Place(bool found, std::string_view name, std::size_t& index, bool& created,
                     TNameCheck check);

    TChunkedItems fItems;
    std::minstd_rand fRandom{20240601u};
};

} // namespace nb
