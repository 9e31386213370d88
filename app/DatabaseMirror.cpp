/*
 * Collects the store's pending changes to database objects and writes them back one object at a
 * time. ValueChanging records the first change of each item, together with its value before that
 * change, and queues one Commit on the event loop. Commit takes the batch under the lock, writes
 * each changed topic once through TParameterTransfer and restores the items of any refused topic.
 * Written lets an object that was stored by other means drop its pending changes. fQuiet keeps the
 * mirror's own restores from being recorded again.
 */
#include "app/DatabaseMirror.h"

#include "db/ParameterTransfer.h"
#include "store/DatabaseHoldings.h"
#include "store/SetupDocument.h"
#include "store/TextHelpers.h"

#include <QMetaObject>

namespace nb {
namespace {

using K = TDatabaseTopicKind;

// Only these five kinds count as database objects; a change to any other topic is ignored.
bool IsObjectTopic(K kind) {
    return kind == K::Station || kind == K::Sensor || kind == K::Decode || kind == K::PollGroup ||
           kind == K::LogInfo;
}

// The lines of one object's write: what it stored is said only with "All
// Messages", why it was refused always.
class TWriteLines : public ITransferProgress {
public:
    // The lines are kept rather than shown, so that WriteObject can decide afterwards whether the
    // status log gets them.
    void AddStatusMessage(std::string_view text) override { Lines.emplace_back(text); }
    void Progress(std::size_t, std::size_t) override {}
    std::vector<std::string> Lines;
};

bool Listed(TSetupAccess& setup, std::string_view name, std::string_view list) {
    std::string value;
    setup.GetSetupValue(list, "", value);
    // A position above zero counts as listed; an empty or missing list never lists a name.
    return ListPosition(name, value) > 0;
}

} // namespace

TDatabaseMirror::TDatabaseMirror(TParameterDatabase& database, const TOperationGuard& guard,
                                 TStatusLog& status, QObject* parent)
    : QObject(parent), fDatabase(database), fGuard(guard), fStatus(status) {}

void TDatabaseMirror::ValueChanging(const TDataItem& item, bool created) {
    // The mirror records nothing while it restores values itself, before a setup is attached,
    // during a long operation or without a database.
    if (fQuiet || !fSetup || fGuard.Busy() || !fDatabase.Connected())
        return;
    std::string_view topicPart, keyPart, topic, key;
    const bool hasKey = item.Parts(topicPart, keyPart);
    SplitItemParts(topicPart, keyPart, hasKey, topic, key);
    if (!IsObjectTopic(ClassifyDatabaseTopic(topic).Kind))
        return;
    std::string name = item.Name();
    std::lock_guard lock(fLock);
    // Only the first change of an item since the last commit is kept, so Previous is the oldest
    // value. For example, an item going A to B, then B to C, records A, and a take-back restores
    // A.
    if (!fChanged.insert(name).second)
        return;
    fChanges.push_back({std::move(name), std::string(topic), std::string(item.Value()), created});
    // At most one commit is queued at a time; Commit clears the flag when it takes the batch.
    if (!fCommitQueued) {
        fCommitQueued = true;
        // A change that no call commits is written once the event loop has it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                std::string error;
                Commit(error);
            },
            Qt::QueuedConnection);
    }
}

void TDatabaseMirror::Written(const std::string& topic) {
    if (fSetup)
        fSetup->Holdings().Hold(topic);
    std::lock_guard lock(fLock);
    // Topics are compared without regard to case, and the erased names leave fChanged too, so
    // later changes to those items are recorded again.
    std::erase_if(fChanges, [&](const TChange& change) {
        if (!EqualNoCase(change.Topic, topic))
            return false;
        fChanged.erase(change.Name);
        return true;
    });
}

bool TDatabaseMirror::Commit(std::string& error) {
    std::vector<TChange> changes;
    {
        std::lock_guard lock(fLock);
        // The batch is taken under the lock and written without it, so changes made during the
        // write start a new batch.
        changes.swap(fChanges);
        fChanged.clear();
        fCommitQueued = false;
    }
    // With no setup or no database, the taken changes are dropped without being written and the
    // call still succeeds.
    if (changes.empty() || !fSetup || !fDatabase.Connected())
        return true;
    std::set<std::string, TLessNoCase> done, refused;
    for (const TChange& change : changes) {
        // Several changed items of one object lead to a single write of that object.
        if (!done.insert(change.Topic).second)
            continue;
        std::string reason;
        if (!WriteObject(change.Topic, reason)) {
            refused.insert(change.Topic);
            // Only the first refused object fills error, and an error the caller passed in is left
            // as it was.
            if (error.empty())
                error = "The parameter database refused the change of " + change.Topic +
                        (reason.empty() ? std::string() : " (" + reason + ")") +
                        "; the change was taken back";
        }
    }
    if (refused.empty())
        return true;
    TakeBack(changes, refused);
    fStatus.AddStatusMessage(error);
    return false;
}

bool TDatabaseMirror::WriteObject(const std::string& topic, std::string& reason) {
    TSetupDocument& setup = *fSetup;
    TWriteLines lines;
    TParameterTransfer transfer(setup, *fDatabase.Server(), lines, &setup.Holdings());
    const TDatabaseTopic object = ClassifyDatabaseTopic(topic);
    const std::string station(object.Station), name(object.Name);
    // Only an object the setup lists is the database's: another one stays in the
    // file, as it always has.
    bool written = true;
    switch (object.Kind) {
    case K::Station:
        if (Listed(setup, station, "General,Stations") ||
            Listed(setup, station, "General,DefaultStations"))
            written = transfer.StoreStationRecord(station);
        break;
    case K::Sensor:
        if (Listed(setup, name, "STATION:" + station + ",Sensors"))
            written = transfer.StoreSensorRecord(station, name);
        break;
    case K::Decode:
        // Decode entries are written whether or not any list names them; the part of the topic
        // before ':' is passed as their prefix.
        written = transfer.StoreDecodeEntry(topic.substr(0, topic.find(':')), station, name);
        break;
    case K::PollGroup:
        if (Listed(setup, name, "RTUServer,PollGroups"))
            written = transfer.StorePollGroup(name);
        break;
    case K::LogInfo:
        if (Listed(setup, station, "General,Stations"))
            written = transfer.StoreLogInfoItems(station);
        break;
    default:
        break;
    }
    // The collected lines are shown when the write failed, or on a success only with "All
    // Messages".
    if (!written || fStatus.AllMessages())
        for (const std::string& line : lines.Lines)
            fStatus.AddStatusMessage(line);
    // The last line the transfer produced becomes the reason in Commit's error.
    if (!written && !lines.Lines.empty())
        reason = lines.Lines.back();
    return written;
}

void TDatabaseMirror::TakeBack(const std::vector<TChange>& changes,
                               const std::set<std::string, TLessNoCase>& refused) {
    // With fQuiet set, ValueChanging ignores the restores below, so they are not queued as new
    // changes.
    fQuiet = true;
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        if (!refused.contains(change->Topic))
            continue;
        // An item the change created is dropped; any other is set back to the value recorded
        // before its first change.
        if (change->Created)
            fSetup->DropItem(change->Name);
        else
            fSetup->SetSetupValue(change->Name, change->Previous);
    }
    fQuiet = false;
}

} // namespace nb
