#include "store/SetupDocument.h"

#include "platform/core/FileDescriptor.h"
#include "platform/core/TextCase.h"
#include "store/SafeFile.h"
#include "store/ScopedFlag.h"
#include "store/TextHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace nb {
namespace {

// How often a long load lets pending events through. Calling out after every key
// would cost more than the load itself on a large setup; every few thousand keys
// (a few milliseconds) keeps the window and the clients just as responsive.
constexpr std::size_t kKeysBetweenEvents = 4096;

bool FileExists(const std::string& fileName) {
    struct stat info {};
    return ::stat(fileName.c_str(), &info) == 0;
}

// Creates the file empty (or empties it); false with the reason when that failed.
// A symbolic link is never followed and only a regular file is emptied: a name
// planted by someone else must not make the program empty another file.
bool CreateEmptyFile(const std::string& fileName, std::string& error) {
    TFileDescriptor fd(::open(fileName.c_str(),
                              O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                              0644));
    struct stat info {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) {
        // ENXIO: a FIFO without a reader, which a non-blocking open will not wait for.
        error = errno == ELOOP   ? "it is a symbolic link"
                : errno == ENXIO ? "not a regular file"
                                 : std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return false;
    }
    if (::ftruncate(fd.Get(), 0) != 0 || !fd.Close()) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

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
                     std::vector<TSectionKey>& keys) {
    keys.clear();
    constexpr std::size_t kLinearLimit = 32;
    std::unordered_map<std::string, std::size_t> index;
    auto find = [&](std::string_view key) -> std::size_t {
        if (keys.size() <= kLinearLimit) {
            for (std::size_t i = 0; i < keys.size(); ++i)
                if (EqualNoCase(keys[i].Key, key))
                    return i;
            return keys.size();
        }
        if (index.empty())
            for (std::size_t i = 0; i < keys.size(); ++i)
                index.emplace(ToUpperAscii(keys[i].Key), i);
        const auto found = index.find(ToUpperAscii(key));
        return found == index.end() ? keys.size() : found->second;
    };
    image.ForEachLine(section, [&](const TIniEntry& line, TIniLineRef ref) {
        std::size_t at = find(line.Key);
        if (at == keys.size()) {
            keys.push_back(TSectionKey{line.Key, ref});
            if (!index.empty())
                index.emplace(ToUpperAscii(line.Key), at);
        }
        if (line.HasKey)
            keys[at].ValueLine = ref;
    });
}

// The items a load takes from the image: each one a section's listed key, named
// by the section and where its lines are (four bytes for most, where a name and a value
// of their own took a hundred).
class TImageItems : public TItemSource {
public:
    // A loaded section, with its name as first spelled in the file (the items'
    // topic: a later occurrence may spell it otherwise).
    struct TSection {
        const TIniSection* Section;
        std::string_view Name;
    };
    explicit TImageItems(const TMemIniFile& image) : fImage(image) {}
    std::vector<TSection> Sections;

