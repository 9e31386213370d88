/*
 * Lists every key of every added INI-image section as one flat, numbered sequence of items,
 * ordered case-insensitively by section name and then key when that gives a strictly increasing
 * whole. Callers add sections first, then call List, then read items with At and release finished
 * ones with Passed. Add records key lines in fixed-size chunks, records value lines only where
 * they differ from the key line, and records runs that map item ranges to sections. At rebuilds an
 * item's topic, key and value from these records.
 */
#include "store/ImageItems.h"

#include "platform/core/TextCase.h"

#include <algorithm>
#include <unordered_map>

namespace nb {

// Collects distinct keys case-insensitively, in order of first appearance. Each later line of a
// key that has HasKey set becomes its value line, so the last such line wins.
void ListSectionKeys(const TMemIniFile& image, const TIniSection& section,
                     std::vector<TSectionKey>& keys) {
    keys.clear();
    constexpr std::size_t kLinearLimit = 32;
    std::unordered_map<std::string, std::size_t> index;
    auto find = [&](std::string_view key) -> std::size_t {
        // Up to 32 keys use a linear scan. Past that, a map is built once from all keys so far and
        // is then kept current.
        if (keys.size() <= kLinearLimit) {
            for (std::size_t i = 0; i < keys.size(); ++i)
                if (EqualNoCase(keys[i].Key, key))
                    return i;
            return keys.size();
        }
        if (index.empty())
            for (std::size_t i = 0; i < keys.size(); ++i)
                index.emplace(ToUpperAscii(keys[i].Key), i);
        const auto found = index.find(ToUpperAscii(key));
        return found == index.end() ? keys.size() : found->second;
    };
    image.ForEachLine(section, [&](const TIniEntry& line, TIniLineRef ref) {
        std::size_t at = find(line.Key);
        if (at == keys.size()) {
            keys.push_back(TSectionKey{line.Key, ref});
            // Once the map exists, each new key must enter it; otherwise later lookups miss the
            // key and add it again.
            if (!index.empty())
                index.emplace(ToUpperAscii(line.Key), at);
        }
        if (line.HasKey)
            keys[at].ValueLine = ref;
    });
}

void TImageItems::AddSection(const TIniSection* section, std::string_view name) {
    fSections.push_back({section, name});
}

// Section indices are sorted stably by name, so equal names keep the order they were added in. If
// the sorted listing is not in order overall, the sections are listed again in added order with
// their keys unsorted.
void TImageItems::List(const std::function<void()>& progress, std::size_t every) {
    std::vector<std::uint32_t> order(fSections.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // As CompareNoCase(a + ",", b + ","), without making the strings.
    auto before = [](std::string_view a, std::string_view b) {
        const std::size_t common = std::min(a.size(), b.size());
        if (const int c = CompareNoCase(a.substr(0, common), b.substr(0, common)); c != 0)
            return c < 0;
        if (a.size() == b.size())
            return false;
        // The shorter one's comma meets the longer one's next character; a comma
        // there too leaves the shorter key a prefix of the longer.
        const unsigned char comma = UpperAscii(static_cast<unsigned char>(','));
        // For "A" and "AB", 'B' is above ',', so "A" comes first. For "A" and "A B", ' ' is below
        // ',', so it does not.
        if (a.size() < b.size()) {
            const unsigned char next = UpperAscii(static_cast<unsigned char>(b[common]));
            return next == comma || comma < next;
        }
        const unsigned char next = UpperAscii(static_cast<unsigned char>(a[common]));
        return next != comma && next < comma;
    };
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return before(fSections[a].Name, fSections[b].Name);
    });
    if (!ListInOrder(order, true, progress, every)) {
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        ListInOrder(order, false, progress, every);
    }
}

// Resets all listing state and lists the sections in order. It returns whether each item's
// "section,key" name sorted above the one before.
bool TImageItems::ListInOrder(const std::vector<std::uint32_t>& order, bool sortKeys,
                              const std::function<void()>& progress, std::size_t every) {
    fSortKeys = sortKeys;
    fKeyLines.clear();
    fPassedChunks = 0;
    fCount = 0;
    fValueLines.clear();
    fRuns.clear();
    fLastRun = 0;
    std::vector<TSectionKey> keys;
    std::size_t sinceProgress = 0;
    bool sorted = true;
    for (const std::uint32_t s : order) {
        ListKeys(s, keys);
        // The keys of a section are distinct: the whole is in order when each
        // section's first name comes after the name before it.
        if (sortKeys && sorted && fCount > 0 && !keys.empty())
            sorted = CompareNoCase(NameOf(fCount - 1), std::string(fSections[s].Name) + "," +
                                                           std::string(keys.front().Key)) < 0;
        for (const TSectionKey& key : keys) {
            Add(s, key);
            if (++sinceProgress == every) {
                sinceProgress = 0;
                progress();
            }
        }
    }
    return sorted;
}

