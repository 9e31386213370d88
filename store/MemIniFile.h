#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nb {

// One line of a section: "key=value" (key and value trimmed) or a text with no '='.
// The text is the image's: in the file's text as read, or in the image's store of
// the texts written since (a line is sixteen bytes, whatever its length).
struct TIniLine {
    static constexpr std::uint32_t kNoKey = 0xFFFFFFFFu;

    const char* Data = nullptr;
    std::uint32_t Length = 0;
    std::uint32_t KeyLength = kNoKey;

    std::string_view Text() const { return {Data, Length}; }
    bool HasKey() const { return KeyLength != kNoKey; }
    std::string_view Key() const {
        return HasKey() ? Text().substr(0, KeyLength) : std::string_view();
    }
    std::string_view Value() const {
        return HasKey() ? Text().substr(KeyLength + 1) : std::string_view();
    }
};

// A line as a reader sees it: its key and value (trimmed) when it has a '=', else
// its text.
struct TIniEntry {
    std::string_view Key;
    std::string_view Value;
    std::string_view Text; // the whole line, trimmed
    bool HasKey = false;

    // The line as the image writes it: "key=value", or the text.
    void AppendTo(std::string& out) const {
        if (HasKey)
            out.append(Key).append(1, '=').append(Value);
        else
            out.append(Text);
    }
};

// Where a line of a section is, for TMemIniFile::LineAt: in a section read from
// the text and not changed since, where the line begins in the text; in any other,
// its index among the section's lines, with kMadeLine set.
using TIniLineRef = std::uint32_t;

// One write of TMemIniFile::WriteSection: the key's value, or the key removed.
struct TIniWrite {
    std::string_view Key;
    std::string_view Value;
    bool Delete = false;
};

// The lines of a section once made into a list, with an index of the keys of a
// large one.
struct TIniLines {
    std::vector<TIniLine> List;
    // Upper-cased key -> index of its last line; built by the image for large
    // sections on their first key look-up, dropped when lines are removed.
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> KeyIndex;
};

// A section of the image. One read from the text keeps only where its lines are
// in it, and makes its list of lines when it is first changed or searched by key:
// a loaded setup's sections take no memory per line until then, and a few dozen
// bytes each.
struct TIniSection {
    // The name as spelled where the section begins: a view into the image's texts.
    std::string_view Name;
    // The occurrence of the same name before this one, if any (kept by the image).
    TIniSection* Previous = nullptr;
    // The lines, once made; read them with TMemIniFile::ForEachLine.
    std::unique_ptr<TIniLines> Lines;
    // Before that: the text of the lines, and how many there are.
    std::string_view Body;
    std::uint32_t LineCount = 0;
    // Index of the section in the image's list, and the name's hash ignoring case
    // (both kept by the image).
    std::uint32_t Slot = 0;
    std::uint32_t Hash = 0;

    bool Made() const { return Lines != nullptr; }
    bool Empty() const { return Lines ? Lines->List.empty() : LineCount == 0; }
};

// The setup file image: its sections and lines in file order. Section names and
// keys match ignoring ASCII case; where a section or a key repeats, look-ups,
// writes and deletes act on the last occurrence. Bytes are kept as read, so a
// file in any single-byte or UTF-8 encoding round-trips unchanged.
class TMemIniFile {
public:
    TMemIniFile() = default;
    explicit TMemIniFile(std::string fileName) : fFileName(std::move(fileName)) {}
    TMemIniFile(const TMemIniFile&) = delete;
    TMemIniFile& operator=(const TMemIniFile&) = delete;

    const std::string& FileName() const { return fFileName; }
    void SetFileName(std::string fileName) { fFileName = std::move(fileName); }

    // Replaces the image with the parse of text: lines end at CR, LF or CR LF, a NUL
    // ends the text, lines are trimmed of codes up to 32, blank lines, ';' comments
    // and lines before the first section are dropped. The image keeps the text, and
    // its lines point into it.
    void SetText(std::string text);
    // Where the text was cut by a NUL with more than NULs after it (the byte offset
    // of that NUL), or npos when the whole text was read.
    std::size_t CutAt() const { return fCutAt; }
    // Reads the file into the image. Only a regular file of at most maxBytes is
    // read, and opening never waits (a FIFO without a writer is refused, not
    // waited for). False (image empty) when it cannot be read; error then says why.
    bool LoadFromFile(const std::string& fileName, std::string& error,
                      std::uint64_t maxBytes = UINT64_MAX);
    // Why a file of that kind and size is not loaded (empty when it is): the one
    // judgement of LoadFromFile, for callers that look before they switch files.
    static std::string LoadProblem(bool regularFile, std::uint64_t size, std::uint64_t maxBytes);

    void Clear();

    // The image as the setup file holds it: per section "[name]", its lines and one
    // empty line, every line ending with CR LF.
    std::string GetText() const;

