#include "channels/ClientLimits.h"

#include <algorithm>

namespace nb {
namespace {

TClientLimits& Limits() {
    static TClientLimits limits;
    return limits;
}

} // namespace

const TClientLimits& ClientLimits() {
    return Limits();
}

void SetClientLimits(const TClientLimits& limits) {
    Limits() = limits;
}

std::size_t LongestText(const TVariant& value) {
    if (value.IsArray()) {
        std::size_t longest = 0;
        for (const TVariant& element : value.Elements())
            longest = std::max(longest, LongestText(element));
        return longest;
    }
    return value.Type() == VT_BSTR ? value.TextValue().size() : 0;
}

std::string ValueSizeProblem(std::size_t bytes, const std::string& what) {
    const std::size_t most = ClientLimits().MaxValueBytes;
    if (bytes <= most)
        return {};
    return what + " holds " + std::to_string(bytes) + " bytes of text; NB Setup takes at most " +
           std::to_string(most) +
           " bytes in one value (registry value MaxValueKB under Settings). Nothing was changed.";
}

} // namespace nb