    void Clear() {
        fKeyLines.clear();
        fValueLines.clear();
        fRuns.clear();
    }
    void Reserve(std::size_t count) { fKeyLines.reserve(count); }
    // Adds an entry of section s; a section's entries are added together.
    void Add(std::uint32_t s, const TSectionKey& key) {
        if (fRuns.empty() || fRuns.back().Section != s)
            fRuns.push_back({s, static_cast<std::uint32_t>(fKeyLines.size())});
        if (key.ValueLine != key.KeyLine)
            fValueLines.push_back({static_cast<std::uint32_t>(fKeyLines.size()), key.ValueLine});
        fKeyLines.push_back(key.KeyLine);
    }
    std::size_t Count() const override { return fKeyLines.size(); }
    TItemText At(std::size_t index) const override {
        const std::uint32_t s = SectionOf(index);
        const TIniSection& section = *Sections[s].Section;
        TItemText text;
        text.Topic = Sections[s].Name;
        const TIniEntry keyLine = fImage.LineAt(section, fKeyLines[index]);
        text.Key = keyLine.Key;
        const TIniLineRef valueLine = ValueLineOf(index);
        if (valueLine == fKeyLines[index])
            text.Value = keyLine.Value;
        else if (valueLine != TSectionKey::kNoValue)
            text.Value = fImage.LineAt(section, valueLine).Value;
        return text;
    }
    std::string NameOf(std::size_t index) const {
        const TItemText text = At(index);
        return std::string(text.Topic) + "," + std::string(text.Key);
    }

private:
    // Four bytes an entry, where its key's line is: its value is on the same line
    // but where fValueLines says otherwise (a repeated key, a line without '='),
    // and its section is found from the runs of entries.
    struct TValueLine {
        std::uint32_t Entry;
        TIniLineRef Line;
    };
    TIniLineRef ValueLineOf(std::size_t index) const {
        if (fValueLines.empty())
            return fKeyLines[index];
        const auto found =
            std::lower_bound(fValueLines.begin(), fValueLines.end(), index,
                             [](const TValueLine& line, std::size_t i) { return line.Entry < i; });
        return found != fValueLines.end() && found->Entry == index ? found->Line : fKeyLines[index];
    }
    struct TRun {
        std::uint32_t Section;
        std::uint32_t First; // the index of its first entry
    };
    // Entries are mostly read in order: the run of the last one is tried first.
    std::uint32_t SectionOf(std::size_t index) const {
        const auto inRun = [&](std::size_t run) {
            return fRuns[run].First <= index &&
                   (run + 1 == fRuns.size() || index < fRuns[run + 1].First);
        };
        if (!inRun(fLastRun)) {
            if (fLastRun + 1 < fRuns.size() && inRun(fLastRun + 1))
                ++fLastRun;
            else
                fLastRun = static_cast<std::size_t>(
                    std::upper_bound(fRuns.begin(), fRuns.end(), index,
                                     [](std::size_t i, const TRun& run) { return i < run.First; }) -
                    fRuns.begin() - 1);
        }
        return fRuns[fLastRun].Section;
    }

    const TMemIniFile& fImage;
    std::vector<TIniLineRef> fKeyLines;
    std::vector<TValueLine> fValueLines; // in entry order
    std::vector<TRun> fRuns;
    mutable std::size_t fLastRun = 0;
};

} // namespace

void TSetupDocument::SeedItems() {
    TNBSetupDatabase& store = *Store();
    store.SetAutoAdd(true, "");
    store.SetValue("SetupLoad", "");
    for (const char* name :
         {"Template,GoesRandom", "Template,GoesTimed", "Template,IntlRandom", "Template,IntlTimed",
          "Template,Argos", "Template,Loginfo", "Template,Sensor", "Template,TagInfo"})
        store.SetValue(name, "Station");
    store.SetValue("DDE,GOESRT", "DECODER|DATA!*");
    store.SetValue("DDE,GOESTT", "DECODER|DATA!*");
    store.SetValue("DDE,RTURT", "RTUSERVE|DATA!*");
    store.SetValue("DDE,RTUTT", "RTUSERVE|DATA!*");
    for (const char* name : {"DataServer,DefaultDB", "DataServer,DefaultUser",
                             "DataServer,DefaultPass", "DataServer,DefaultDataSource"})
        store.SetValue(name, "");
}

