// Conversion between the system code page (the locale's character set) and
// UTF-16, the tool's wide text. It never fails: bytes the character set does
// not define become U+FFFD, characters it cannot hold become '?'.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), for
// example "UTF-8" or "ISO-8859-1"; "ANSI_X3.4-1968" for the C locale.
std::string system_code_page();

std::u16string system_cp_to_utf16(std::string_view text);
std::string utf16_to_system_cp(std::u16string_view text);

// The same with a character set named by the caller. An unknown character
// set is treated as ASCII.
std::u16string to_utf16(std::string_view text, const std::string& charset);
std::string from_utf16(std::u16string_view text, const std::string& charset);

}  // namespace platform
