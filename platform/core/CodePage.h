#pragma once

#include <string>
#include <string_view>

// The code page of the setup's text. The store keeps the bytes of the setup file;
// the client channels carry Unicode, converted at their boundary with this one
// process-wide code page: UTF-8 (the default), or Windows-1252 for setup files
// brought from Windows.

namespace nb {

enum class TCodePage { Utf8, Windows1252 };

TCodePage GetCodePage();
void SetCodePage(TCodePage codePage);
// "UTF-8" or "1252" (also "Windows-1252", "CP1252", any letter case); false for
// anything else, leaving the code page as it is.
bool SetCodePageByName(std::string_view name);

// Store bytes to UTF-8: with Windows-1252 every byte maps to its character; with
// UTF-8 the bytes pass unchanged (sequences that are not UTF-8 are the caller's
// to replace).
std::string StoreBytesToUtf8(std::string_view bytes);
// UTF-8 to store bytes: with Windows-1252 a character the code page lacks becomes
// '?'.
std::string Utf8ToStoreBytes(std::string_view utf8);
// Whether the bytes are text in the code page, so that StoreBytesToUtf8 gives
// their characters unchanged: always with Windows-1252; with UTF-8 only for
// well-formed UTF-8 (no stray, overlong or surrogate sequences). where is the
// offset of the first byte that is not, when they are not.
bool IsStoreText(std::string_view bytes, std::size_t* where = nullptr);
// The code page as the registry's CodePage names it: "UTF-8" or "1252".
std::string_view CodePageName();

} // namespace nb
