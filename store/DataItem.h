#pragma once

#include "store/TimeModel.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

class TNBDataBaseImpl;

// One item of a setup store, as seen through the store: a Topic,Item name with its
// text value and the state the channels keep on it. A view: it names the item's
// entry in the store, and what it returns is the store's. Use it under the store
// lock (the store's walks hand it out so), or after ItemAt by a caller that knows
// nobody changes the store meanwhile. The entry of an item stays where it is while
// the item exists (Handle names it), whatever else is added or removed.
class TDataItem {
public:
    TDataItem() = default;
    TDataItem(TNBDataBaseImpl* store, std::uint32_t slot) : fStore(store), fSlot(slot) {}

    // False for the item that is not there (ItemAt past the end).
    explicit operator bool() const { return fStore != nullptr; }

    // The name as first created (the sort key, compared ignoring ASCII case).
    std::string Name() const;
    // The name into out (its buffer reused), for walks over many items.
    void NameInto(std::string& out) const;
    // The name from position from on, which must lie past the name's first comma
    // (the item part of a topic's items): a view, as the value is.
    std::string_view NameTail(std::size_t from) const;
    // The name's parts, as views: the text before its first comma, and after it
    // (false when the name has no comma).
    bool Parts(std::string_view& topic, std::string_view& key) const;
    std::string_view Value() const;
    bool Modified() const;
    void SetModified(bool modified) const;
    // Local time of creation, then of every value assignment.
    THostDateTime Stamp() const;
    // DDE advise links on the item; may go negative (AdviseStop is not clamped).
    std::int32_t AdviseCount() const;
    // Application identifiers of COM clients linked to the item; null when none.
    const std::vector<std::string>* Links() const;
    // Whether a change is anybody's news: a DDE advise or a COM link is on it.
    bool Watched() const;
    // The item's entry: the same for as long as the item exists.
    std::uint32_t Handle() const { return fSlot; }

private:
    TNBDataBaseImpl* fStore = nullptr;
    std::uint32_t fSlot = 0;
};

} // namespace nb
