/*
 * Finds a string block by binary search; the result points into the module's own array, so nothing
 * is copied or freed.
 */
#include "platform/resources.h"

#include <algorithm>

namespace platform {

const StringBlock* find_string_block(const ResourceModule& module, std::uint16_t lang,
                                     std::uint16_t number) noexcept {
  const StringBlock* end = module.blocks + module.count;
  const StringBlock* it = std::lower_bound(
      module.blocks, end, std::pair{lang, number}, [](const StringBlock& block, auto key) {
        return block.lang != key.first ? block.lang < key.first : block.number < key.second;
      });
  // lower_bound stops at the first block not below the key, which may be another one.
  if (it == end || it->lang != lang || it->number != number) return nullptr;
  return it;
}

}  // namespace platform
