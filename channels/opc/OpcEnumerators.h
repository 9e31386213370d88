#pragma once

#include "channels/ClientLimits.h"
#include "channels/opc/OpcCodes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The enumerators that hand lists to data-access clients: each over its own list
// (shared with its clones, never changed) with a position that starts at 0.
//
// - Next (celt): celt 0 or negative returns RPC_X_ENUM_VALUE_OUT_OF_RANGE at
//   once; otherwise elements from the position on until celt are given or the
//   list ends; S_OK when all celt were given, RPC_X_ENUM_VALUE_OUT_OF_RANGE (not
//   S_FALSE) when the list ended first. One call gives at most kMaxReplyElements
//   elements of at most kMaxReplyBytes in all (channels/ClientLimits.h): cut
//   short so, with elements left, it answers S_OK with fewer than celt, and the
//   client calls again.
// - Skip (celt): S_OK when position + celt does not pass the end, else the
//   position goes to the end and S_FALSE.
// - Reset: position 0. Clone: the same list at the same position.

namespace nb {

// Names in one text, a few bytes each beside their characters: the flat address
// space of a large setup is millions of them.
class TOpcNameList {
public:
    TOpcNameList() = default;
    explicit TOpcNameList(const std::vector<std::string>& names);

    void Add(std::string_view name);
    // Room for count names of bytes characters in all, made at once.
    void Reserve(std::size_t count, std::size_t bytes);
    // Puts the names in order ignoring case (equal names keep their order); a list
    // in order already is only checked.
    void SortNoCase();
    std::size_t Size() const { return fEnds.size(); }
    std::string_view At(std::size_t index) const;

private:
    std::string fText;
    std::vector<std::uint32_t> fEnds; // where each name ends in fText
};

// A list of copies, for the enumerators of groups and item attributes.
template <class T> struct TVectorList {
    std::vector<T> Items;
    std::size_t Size() const { return Items.size(); }
    const T& At(std::size_t index) const { return Items[index]; }
};

// The bytes an element takes in a reply, beyond a few.
inline std::size_t ElementBytes(std::string_view name) {
    return name.size();
}
inline std::size_t ElementBytes(std::uint32_t) {
    return 0;
}

template <class TList> class TListEnumerator {
public:
    explicit TListEnumerator(std::shared_ptr<const TList> list) : fList(std::move(list)) {}

    // Hands the elements to give(element), in order; fetched their number.
    template <class Give> HRESULT Next(std::int32_t celt, std::uint32_t& fetched, Give&& give) {
        fetched = 0;
        if (celt <= 0)
            return RPC_X_ENUM_VALUE_OUT_OF_RANGE;
        const std::size_t size = fList->Size();
        const auto wanted = static_cast<std::uint32_t>(celt);
        TReplyBudget budget;
        while (fetched < wanted && fPosition < size && fetched < kMaxReplyElements) {
            // The first element always goes: one that alone is too large is the
            // reply's to refuse.
            if (!budget.Add(ElementBytes(fList->At(fPosition))) && fetched > 0)
                break;
            give(fList->At(fPosition++));
            ++fetched;
        }
        return fetched == wanted || fPosition < size ? S_OK : RPC_X_ENUM_VALUE_OUT_OF_RANGE;
    }
    HRESULT Skip(std::uint32_t celt) {
        const std::size_t size = fList->Size();
        if (fPosition + celt <= size) {
            fPosition += celt;
            return S_OK;
        }
        fPosition = size;
        return S_FALSE;
    }
    HRESULT Reset() {
        fPosition = 0;
        return S_OK;
    }
    std::unique_ptr<TListEnumerator> Clone() const {
        auto copy = std::make_unique<TListEnumerator>(fList);
        copy->fPosition = fPosition;
        return copy;
    }
    std::size_t Position() const { return fPosition; }
    const TList& List() const { return *fList; }

private:
    std::shared_ptr<const TList> fList;
    std::size_t fPosition = 0;
};

// IEnumString's enumerator.
using TOPCStringsEnumerator = TListEnumerator<TOpcNameList>;

} // namespace nb
