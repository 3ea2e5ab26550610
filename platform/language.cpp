/*
 * Picks a language identifier by splitting a locale name and scanning a fixed table from the top.
 * The environment lookup hands its first non-empty variable to the same parser, and both fall back
 * to the same English identifier.
 */
#include "platform/language.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

// Rows are compared with a lowered language and a raised territory, so entries must be written in
// that case.
struct LocaleRow {
  const char* language;   // ISO 639 code
  const char* territory;  // ISO 3166 code, or null for the language's default
  std::uint16_t id;
};

// The twelve languages the tool carries texts for, with their usual regions.
// A language's row without territory comes last and serves every other region.
constexpr LocaleRow kLocales[] = {
    {"da", nullptr, 0x0406}, {"de", "CH", 0x0807},    {"de", "AT", 0x0C07},
    {"de", "LU", 0x1007},    {"de", "LI", 0x1407},    {"de", nullptr, 0x0407},
    {"en", "GB", 0x0809},    {"en", "AU", 0x0C09},    {"en", "CA", 0x1009},
    {"en", "NZ", 0x1409},    {"en", "IE", 0x1809},    {"en", nullptr, 0x0409},
    {"es", "MX", 0x080A},    {"es", nullptr, 0x0C0A}, {"fr", "BE", 0x080C},
    {"fr", "CA", 0x0C0C},    {"fr", "CH", 0x100C},    {"fr", "LU", 0x140C},
    {"fr", nullptr, 0x040C}, {"it", "CH", 0x0810},    {"it", nullptr, 0x0410},
    {"ja", nullptr, 0x0411}, {"nl", "BE", 0x0813},    {"nl", nullptr, 0x0413},
    {"nb", nullptr, 0x0414}, {"no", nullptr, 0x0414}, {"nn", nullptr, 0x0814},
    {"pt", "BR", 0x0416},    {"pt", nullptr, 0x0816}, {"ru", nullptr, 0x0419},
    {"sv", "FI", 0x081D},    {"sv", nullptr, 0x041D},
};

constexpr std::uint16_t kEnglishUS = 0x0409;

std::string lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::uint16_t lang_id_from_locale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  std::string_view rest = locale.substr(0, locale.find_first_of(".@"));
  // "de_AT.UTF-8@euro" has been cut to "de_AT" and gives "de" and "AT", so 0x0C07. "de_DE" matches
  // no regional row and ends at 0x0407.
  std::size_t sep = rest.find_first_of("_-");
  std::string language = lower(rest.substr(0, sep));
  std::string territory =
      sep == std::string_view::npos ? std::string{} : upper(rest.substr(sep + 1));
  for (const LocaleRow& row : kLocales) {
    if (language != row.language) continue;
    // The first hit wins, so a row without territory placed above its regional rows would hide
    // them.
    if (row.territory == nullptr || territory == row.territory) return row.id;
  }
  return kEnglishUS;
}

std::uint16_t system_default_lang_id() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    // "C" in LC_ALL counts as set: it ends the search with English even when LANG names another
    // language.
    if (value != nullptr && *value != '\0') return lang_id_from_locale(value);
  }
  return kEnglishUS;
}

}  // namespace platform
