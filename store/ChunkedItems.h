#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace nb {

// The store's items in order, as a sequence of chunks of at most a few thousand
// slot numbers (where each item's entry is kept): an insert or erase moves the
// numbers of one chunk and updates the chunk starts, not the whole store, so that
// adding items one at a time to a store of millions stays cheap; indexing finds
// the chunk by a binary search of the starts. Whole-store edits take the items out
// as one array and put them back. The sequence only orders the slots; whoever
// keeps the entries frees them.
class TChunkedItems {
public:
    using TSlot = std::uint32_t;
    using TArray = std::vector<TSlot>;
    static constexpr TSlot kNone = 0xFFFFFFFFu;

    TChunkedItems() = default;
    TChunkedItems(const TChunkedItems&) = delete;
    TChunkedItems& operator=(const TChunkedItems&) = delete;
    TChunkedItems(TChunkedItems&& other) noexcept { *this = std::move(other); }
    TChunkedItems& operator=(TChunkedItems&& other) noexcept {
        fChunks = std::move(other.fChunks);
        fStarts = std::move(other.fStarts);
        fValidStarts = other.fValidStarts;
        fHint = other.fHint;
        fLast = std::move(other.fLast);
        fSize = other.fSize;
        other.clear();
        fVersion = TVersion::New();
        return *this;
    }

    // Which state of the sequence: it changes whenever an item is added or
    // removed or the sequence is replaced, so indexes noted under one version hold
    // while it lasts. Unique across sequences: a sequence moved in has a version
    // of its own.
    struct TVersion {
        std::uint64_t Epoch = 0, Changes = 0;
        bool operator==(const TVersion&) const = default;
        static TVersion New() {
            static std::atomic<std::uint64_t> epochs{0};
            return {epochs.fetch_add(1, std::memory_order_relaxed) + 1, 0};
        }
    };
    TVersion Version() const { return fVersion; }

    std::size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }

    TSlot operator[](std::size_t index) const {
        const std::size_t c = ChunkOf(index);
        return fChunks[c][index - fStarts[c]];
    }

    // The first item that is not below (below(slot) false), or kNone when every
    // item is below.
    template <class Below> TSlot FirstNotBelow(Below below) const {
        const auto [c, offset] = Locate(below);
        return c == fChunks.size() ? kNone : fChunks[c][offset];
    }

    // The first index whose item is not below, and that item (kNone when every
    // item is below: the index is then size()).
    template <class Below> std::size_t LowerBound(Below below, TSlot* found = nullptr) const {
        const auto [c, offset] = Locate(below);
        if (found)
            *found = c == fChunks.size() ? kNone : fChunks[c][offset];
        return c == fChunks.size() ? fSize : StartOf(c) + offset;
    }

    void insert(std::size_t index, TSlot slot) {
        if (fChunks.empty()) {
            fChunks.emplace_back();
            fChunks.back().reserve(kChunk);
            fStarts.push_back(0);
            fLast.push_back(kNone);
            fValidStarts = 1;
        }
        // An index at the end goes to the last chunk.
        const std::size_t c = ChunkOf(index);
        TChunk& chunk = fChunks[c];
        chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(index - fStarts[c]), slot);
        ++fSize;
        ++fVersion.Changes;
        fLast[c] = chunk.back();
        fValidStarts = std::min(fValidStarts, c + 1);
        if (chunk.size() >= 2 * kChunk)
            Split(c);
    }

    void erase(std::size_t index) {
        const std::size_t c = ChunkOf(index);
        TChunk& chunk = fChunks[c];
        chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(index - fStarts[c]));
        --fSize;
        ++fVersion.Changes;
        fValidStarts = std::min(fValidStarts, c + 1);
        if (chunk.empty()) {
            fChunks.erase(fChunks.begin() + static_cast<std::ptrdiff_t>(c));
            fStarts.erase(fStarts.begin() + static_cast<std::ptrdiff_t>(c));
            fLast.erase(fLast.begin() + static_cast<std::ptrdiff_t>(c));
            fValidStarts = std::min(fValidStarts, c);
            if (!fChunks.empty()) {
                fStarts[0] = 0;
                fValidStarts = std::max<std::size_t>(fValidStarts, 1);
            }
        } else {
            fLast[c] = chunk.back();
        }
    }

    // Appends an item after the last one (a sequence built in order).
    void push_back(TSlot slot) {
        if (fChunks.empty() || fChunks.back().size() >= kChunk) {
            const bool startsValid = fValidStarts == fChunks.size();
            fChunks.emplace_back().reserve(kChunk);
            fStarts.push_back(fSize);
            fLast.push_back(slot);
            if (startsValid)
                fValidStarts = fChunks.size();
        }
        fChunks.back().push_back(slot);
        fLast.back() = slot;
        ++fSize;
        ++fVersion.Changes;
    }

    // Every item, in order, as one array; the sequence is left empty.
    TArray TakeAll() {
        TArray all;
        all.reserve(fSize);
        for (const TChunk& chunk : fChunks)
            all.insert(all.end(), chunk.begin(), chunk.end());
        clear();
        return all;
    }

    // Replaces the items by the array's, which must be in order.
    void Assign(TArray&& all) {
        clear();
        fSize = all.size();
        for (std::size_t first = 0; first < all.size(); first += kChunk) {
            const std::size_t last = std::min(all.size(), first + kChunk);
            fStarts.push_back(first);
            TChunk& chunk = fChunks.emplace_back();
            chunk.assign(all.begin() + static_cast<std::ptrdiff_t>(first),
                         all.begin() + static_cast<std::ptrdiff_t>(last));
            fLast.push_back(chunk.back());
        }
        fValidStarts = fChunks.size();
    }

    void clear() {
        fChunks.clear();
        fStarts.clear();
        fLast.clear();
        fSize = 0;
        fValidStarts = 0;
        fHint = 0;
        fVersion = TVersion::New();
    }

    void shrink_to_fit() {
        for (TChunk& chunk : fChunks)
            chunk.shrink_to_fit();
        fChunks.shrink_to_fit();
        fStarts.shrink_to_fit();
        fLast.shrink_to_fit();
    }

    // Visits the items from index on, in order, while visit returns true; the count
    // visited with true.
    template <class Visit> std::size_t VisitFrom(std::size_t index, Visit visit) const {
        std::size_t visited = 0;
        if (index >= fSize)
            return 0;
        const std::size_t firstChunk = ChunkOf(index);
        for (std::size_t c = firstChunk; c < fChunks.size(); ++c) {
            const TChunk& chunk = fChunks[c];
            for (std::size_t i = c == firstChunk ? index - fStarts[c] : 0; i < chunk.size(); ++i) {
                if (!visit(chunk[i]))
                    return visited;
                ++visited;
            }
        }
        return visited;
    }

    template <class Visit> void ForEach(Visit visit) const {
        for (const TChunk& chunk : fChunks)
            for (const TSlot slot : chunk)
                visit(slot);
    }

    // Chunks hold kChunk items after a whole-store assignment and are split in two
    // when inserts make them twice as large.
    static constexpr std::size_t kChunk = 1024;