bool TSetupDocument::CopyImageToStore() {
    TMemIniFile& image = Image();
    TImageItems items(image);
    std::size_t lineCount = 0;
    for (const TIniSection* section : image.Sections())
        lineCount += section->Made ? section->MadeLines.size() : section->LineCount;
    items.Reserve(lineCount);

    // Each section once (a repeated name loads its last occurrence, which holds the
    // same values), in file order.
    std::unordered_set<const TIniSection*> loaded;
    const std::vector<std::string> sectionNames = image.ReadSections();
    for (const std::string& sectionName : sectionNames) {
        TIniSection* section = image.FindSection(sectionName);
        if (!section)
            continue;
        if (section->Empty()) {
            image.EraseSection(sectionName);
            continue;
        }
        if (loaded.insert(section).second)
            items.Sections.push_back({section, sectionName});
    }

    // Name order, cheaply: the sections by name and each section's keys on their
    // own. That is the order of the whole names whenever no name occurs twice;
    // otherwise (a section name holding a comma can collide with another section's
    // key) the entries keep their file order for the store to sort, so that the
    // last of equal names still wins.
    std::vector<std::uint32_t> sections(items.Sections.size());
    for (std::uint32_t i = 0; i < sections.size(); ++i)
        sections[i] = i;
    {
        // As CompareNoCase(a + ",", b + ","), without making the strings.
        auto before = [](std::string_view a, std::string_view b) {
            const std::size_t common = std::min(a.size(), b.size());
            if (const int c = CompareNoCase(a.substr(0, common), b.substr(0, common)); c != 0)
                return c < 0;
            if (a.size() == b.size())
                return false;
            // The shorter one's comma meets the longer one's next character; a
            // comma there too leaves the shorter key a prefix of the longer.
            const unsigned char comma = UpperAscii(static_cast<unsigned char>(','));
            if (a.size() < b.size()) {
                const unsigned char next = UpperAscii(static_cast<unsigned char>(b[common]));
                return next == comma || comma < next;
            }
            const unsigned char next = UpperAscii(static_cast<unsigned char>(a[common]));
            return next != comma && next < comma;
        };
        std::stable_sort(sections.begin(), sections.end(), [&](std::uint32_t a, std::uint32_t b) {
            return before(items.Sections[a].Name, items.Sections[b].Name);
        });
    }
    std::vector<TSectionKey> keys;
    std::size_t sinceEvents = 0;
    // Lists the entries section by section; with sortKeys, each section's keys in
    // order, and false once the whole is not in order.
    auto list = [&](bool sortKeys) {
        items.Clear();
        bool sorted = true;
        for (const std::uint32_t s : sections) {
            const TIniSection& section = *items.Sections[s].Section;
            ListSectionKeys(image, section, keys);
            if (sortKeys)
                std::sort(keys.begin(), keys.end(), [](const TSectionKey& a, const TSectionKey& b) {
                    return CompareNoCase(a.Key, b.Key) < 0;
                });
            // The keys of a section are distinct: the whole is in order when each
            // section's first name comes after the name before it.
            if (sortKeys && sorted && items.Count() > 0)
                sorted = CompareNoCase(items.NameOf(items.Count() - 1),
                                       std::string(items.Sections[s].Name) + "," +
                                           std::string(keys.front().Key)) < 0;
            for (const TSectionKey& key : keys) {
                items.Add(s, key);
                if (++sinceEvents == kKeysBetweenEvents) {
                    sinceEvents = 0;
                    fProgress.LoadProgress();
                }
            }
        }
        return sorted;
    };
    if (!list(true)) {
        for (std::uint32_t i = 0; i < sections.size(); ++i)
            sections[i] = i;
        list(false);
    }

    const std::vector<std::size_t> failed = Store()->SetValues(items, image.Text());
    for (std::size_t index : failed)
        fProgress.AddStatusMessage("Error 300: Error adding key - " + items.NameOf(index) + "," +
                                   std::string(items.At(index).Value));
    return true;
}

