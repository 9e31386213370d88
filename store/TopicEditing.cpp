/*
 * Deletes and renames stations, sensors, COM ports, groups, topics and single items across the
 * setup store and its file image. Each public function first takes a Snapshot of the items it may
 * touch in one pass over the store. It then queues its decisions in a TEdits and calls Apply once
 * at the end, where store removals happen in a single DeleteWhere compaction, followed by modified
 * marks and new values. Image sections and keys are erased at once, as the edits are queued. Where
 * a database step on the IEditHost exists, it runs first, so a refusal returns before store or
 * image change.
 */
#include "store/TopicEditing.h"

#include "platform/core/TextCase.h"
#include "store/Formatter.h"
#include "store/ItemNames.h"
#include "store/Scanner.h"
#include "store/TextHelpers.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace nb {
namespace {

// A snapshot of one item, taken by a walk before it changes anything. Item stays
// valid until the walk's edits are applied (the store is not changed before).
struct TSeen {
    // Name and Value are owned copies, so they still hold once Apply changes items and the store
    // may move the texts it keeps.
    std::string Name, Value;
    // Stays 0 in entries queued by Set, which are written by name and never dropped by handle.
    std::uint32_t Item = 0; // its handle
};

// Returns the items for which wanted is true, in one ForEach over the whole store; empty when no
// store is connected.
std::vector<TSeen> Snapshot(TSetupAccess& access,
                            const std::function<bool(const TDataItem&)>& wanted) {
    std::vector<TSeen> seen;
    if (TNBSetupDatabase* store = access.Store())
        store->ForEach([&](TDataItem& item) {
            if (wanted(item))
                seen.push_back(TSeen{item.Name(), std::string(item.Value()), item.Handle()});
        });
    return seen;
}

// The item's name, in a buffer that the next call reuses: the walks ask it of
// every item of the store.
std::string_view NameOf(const TDataItem& item) {
    // Reusing one buffer per thread spares building a fresh string for each item; a caller must
    // use the view before its next NameOf call on the same thread, as the predicates do by handing
    // it straight to Contains, SplitItemName or IsDataFiles.
    thread_local std::string name;
    item.NameInto(name);
    return name;
}

// The text contains the name, ignoring case.
bool Contains(std::string_view text, std::string_view name) {
    // A plain substring test: S1 also matches S10, so the walks use it only to pick candidates and
    // then compare whole name parts or list elements with EqualNoCase.
    return FindNoCase(text, name) != std::string_view::npos;
}

// The edits a walk decided on, applied at its end: removals in one compaction.
class TEdits {
public:
    // Only store removals, modified marks and sets wait for Apply; DeleteKey and EraseSection
    // change the file image immediately.
    explicit TEdits(TSetupAccess& access) : fAccess(access) {}

    // Drop: the key leaves the image and the item the store.
    void Drop(const TSeen& seen) {
        // Apply finds the store item again by its snapshot handle.
        DeleteKey(seen.Name);
        fDroppedItems.insert(seen.Item);
    }
    // With no snapshot handle, Apply matches the item by name; both sides are upper-cased, so
    // "station:s1,x" and "STATION:S1,X" meet.
    void DropNamed(const std::string& name) {
        DeleteKey(name);
        fDroppedNames.insert(ToUpperAscii(name));
    }
    // Remove: a drop that also takes the name from the DDE server's items.
    void Remove(IEditHost& host, const TSeen& seen) {
        host.RemoveDdeItem(seen.Name);
        Drop(seen);
    }
    void EraseSection(std::string_view topic) {
        // Skipping an absent section lets two steps erase the same topic, as DeleteComPort and
        // then DeleteTopicItem do.
        if (fAccess.Image().SectionExists(topic))
            fAccess.Image().EraseSection(topic);
    }
    // A list value without name: stored, or the item dropped when nothing is left.
    void FilterOrDrop(const TSeen& seen, std::string_view name) {
        bool dropped = false;
        // E.g. value "TPL,S1,S2" and name "s1" give "TPL,S2" with dropped true: the item is marked
        // modified and queued as a set. A list that lacked name is still queued, unchanged.
        std::string filtered = FilterList(seen.Value, name, dropped);
        if (dropped)
            fModified.push_back(seen.Name);
        // A value of "S1" alone filters to empty, and the item is dropped rather than kept blank.
        if (filtered.empty())
            Drop(seen);
        else
            fSets.push_back(TSeen{seen.Name, std::move(filtered)});
    }
    void Set(std::string name, std::string value) {
        fSets.push_back(TSeen{std::move(name), std::move(value)});
    }
    void MarkModified(const std::string& name) { fModified.push_back(name); }

