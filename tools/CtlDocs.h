#pragma once

#include <ostream>

// nbsetupctl's manual page and bash completion, written from its table of
// commands so that neither can fall behind it.

namespace nb::ctl {

void WriteManPage(std::ostream& out);
void WriteBashCompletion(std::ostream& out);

} // namespace nb::ctl
