#include "store/MemIniFile.h"

#include "platform/core/FileDescriptor.h"
#include "platform/core/TextCase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace nb {
namespace {

// A line of the file cannot hold a line break, and a NUL ends the file's text when
// it is read: written raw, a value "a\r\n[STATION:X]" would come back as a section
// of its own, and a NUL would cut off the rest of the file. Such characters go to
// the image as spaces.
bool BreaksLine(std::string_view text) {
    for (const char c : text)
        if (c == '\r' || c == '\n' || c == '\0')
            return true;
    return false;
}

std::string OneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return out;
}

} // namespace

char* TMemIniFile::TTextStore::Take(std::size_t size) {
    if (size > fFree) {
        fLastBlock = std::max(size, kBlock);
        fBlocks.push_back(std::make_unique_for_overwrite<char[]>(fLastBlock));
        fFree = fLastBlock;
    }
    // The block's free bytes are at its end.
    char* at = fBlocks.back().get() + (fLastBlock - fFree);
    fFree -= size;
    fSize += size;
    return at;
}

const char* TMemIniFile::TTextStore::Add(std::string_view key, std::string_view value) {
    char* at = Take(key.size() + 1 + value.size());
    std::memcpy(at, key.data(), key.size());
    at[key.size()] = '=';
    std::memcpy(at + key.size() + 1, value.data(), value.size());
    return at;
}

std::string_view TMemIniFile::TTextStore::Add(std::string_view text) {
    char* at = Take(text.size());
    std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
}

void TMemIniFile::Clear() {
    fCutAt = std::string_view::npos;
    fSections.clear();
    fByName.Clear();
    fErased = 0;
    fText = std::make_shared<const std::string>();
    fRead = {};
    fWritten = TTextStore();
    fWrittenLive = 0;
}

TIniLine TMemIniFile::MakeLine(std::string_view key, std::string_view value) const {
    TIniLine line;
    line.Data = fWritten.Add(key, value);
    line.Length = static_cast<std::uint32_t>(key.size() + 1 + value.size());
    line.KeyLength = static_cast<std::uint32_t>(key.size());
    return line;
}

void TMemIniFile::ReclaimWritten() {
    // Reclaimed once the texts added since the last time are twice those in use
    // then, and a good part of the file besides: each text is copied a bounded
    // number of times however often values change.
    const std::size_t slack = std::max<std::size_t>(std::size_t(1) << 20, fText->size() / 4);
    if (fWritten.Size() < 2 * fWrittenLive + slack)
        return;
    const char* const fileBegin = fText->data();
    const char* const fileEnd = fileBegin + fText->size();
    auto inFile = [&](const char* data) { return data >= fileBegin && data < fileEnd; };
    TTextStore kept;
    for (const auto& section : fSections) {
        if (!section)
            continue;
        if (!inFile(section->Name.data()))
            section->Name = kept.Add(section->Name);
        if (section->Lines)
            for (TIniLine& line : section->Lines->List)
                if (!inFile(line.Data))
                    line.Data = kept.Add(line.Key(), line.Value());
    }
    fWritten = std::move(kept);
    fWrittenLive = fWritten.Size();
}

TIniSection* TMemIniFile::AppendSection(std::string_view name, bool read) {
    fSections.push_back(std::make_unique<TIniSection>());
    TIniSection* section = fSections.back().get();
    section->Slot = static_cast<std::uint32_t>(fSections.size() - 1);
    if (read) {
        section->Name = name;
    } else {
        section->Name = fWritten.Add(name);
        section->Lines = std::make_unique<TIniLines>();
    }
    section->Hash = HashNoCase(section->Name);
    fByName.Add(section);
    return section;
}

std::string_view TMemIniFile::NextLine(std::string_view text, std::size_t& pos) {
    // Eight bytes at a time: a byte of the word is CR or LF when it is zero after
    // an exclusive or with either (the lowest such byte is found exactly).
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    std::size_t end = pos;
    while (end + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + end, 8);
        const std::uint64_t cr = word ^ (kOnes * '\r'), lf = word ^ (kOnes * '\n');
        const std::uint64_t found = ((cr - kOnes) & ~cr & kHighs) | ((lf - kOnes) & ~lf & kHighs);
        if (found) {
            end += static_cast<std::size_t>(__builtin_ctzll(found)) / 8;
            break;
        }
        end += 8;
    }
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
        ++end;
    const std::string_view line = TrimBlanks(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos] == '\r')
        ++pos;
    if (pos < text.size() && text[pos] == '\n' && (pos == end || text[end] == '\r'))
        ++pos;
    return line;
}