    // Removals run first, while the snapshot handles still name the items they were taken from;
    // the sets follow, since SetSetupValue may add or change items.
    void Apply() {
        TNBSetupDatabase* store = fAccess.Store();
        if (!store)
            return;
        // The check on fDroppedNames spares upper-casing every name when only handles are queued.
        if (!fDroppedItems.empty() || !fDroppedNames.empty())
            store->DeleteWhere([&](const TDataItem& item) {
                return fDroppedItems.count(item.Handle()) > 0 ||
                       (!fDroppedNames.empty() &&
                        fDroppedNames.count(ToUpperAscii(item.Name())) > 0);
            });
        for (const std::string& name : fModified)
            store->SetModified(name, true);
        for (const TSeen& set : fSets)
            fAccess.SetSetupValue(set.Name, set.Value);
    }

private:
    // Only the topic and item parts count: "STATION:S1,LongName" deletes key LongName in section
    // STATION:S1.
    void DeleteKey(const std::string& name) {
        std::string topic, item, normalised;
        SplitItemName(name, topic, item, normalised);
        fAccess.Image().DeleteKey(topic, item);
    }

    TSetupAccess& fAccess;
    // Handles of snapshot items to remove.
    std::unordered_set<std::uint32_t> fDroppedItems;
    // Upper-cased full names of items to remove.
    std::unordered_set<std::string> fDroppedNames;
    // Names given to SetModified after the removals.
    std::vector<std::string> fModified;
    // Name and value pairs written through SetSetupValue last, in queue order.
    std::vector<TSeen> fSets;
};

// Splits a name's topic "%s:%s:%s" into its kind and two identifiers.
void TopicParts(const std::string& name, std::string& topic, std::string& first,
                std::string& second) {
    // E.g. "SENSOR:S1:WL,Units" gives topic SENSOR:S1:WL, kind SENSOR, first S1 and second WL.
    std::string item, normalised, kind;
    SplitItemName(name, topic, item, normalised);
    ScanText(topic, "%s:%s:%s", &kind, &first, &second);
}

bool IsDataFiles(std::string_view name) {
    // Left out of the station and sensor walks, so its value keeps station names.
    return EqualNoCase(name, "DataServer,DataFiles");
}

// Removes group from the list item listName, not copying a template's list into
// the topic.
void RemoveFromGroupList(TSetupAccess& access, std::string_view listName, std::string_view group) {
    std::string list;
    bool fromTemplate = false;
    access.GetSetupValue(listName, "", list, &fromTemplate);
    // 0 means group is not in the list: nothing is written, and the value stays where it was read
    // from.
    if (ListPosition(group, list) == 0)
        return;
    ListRemove(group, list);
    access.SetSetupValue(listName, list, fromTemplate);
}

} // namespace

std::string FilterList(std::string_view list, std::string_view name, bool& dropped) {
    dropped = false;
    std::string kept;
    // Elements are compared whole: taking "S1" from "S1,S10" keeps "S10" and sets dropped.
    for (const std::string& element : ListElements(list)) {
        if (EqualNoCase(element, name))
            dropped = true;
        else
            FormatAppend(kept, "%P", element);
    }
    return kept;
}

