#pragma once

#include "channels/com/ComOwner.h"
#include "platform/core/Variant.h"

#include <string_view>

// Adding objects with their default records, and the short summaries that fill
// the client's list views.

namespace nb {

// Each writes the default record of its key to the store; station, sensor and
// poll group also go to the parameter database, all or nothing: without a
// database they are refused before anything is written, and when the database
// refuses the record the store write is taken back. An empty name, or an object
// that is already there, is refused (TComError) with nothing changed.
void AddStation(IComOwner& owner, std::string_view station);
void AddSensor(IComOwner& owner, std::string_view station, std::string_view sensor);
// The port type is the position of typeText in the port read list (0 when absent).
void AddComPort(IComOwner& owner, std::string_view typeText, std::string_view port);
void AddPollGroup(IComOwner& owner, std::string_view group);
void AddDataStoreGroup(IComOwner& owner, std::string_view group);

// The summaries: an array of texts (Enable as a boolean), or Null when building
// it fails.
TVariant StationListDetails(IComOwner& owner, std::string_view name);
TVariant RtuPortListDetails(IComOwner& owner, std::string_view name);
TVariant MuxPortListDetails(IComOwner& owner, std::string_view name);
TVariant PollGroupListDetails(IComOwner& owner, std::string_view name);
TVariant DataStoreGroupListDetails(IComOwner& owner, std::string_view name);

} // namespace nb
