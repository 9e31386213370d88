#include "store/TopicReader.h"

#include "platform/core/TextCase.h"

namespace nb {
namespace {

constexpr int kMaxTemplateSteps = 33;
// The item part carried through resolution; only the topic parts are looked up.
constexpr std::string_view kProbeItem = "Probe";

// FNV-1a over the upper-cased bytes, so that names equal but for case hash alike.
// Whether a name part holds a comma or a line break (what a plain item or topic
// name cannot hold). A loop: find_first_of scans its set once per character.
bool HasSeparator(std::string_view text) {
    for (const char c : text)
        if (c == ',' || c == '\r' || c == '\n')
            return true;
    return false;
}

} // namespace

TTopicReader::TTopicReader(const TSetupAccess& access, std::string_view topic)
    : fAccess(access), fTopic(topic) {
    if (!access.Store() || HasSeparator(topic)) {
        fExact = false;
        return;
    }
    fChain.emplace_back();
    Snapshot(topic, fChain.back());
    // Follow the chain as GetSetupValue does for a missing item: up to 33 steps,
    // ending early when a topic comes round again.
    std::vector<std::string> visited{std::string(topic)};
    std::string current = std::string(topic) + "," + std::string(kProbeItem);
    for (int step = 0; step < kMaxTemplateSteps; ++step) {
        std::string resolved;
        if (!access.ResolveTemplate(current, resolved))
            return;
        fStepped = true;
        const std::size_t comma = resolved.find(',');
        const std::string_view resolvedTopic = std::string_view(resolved).substr(0, comma);
        if (comma == std::string::npos ||
            std::string_view(resolved).substr(comma + 1) != kProbeItem ||
            resolvedTopic.find_first_of("\r\n") != std::string_view::npos) {
            fExact = false; // the template text shapes the item part
            return;
        }
        for (const std::string& seen : visited)
            if (EqualNoCase(seen, resolvedTopic))
                return; // a cycle: every later step repeats a topic already read
        visited.emplace_back(resolvedTopic);
        fChain.emplace_back();
        Snapshot(resolvedTopic, fChain.back());
        current = std::move(resolved);
    }
}

void TTopicReader::Snapshot(std::string_view topic, TTopic& into) const {
    const std::string prefix = std::string(topic) + ",";
    fAccess.Store()->ForEachWithPrefix(prefix, [&](const TDataItem& item) {
        const std::string_view name = item.NameTail(prefix.size());
        into.Entries.push_back(TEntry{name, item.Value(), HashNoCase(name)});
    });
    std::size_t size = 8;
    while (size < into.Entries.size() * 2)
        size *= 2;
    into.Slots.assign(size, 0);
    // The store holds each name once (ignoring case), so no two entries match one key.
    for (std::size_t i = 0; i < into.Entries.size(); ++i) {
        std::size_t slot = into.Entries[i].Hash & (size - 1);
        while (into.Slots[slot] != 0)
            slot = (slot + 1) & (size - 1);
        into.Slots[slot] = static_cast<std::uint32_t>(i + 1);
    }
}

const TTopicReader::TEntry* TTopicReader::Lookup(const TTopic& topic, std::string_view item,
                                                 std::uint32_t hash) {
    const std::size_t mask = topic.Slots.size() - 1;
    for (std::size_t slot = hash & mask; topic.Slots[slot] != 0; slot = (slot + 1) & mask) {
        const TEntry& entry = topic.Entries[topic.Slots[slot] - 1];
        if (entry.Hash == hash && EqualNoCase(entry.Item, item))
            return &entry;
    }
    return nullptr;
}

bool TTopicReader::Find(std::string_view item, std::string_view defaultValue, std::string& value,
                        bool* fromTemplate) const {
    if (!fExact || item.empty() || item == "*" || HasSeparator(item))
        return fAccess.GetSetupValue(fTopic + "," + std::string(item), defaultValue, value,
                                     fromTemplate);
    if (fromTemplate)
        *fromTemplate = false;
    const std::uint32_t hash = HashNoCase(item);
    for (std::size_t i = 0; i < fChain.size(); ++i) {
        if (const TEntry* entry = Lookup(fChain[i], item, hash)) {
            value.assign(entry->Value);
            if (fromTemplate)
                *fromTemplate = i > 0;
            return true;
        }
    }
    // Not found: GetSetupValue reports a template step when one was taken.
    if (fromTemplate)
        *fromTemplate = fStepped;
    value.assign(defaultValue);
    return false;
}

} // namespace nb