bool DeleteTopicItem(TSetupAccess& access, IEditHost& host, std::string_view topic,
                     std::string_view item) {
    TEdits edits(access);
    // Topic "*" is tested first, so topic and item both "*" match only items whose item part is
    // "*" itself.
    if (topic == "*") {
        for (const TSeen& seen : Snapshot(access, [&](const TDataItem& i) {
                 std::string t, part, n;
                 SplitItemName(NameOf(i), t, part, n);
                 return EqualNoCase(part, item);
             }))
            edits.Remove(host, seen);
    } else if (item == "*") {
        // The image section goes at once; the walk then finds the store items of that topic.
        edits.EraseSection(topic);
        for (const TSeen& seen : Snapshot(access, [&](const TDataItem& i) {
                 std::string t, part, n;
                 SplitItemName(NameOf(i), t, part, n);
                 return EqualNoCase(t, topic);
             }))
            edits.Remove(host, seen);
    } else {
        // A single named item needs no walk: Apply removes it by name, and a name the store lacks
        // matches nothing in the compaction.
        const std::string name = FormatText("%P%P", topic, item);
        host.RemoveDdeItem(name);
        edits.DropNamed(name);
    }
    edits.Apply();
    return true;
}

bool RenameTopic(TSetupAccess& access, IEditHost& host, std::string_view oldTopic,
                 std::string_view newTopic) {
    // The empty name is an element of every list with an empty element.
    if (TrimBlanks(oldTopic).empty() || TrimBlanks(newTopic).empty())
        return false;
    // Runs before any change, so a new name it rejects leaves store and image as they were.
    CheckTopicName(newTopic);
    TEdits edits(access);
    edits.EraseSection(oldTopic);
    std::vector<std::string> movedParts;
    for (const TSeen& seen : Snapshot(access, [&](const TDataItem& i) {
             // Candidates hold oldTopic anywhere in name or value; exact tests on topic and list
             // elements follow.
             return Contains(NameOf(i), oldTopic) || Contains(i.Value(), oldTopic);
         })) {
        std::string topic, item, normalised;
        SplitItemName(seen.Name, topic, item, normalised);
        // Items of the old topic are moved by Rename below, not rebuilt: only their item parts are
        // kept, to fix marks, DDE items and image keys afterwards.
        if (EqualNoCase(topic, oldTopic)) {
            movedParts.push_back(item);
            continue;
        }
        // An item whose name merely contains oldTopic as text is left alone unless its value holds
        // it too.
        if (!Contains(seen.Value, oldTopic))
            continue;
        bool replaced = false;
        std::string rebuilt;
        // E.g. value "S1,S10", renaming S1 to S3, gives "S3,S10". A value that held the text
        // without a matching element is still set, to the same list.
        for (const std::string& element : ListElements(seen.Value)) {
            const bool match = EqualNoCase(element, oldTopic);
            replaced |= match;
            FormatAppend(rebuilt, "%P", match ? newTopic : std::string_view(element));
        }
        if (replaced)
            edits.MarkModified(seen.Name);
        edits.Set(seen.Name, rebuilt);
    }
    // The items of the old topic are filed under the new one, keeping their values
    // and links, then marked for saving.
    if (TNBSetupDatabase* store = access.Store())
        store->Rename([&](const TDataItem& i, std::string& newName) {
            std::string topic, item, normalised;
            SplitItemName(NameOf(i), topic, item, normalised);
            if (!EqualNoCase(topic, oldTopic))
                return false;
            newName = item.empty() ? std::string(newTopic) : FormatText("%P%P", newTopic, item);
            return true;
        });
    // After the store rename, each moved item's new name is marked for saving, and its old name
    // leaves the DDE items and the image.
    for (const std::string& item : movedParts) {
        const std::string newName =
            item.empty() ? std::string(newTopic) : FormatText("%P%P", newTopic, item);
        edits.MarkModified(newName);
        host.RemoveDdeItem(FormatText("%P%P", oldTopic, item));
        access.Image().DeleteKey(oldTopic, item);
    }
    edits.Apply();
    return true;
}

