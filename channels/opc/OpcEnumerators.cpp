#include "channels/opc/OpcEnumerators.h"

#include <limits>
#include <new>

namespace nb {

TOpcNameList::TOpcNameList(const std::vector<std::string>& names) {
    std::size_t bytes = 0;
    for (const std::string& name : names)
        bytes += name.size();
    fText.reserve(bytes);
    fEnds.reserve(names.size());
    for (const std::string& name : names)
        Add(name);
}

void TOpcNameList::Add(std::string_view name) {
    if (fText.size() + name.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc(); // answered as E_OUTOFMEMORY
    fText.append(name);
    fEnds.push_back(static_cast<std::uint32_t>(fText.size()));
}

std::string_view TOpcNameList::At(std::size_t index) const {
    const std::uint32_t begin = index == 0 ? 0 : fEnds[index - 1];
    return std::string_view(fText).substr(begin, fEnds[index] - begin);
}

} // namespace nb
