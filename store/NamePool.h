#pragma once

#include "store/TextArena.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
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
    std::size_t Count() const { return fIndex.size(); }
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
    };
    std::vector<TName> fNames{TName{}}; // by number; number 0 is kNone
    std::vector<TId> fFree;
    std::unordered_map<std::string_view, TId> fIndex; // views into fText
    TTextArena fText;
    TId fLast = kNone; // the last one acquired
};

} // namespace nb