TIniEntry TMemIniFile::ParseLine(std::string_view line) {
    TIniEntry entry;
    entry.Text = line;
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos && equals < TIniLine::kNoKey) {
        entry.HasKey = true;
        entry.Key = TrimBlanks(line.substr(0, equals));
        entry.Value = TrimBlanks(line.substr(equals + 1));
    }
    return entry;
}

TIniEntry TMemIniFile::LineAt(const TIniSection& section, TIniLineRef ref) const {
    if (ref & kMadeLine)
        return EntryOf(section.Lines->List[ref & ~kMadeLine]);
    std::size_t pos = ref;
    return ParseLine(NextLine(fRead, pos));
}

void TMemIniFile::MakeLines(TIniSection& section) const {
    if (section.Lines)
        return;
    auto made = std::make_unique<TIniLines>();
    std::vector<TIniLine>& lines = made->List;
    lines.reserve(section.LineCount);
    ForEachLine(section, [&](const TIniEntry& entry, TIniLineRef) {
        TIniLine line{entry.Text.data(), static_cast<std::uint32_t>(entry.Text.size())};
        if (entry.HasKey) {
            // Most lines are "key=value" already and stay where they are read; one
            // with blanks around its '=' is kept without them.
            if (entry.Key.data() == entry.Text.data() &&
                entry.Value.data() == entry.Key.data() + entry.Key.size() + 1 &&
                entry.Value.data() + entry.Value.size() == entry.Text.data() + entry.Text.size())
                line.KeyLength = static_cast<std::uint32_t>(entry.Key.size());
            else
                line = MakeLine(entry.Key, entry.Value);
        }
        lines.push_back(line);
    });
    section.Lines = std::move(made);
    section.Body = {};
    section.LineCount = 0;
}

void TMemIniFile::SetText(std::string content) {
    Clear();
    fText = std::make_shared<const std::string>(std::move(content));
    std::string_view text = *fText;
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        // NULs that only pad the end (as some editors and crashed copies leave)
        // cut nothing worth telling.
        if (text.find_first_not_of('\0', nul) != std::string_view::npos)
            fCutAt = nul;
        text = text.substr(0, nul);
    }
    fRead = text;
    // Each section keeps where its lines are; they are made into a list when
    // needed.
    TIniSection* current = nullptr;
    std::size_t bodyStart = 0;
    auto endBody = [&](std::size_t end) {
        if (current)
            current->Body = text.substr(bodyStart, end - bodyStart);
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const std::string_view line = NextLine(text, pos);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            endBody(start);
            current = AppendSection(TrimBlanks(line.substr(1, line.size() - 2)), true);
            bodyStart = pos;
            continue;
        }
        if (current)
            ++current->LineCount;
    }
    endBody(text.size());
    // A line is found again by where it begins, in 31 bits: a text beyond that has
    // its lists made now.
    if (text.size() >= kMadeLine)
        for (const auto& section : fSections)
            MakeLines(*section);
}

std::string TMemIniFile::LoadProblem(bool regularFile, std::uint64_t size, std::uint64_t maxBytes) {
    if (!regularFile)
        return "not a regular file";
    if (size > maxBytes)
        return "the file has " + std::to_string(size) + " bytes, more than the limit of " +
               std::to_string(maxBytes);
    return {};
}

bool TMemIniFile::LoadFromFile(const std::string& fileName, std::string& error,
                               std::uint64_t maxBytes) {
    Clear();
    auto fail = [&](std::string reason) {
        error = std::move(reason);
        return false;
    };
    // Non-blocking, so that a FIFO cannot hold the open until somebody writes.
    const TFileDescriptor fd(
        ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid())
        return fail(std::strerror(errno));
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0)
        return fail(std::strerror(errno));
    if (std::string problem =
            LoadProblem(S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_size), maxBytes);
        !problem.empty())
        return fail(std::move(problem));
    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(std::strerror(errno));
        if (n == 0)
            break;
        // A file that grows while it is read stops at the limit too.
        if (content.size() + static_cast<std::size_t>(n) > maxBytes)
            return fail("the file grew beyond the limit of " + std::to_string(maxBytes) +
                        " bytes while it was read");
        content.append(buffer, static_cast<std::size_t>(n));
    }
    SetText(std::move(content));
    return true;
}

