#include "platform/core/TextCase.h"
#include "store/CopySetupFile.h"
#include "store/SafeFile.h"
#include "store/SetupDocument.h"

#include <exception>
#include <functional>

namespace nb {
namespace {

// Topics whose parameters live in the parameter database: a topic whose upper-
// cased name contains any of these words is not written to the file.
bool IsDatabaseTopic(std::string_view topic) {
    static constexpr std::string_view kWords[] = {"STATION",   "SENSOR", "LOGINFO", "TAGINFO",
                                                  "POLLGROUP", "GOES",   "UNITS",   "SATID",
                                                  "MBDEVID",   "SMSID"};
    const std::string upper = ToUpperAscii(topic);
    for (std::string_view word : kWords)
        if (upper.find(word) != std::string::npos)
            return true;
    return false;
}

} // namespace

void TSetupDocument::MergeModifiedItems(bool clearModified, bool skipDroppedTopics) {
    TMemIniFile& image = Image();
    // Topics, keys and values are views into the store, which does not change
    // during the walk.
    std::string_view lastTopic;
    bool lastDropped = false;
    // The writes go to the image a topic at a time (items of one topic are
    // neighbours in the store): a section whose lines already say what is written
    // is left as read.
    std::string_view runTopic;
    std::vector<TIniWrite> writes;
    auto flush = [&] {
        if (!writes.empty())
            image.WriteSection(runTopic, writes);
        writes.clear();
    };
    Store()->ForEach([&](TDataItem& entry) {
        if (!entry.Modified())
            return;
        std::string_view topicPart, keyPart, topic, item;
        const bool hasKey = entry.Parts(topicPart, keyPart);
        SplitItemParts(topicPart, keyPart, hasKey, topic, item);
        if (skipDroppedTopics) {
            // Items of one topic are neighbours in the store: test each topic once.
            if (!EqualNoCase(topic, lastTopic)) {
                lastTopic = topic;
                lastDropped = IsDatabaseTopic(topic);
            }
            // Writing into a section that the save then erases changes nothing.
            if (lastDropped)
                return;
        }
        if (topic != runTopic) {
            flush();
            runTopic = topic;
        }
        const std::string_view value = entry.Value();
        writes.push_back(TIniWrite{item, value, value.empty()});
        if (clearModified)
            entry.SetModified(false);
    });
    flush();
}

void TSetupDocument::DropDatabaseSections() {
    TMemIniFile& image = Image();
    // One erase per item of such a topic, each taking the last occurrence. Items of
    // a topic are neighbours in the store, so the topics are taken run by run.
    std::string_view runTopic; // a view into the store, which the erases leave alone
    std::size_t runLength = 0;
    auto eraseRun = [&] {
        if (runLength == 0 || !IsDatabaseTopic(runTopic))
            return;
        for (std::size_t i = 0; i < runLength && image.SectionExists(runTopic); ++i)
            image.EraseSection(runTopic);
    };
    Store()->ForEach([&](const TDataItem& entry) {
        std::string_view topicPart, keyPart, topic, item;
        const bool hasKey = entry.Parts(topicPart, keyPart);
        SplitItemParts(topicPart, keyPart, hasKey, topic, item);
        if (runLength > 0 && EqualNoCase(topic, runTopic)) {
            ++runLength;
            return;
        }
        eraseRun();
        runTopic = topic;
        runLength = 1;
    });
    eraseRun();
    for (const char* key : {"DataSource", "DataFiles", "DataLimit", "TimeTag", "RealTime"})
        image.DeleteKey("DataServer", key);
    image.DeleteKey("General", "Stations");
    image.DeleteKey("General", "DefaultStations");
    image.DeleteKey("RtuServer", "PollGroups");
}

bool TSetupDocument::SaveFailed(std::string reason) {
    fLastSaveError = std::move(reason);
    fProgress.AddStatusMessage(fLastSaveError);
    return false;
}

bool TSetupDocument::WriteImage(const std::string& fileName, bool byOperator) {
    if (fFileState == TFileState::Unreadable)
        return SaveFailed("Setup file " + fFileName +
                          " could not be read at load and is not overwritten");
    if (fFileState == TFileState::PartlyRead && !byOperator)
        return SaveFailed("Setup file " + fFileName +
                          " was only partly read at load and is not overwritten until it is "
                          "loaded again or saved with File Save");
    std::string error;
    if (!byOperator && ChangedOnDisk()) {
        // Another program (an administrator's editor) changed the file: its edit is
        // kept, and what NB Setup holds goes beside it, so that neither is lost.
        const std::string aside = AsideFileName();
        const bool setAside = WriteFileSafely(aside, Image().GetText(), "", error);
        return SaveFailed("Setup file " + fFileName +
                          " was changed by another program since NB Setup read it and is not "
                          "overwritten; " +
                          (setAside
                               ? "NB Setup's setup was written to " + aside
                               : "NB Setup's setup could not be written aside (" + error + ")") +
                          ". Load the file again to take the change, or save with File Save "
                          "to replace it");
    }
    const std::string backup = fileName == fFileName ? BackupFileName(fFileName) : std::string();
    if (!WriteFileSafely(fFileName, Image().GetText(), backup, error))
        return SaveFailed("Unable to write " + fFileName + " - " + error);
    fFileIdentity = FileIdentity(fFileName);
    // The operator saved what the store holds: the file is whole again.
    fFileState = TFileState::Read;
    if (fileName != fFileName) {
        if (const int code = CopySetupFile(fFileName, fileName); code != kCopyOk)
            return SaveFailed("Unable to copy " + fFileName + " to " + fileName + " (error " +
                              std::to_string(code) + ")");
    }
    return true;
}

bool TSetupDocument::ChangedOnDisk() const {
    const TFileIdentity now = FileIdentity(fFileName);
    return fFileIdentity.Exists && now.Exists && !(now == fFileIdentity);
}

bool TSetupDocument::RunSave(const std::string& fileName,
                             const std::function<void(const std::string&)>& merge,
                             bool byOperator) {
    fLastSaveError.clear();
    if (fileName.empty())
        return true;
    if (fLoading)
        return SaveFailed("The setup is being loaded; " + fileName + " was not saved");
    if (!Store())
        return SaveFailed("No setup is loaded; " + fileName + " was not saved");
    try {
        std::string version;
        GetSetupValue("General,Version", "3", version);
        merge(version);
        return WriteImage(fileName, byOperator);
    } catch (const std::exception& error) {
        return SaveFailed("Unable to save " + fileName + " - " + error.what());
    }
}

void TSetupDocument::MergeForSave(const std::string& version) {
    // Only a database that holds them lets the file lose these sections; before
    // version 3, or without a connected database, the file is their only copy.
    const bool dropDatabaseTopics = version == "3" && fRecordsInDatabase;
    MergeModifiedItems(false, dropDatabaseTopics);
    if (dropDatabaseTopics)
        DropDatabaseSections();
}

bool TSetupDocument::SaveSetup(const std::string& fileName) {
    return RunSave(fileName, [this](const std::string& version) { MergeForSave(version); });
}

bool TSetupDocument::SaveSetupByOperator(const std::string& fileName) {
    return RunSave(
        fileName, [this](const std::string& version) { MergeForSave(version); }, true);
}

bool TSetupDocument::SaveSetupVersion2(const std::string& fileName) {
    return RunSave(fileName, [this](const std::string& version) {
        SetSetupValue("General,Version", "2");
        MergeModifiedItems(true, false);
        SetSetupValue("General,Version", version);
    });
}

} // namespace nb
