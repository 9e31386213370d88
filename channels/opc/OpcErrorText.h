#pragma once

#include "platform/core/Variant.h"

#include <string>

namespace nb {

// The text of a data-access code. Codes outside the server's table get the
// system's message for the number (strerror here), with trailing blanks, control
// characters and periods removed; empty when the system has none.
std::string OpcErrorString(HRESULT code);

} // namespace nb