bool TSetupDocument::ReadSetupFile() {
    SeedItems();
    fProgress.AddStatusMessage("Reading - " + fFileName);
    SetSetupValue("SetupLoad", "");
    fFileState = TFileState::Read;
    RemoveOrphans();

    bool result = true;
    std::string error;
    if (!FileExists(fFileName) && !CreateEmptyFile(fFileName, error)) {
        fProgress.AddStatusMessage("Error 100: Unable to open file " + fFileName + " - " + error);
        result = false;
    }
    try {
        Image().SetFileName(fFileName);
        if (FileExists(fFileName) && !Image().LoadFromFile(fFileName, error, fMaxFileBytes))
            throw std::runtime_error(error);
        if (const std::size_t cut = Image().CutAt(); cut != std::string_view::npos) {
            fFileState = TFileState::PartlyRead;
            fProgress.AddStatusMessage(
                "Error 101: Setup file " + fFileName + " holds a NUL at byte " +
                std::to_string(cut) +
                "; the rest of the file was not read. It is not saved over until it is loaded "
                "again or saved with File Save");
        }
        CopyImageToStore();
        Store()->Pack();
        SetSetupValue("SetupLoad", "OK");
        fProgress.AddStatusMessage("Total lines read - " + std::to_string(Store()->Count()));
    } catch (const std::exception& failure) {
        // Whatever failed, the store holds less than the file: saving would lose the
        // rest of it.
        fFileState = TFileState::Unreadable;
        fProgress.AddStatusMessage("Error 101: Unable to read file " + fFileName + " - " +
                                   failure.what());
        result = false;
    } catch (...) {
        fFileState = TFileState::Unreadable;
        fProgress.AddStatusMessage("Error 101: Unable to read file " + fFileName);
        result = false;
    }
    return result;
}

void TSetupDocument::RemoveOrphans() {
    std::uint64_t bytes = 0;
    const std::vector<std::string> removed = RemoveOrphanedSaveFiles(fFileName, bytes);
    if (!removed.empty())
        fProgress.AddStatusMessage("Removed " + std::to_string(removed.size()) +
                                   " temporary file(s) of an interrupted save (" +
                                   std::to_string(bytes) + " bytes) beside " + fFileName);
}

bool TSetupDocument::LoadSetupFile(const std::string& fileName) {
    // A load lets client requests through; one of them must not start another
    // load under the running one, which still walks the image.
    if (fLoading) {
        fProgress.AddStatusMessage("Setup load already in progress - " + fileName + " not loaded");
        return false;
    }
    TScopedFlag loading(fLoading);

    if (Store())
        Store()->Clear();
    else
        CreateStore(2048, 1024, fServices);
    fFileName = fileName;
    Image().Clear();
    Image().SetFileName(fileName);
    SetSetupValue("GENERAL,RESETSETUP", "0");

    const bool result = ReadSetupFile();
    if (result) {
        SetSetupValue("GENERAL,INIFilename", fileName);
        GetSetupValue("General,Version", "3", fSetupVersion);
    }

    std::string interval;
    GetSetupValue("SetupServer,UpdateInterval", "600", interval);
    const std::int32_t seconds = IntFromText(interval, -1);
    // A zero or negative interval would save continuously; it falls back to the
    // default like a text that is not a number.
    fSaveIntervalMs = (seconds > 0 && seconds <= 2147483) ? seconds * 1000 : kDefaultSaveIntervalMs;
    return result;
}

bool TSetupDocument::PrepareSwitch(const std::string& fileName, bool createNew) {
    if (fLoading) {
        fProgress.AddStatusMessage("Setup load already in progress - " + fileName + " not loaded");
        return false;
    }
    // A name that is there but is no regular file, or is too large to load, is
    // refused before anything changes: the current setup stays loaded.
    if (struct stat info{}; !createNew && ::stat(fileName.c_str(), &info) == 0) {
        const std::string reason = TMemIniFile::LoadProblem(
            S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_size), fMaxFileBytes);
        if (!reason.empty()) {
            fProgress.AddStatusMessage("Error 101: Unable to read file " + fileName + " - " +
                                       reason);
            return false;
        }
    }
    // A new file that cannot be made leaves everything as it is: loading whatever
    // the name points at instead would serve (and later save over) a file the
    // client did not ask for.
    if (std::string error; createNew && !CreateEmptyFile(fileName, error)) {
        fProgress.AddStatusMessage("Error 100: Unable to open file " + fileName + " - " + error);
        return false;
    }
    return true;
}

void TSetupDocument::RenewStore() {
    ResetStore();
    CreateStore(512, 512, fServices);
}

} // namespace nb
