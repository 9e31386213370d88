#pragma once

#include "store/DataItem.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace nb {

// The store's items in order, as a sequence of chunks of at most a few thousand
// pointers: an insert or erase moves the pointers of one chunk and updates the
// chunk starts, not the whole store, so that adding items one at a time to a
// store of millions stays cheap; indexing finds the chunk by a binary search of
// the starts. Whole-store edits take the items out as one array and put them back.
class TChunkedItems {
public:
    using TItem = std::unique_ptr<TDataItem>;
    using TArray = std::vector<TItem>;

    std::size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }

    TItem& operator[](std::size_t index) {
        const std::size_t c = ChunkOf(index);
        return fChunks[c][index - fStarts[c]];
    }
    const TItem& operator[](std::size_t index) const {
        const std::size_t c = ChunkOf(index);
        return fChunks[c][index - fStarts[c]];
    }

    // The first index whose item is not below (below(item) false), and that item
    // (null when every item is below: the index is then size()).
    template <class Below> std::size_t LowerBound(Below below, TDataItem** found = nullptr) const {
        // The chunk whose last item is the first one not below holds the answer.
        std::size_t low = 0, high = fLast.size();
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (below(*fLast[mid]))
                low = mid + 1;
            else
                high = mid;
        }
        if (low == fLast.size()) {
            if (found)
                *found = nullptr;
            return fSize;
        }
        const TArray& chunk = fChunks[low];
        const auto at = std::partition_point(chunk.begin(), chunk.end(),
                                             [&](const TItem& item) { return below(*item); });
        if (found)
            *found = at->get();
        return fStarts[low] + static_cast<std::size_t>(at - chunk.begin());
    }

    void insert(std::size_t index, TItem item) {
        if (fChunks.empty()) {
            fChunks.emplace_back();
            fChunks.back().reserve(kChunk);
            fStarts.push_back(0);
            fLast.push_back(nullptr);
        }
        // An index at the end goes to the last chunk.
        std::size_t c = index == fSize ? fChunks.size() - 1 : ChunkOf(index);
        TArray& chunk = fChunks[c];
        chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(index - fStarts[c]),
                     std::move(item));
        ++fSize;
        fLast[c] = chunk.back().get();
        for (std::size_t next = c + 1; next < fStarts.size(); ++next)
            ++fStarts[next];
        if (chunk.size() >= 2 * kChunk)
            Split(c);
    }

    void erase(std::size_t index) {
        const std::size_t c = ChunkOf(index);
        TArray& chunk = fChunks[c];
        chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(index - fStarts[c]));
        --fSize;
        for (std::size_t next = c + 1; next < fStarts.size(); ++next)
            --fStarts[next];
        if (chunk.empty()) {
            fChunks.erase(fChunks.begin() + static_cast<std::ptrdiff_t>(c));
            fStarts.erase(fStarts.begin() + static_cast<std::ptrdiff_t>(c));
            fLast.erase(fLast.begin() + static_cast<std::ptrdiff_t>(c));
        } else {
            fLast[c] = chunk.back().get();
        }
    }

    // Every item, in order, as one array; the sequence is left empty.
    TArray TakeAll() {
        TArray all;
        all.reserve(fSize);
        for (TArray& chunk : fChunks)
            std::move(chunk.begin(), chunk.end(), std::back_inserter(all));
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
            fChunks.emplace_back(
                std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(first)),
                std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(last)));
            fLast.push_back(fChunks.back().back().get());
        }
    }

    void clear() {
        fChunks.clear();
        fStarts.clear();
        fLast.clear();
        fSize = 0;
    }

    void shrink_to_fit() {
        for (TArray& chunk : fChunks)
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
            const TArray& chunk = fChunks[c];
            for (std::size_t i = c == firstChunk ? index - fStarts[c] : 0; i < chunk.size(); ++i) {
                if (!visit(*chunk[i]))
                    return visited;
                ++visited;
            }
        }
        return visited;
    }

    template <class Visit> void ForEach(Visit visit) const {
        for (const TArray& chunk : fChunks)
            for (const TItem& item : chunk)
                visit(*item);
    }

private:
    // Chunks hold kChunk items after a whole-store assignment and are split in two
    // when inserts make them twice as large.
    static constexpr std::size_t kChunk = 1024;

    std::size_t ChunkOf(std::size_t index) const {
        return static_cast<std::size_t>(std::upper_bound(fStarts.begin(), fStarts.end(), index) -
                                        fStarts.begin()) -
               1;
    }

    void Split(std::size_t c) {
        TArray& chunk = fChunks[c];
        const std::size_t half = chunk.size() / 2;
        TArray upper(std::make_move_iterator(chunk.begin() + static_cast<std::ptrdiff_t>(half)),
                     std::make_move_iterator(chunk.end()));
        chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(half), chunk.end());
        const std::size_t upperStart = fStarts[c] + half;
        fChunks.insert(fChunks.begin() + static_cast<std::ptrdiff_t>(c + 1), std::move(upper));
        fStarts.insert(fStarts.begin() + static_cast<std::ptrdiff_t>(c + 1), upperStart);
        fLast.insert(fLast.begin() + static_cast<std::ptrdiff_t>(c + 1), fLast[c]);
        fLast[c] = fChunks[c].back().get();
    }

    std::vector<TArray> fChunks;
    std::vector<std::size_t> fStarts; // the index of each chunk's first item
    std::vector<TDataItem*> fLast;    // each chunk's last item, for the search
    std::size_t fSize = 0;
};

} // namespace nb
