#include "platform/core/TextCase.h"
#include "store/CopySetupFile.h"
#include "store/SafeFile.h"
#include "store/SetupDocument.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <set>

namespace nb {

void TSetupDocument::MergeModifiedItems(bool clearModified,
                                        const std::vector<std::string>* dropped) {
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
        if (dropped) {
            // Items of one topic are neighbours in the store: test each topic once.
            if (!EqualNoCase(topic, lastTopic)) {
                lastTopic = topic;
                lastDropped =
                    std::binary_search(dropped->begin(), dropped->end(), topic, TLessNoCase());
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

std::vector<std::string> TSetupDocument::TopicsHeldByDatabase(bool& keepStationLists,
                                                              bool& keepPollGroupList) {
    using K = TDatabaseTopicKind;
    std::vector<std::string> dropped;
    // What belongs to several objects is decided once all of them are known: a
    // station's section (its list of sensors) and its tag index stay while one of
    // its sensors stays; the identifier indexes stay while a station stays.
    std::vector<std::string> stations, indexes;
    std::set<std::string, TLessNoCase> stationsWithKeptSensors;
    bool pollGroupKept = false;
    std::string_view runTopic; // a view into the store, valid during the walk
    Store()->ForEach([&](const TDataItem& entry) {
        std::string_view topicPart, keyPart, topic, item;
        const bool hasKey = entry.Parts(topicPart, keyPart);
        SplitItemParts(topicPart, keyPart, hasKey, topic, item);
        if (!runTopic.empty() && EqualNoCase(topic, runTopic))
            return;
        runTopic = topic;
        const TDatabaseTopic kind = ClassifyDatabaseTopic(topic);
        switch (kind.Kind) {
        case K::None:
            return;
        case K::Station:
        case K::TagInfo:
            stations.emplace_back(topic);
            return;
        case K::Index:
            indexes.emplace_back(topic);
            return;
        case K::Other:
            if (fHoldings.ReadComplete())
                dropped.emplace_back(topic);
            return;
        default:
            break;
        }
        if (fHoldings.Holds(topic))
            dropped.emplace_back(topic);
        else if (kind.Kind == K::Sensor)
            stationsWithKeptSensors.emplace(kind.Station);
        else if (kind.Kind == K::PollGroup)
            pollGroupKept = true;
    });
    bool stationKept = false;
    for (const std::string& topic : stations) {
        const TDatabaseTopic kind = ClassifyDatabaseTopic(topic);
        const std::string station = std::string(kind.Station);
        if (fHoldings.Holds("STATION:" + station) && !stationsWithKeptSensors.contains(station))
            dropped.push_back(topic);
        else if (kind.Kind == K::Station)
            stationKept = true;
    }
    if (fHoldings.ReadComplete() && !stationKept)
        dropped.insert(dropped.end(), indexes.begin(), indexes.end());
    keepStationLists = stationKept || !fHoldings.ReadComplete();
    keepPollGroupList = pollGroupKept || !fHoldings.ReadComplete();
    std::sort(dropped.begin(), dropped.end(), TLessNoCase());
    return dropped;
}

void TSetupDocument::DropDatabaseSections(const std::vector<std::string>& dropped,
                                          bool keepStationLists, bool keepPollGroupList) {
    TMemIniFile& image = Image();
    for (const std::string& topic : dropped)
        while (image.SectionExists(topic))
            image.EraseSection(topic);
    if (fHoldings.ReadComplete())
        for (const char* key : {"DataSource", "DataFiles", "DataLimit", "TimeTag", "RealTime"})
            image.DeleteKey("DataServer", key);
    if (!keepStationLists) {
        image.DeleteKey("General", "Stations");
        image.DeleteKey("General", "DefaultStations");
    }
    if (!keepPollGroupList)
        image.DeleteKey("RtuServer", "PollGroups");
}

void TSetupDocument::HoldEveryDatabaseObject() {
    std::string_view runTopic;
    Store()->ForEach([&](const TDataItem& entry) {
        std::string_view topicPart, keyPart, topic, item;
        const bool hasKey = entry.Parts(topicPart, keyPart);
        SplitItemParts(topicPart, keyPart, hasKey, topic, item);
        if (runTopic.empty() || !EqualNoCase(topic, runTopic)) {
            runTopic = topic;
            fHoldings.Hold(topic);
        }
    });
    fHoldings.SetReadComplete(true);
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
    // Another program (an administrator's editor) may change the file at any
    // moment, also while this save runs: the file is replaced only while it is
    // still the one NB Setup read or wrote (but by the operator's File Save). An
    // edit is kept, and what NB Setup holds goes beside it, so that neither is lost.
    TSafeWriteOptions options;
    if (fileName == fFileName)
        options.BackupPath = BackupFileName(fFileName);
    if (!byOperator)
        options.Expected = fFileIdentity;
    options.AsidePath = AsideFileName();
    const TSafeWriteResult written = WriteFileSafely(fFileName, Image().GetText(), options);
    if (written.Outcome == TSafeWriteOutcome::SetAside)
        return SaveFailed(
            "Setup file " + fFileName +
            " was changed by another program since NB Setup read it and is not "
            "overwritten; " +
            (written.Error.empty()
                 ? "NB Setup's setup was written to " + options.AsidePath
                 : "NB Setup's setup could not be written aside (" + written.Error + ")") +
            (written.Kept.empty() ? std::string()
                                  : "; a later file of that program was kept as " + written.Kept) +
            ". Load the file again to take the change, or save with File Save "
            "to replace it");
    if (written.Outcome == TSafeWriteOutcome::Failed)
        return SaveFailed("Unable to write " + fFileName + " - " + written.Error);
    fFileIdentity = written.Identity;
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
    // Only the objects a database holds may leave the file; before version 3 the
    // file is the only copy of all of them.
    if (version != "3") {
        MergeModifiedItems(false, nullptr);
        return;
    }
    bool keepStationLists = true, keepPollGroupList = true;
    const std::vector<std::string> dropped =
        TopicsHeldByDatabase(keepStationLists, keepPollGroupList);
    MergeModifiedItems(false, &dropped);
    DropDatabaseSections(dropped, keepStationLists, keepPollGroupList);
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
        MergeModifiedItems(true, nullptr);
        SetSetupValue("General,Version", version);
    });
}

} // namespace nb