void TImageItems::ListKeys(std::uint32_t s, std::vector<TSectionKey>& keys) const {
    ListSectionKeys(fImage, *fSections[s].Section, keys);
    if (fSortKeys)
        std::sort(keys.begin(), keys.end(), [](const TSectionKey& a, const TSectionKey& b) {
            return CompareNoCase(a.Key, b.Key) < 0;
        });
}

// fValueLines stays sorted by Entry because fCount only grows, and ValueLineOf's binary search
// relies on that.
void TImageItems::Add(std::uint32_t s, const TSectionKey& key) {
    if (fRuns.empty() || fRuns.back().Section != s)
        fRuns.push_back({s, static_cast<std::uint32_t>(fCount)});
    if (key.ValueLine != key.KeyLine)
        fValueLines.push_back({static_cast<std::uint32_t>(fCount), key.ValueLine});
    if (fKeyLines.empty() || fKeyLines.back().size() == kChunk)
        fKeyLines.emplace_back().reserve(kChunk);
    fKeyLines.back().push_back(key.KeyLine);
    ++fCount;
}

// The index must be below fCount. Re-listing a passed chunk's section assumes ListKeys repeats the
// order used when listing, with fSortKeys unchanged.
TItemText TImageItems::At(std::size_t index) const {
    const TRun& run = fRuns[RunOf(index)];
    const TIniSection& section = *fSections[run.Section].Section;
    TItemText text;
    text.Topic = fSections[run.Section].Name;
    TIniLineRef keyRef, valueRef;
    if (index / kChunk < fPassedChunks) {
        // Gone from the list (read again only to report a failure): the section's
        // keys are listed again.
        std::vector<TSectionKey> keys;
        ListKeys(run.Section, keys);
        keyRef = keys[index - run.First].KeyLine;
        valueRef = keys[index - run.First].ValueLine;
    } else {
        keyRef = fKeyLines[index / kChunk][index % kChunk];
        valueRef = ValueLineOf(index, keyRef);
    }
    const TIniEntry keyLine = fImage.LineAt(section, keyRef);
    text.Key = keyLine.Key;
    if (valueRef == keyRef)
        text.Value = keyLine.Value;
    else if (valueRef != TSectionKey::kNoValue)
        text.Value = fImage.LineAt(section, valueRef).Value;
    return text;
}

// Swapping with an empty array releases each chunk that lies wholly before the chunk holding the
// index. At then falls back to re-listing for those items.
void TImageItems::Passed(std::size_t index) const {
    for (; fPassedChunks < index / kChunk; ++fPassedChunks)
        TChunkedItems::TArray().swap(fKeyLines[fPassedChunks]);
}

std::string TImageItems::NameOf(std::size_t index) const {
    const TItemText text = At(index);
    return std::string(text.Topic) + "," + std::string(text.Key);
}

// An item with no recorded entry has its value on its key line.
TIniLineRef TImageItems::ValueLineOf(std::size_t index, TIniLineRef keyLine) const {
    if (fValueLines.empty())
        return keyLine;
    const auto found =
        std::lower_bound(fValueLines.begin(), fValueLines.end(), index,
                         [](const TValueLine& line, std::size_t i) { return line.Entry < i; });
    return found != fValueLines.end() && found->Entry == index ? found->Line : keyLine;
}

// For runs starting at 0, 5 and 9, index 7 first fails the cached run, then upper_bound finds the
// run starting at 9, and stepping back one gives run 1.
std::size_t TImageItems::RunOf(std::size_t index) const {
    // Entries are mostly read in order: the run of the last one is tried first.
    const auto inRun = [&](std::size_t run) {
        return fRuns[run].First <= index &&
               (run + 1 == fRuns.size() || index < fRuns[run + 1].First);
    };
    if (!inRun(fLastRun)) {
        if (fLastRun + 1 < fRuns.size() && inRun(fLastRun + 1))
            ++fLastRun;
        else
            fLastRun = static_cast<std::size_t>(
                std::upper_bound(fRuns.begin(), fRuns.end(), index,
                                 [](std::size_t i, const TRun& run) { return i < run.First; }) -
                fRuns.begin() - 1);
    }
    return fLastRun;
}

} // namespace nb