std::string TMemIniFile::GetText() const {
    // At most: a made line and its CR LF; a section's text as read, with CR LF
    // for every line break.
    std::size_t size = 0;
    for (const auto& section : fSections) {
        if (!section)
            continue;
        size += section->Name.size() + 6;
        if (!section->Lines)
            size += section->Body.size() + section->LineCount + 2;
        else
            for (const TIniLine& line : section->Lines->List)
                size += line.Length + 2;
    }
    std::string text;
    text.reserve(size);
    for (const auto& section : fSections) {
        if (!section)
            continue;
        text.append(1, '[').append(section->Name).append("]\r\n");
        ForEachLine(*section, [&](const TIniEntry& line, TIniLineRef) {
            line.AppendTo(text);
            text.append("\r\n");
        });
        text.append("\r\n");
    }
    return text;
}

std::vector<std::string> TMemIniFile::ReadSections() const {
    std::vector<std::string> names;
    names.reserve(fSections.size());
    for (const auto& section : fSections)
        if (section)
            names.emplace_back(section->Name);
    return names;
}

TIniSection* TMemIniFile::FindSection(std::string_view section) const {
    return fByName.Find(section, HashNoCase(section));
}

bool TMemIniFile::SectionExists(std::string_view section) const {
    return FindSection(section) != nullptr;
}

TIniLine* TMemIniFile::FindLine(TIniSection& section, std::string_view key) const {
    MakeLines(section);
    TIniLines& made = *section.Lines;
    std::vector<TIniLine>& lines = made.List;
    // Small sections are searched from the end; large ones get an index so that
    // writing every key of a section stays linear.
    constexpr std::size_t kIndexFrom = 64;
    if (lines.size() < kIndexFrom) {
        for (auto line = lines.rbegin(); line != lines.rend(); ++line)
            if (line->HasKey() && EqualNoCase(line->Key(), key))
                return &*line;
        return nullptr;
    }
    if (!made.KeyIndex) {
        made.KeyIndex = std::make_unique<std::unordered_map<std::string, std::size_t>>();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].HasKey())
                (*made.KeyIndex)[ToUpperAscii(lines[i].Key())] = i;
    }
    const auto found = made.KeyIndex->find(ToUpperAscii(key));
    return found == made.KeyIndex->end() ? nullptr : &lines[found->second];
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    TIniSection* found = FindSection(section);
    if (found)
        if (const TIniLine* line = FindLine(*found, key))
            return std::string(line->Value());
    return std::string(defaultValue);
}

bool TMemIniFile::ValueExists(std::string_view section, std::string_view key) const {
    TIniSection* found = FindSection(section);
    return found && FindLine(*found, key) != nullptr;
}

void TMemIniFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
    if (BreaksLine(section) || BreaksLine(key) || BreaksLine(value)) {
        WriteString(OneLine(section), OneLine(key), OneLine(value));
        return;
    }
    TIniSection* target = FindSection(section);
    if (!target)
        target = AppendSection(section, false);
    if (TIniLine* line = FindLine(*target, key)) {
        // A save writes back every value it holds, most of them as they were read.
        if (line->Key() != key || line->Value() != value)
            *line = MakeLine(key, value);
    } else {
        MakeLines(*target);
        TIniLines& made = *target->Lines;
        made.List.push_back(MakeLine(key, value));
        if (made.KeyIndex)
            (*made.KeyIndex)[ToUpperAscii(key)] = made.List.size() - 1;
    }
    ReclaimWritten();
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view key) {
    TIniSection* found = FindSection(section);
    if (!found)
        return;
    MakeLines(*found);
    TIniLines& made = *found->Lines;
    for (auto line = made.List.rbegin(); line != made.List.rend(); ++line) {
        if (line->HasKey() && EqualNoCase(line->Key(), key)) {
            made.List.erase(std::next(line).base());
            made.KeyIndex.reset();
            return;
        }
    }
}

