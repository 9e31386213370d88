#pragma once

#include "tools/CtlCommands.h"

// The account commands (user add, list, remove).

namespace nb::ctl {

int UserAdd(TClient& client, const std::vector<std::string>& args, const TOptions& options);
int UserList(TClient& client, const std::vector<std::string>& args, const TOptions& options);
int UserRemove(TClient& client, const std::vector<std::string>& args, const TOptions& options);

} // namespace nb::ctl
