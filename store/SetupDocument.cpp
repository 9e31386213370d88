#include "store/SetupDocument.h"

#include "platform/core/FileDescriptor.h"
#include "platform/core/TextCase.h"
#include "store/ImageItems.h"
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
    // Each section once (a repeated name loads its last occurrence, which holds the
    // same values), in file order. The names are views into the file's text, which
    // erasing a section leaves in place.
    {
        std::vector<std::string_view> sectionNames;
        sectionNames.reserve(image.SectionCount());
        for (const TIniSection* section : image.Sections())
            sectionNames.push_back(section->Name);
        std::unordered_set<const TIniSection*> loaded;
        for (const std::string_view sectionName : sectionNames) {
            TIniSection* section = image.FindSection(sectionName);
            if (!section)
                continue;
            if (section->Empty()) {
                image.EraseSection(sectionName);
                continue;
            }
            if (loaded.insert(section).second)
                items.AddSection(section, sectionName);
        }
    }
    items.List([&] { fProgress.LoadProgress(); }, kKeysBetweenEvents);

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
        fFileIdentity = FileIdentity(fFileName);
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

    EmptyStore(false);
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
    EmptyStore(true);
}

void TSetupDocument::EmptyStore(bool renew) {
    std::vector<TNBDataBase::TAdvised> advised;
    if (Store())
        advised = Store()->Advised();
    if (Store() && !renew)
        Store()->Clear();
    else if (renew)
        CreateStore(512, 512, fServices);
    else
        CreateStore(2048, 1024, fServices);
    if (!advised.empty())
        Store()->SetAutoAdd(true, ""); // as the load sets it: advised items may be missing
    for (const TNBDataBase::TAdvised& item : advised)
        Store()->AdviseStart(item.Name, item.Count);
}

} // namespace nb
