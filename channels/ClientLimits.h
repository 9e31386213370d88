#pragma once

#include "platform/core/Variant.h"

#include <cstddef>
#include <string>

// What one client may send to NB Setup, the same on every channel. The program
// sets the limits once at start (from the registry's Settings key); the channels
// consult them as calls come in.

namespace nb {

struct TClientLimits {
    // The longest text (a value, a name, a DDE poke's data) a call may carry, in
    // bytes: registry value MaxValueKB, in kibibytes (default 1024).
    std::size_t MaxValueBytes = std::size_t{1} << 20;
};

const TClientLimits& ClientLimits();
void SetClientLimits(const TClientLimits& limits);

// The length of the longest text in value (an array's elements included).
std::size_t LongestText(const TVariant& value);

// Why a text of bytes bytes is refused ("... holds N bytes; NB Setup takes at
// most M ..."), or empty when it is taken. what names the text ("Argument 2 of
// SetSingleItem").
std::string ValueSizeProblem(std::size_t bytes, const std::string& what);

} // namespace nb
