#pragma once

namespace nb {

// Sets the process's date and time separators from the system locale's short
// date and time formats (for example '/' and ':', or '.' and ':').
void SetSeparatorsFromLocale();

} // namespace nb
