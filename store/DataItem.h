#pragma once

#include "store/TimeModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nb {

// One item of a setup store: a Topic,Item name with its text value and the state
// the channels keep on it. Owned by the store; read only under the store lock,
// or after ItemAt by a caller that knows nobody deletes it meanwhile.
struct TDataItem {
    // DDE advise links on the item; may go negative (AdviseStop is not clamped).
    std::int32_t AdviseCount = 0;
    bool Modified = false;
    // Local time of creation, then of every value assignment.
    THostDateTime Stamp = 0.0;
    // The name as first created (the sort key, compared ignoring ASCII case).
    std::string Name;
    std::string Value;
    // Application identifiers of COM clients linked to the item; rarely present,
    // so kept out of line.
    std::unique_ptr<std::vector<std::string>> Links;

    // Whether a change is anybody's news: a DDE advise or a COM link is on it.
    bool Watched() const { return AdviseCount > 0 || (Links && !Links->empty()); }
};

} // namespace nb
