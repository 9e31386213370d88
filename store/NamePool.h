#pragma once

#include "store/TextArena.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace nb {

// The parts item names are made of (a topic, a key), each text kept once however
// many items use it: an item holds two small numbers instead of its name. Texts
// are matched exactly (letter case included: an item keeps its name as first
// spelled). A text goes when its last user releases it; the numbers of released
// texts are used again.
class TNamePool {
public:
    using TId = std::uint32_t;
    static constexpr TId kNone = 0; // no text

    // The number of text, one more user of it.
    TId Acquire(std::string_view text);
    // One more user of a number already held.
    void Hold(TId id) { ++fNames[id].Users; }
    // One user less; the text goes with the last one.
    void Release(TId id);
    std::string_view Text(TId id) const { return {fNames[id].Data, fNames[id].Length}; }

    // Texts in use.
    std::size_t Count() const { return fCount; }
    // Bytes the texts take, in use or released.
    std::size_t TextBytes() const { return fText.Bytes(); }
    void Clear();
    // Moves the texts in use to a new arena once released ones take most of it.
    // Views from Text are valid until then.
    void Tidy();

private:
    struct TName {
        const char* Data = nullptr;
        std::uint32_t Length = 0;
        std::uint32_t Users = 0;
        TTextArena::TRef Ref = TTextArena::kEmpty;
        std::uint32_t Hash = 0;
    };
    static std::uint32_t HashOf(std::string_view text);
    // The slot of the index that holds text, or the empty one where it would go.
    std::size_t SlotOf(std::string_view text, std::uint32_t hash) const;
    void Index(TId id);
    void Unindex(TId id);
    void Grow();

    std::vector<TName> fNames{TName{}}; // by number; number 0 is kNone
    std::vector<TId> fFree;
    // The numbers of the texts in use by their hashes: open addressing, at most
    // half full (four bytes a slot, where a hash map took forty a text).
    std::vector<TId> fSlots;
    std::size_t fCount = 0;
    TTextArena fText;
    TId fLast = kNone; // the last one acquired
};

} // namespace nb
