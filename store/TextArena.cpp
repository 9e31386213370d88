/*
 * Packs texts into fixed-size blocks, each reached by a 32-bit reference holding its block number
 * above the low kShift bits and its offset in them, each text prefixed by its length in 7-bit
 * groups; a text longer than a block gets consecutive block numbers in one allocation.
 */
#include "store/TextArena.h"

#include <cstring>
#include <stdexcept>

namespace nb {

// The length header takes one byte per started 7 bits of length, so a 100-byte text takes 101
// bytes and a 200-byte one (200 >> 7 is 1) takes 202.
std::size_t TTextArena::Stored(std::size_t length) {
    std::size_t header = 1;
    for (std::size_t rest = length >> 7; rest != 0; rest >>= 7)
        ++header;
    return header + length;
}

TTextArena::TRef TTextArena::Add(std::string_view text) {
    if (text.empty())
        return kEmpty;
    const std::size_t size = Stored(text.size());
    // A text larger than a block needs ceil(size / kBlock) fresh blocks, so 70000 bytes take 2; a
    // small one needs a new block only when it does not fit in the rest of the last one.
    const std::size_t newBlocks =
        size > kBlock ? (size + kBlock - 1) / kBlock : (fUsed + size > kBlock ? 1 : 0);
    // Block numbers leave the top bit of a reference to shared texts.
    if (fBase.size() + newBlocks > (std::size_t(1) << (31 - kShift)))
        throw std::length_error("the setup store holds more than 2 GB of text");
    std::size_t block;
    std::size_t offset;
    if (size <= kBlock) {
        if (fUsed + size > kBlock) {
            fOwned.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
            fBase.push_back(fOwned.back().get());
            fUsed = 0;
        }
        block = fBase.size() - 1;
        offset = fUsed;
        fUsed += size;
    } else {
        fOwned.push_back(std::make_unique_for_overwrite<char[]>(newBlocks * kBlock));
        block = fBase.size();
        for (std::size_t i = 0; i < newBlocks; ++i)
            fBase.push_back(fOwned.back().get() + i * kBlock);
        offset = 0;
        // The next small text starts a block of its own.
        fUsed = kBlock;
    }
    auto* at = reinterpret_cast<unsigned char*>(fBase[block]) + offset;
    std::size_t length = text.size();
    // The low 7 bits come first, each byte but the last flagged by 0x80: a length of 300 is
    // written as 0xAC, 0x02.
    while (length >= 0x80) {
        *at++ = static_cast<unsigned char>(length | 0x80);
        length >>= 7;
    }
    *at++ = static_cast<unsigned char>(length);
    std::memcpy(at, text.data(), text.size());
    fLive += size;
    return static_cast<TRef>((block << kShift) | offset);
}

TTextArena::TRef TTextArena::AddShared(std::string_view text) {
    if (fShared && !text.empty() && text.data() >= fShared->data() &&
        text.data() < fShared->data() + fShared->size()) {
        const std::size_t offset = static_cast<std::size_t>(text.data() - fShared->data());
        // Only a text that ends exactly where its line's value ends may point into the shared
        // text; a part of a value is copied instead.
        if (SharedValue(offset).size() == text.size())
            return static_cast<TRef>(offset) | kShared;
    }
    return Add(text);
}

void TTextArena::Share(std::shared_ptr<const std::string> text) {
    // Places are 31 bits: a larger text is not shared (its values are copied).
    if (text && text->size() >= kShared)
        text.reset();
    fShared = std::move(text);
}

void TTextArena::Release(TRef ref) {
    if (ref == kEmpty || (ref & kShared))
        return;
    // The length is read back from the header, so the dead count grows by exactly what Add counted
    // as live.
    const std::size_t size = Stored(Get(ref).size());
    fLive -= size;
    fDead += size;
}

} // namespace nb
