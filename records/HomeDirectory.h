#pragma once

#include <string>

namespace nb {

// The suite's home directory, ending with '/': path defaults of the records are
// built from it. Start-up sets it; until then it is the current directory.
std::string HomeDirectory();
void SetHomeDirectory(std::string directory);

} // namespace nb
