#pragma once

#include "tools/CtlCommands.h"

// watch ITEM...: prints each change of the items as it happens, until Ctrl-C.

namespace nb::ctl {

int Watch(TClient& client, const std::vector<std::string>& args, const TOptions& options);

} // namespace nb::ctl
