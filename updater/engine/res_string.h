// The program's texts by id, in one explicitly chosen language.
#pragma once
#include <cstdint>
#include <string>

#include "platform/resources.h"
#include "updater/strings/string_ids.h"

// The user-interface language: 0 until the port-choice page sets it; every
// page, dialog and result message uses it.
extern std::uint16_t g_UILangID;
// The language of the start-up boxes; wizard mode sets it before the first box.
extern std::uint16_t g_StartupLangID;

constexpr std::uint16_t kLangEnglishUS = 0x0409;

// Copies string `id` of language `lang` (no fall-back to another language)
// into `buffer` of `bufferBytes` bytes, cut to fit and NUL-terminated.
// Returns the count of characters copied; 0 when the string does not exist
// in that language, and then the buffer is left untouched.
int LoadResString(std::uint16_t lang, unsigned id, char16_t* buffer, int bufferBytes);

// The same over another module's string tables.
int LoadResStringFrom(const platform::ResourceModule& module, std::uint16_t lang, unsigned id,
                      char16_t* buffer, int bufferBytes);

std::uint16_t GetUILanguage();

// The whole text of string `id` in `lang`; empty when it does not exist.
std::u16string LoadResText(std::uint16_t lang, unsigned id);
