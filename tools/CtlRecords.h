#pragma once

#include "tools/CtlCommands.h"

// record KIND [KEY...] prints a record as JSON, with its field names; record set
// KIND [KEY...] reads JSON on standard input and changes only the fields given.

namespace nb::ctl {

int Record(TClient& client, const std::vector<std::string>& args, const TOptions& options);
int RecordSet(TClient& client, const std::vector<std::string>& args, const TOptions& options);
// The kinds with their keys, for help texts; the kinds alone.
std::string RecordKinds();
std::vector<std::string> RecordKindNames();

} // namespace nb::ctl