private:
    // An insert or erase changes the starts of every later chunk. They are not
    // updated there and then (in a store of millions that loop was most of an
    // insert's cost) but marked stale, and brought up to date from the last valid
    // one when next needed: the chunk starts below fValidStarts are right.
    void ExtendValidStarts() const {
        fStarts[fValidStarts] = fStarts[fValidStarts - 1] + fChunks[fValidStarts - 1].size();
        ++fValidStarts;
    }
    std::size_t StartOf(std::size_t c) const {
        while (fValidStarts <= c)
            ExtendValidStarts();
        return fStarts[c];
    }
    // The chunk that holds index (the last one for the index past the end).
    std::size_t ChunkOf(std::size_t index) const {
        while (fValidStarts < fChunks.size() &&
               fStarts[fValidStarts - 1] + fChunks[fValidStarts - 1].size() <= index)
            ExtendValidStarts();
        const auto validEnd = fStarts.begin() + static_cast<std::ptrdiff_t>(fValidStarts);
        return static_cast<std::size_t>(std::upper_bound(fStarts.begin(), validEnd, index) -
                                        fStarts.begin()) -
               1;
    }

    // The chunk whose last item is the first one not below holds the answer: the
    // chunk and the offset in it (fChunks.size() when every item is below).
    template <class Below> std::pair<std::size_t, std::size_t> Locate(Below below) const {
        std::size_t low = 0, high = fLast.size();
        // Look-ups come in runs on neighbouring names (the fields of one record):
        // the chunk of the last one is tried first, two comparisons with items
        // that are in the cache anyway.
        if (fHint < fLast.size() && !below(fLast[fHint]) && (fHint == 0 || below(fLast[fHint - 1])))
            low = high = fHint;
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (below(fLast[mid]))
                low = mid + 1;
            else
                high = mid;
        }
        if (low == fLast.size())
            return {low, 0};
        fHint = low;
        const TChunk& chunk = fChunks[low];
        const auto at = std::partition_point(chunk.begin(), chunk.end(),
                                             [&](TSlot slot) { return below(slot); });
        return {low, static_cast<std::size_t>(at - chunk.begin())};
    }

    void Split(std::size_t c) {
        TChunk& chunk = fChunks[c];
        const std::size_t half = chunk.size() / 2;
        TChunk upper(chunk.begin() + static_cast<std::ptrdiff_t>(half), chunk.end());
        chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(half), chunk.end());
        const std::size_t upperStart = fStarts[c] + half;
        fChunks.insert(fChunks.begin() + static_cast<std::ptrdiff_t>(c + 1), std::move(upper));
        fStarts.insert(fStarts.begin() + static_cast<std::ptrdiff_t>(c + 1), upperStart);
        fLast.insert(fLast.begin() + static_cast<std::ptrdiff_t>(c + 1), fLast[c]);
        fLast[c] = fChunks[c].back();
    }

    using TChunk = std::vector<TSlot>;
    std::vector<TChunk> fChunks;
    mutable std::vector<std::size_t> fStarts; // the index of each chunk's first item
    mutable std::size_t fValidStarts = 0;
    mutable std::size_t fHint = 0; // the chunk of the last look-up
    std::vector<TSlot> fLast;      // each chunk's last item, for the search
    std::size_t fSize = 0;
    TVersion fVersion = TVersion::New();
};

} // namespace nb
