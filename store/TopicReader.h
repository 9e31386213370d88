#pragma once

#include "store/SetupAccess.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reads many items of one topic as GetSetupValue would read each of them, but
// resolves the topic's template chain once and takes each topic of the chain from
// the store in one range scan. A record read asks for seventy-odd items of one
// topic; this turns as many binary searches through the whole store, most of them
// repeated for every template step, into a few scans and small local searches.
//
// Template resolution depends only on the topic, so the chain serves every item,
// unless a template value holds a comma or a line break: then the resolved name's
// item part depends on the template text, and Find falls back to GetSetupValue.
// The reader views the items' own texts: it stays valid while no item changes its
// value or goes (new items anywhere are fine, as the store keeps each item where
// it is; a change may let the store move the texts it keeps). Build it, read, and
// drop it.

namespace nb {

class TTopicReader {
public:
    TTopicReader(const TSetupAccess& access, std::string_view topic);

    // As GetSetupValue(topic + "," + item, defaultValue, value, fromTemplate) for an
    // item without commas.
    bool Find(std::string_view item, std::string_view defaultValue, std::string& value,
              bool* fromTemplate = nullptr) const;

private:
    struct TEntry {
        std::string_view Item; // the item part as stored
        std::string_view Value;
        std::uint32_t Hash; // of the item, ignoring case
    };
    // A record read looks up every field of its table in every topic of the chain
    // until found: an open-addressing table over the item hashes answers each with
    // one comparison where a binary search took six or seven.
    struct TTopic {
        std::vector<TEntry> Entries;
        std::vector<std::uint32_t> Slots; // entry index + 1, 0 empty; a power of two long
    };

    void Snapshot(std::string_view topic, TTopic& into) const;
    static const TEntry* Lookup(const TTopic& topic, std::string_view item, std::uint32_t hash);

    const TSetupAccess& fAccess;
    std::string fTopic;
    std::vector<TTopic> fChain; // the topic itself, then each template step
    bool fExact = true;         // false: the chain does not serve every item
    bool fStepped = false;      // a template step was taken (even one back to a topic read)
};

} // namespace nb
