/*
 * Looks up the program's texts in string tables stored as blocks of 16 entries, each entry a
 * length followed by its characters. FindEntry locates the text in place; the loaders copy it,
 * either into a caller's buffer or into a string.
 */
#include "updater/engine/res_string.h"

#include <algorithm>

#include "platform/resources.h"
#include "updater/strings/program_strings.h"

std::uint16_t g_UILangID = 0;
std::uint16_t g_StartupLangID = 0;

namespace {

// The entry for `id` inside its block, or an empty view when absent. The
// lengths are checked against the block, so a damaged table cannot make us
// read past it.
std::u16string_view FindEntry(const platform::ResourceModule& module, std::uint16_t lang,
                              unsigned id) {
  // Larger ids would be cut by the 16-bit cast of the block number and could land in a wrong
  // block.
  if (id > 0xFFFF) return {};
  // Id 35 is in block 35 / 16 + 1 = 3, at slot 35 % 16 = 3.
  const platform::StringBlock* block =
      platform::find_string_block(module, lang, static_cast<std::uint16_t>(id / 16 + 1));
  if (block == nullptr) return {};
  std::uint32_t pos = 0;
  for (unsigned slot = 0; slot < 16; ++slot) {
    if (pos >= block->units) return {};
    std::uint32_t length = block->data[pos++];
    // `pos` is at most `units` here, so the unsigned subtraction cannot wrap.
    if (length > block->units - pos) return {};
    if (slot == id % 16) return {block->data + pos, length};
    pos += length;
  }
  return {};
}

}  // namespace

int LoadResStringFrom(const platform::ResourceModule& module, std::uint16_t lang, unsigned id,
                      char16_t* buffer, int bufferBytes) {
  std::u16string_view text = FindEntry(module, lang, id);
  if (text.empty() || buffer == nullptr || bufferBytes < static_cast<int>(sizeof(char16_t)))
    return 0;
  // A buffer of 10 bytes holds 5 units: 4 characters and the NUL.
  std::size_t room = static_cast<std::size_t>(bufferBytes) / sizeof(char16_t) - 1;
  std::size_t count = std::min(text.size(), room);
  std::copy_n(text.data(), count, buffer);
  buffer[count] = u'\0';
  return static_cast<int>(count);
}

int LoadResString(std::uint16_t lang, unsigned id, char16_t* buffer, int bufferBytes) {
  return LoadResStringFrom(ProgramStringTable(), lang, id, buffer, bufferBytes);
}

std::uint16_t GetUILanguage() { return g_UILangID; }

std::u16string LoadResText(std::uint16_t lang, unsigned id) {
  return std::u16string(FindEntry(ProgramStringTable(), lang, id));
}