bool DeleteStation(TSetupAccess& access, IEditHost& host, std::string_view station) {
    // On refusal, false returns before store or image are touched.
    if (!host.DatabaseDeleteStation(station))
        return false;
    TEdits edits(access);
    // E.g. "Station:S1", "Taginfo:S1" and "Loginfo:S1".
    for (const char* prefix : {"Station:", "Taginfo:", "Loginfo:"})
        edits.EraseSection(std::string(prefix) + std::string(station));
    for (const TSeen& seen : Snapshot(access, [&](const TDataItem& i) {
             return (Contains(NameOf(i), station) || Contains(i.Value(), station)) &&
                    !IsDataFiles(NameOf(i));
         })) {
        // Names without a colon are lists such as General,Stations: the station leaves them, and
        // the item goes when it was the only element.
        if (seen.Name.find(':') == std::string::npos) {
            edits.FilterOrDrop(seen, station);
            continue;
        }
        std::string topic, first, second;
        TopicParts(seen.Name, topic, first, second);
        // Topics whose first identifier is the station belong to it, so section and item go whole;
        // other topics only lose the station from their lists.
        if (EqualNoCase(first, station)) {
            edits.EraseSection(topic);
            edits.Drop(seen);
        } else if (Contains(seen.Value, station)) {
            edits.FilterOrDrop(seen, station);
        }
    }
    edits.Apply();
    return true;
}

bool DeleteSensor(TSetupAccess& access, IEditHost& host, std::string_view station,
                  std::string_view sensor) {
    if (!host.DatabaseDeleteSensor(station, sensor))
        return false;
    TEdits edits(access);
    // Candidates are picked by the station's name, so an item naming only the sensor is not seen.
    for (const TSeen& seen : Snapshot(access, [&](const TDataItem& i) {
             return (Contains(NameOf(i), station) || Contains(i.Value(), station)) &&
                    !IsDataFiles(NameOf(i));
         })) {
        // Colon-less lists lose the sensor's name, whatever station they concern.
        if (seen.Name.find(':') == std::string::npos) {
            edits.FilterOrDrop(seen, sensor);
            continue;
        }
        std::string topic, first, second;
        TopicParts(seen.Name, topic, first, second);
        if (!EqualNoCase(first, station))
            continue;
        // E.g. sensor WL of S1: SENSOR:S1:WL goes whole, while STATION:S1,Sensors "WL,RAIN"
        // becomes "RAIN".
        if (EqualNoCase(second, sensor)) {
            edits.EraseSection(topic);
            edits.Drop(seen);
        } else if (Contains(seen.Value, sensor)) {
            edits.FilterOrDrop(seen, sensor);
        }
    }
    edits.Apply();
    return true;
}

bool DeleteComPort(TSetupAccess& access, IEditHost& host, std::string_view port) {
    TEdits edits(access);
    // No database step here; this Apply has nothing queued, as the section is already gone from
    // the image.
    edits.EraseSection(port);
    edits.Apply();
    // Removes every item of the port's topic with its own walk and compaction; its result is
    // always true and goes unchecked.
    DeleteTopicItem(access, host, port, "*");
    // A second walk over the store after those removals, so the port's own items are no longer
    // candidates.
    TEdits lists(access);
    for (const TSeen& seen :
         Snapshot(access, [&](const TDataItem& i) { return Contains(i.Value(), port); })) {
        bool dropped = false;
        std::string filtered = FilterList(seen.Value, port, dropped);
        if (dropped)
            lists.MarkModified(seen.Name);
        // E.g. a value of only the port becomes an empty value, not a dropped item.
        lists.Set(seen.Name, std::move(filtered)); // kept even when empty
    }
    lists.Apply();
    return true;
}

bool DeletePollGroup(TSetupAccess& access, IEditHost& host, std::string_view group) {
    // On refusal, false returns with nothing changed.
    if (!host.DatabaseDeletePollGroup(group))
        return false;
    TEdits edits(access);
    edits.EraseSection("PollGroup:" + std::string(group));
    // Nothing is queued; only the image section was erased.
    edits.Apply();
    RemoveFromGroupList(access, "RtuServer,PollGroups", group);
    return true;
}

bool DeleteDataStoreGroup(TSetupAccess& access, std::string_view group) {
    TEdits edits(access);
    edits.EraseSection("DataStoreGroup:" + std::string(group));
    edits.Apply();
    // No database step, so the result is always true.
    RemoveFromGroupList(access, "DataServer,StoreGroups", group);
    return true;
}

} // namespace nb
