#pragma once

#include "store/SetupAccess.h"

#include <stdexcept>
#include <string>
#include <string_view>

// Deleting and renaming whole objects and single items everywhere in the setup:
// their own topics in the store and the file image, and their names inside the
// comma-separated lists of other items. Each walk passes over the store once and
// applies its removals in one compaction, so an edit costs O(n) however much it
// removes.

namespace nb {

// Raised by a database step when no parameter database is connected.
class TNoDataServer : public std::runtime_error {
public:
    TNoDataServer() : std::runtime_error("No parameter database is connected.") {}
};

// What the editing operations need beyond the store: the parameter database's
// deletes (false when the database refuses; TNoDataServer without a database) and
// the DDE server's item list.
class IEditHost {
public:
    virtual ~IEditHost() = default;
    virtual bool DatabaseDeleteStation(std::string_view station) = 0;
    virtual bool DatabaseDeleteSensor(std::string_view station, std::string_view sensor) = 0;
    virtual bool DatabaseDeletePollGroup(std::string_view group) = 0;
    // Removes a full item name from the DDE server's items of topic DATA.
    virtual void RemoveDdeItem(std::string_view name) = 0;
};

// The list with every element equal to name (ignoring case) left out; dropped
// tells whether one was.
std::string FilterList(std::string_view list, std::string_view name, bool& dropped);

// Topic "*": the item in every topic; item "*": the whole topic; otherwise the
// one item. Always true.
bool DeleteTopicItem(TSetupAccess& access, IEditHost& host, std::string_view topic,
                     std::string_view item);
// Moves every item of oldTopic to newTopic and replaces oldTopic in every list.
// False, changing nothing, when either name is empty or blank; TBadItemName for a
// new name that the setup file cannot carry.
bool RenameTopic(TSetupAccess& access, IEditHost& host, std::string_view oldTopic,
                 std::string_view newTopic);
// False when the database refuses; then nothing changes.
bool DeleteStation(TSetupAccess& access, IEditHost& host, std::string_view station);
bool DeleteSensor(TSetupAccess& access, IEditHost& host, std::string_view station,
                  std::string_view sensor);
bool DeleteComPort(TSetupAccess& access, IEditHost& host, std::string_view port);
bool DeletePollGroup(TSetupAccess& access, IEditHost& host, std::string_view group);
bool DeleteDataStoreGroup(TSetupAccess& access, std::string_view group);

} // namespace nb
