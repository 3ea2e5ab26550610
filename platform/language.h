// The system's default language as a 16-bit language identifier
// (primary language in the low ten bits, sub-language above: 0x0409 is
// English, United States).
#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

// From the first set of LC_ALL, LC_MESSAGES and LANG.
std::uint16_t system_default_lang_id();

// For one locale name such as "de_AT.UTF-8@euro". "C", "POSIX", an empty
// name and languages the tool has no texts for give English, 0x0409.
std::uint16_t lang_id_from_locale(std::string_view locale);

constexpr std::uint16_t primary_lang(std::uint16_t lang_id) { return lang_id & 0x3FF; }

}  // namespace platform
