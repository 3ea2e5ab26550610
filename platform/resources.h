// String resources of a module, looked up by language: the stand-in for the
// platform's resource section, which the build fills from the string tables.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// One string-table block of one language. It holds the 16 strings whose id
// divided by 16 is number - 1, in id order; each string is a length unit
// followed by that many UTF-16 units, and a length of 0 is an absent string.
struct StringBlock {
  std::uint16_t lang;
  std::uint16_t number;
  const char16_t* data;
  std::uint32_t units;
};

// A module's blocks, sorted by language, then block number.
struct ResourceModule {
  const StringBlock* blocks;
  std::size_t count;
};

// The block `number` in exactly the language `lang` (no other language is
// tried), or null.
const StringBlock* find_string_block(const ResourceModule& module, std::uint16_t lang,
                                     std::uint16_t number) noexcept;

}  // namespace platform
