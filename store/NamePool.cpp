/*
 * Interns texts under small reference-counted numbers. Acquire finds a text through an
 * open-addressed index of numbers, which uses linear probing and stays at most half full, or it
 * stores a new copy in the arena. Release drops a text when its count reaches zero and puts its
 * number on a free list for reuse. Each entry caches a pointer into the arena, its length and its
 * hash, so lookups, Grow and Tidy never hash a text again.
 */
#include "store/NamePool.h"

#include <algorithm>

namespace nb {

std::uint32_t TNamePool::HashOf(std::string_view text) {
    // FNV-1a.
    std::uint32_t hash = 2166136261u;
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

std::size_t TNamePool::SlotOf(std::string_view text, std::uint32_t hash) const {
    // The slot count is always a power of two (64 at first, then doubled by Grow), so masking
    // stands in for a modulo.
    const std::size_t mask = fSlots.size() - 1;
    std::size_t slot = hash & mask;
    // The loop ends because the table is at most half full, so an empty slot always follows.
    for (; fSlots[slot] != kNone; slot = (slot + 1) & mask) {
        const TName& name = fNames[fSlots[slot]];
        if (name.Hash == hash && Text(fSlots[slot]) == text)
            break;
    }
    return slot;
}

void TNamePool::Grow() {
    std::vector<TId> old = std::move(fSlots);
    fSlots.assign(std::max<std::size_t>(64, old.size() * 2), kNone);
    const std::size_t mask = fSlots.size() - 1;
    for (const TId id : old)
        if (id != kNone) {
            std::size_t slot = fNames[id].Hash & mask;
            while (fSlots[slot] != kNone)
                slot = (slot + 1) & mask;
            fSlots[slot] = id;
        }
}

void TNamePool::Index(TId id) {
    // With 64 slots, the 33rd text gives 2*33 = 66 > 64 and doubles the table first; an empty
    // table grows to 64.
    if (2 * (fCount + 1) > fSlots.size())
        Grow();
    fSlots[SlotOf(Text(id), fNames[id].Hash)] = id;
    ++fCount;
}

void TNamePool::Unindex(TId id) {
    const std::size_t mask = fSlots.size() - 1;
    std::size_t hole = SlotOf(Text(id), fNames[id].Hash);
    fSlots[hole] = kNone;
    --fCount;
    // Linear probing without tombstones: the entries after the hole that could sit
    // in it move up.
    for (std::size_t next = (hole + 1) & mask; fSlots[next] != kNone; next = (next + 1) & mask) {
        const std::size_t home = fNames[fSlots[next]].Hash & mask;
        // Movable when its home is not cyclically within (hole, next].
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            fSlots[hole] = fSlots[next];
            fSlots[next] = kNone;
            hole = next;
        }
    }
}

TNamePool::TId TNamePool::Acquire(std::string_view text) {
    // Names come in runs of one topic: its text is tried first.
    if (fLast != kNone && fNames[fLast].Users != 0 && Text(fLast) == text) {
        ++fNames[fLast].Users;
        return fLast;
    }
    const std::uint32_t hash = HashOf(text);
    if (!fSlots.empty())
        if (const TId found = fSlots[SlotOf(text, hash)]; found != kNone) {
            ++fNames[found].Users;
            return fLast = found;
        }
    TId id;
    if (!fFree.empty()) {
        id = fFree.back();
        fFree.pop_back();
    } else {
        id = static_cast<TId>(fNames.size());
        fNames.emplace_back();
    }
    TName& name = fNames[id];
    name.Ref = fText.Add(text);
    const std::string_view stored = fText.Get(name.Ref);
    name.Data = stored.data();
    name.Length = static_cast<std::uint32_t>(stored.size());
    name.Users = 1;
    name.Hash = hash;
    Index(id);
    return fLast = id;
}

void TNamePool::Release(TId id) {
    TName& name = fNames[id];
    if (--name.Users != 0)
        return;
    Unindex(id);
    fText.Release(name.Ref);
    name = TName{};
    fFree.push_back(id);
}

void TNamePool::Clear() {
    fLast = kNone;
    fNames.assign(1, TName{});
    fFree.clear();
    fSlots.clear();
    fCount = 0;
    fText.Clear();
}

void TNamePool::Tidy() {
    if (!fText.Wasteful())
        return;
    // The numbers and hashes stay: only where the texts are changes.
    TTextArena kept;
    for (TId id = 1; id < fNames.size(); ++id) {
        TName& name = fNames[id];
        if (name.Users == 0)
            continue;
        name.Ref = kept.Add(Text(id));
        name.Data = kept.Get(name.Ref).data();
    }
    // Views taken earlier from Text point into the old arena, which is freed here.
    fText = std::move(kept);
}

} // namespace nb
