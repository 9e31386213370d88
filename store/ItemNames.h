#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Names that can be written to the setup file and read back as the same name.
// An item "Topic,Key" becomes the key Key in the section [Topic]; a name that
// the file's text form cannot carry would come back as another name (or take
// other keys with it) after a save and a load, so new items must not have one.

namespace nb {

// Raised by the write boundary of the store for a new item whose name would not
// come back from the setup file as itself; what() names the item and the reason.
class TBadItemName : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Why the name of a new item cannot round-trip through the setup file, or empty
// when it can. The topic (up to the first ',') must not be empty nor hold ']' or a
// control character; the key must not hold '=', ',' or a control character, nor
// start with '[' or ';'; neither may begin or end with a blank. A name without a
// ',' is an item of [General], as the file has always kept it.
std::string ItemNameProblem(std::string_view name);
// The same for a topic that is to be created or renamed to.
std::string TopicNameProblem(std::string_view topic);

// Throws TBadItemName when the name cannot round-trip.
void CheckItemName(std::string_view name);
void CheckTopicName(std::string_view topic);

} // namespace nb
