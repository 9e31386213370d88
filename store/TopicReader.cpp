#include "store/TopicReader.h"

#include "store/TextCase.h"

#include <algorithm>

namespace nb {
namespace {

constexpr int kMaxTemplateSteps = 33;
// The item part carried through resolution; only the topic parts are looked up.
constexpr std::string_view kProbeItem = "Probe";

} // namespace

TTopicReader::TTopicReader(const TSetupAccess& access, std::string_view topic)
    : fAccess(access), fTopic(topic) {
    if (!access.Store() || topic.find_first_of(",\r\n") != std::string_view::npos) {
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
        into.Entries.push_back(
            TEntry{std::string_view(item.Name).substr(prefix.size()), item.Value});
    });
    // The store keeps names sorted, so the item parts of one topic come sorted.
}

const TTopicReader::TEntry* TTopicReader::Lookup(const TTopic& topic, std::string_view item) {
    auto it = std::lower_bound(
        topic.Entries.begin(), topic.Entries.end(), item,
        [](const TEntry& e, std::string_view key) { return CompareNoCase(e.Item, key) < 0; });
    return it != topic.Entries.end() && EqualNoCase(it->Item, item) ? &*it : nullptr;
}

bool TTopicReader::Find(std::string_view item, std::string_view defaultValue, std::string& value,
                        bool* fromTemplate) const {
    if (!fExact || item.empty() || item == "*" ||
        item.find_first_of(",\r\n") != std::string_view::npos)
        return fAccess.GetSetupValue(fTopic + "," + std::string(item), defaultValue, value,
                                     fromTemplate);
    if (fromTemplate)
        *fromTemplate = false;
    for (std::size_t i = 0; i < fChain.size(); ++i) {
        if (const TEntry* entry = Lookup(fChain[i], item)) {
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