    // Visits the section's lines in order: visit(const TIniEntry&, TIniLineRef).
    template <class Visit> void ForEachLine(const TIniSection& section, Visit visit) const {
        if (section.Lines) {
            const std::vector<TIniLine>& lines = section.Lines->List;
            for (std::size_t i = 0; i < lines.size(); ++i)
                visit(EntryOf(lines[i]), static_cast<TIniLineRef>(i | kMadeLine));
            return;
        }
        const std::string_view body = section.Body;
        const std::size_t base = static_cast<std::size_t>(body.data() - fRead.data());
        std::size_t pos = 0;
        while (pos < body.size()) {
            const std::size_t start = pos;
            const std::string_view line = NextLine(body, pos);
            if (!line.empty() && line.front() != ';')
                visit(ParseLine(line), static_cast<TIniLineRef>(base + start));
        }
    }
    // The line at ref, as ForEachLine gave it; valid until the section changes.
    TIniEntry LineAt(const TIniSection& section, TIniLineRef ref) const;
    static constexpr TIniLineRef kMadeLine = 0x80000000u;

    // The name of every section in file order, a repeated name once per occurrence.
    std::vector<std::string> ReadSections() const;
    bool SectionExists(std::string_view section) const;
    // The last occurrence of a section, or null.
    TIniSection* FindSection(std::string_view section) const;
    // The value of the last line of key in the section's last occurrence; the empty
    // key reads the last line that has '=' and nothing before it.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // Sets the last line of key, or appends one (and the section when missing).
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void DeleteKey(std::string_view section, std::string_view key);
    // Writes of one section, in order, as WriteString and DeleteKey would make
    // them. A section still as read that every write leaves as it is (each key's
    // last line already holds the value, spelled the same; each removed key is
    // absent) keeps no list of lines.
    void WriteSection(std::string_view section, std::span<const TIniWrite> writes);
    // Removes the last occurrence of the section.
    void EraseSection(std::string_view section);

    // The text the image was set from, shared with whoever keeps views into it
    // (the store keeps the values it loaded there).
    std::shared_ptr<const std::string> Text() const { return fText; }

    // The bytes the texts written since the image was set hold, in use or not.
    std::size_t WrittenTextBytes() const { return fWritten.Size(); }

    // Sections still in the image, in file order.
    std::vector<const TIniSection*> Sections() const;
    std::size_t SectionCount() const;

    // The next line of text from pos on, trimmed of blanks and control codes; pos
    // moves past its end (CR, LF or CR LF).
    static std::string_view NextLine(std::string_view text, std::size_t& pos);
    // A trimmed line's key and value.
    static TIniEntry ParseLine(std::string_view line);
    static TIniEntry EntryOf(const TIniLine& line) {
        return {line.Key(), line.Value(), line.Text(), line.HasKey()};
    }

private:
    // A new last section; with read, one of the text the image was set from (name
    // is a view into it), else a new one with no lines whose name is copied.
    TIniSection* AppendSection(std::string_view name, bool read);
    // Makes the section's list of lines from its text.
    void MakeLines(TIniSection& section) const;
    TIniLine* FindLine(TIniSection& section, std::string_view key) const;
    // Whether the writes leave the section (not made yet) as it is.
    bool LeavesAsIs(const TIniSection& section, std::span<const TIniWrite> writes) const;
    void Compact() const;
    // A line of text written after the load, kept in the written texts.
    TIniLine MakeLine(std::string_view key, std::string_view value) const;
    // Gives the written texts still in use a new store and drops the old one once
    // most of it is texts overwritten or removed since.
    void ReclaimWritten();

    // The written texts: blocks that never move, so that lines may point into them.
    class TTextStore {
    public:
        // Adds "key=value"; where it is.
        const char* Add(std::string_view key, std::string_view value);
        // Adds a text as it is.
        std::string_view Add(std::string_view text);
        std::size_t Size() const { return fSize; }

    private:
        // Room for size bytes, counted as added.
        char* Take(std::size_t size);
        static constexpr std::size_t kBlock = 1 << 16;
        std::vector<std::unique_ptr<char[]>> fBlocks;
        std::size_t fLastBlock = 0; // the size of the last block
        std::size_t fFree = 0;      // bytes free at its end
        std::size_t fSize = 0;      // bytes added in all
    };

    std::string fFileName;
    // The text the image was set from; lines point into it.
    std::shared_ptr<const std::string> fText = std::make_shared<const std::string>();
    mutable TTextStore fWritten;
    // The written texts in use after the last reclaim.
    std::size_t fWrittenLive = 0;
    // The part of it that was read (up to a NUL).
    std::string_view fRead;
    std::size_t fCutAt = std::string_view::npos;
    // Occurrences in file order; erased sections become null until compaction.
    mutable std::vector<std::unique_ptr<TIniSection>> fSections;
    mutable std::size_t fErased = 0;
    // The last occurrence of each name (ignoring case), each earlier one reached
    // through Previous: an open-addressing table over the name hashes, at most
    // half full.
    class TSectionIndex {
    public:
        TIniSection* Find(std::string_view name, std::uint32_t hash) const;
        // Files section as the last occurrence of its name.
        void Add(TIniSection* section);
        // Drops the last occurrence of the section's name (section itself).
        void RemoveLast(TIniSection* section);
        void Clear() { *this = TSectionIndex(); }

    private:
        std::size_t SlotOf(std::string_view name, std::uint32_t hash) const;
        void Grow();
        std::vector<TIniSection*> fSlots;
        std::size_t fCount = 0;
    };
    TSectionIndex fByName;
};

} // namespace nb
