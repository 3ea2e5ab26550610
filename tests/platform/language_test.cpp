/*
 * Maps POSIX locale names to Windows language identifiers and checks which environment variable
 * supplies the name. The environment test rewrites three locale variables for each row and leaves
 * them unset at the end.
 */
#include "platform/language.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct LocaleCase {
  const char* locale;
  std::uint16_t id;
};

TEST(Language, LocaleToLanguageId) {
  // The encoding and the @ modifier play no part, and case does not matter. A bare language takes
  // its default region, so "en" equals en_US. C, POSIX, an empty name and a language outside the
  // mapping, here Korean, all give 0x0409.
  const LocaleCase cases[] = {
      {"da_DK.UTF-8", 0x0406},
      {"de_DE.UTF-8", 0x0407},
      {"de_AT.UTF-8@euro", 0x0C07},
      {"de_CH", 0x0807},
      {"en_US.UTF-8", 0x0409},
      {"en_GB.ISO-8859-1", 0x0809},
      {"en", 0x0409},
      {"fr_FR.UTF-8", 0x040C},
      {"fr_CA", 0x0C0C},
      {"it_IT", 0x0410},
      {"ja_JP.eucJP", 0x0411},
      {"nl_NL", 0x0413},
      {"nl_BE", 0x0813},
      {"nb_NO.UTF-8", 0x0414},
      {"no_NO", 0x0414},
      {"nn_NO", 0x0814},
      {"pt_BR.UTF-8", 0x0416},
      {"pt_PT", 0x0816},
      {"ru_RU.KOI8-R", 0x0419},
      {"sv_SE", 0x041D},
      {"sv_FI", 0x081D},
      {"es_ES.UTF-8", 0x0C0A},
      {"es_MX", 0x080A},
      {"es_AR", 0x0C0A},
      {"C", 0x0409},
      {"POSIX", 0x0409},
      {"C.UTF-8", 0x0409},
      {"", 0x0409},
      {"ko_KR.UTF-8", 0x0409},
      {"DE_de", 0x0407},
  };
  for (const LocaleCase& c : cases) {
    EXPECT_EQ(platform::lang_id_from_locale(c.locale), c.id) << c.locale;
  }
}

TEST(Language, PrimaryLanguageIsTheLowTenBits) {
  // 0x0C07 is 3 * 0x400 + 7: the bits above the low ten hold the regional variant, and masking
  // leaves 7.
  EXPECT_EQ(platform::primary_lang(0x0C07), 0x07);
  EXPECT_EQ(platform::primary_lang(0x0416), 0x16);
}

// LC_ALL wins over LC_MESSAGES, which wins over LANG; empty values are skipped.
TEST(Language, EnvironmentOrder) {
  struct Env {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    std::uint16_t id;
  };
  const Env cases[] = {
      {"sv_SE.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", 0x041D},
      {"", "de_DE.UTF-8", "fr_FR.UTF-8", 0x0407},
      {nullptr, nullptr, "fr_FR.UTF-8", 0x040C},
      {nullptr, nullptr, nullptr, 0x0409},
  };
  for (const Env& e : cases) {
    // Null removes the variable while "" sets it to an empty value, two states the lookup must
    // both pass over.
    auto set = [](const char* name, const char* value) {
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    };
    set("LC_ALL", e.lc_all);
    set("LC_MESSAGES", e.lc_messages);
    set("LANG", e.lang);
    EXPECT_EQ(platform::system_default_lang_id(), e.id);
  }
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
}

}  // namespace
