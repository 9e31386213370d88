#pragma once

#include "store/ChunkedItems.h"
#include "store/MemIniFile.h"
#include "store/NBDataBaseImpl.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

// The keys of a section as the loader lists them: each distinct key (ignoring
// case) once, spelled as it first appears, with the value of its last line. A
// line without '=' lists the empty key, whose value comes from the last "=value"
// line, if any. Keys and values are named by where their lines are.
struct TSectionKey {
    static constexpr TIniLineRef kNoValue = 0xFFFFFFFFu;
    std::string_view Key;
    TIniLineRef KeyLine;
    TIniLineRef ValueLine = kNoValue;
};
void ListSectionKeys(const TMemIniFile& image, const TIniSection& section,
                     std::vector<TSectionKey>& keys);

// The items a load takes from the setup file image: each one a section's listed
// key, named by the section and where its lines are (four bytes for most, where a
// name and a value of their own took a hundred). Those four bytes go once the
// store has passed them: the list is kept in chunks the size of the store's own,
// which the store takes over as it grows.
class TImageItems : public TItemSource {
public:
    explicit TImageItems(const TMemIniFile& image) : fImage(image) {}

    // A section to load (not empty), with the name its items get as topic (a
    // repeated section may be spelled otherwise where it first occurs).
    void AddSection(const TIniSection* section, std::string_view name);
    // Lists the sections' entries: in name order when that is cheap (the sections
    // by name, each one's keys on their own, which is the whole names' order
    // unless a section name holding a comma collides with another's key), else in
    // file order for the store to sort, so that the last of equal names still
    // wins. progress is called every so many entries.
    void List(const std::function<void()>& progress, std::size_t every);

    std::size_t Count() const override { return fCount; }
    TItemText At(std::size_t index) const override;
    void Passed(std::size_t index) const override;
    std::string NameOf(std::size_t index) const;

private:
    struct TSection {
        const TIniSection* Section;
        std::string_view Name;
    };
    // Lists the entries of the sections in that order; with sortKeys each
    // section's keys go in order, and false once the whole is not in order.
    bool ListInOrder(const std::vector<std::uint32_t>& order, bool sortKeys,
                     const std::function<void()>& progress, std::size_t every);
    // The keys of section s as they are listed.
    void ListKeys(std::uint32_t s, std::vector<TSectionKey>& keys) const;
    void Add(std::uint32_t s, const TSectionKey& key);

    static constexpr std::size_t kChunk = TChunkedItems::kChunk;
    // Four bytes an entry, where its key's line is: its value is on the same line
    // but where fValueLines says otherwise (a repeated key, a line without '='),
    // and its section is found from the runs of entries.
    struct TValueLine {
        std::uint32_t Entry;
        TIniLineRef Line;
    };
    TIniLineRef ValueLineOf(std::size_t index, TIniLineRef keyLine) const;
    struct TRun {
        std::uint32_t Section;
        std::uint32_t First; // the index of its first entry
    };
    std::size_t RunOf(std::size_t index) const;

    const TMemIniFile& fImage;
    std::vector<TSection> fSections;
    bool fSortKeys = true;
    mutable std::vector<TChunkedItems::TArray> fKeyLines; // kChunk entries each
    mutable std::size_t fPassedChunks = 0;                // dropped from the front
    std::size_t fCount = 0;
    std::vector<TValueLine> fValueLines; // in entry order
    std::vector<TRun> fRuns;
    mutable std::size_t fLastRun = 0;
};

} // namespace nb
