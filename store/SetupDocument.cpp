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
// line, if any.
struct TSectionKey {
    std::string_view Key;
    std::string_view Value;
};

void ListSectionKeys(const TIniSection& section, std::vector<TSectionKey>& keys) {
    keys.clear();
    constexpr std::size_t kLinearLimit = 32;
    std::unordered_map<std::string, std::size_t> index;
    auto find = [&](std::string_view key) -> std::size_t {
        if (section.Lines.size() <= kLinearLimit) {
            for (std::size_t i = 0; i < keys.size(); ++i)
                if (EqualNoCase(keys[i].Key, key))
                    return i;
            return keys.size();
        }
        const auto found = index.find(ToUpperAscii(key));
        return found == index.end() ? keys.size() : found->second;
    };
    for (const TIniLine& line : section.Lines) {
        const std::string_view key = line.Key();
        std::size_t at = find(key);
        if (at == keys.size()) {
            keys.push_back(TSectionKey{key, std::string_view()});
            if (section.Lines.size() > kLinearLimit)
                index.emplace(ToUpperAscii(key), at);
        }
        if (line.HasKey())
            keys[at].Value = line.Value();
    }
}

// A section's run of entries in the load batch.
struct TSectionRun {
    std::string SortKey; // the section name and ',': how its item names begin
    std::size_t Begin;
    std::size_t End;
};

// Puts the batch in name order cheaply: each section's keys are sorted on their
// own and the sections by name. That is the order of the whole names whenever no
// name occurs twice; otherwise (a section name holding a comma can collide with
// another section's key) the batch keeps its file order for the store to sort.
void SortBatchBySection(TItemBatch& batch, std::vector<TSectionRun>& runs) {
    auto byName = [](const std::unique_ptr<TDataItem>& a, const std::unique_ptr<TDataItem>& b) {
        return CompareNoCase(a->Name, b->Name) < 0;
    };
    std::vector<std::uint32_t> order;
    order.reserve(batch.size());
    std::stable_sort(runs.begin(), runs.end(), [](const TSectionRun& a, const TSectionRun& b) {
        return CompareNoCase(a.SortKey, b.SortKey) < 0;
    });
    std::vector<std::uint32_t> keys;
    for (const TSectionRun& run : runs) {
        keys.resize(run.End - run.Begin);
        for (std::size_t i = 0; i < keys.size(); ++i)
            keys[i] = static_cast<std::uint32_t>(run.Begin + i);
        std::sort(keys.begin(), keys.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return byName(batch[a], batch[b]); });
        order.insert(order.end(), keys.begin(), keys.end());
    }
    for (std::size_t i = 1; i < order.size(); ++i)
        if (CompareNoCase(batch[order[i - 1]]->Name, batch[order[i]]->Name) >= 0)
            return;
    // Apply the order in place, cycle by cycle, rather than through a second batch
    // (on a large setup that copy would be the biggest allocation of the load).
    constexpr std::uint32_t kPlaced = 0xFFFFFFFFu;
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == kPlaced || order[start] == start) {
            order[start] = kPlaced;
            continue;
        }
        std::unique_ptr<TDataItem> held = std::move(batch[start]);
        std::size_t at = start;
        while (order[at] != start) {
            const std::size_t from = order[at];
            batch[at] = std::move(batch[from]);
            order[at] = kPlaced;
            at = from;
        }
        batch[at] = std::move(held);
        order[at] = kPlaced;
    }
}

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
    TItemBatch batch;
    std::vector<TSectionKey> keys;
    std::unordered_set<const TIniSection*> loaded;
    std::vector<TSectionRun> runs;
    std::size_t lineCount = 0;
    for (const TIniSection* section : image.Sections())
        lineCount += section->Lines.size();
    batch.reserve(lineCount);
    runs.reserve(image.SectionCount());
    std::size_t sinceEvents = 0;

    for (const std::string& sectionName : image.ReadSections()) {
        TIniSection* section = image.FindSection(sectionName);
        if (!section)
            continue;
        if (section->Lines.empty()) {
            image.EraseSection(sectionName);
            continue;
        }
        // A repeated name loads its last occurrence again: the same values, so
        // assigning them twice would change nothing.
        if (!loaded.insert(section).second)
            continue;
        ListSectionKeys(*section, keys);
        runs.push_back(TSectionRun{sectionName + ",", batch.size(), batch.size() + keys.size()});
        for (const TSectionKey& key : keys) {
            std::string name;
            name.reserve(sectionName.size() + 1 + key.Key.size());
            name.append(sectionName).append(1, ',').append(key.Key);
            batch.push_back(MakeBatchEntry(std::move(name), std::string(key.Value)));
            if (++sinceEvents == kKeysBetweenEvents) {
                sinceEvents = 0;
                fProgress.LoadProgress();
            }
        }
    }

    SortBatchBySection(batch, runs);
    // Stored entries give their strings to the store; failed ones keep theirs.
    const std::vector<std::size_t> failed = Store()->SetValues(batch);
    for (std::size_t index : failed)
        fProgress.AddStatusMessage("Error 300: Error adding key - " + batch[index]->Name + "," +
                                   batch[index]->Value);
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
