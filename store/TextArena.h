#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

// Texts kept in blocks of 64 KB that never move, each named by a 32-bit reference
// (its block and its place in it) and stored as its length and its bytes: a text
// costs its length and a byte or two, with no allocation of its own. Texts are not
// freed one by one; Release counts their bytes as dead, and once the dead bytes
// outweigh the live ones (Wasteful) the owner copies the texts it still uses into a
// new arena. The empty text is reference 0 and takes no room.
//
// A text may also stay where it is in a text shared with others, a loaded setup
// file's (Share): a value read from a line of it ends where the line does, so that
// its reference (kShared and its place) costs no copy at all.
class TTextArena {
public:
    using TRef = std::uint32_t;
    static constexpr TRef kEmpty = 0;
    static constexpr TRef kShared = 0x80000000u;

    TTextArena() = default;
    TTextArena(TTextArena&&) noexcept = default;
    TTextArena& operator=(TTextArena&&) noexcept = default;

    // Copies text in; throws std::length_error past 2 GB of texts.
    TRef Add(std::string_view text);
    // Where text is in the shared text, when it lies there as a whole value (all
    // of its line after the '=' and the blanks): no copy is made. Else as Add.
    TRef AddShared(std::string_view text);
    // The text that AddShared may point into; none (null) at first.
    void Share(std::shared_ptr<const std::string> text);
    const std::shared_ptr<const std::string>& Shared() const { return fShared; }
    std::string_view Get(TRef ref) const {
        if (ref == kEmpty)
            return {};
        if (ref & kShared)
            return SharedValue(ref & ~kShared);
        const auto* at =
            reinterpret_cast<const unsigned char*>(fBase[ref >> kShift]) + (ref & (kBlock - 1));
        std::size_t length = 0;
        for (unsigned shift = 0;; shift += 7) {
            const unsigned char byte = *at++;
            length |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                break;
        }
        return {reinterpret_cast<const char*>(at), length};
    }
    // The text is no longer used: its bytes count as dead (a shared one's are not
    // the arena's).
    void Release(TRef ref);

    // Bytes taken by texts, in use or dead; the shared text is not counted.
    std::size_t Bytes() const { return fLive + fDead; }
    std::size_t LiveBytes() const { return fLive; }
    // More dead bytes than live ones, and at least a block of them: copying the
    // live texts to a new arena is worth its cost (each byte is copied a bounded
    // number of times however often texts are replaced).
    bool Wasteful() const { return fDead > fLive && fDead >= kBlock; }
    void Clear() { *this = TTextArena(); }

private:
    static constexpr unsigned kShift = 16;
    static constexpr std::size_t kBlock = std::size_t(1) << kShift;
    static std::size_t Stored(std::size_t length);
    // The value that starts at offset of the shared text: up to its line's end,
    // without the blanks and control codes before it.
    std::string_view SharedValue(std::size_t offset) const {
        const std::string& text = *fShared;
        // The string's terminating NUL ends the last line: no bounds to check.
        const char* const data = text.c_str();
        std::size_t end = offset;
        while (data[end] != '\r' && data[end] != '\n' && data[end] != '\0')
            ++end;
        while (end > offset && static_cast<unsigned char>(text[end - 1]) <= ' ')
            --end;
        return std::string_view(text).substr(offset, end - offset);
    }

    // Where each block begins, by block number (number 0 is never used, so that no
    // text has reference 0). A text longer than a block takes several numbers, one
    // allocation: their bases are a block apart.
    std::vector<char*> fBase{nullptr};
    std::vector<std::unique_ptr<char[]>> fOwned;
    std::size_t fUsed = kBlock; // bytes used of the last small block
    std::size_t fLive = 0;
    std::size_t fDead = 0;
    std::shared_ptr<const std::string> fShared;
};

} // namespace nb
