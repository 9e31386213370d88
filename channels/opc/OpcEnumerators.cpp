/*
 * Stores a name list as one text plus the end offset of each name. At(i) returns the bytes between
 * the previous name's end and its own. SortNoCase rebuilds that layout in case-insensitive order.
 */
#include "channels/opc/OpcEnumerators.h"

#include "platform/core/TextCase.h"

#include <algorithm>
#include <limits>
#include <new>
#include <numeric>

namespace nb {

TOpcNameList::TOpcNameList(const std::vector<std::string>& names) {
    std::size_t bytes = 0;
    for (const std::string& name : names)
        bytes += name.size();
    Reserve(names.size(), bytes);
    for (const std::string& name : names)
        Add(name);
}

void TOpcNameList::Add(std::string_view name) {
    // Offsets are 32-bit, so the whole text may not pass the uint32 maximum; a name that would
    // push it past is refused before anything is appended.
    if (fText.size() + name.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc(); // answered as E_OUTOFMEMORY
    fText.append(name);
    fEnds.push_back(static_cast<std::uint32_t>(fText.size()));
}

void TOpcNameList::Reserve(std::size_t count, std::size_t bytes) {
    fText.reserve(bytes);
    fEnds.reserve(count);
}

void TOpcNameList::SortNoCase() {
    const TLessNoCase less;
    bool sorted = true;
    // The names are checked pairwise first, so a list already in order costs one pass and no copy.
    for (std::size_t i = 1; sorted && i < Size(); ++i)
        sorted = !less(At(i), At(i - 1));
    if (sorted)
        return;
    std::vector<std::uint32_t> order(Size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return less(At(a), At(b)); });
    TOpcNameList ordered;
    ordered.Reserve(fEnds.size(), fText.size());
    for (const std::uint32_t i : order)
        ordered.Add(At(i));
    *this = std::move(ordered);
}

std::string_view TOpcNameList::At(std::size_t index) const {
    // The first name starts at 0; for names "ab","c" the ends are 2,3 and At(1) is the slice from
    // 2 to 3.
    const std::uint32_t begin = index == 0 ? 0 : fEnds[index - 1];
    return std::string_view(fText).substr(begin, fEnds[index] - begin);
}

} // namespace nb