bool TMemIniFile::LeavesAsIs(const TIniSection& section, std::span<const TIniWrite> writes) const {
    // The last line of each key, found through an open-addressing table over the
    // key hashes: a section of any size is checked in one pass over its lines.
    struct TLast {
        std::string_view Key, Value;
        std::uint32_t Hash;
    };
    std::vector<TLast> lasts;
    lasts.reserve(section.LineCount);
    std::size_t size = 16;
    while (size < std::size_t(section.LineCount) * 2)
        size *= 2;
    std::vector<std::uint32_t> slots(size, 0);
    auto find = [&](std::string_view key, std::uint32_t hash) -> std::uint32_t& {
        for (std::size_t i = hash & (size - 1);; i = (i + 1) & (size - 1)) {
            if (slots[i] == 0)
                return slots[i];
            const TLast& last = lasts[slots[i] - 1];
            if (last.Hash == hash && EqualNoCase(last.Key, key))
                return slots[i];
        }
    };
    ForEachLine(section, [&](const TIniEntry& line, TIniLineRef) {
        if (!line.HasKey)
            return;
        const std::uint32_t hash = HashNoCase(line.Key);
        std::uint32_t& slot = find(line.Key, hash);
        if (slot == 0) {
            lasts.push_back({line.Key, line.Value, hash});
            slot = static_cast<std::uint32_t>(lasts.size());
        } else {
            lasts[slot - 1] = {line.Key, line.Value, hash};
        }
    });
    for (const TIniWrite& write : writes) {
        if (BreaksLine(write.Key) || BreaksLine(write.Value))
            return false;
        const std::uint32_t slot = find(write.Key, HashNoCase(write.Key));
        if (write.Delete ? slot != 0
                         : slot == 0 || lasts[slot - 1].Key != write.Key ||
                               lasts[slot - 1].Value != write.Value)
            return false;
    }
    return true;
}

void TMemIniFile::WriteSection(std::string_view section, std::span<const TIniWrite> writes) {
    if (const TIniSection* found = FindSection(section);
        found && !found->Made() && !BreaksLine(section) && LeavesAsIs(*found, writes))
        return;
    for (const TIniWrite& write : writes) {
        if (write.Delete)
            DeleteKey(section, write.Key);
        else
            WriteString(section, write.Key, write.Value);
    }
}

void TMemIniFile::EraseSection(std::string_view section) {
    TIniSection* last = FindSection(section);
    if (!last)
        return;
    fByName.RemoveLast(last);
    // Erasing marks the slot; the list is compacted once many slots are empty, so
    // removing many sections stays linear.
    fSections[last->Slot].reset();
    ++fErased;
    if (fErased > 64 && fErased * 2 > fSections.size())
        Compact();
}

std::size_t TMemIniFile::TSectionIndex::SlotOf(std::string_view name, std::uint32_t hash) const {
    const std::size_t mask = fSlots.size() - 1;
    std::size_t slot = hash & mask;
    while (fSlots[slot] && (fSlots[slot]->Hash != hash || !EqualNoCase(fSlots[slot]->Name, name)))
        slot = (slot + 1) & mask;
    return slot;
}

TIniSection* TMemIniFile::TSectionIndex::Find(std::string_view name, std::uint32_t hash) const {
    return fSlots.empty() ? nullptr : fSlots[SlotOf(name, hash)];
}

void TMemIniFile::TSectionIndex::Grow() {
    std::vector<TIniSection*> old = std::move(fSlots);
    fSlots.assign(std::max<std::size_t>(16, old.size() * 2), nullptr);
    for (TIniSection* section : old)
        if (section)
            fSlots[SlotOf(section->Name, section->Hash)] = section;
}

void TMemIniFile::TSectionIndex::Add(TIniSection* section) {
    if (2 * (fCount + 1) > fSlots.size())
        Grow();
    TIniSection*& slot = fSlots[SlotOf(section->Name, section->Hash)];
    if (slot)
        section->Previous = slot;
    else
        ++fCount;
    slot = section;
}

void TMemIniFile::TSectionIndex::RemoveLast(TIniSection* section) {
    const std::size_t mask = fSlots.size() - 1;
    std::size_t hole = SlotOf(section->Name, section->Hash);
    if (section->Previous) {
        fSlots[hole] = section->Previous;
        return;
    }
    // Linear probing without tombstones: the entries after the hole that could sit
    // in it move up.
    fSlots[hole] = nullptr;
    --fCount;
    for (std::size_t next = (hole + 1) & mask; fSlots[next]; next = (next + 1) & mask) {
        const std::size_t home = fSlots[next]->Hash & mask;
        // Movable when its home is not cyclically within (hole, next].
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            fSlots[hole] = fSlots[next];
            fSlots[next] = nullptr;
            hole = next;
        }
    }
}

void TMemIniFile::Compact() const {
    fSections.erase(std::remove(fSections.begin(), fSections.end(), nullptr), fSections.end());
    fErased = 0;
    for (std::size_t i = 0; i < fSections.size(); ++i)
        fSections[i]->Slot = static_cast<std::uint32_t>(i);
}

std::vector<const TIniSection*> TMemIniFile::Sections() const {
    std::vector<const TIniSection*> live;
    live.reserve(fSections.size() - fErased);
    for (const auto& section : fSections)
        if (section)
            live.push_back(section.get());
    return live;
}

std::size_t TMemIniFile::SectionCount() const {
    return fSections.size() - fErased;
}

} // namespace nb
