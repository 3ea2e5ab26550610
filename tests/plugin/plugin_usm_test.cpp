// The SNMPv3 settings holder: its defaults as a setting, and what a
// caller's record changes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kxc_result.h"
#include "plugin/kxp_plugin_usm.h"
#include "plugin_support.h"
#include "support/temp_dir.h"

namespace {

using plugintest::usm;

// Checks how SNMPv3 values are layered: built-in ones, over them those read from settings, and
// over them what a caller's record gives. kxp_usm_defaults_from turns settings into a set of
// values, kxp_use_usm_defaults puts that set in force outside any one object, and each Set on a
// COvxPluginUSM starts again from it. A record is checked as a whole before it changes anything.
// Holder owns one such object for a scope and gives it back through Release, also when a failed
// ASSERT leaves the test early.
struct Holder {
  Holder() : p(new COvxPluginUSM) {}
  ~Holder() { p->Release(); }
  COvxPluginUSM* p;
};

class UsmHolder : public ::testing::Test {
 protected:
  // Runs before a test makes its Holder, because a new holder already reports the defaults. Only
  // the passphrases are given, so the user, level and protocols stay built in, and the two texts
  // show later where a value came from.
  void SetUp() override {
    SKxpUsmValues d = kxp_usm_defaults_from(
        {{"snmpv3.auth_passphrase", "shipped-auth"}, {"snmpv3.priv_passphrase", "shipped-priv"}});
    kxp_use_usm_defaults(d);
  }
};

TEST(UsmDefaults, ComeFromTheSettingsAndABadValueKeepsTheBuiltInOne) {
  // One more than fits: 63 characters and the closing NUL fill the field. The last case below
  // takes 63 and must succeed.
  const std::string long_user(64, 'u');
  struct Case {
    platform::Settings settings;
    const char* user;
    int level, auth, priv;
    const char* auth_pass;
    const char* context;
  } cases[] = {
      {{}, "devagent", 2, 1, 1, "", ""},
      {{{"snmpv3.user", "ops"},
        {"snmpv3.security_level", "1"},
        {"snmpv3.auth_protocol", "2"},
        {"snmpv3.priv_protocol", "2"},
        {"snmpv3.auth_passphrase", "a pass phrase"},
        {"snmpv3.context", "ctx"}},
       "ops",
       1,
       2,
       2,
       "a pass phrase",
       "ctx"},
      // Outside 0..2, not a number, trailing text: kept as built in.
      {{{"snmpv3.security_level", "3"},
        {"snmpv3.auth_protocol", "x"},
        {"snmpv3.priv_protocol", "1 "}},
       "devagent",
       2,
       1,
       1,
       "",
       ""},
      // Too long for the field: refused, never cut.
      {{{"snmpv3.user", long_user}, {"snmpv3.auth_passphrase", std::string(64, 'p')}},
       "devagent",
       2,
       1,
       1,
       "",
       ""},
      {{{"snmpv3.user", std::string(63, 'u')}}, nullptr, 2, 1, 1, "", ""},
  };
  for (const Case& c : cases) {
    SKxpUsmValues v = kxp_usm_defaults_from(c.settings);
    // A null user marks the case whose expected name is the 63-letter one.
    std::string want_user = c.user != nullptr ? c.user : std::string(63, 'u');
    // No setting supplies a version; -1 stands until a Set gives a known one.
    EXPECT_EQ(v.version, -1);
    EXPECT_EQ(v.userName, want_user);
    EXPECT_EQ(v.securityLevel, c.level);
    EXPECT_EQ(v.authProtocol, c.auth);
    EXPECT_EQ(v.privProtocol, c.priv);
    EXPECT_STREQ(v.authPassword, c.auth_pass);
    EXPECT_STREQ(v.contextName, c.context);
  }
}

TEST(UsmDefaults, TheShippedFileHoldsTheValuesOfTheToolsOwnDefaults) {
  platform::Settings s;
  ASSERT_TRUE(platform::read_settings_file(PLUGIN_SHIPPED_SETTINGS, s));
  SKxpUsmValues v = kxp_usm_defaults_from(s);
  EXPECT_STREQ(v.userName, "devagent");
  EXPECT_EQ(v.securityLevel, 2);
  EXPECT_EQ(v.authProtocol, 1);
  EXPECT_EQ(v.privProtocol, 1);
  // Only the lengths of the passphrases are pinned here; the loop below compares their contents
  // between the two files.
  EXPECT_EQ(std::strlen(v.authPassword), 20u);
  EXPECT_EQ(std::strlen(v.privPassword), 20u);
  EXPECT_STREQ(v.contextName, "");
  // The tool hands the library the same values by default.
  platform::Settings tool;
  ASSERT_TRUE(platform::read_settings_file(TOOL_SHIPPED_SETTINGS, tool));
  for (const char* key :
       {"snmpv3.user", "snmpv3.security_level", "snmpv3.auth_protocol", "snmpv3.priv_protocol",
        "snmpv3.auth_passphrase", "snmpv3.priv_passphrase", "snmpv3.context"}) {
    // The settings are compared as written, before parsing, so "1" and "01" would count as
    // different.
    EXPECT_EQ(s[key], tool[key]) << key;
  }
}

TEST_F(UsmHolder, EverySetStartsFromTheDefaultsAndTakesOnlyWhatIsGiven) {
  Holder h;
  EXPECT_EQ(h.p->GetVersion(), -1);
  EXPECT_STREQ(h.p->GetUser(), "devagent");

  ASSERT_EQ(h.p->Set(2, usm("alice", 0, 2, 2, "apass", "ppass", "ctx")), KXC_OK);
  EXPECT_EQ(h.p->GetVersion(), 2);
  EXPECT_STREQ(h.p->GetUser(), "alice");
  // Zero is a given value, not a missing one: level 0 replaces the default of 2.
  EXPECT_EQ(h.p->GetSecurityLevel(), 0);
  EXPECT_EQ(h.p->GetAuthProtocol(), 2);
  EXPECT_EQ(h.p->GetPrivProtocol(), 2);
  EXPECT_STREQ(h.p->GetAuthPassword(), "apass");
  EXPECT_STREQ(h.p->GetPrivPassword(), "ppass");
  EXPECT_STREQ(h.p->GetContextName(), "ctx");

  // An empty text, a number outside 0..2 and an unknown version keep the
  // defaults; nothing of the Set before survives.
  ASSERT_EQ(h.p->Set(7, usm("", 5, -1, 3, "", "", "")), KXC_OK);
  // Version 7 does not leave the 2 of the previous Set in place but falls back to -1. Likewise 5,
  // -1 and 3 lie on both sides of the range 0..2 and yield the defaults.
  EXPECT_EQ(h.p->GetVersion(), -1);
  EXPECT_STREQ(h.p->GetUser(), "devagent");
  EXPECT_EQ(h.p->GetSecurityLevel(), 2);
  EXPECT_EQ(h.p->GetAuthProtocol(), 1);
  EXPECT_EQ(h.p->GetPrivProtocol(), 1);
  // Not "apass" from the Set before: an empty text brings back the passphrase installed by the
  // fixture.
  EXPECT_STREQ(h.p->GetAuthPassword(), "shipped-auth");
  EXPECT_STREQ(h.p->GetPrivPassword(), "shipped-priv");
  EXPECT_STREQ(h.p->GetContextName(), "");

  // A record of zero bytes is valid input, and version 1 is kept where 7 was not.
  ASSERT_EQ(h.p->Set(1, plugintest::no_usm()), KXC_OK);
  EXPECT_EQ(h.p->GetVersion(), 1);
}

TEST_F(UsmHolder, ATextWithoutItsNulInTheFieldIsRefusedAndReadNoFurther) {
  // The record is a heap block of its own size, and the context name ends
  // it: a read past that field would show under AddressSanitizer.
  using Fill = void (*)(UsmSettings&);
  // Each entry spoils one field and leaves the others well formed, so every text field has to be
  // checked in its own right. The lambdas capture nothing, which lets them convert to plain
  // function pointers.
  const Fill fills[] = {
      [](UsmSettings& u) { plugintest::fill_without_nul(u.userName); },
      [](UsmSettings& u) { plugintest::fill_without_nul(u.authPassword); },
      [](UsmSettings& u) { plugintest::fill_without_nul(u.privPassword); },
      [](UsmSettings& u) { plugintest::fill_without_nul(u.contextName); },
  };
  for (Fill fill : fills) {
    Holder h;
    // Gives the holder a known state that differs from both the defaults and the refused record.
    ASSERT_EQ(h.p->Set(2, usm("kept", 1, 2, 2, "k1", "k2", "kc")), KXC_OK);
    auto* record = new UsmSettings(usm("new", 0, 1, 1, "n1", "n2", "nc"));
    fill(*record);
    EXPECT_EQ(kxp_check_usm_texts(*record), KXC_E_INVALID_ARG);
    EXPECT_EQ(h.p->Set(0, *record), KXC_E_INVALID_ARG);
    delete record;
    // Had Set stored anything before its check, this would be 0, or the texts below "new" and
    // "n1".
    EXPECT_EQ(h.p->GetVersion(), 2);
    EXPECT_STREQ(h.p->GetUser(), "kept");
    EXPECT_STREQ(h.p->GetAuthPassword(), "k1");
  }
  // The longest texts that fit are taken whole.
  UsmSettings full = plugintest::no_usm();
  // The record was zeroed, so the byte after these 63 is still the NUL that ends the text; the
  // context name works the same way with 511.
  std::memset(full.userName, 'u', 63);
  std::memset(full.contextName, 'c', 511);
  Holder h;
  ASSERT_EQ(h.p->Set(2, full), KXC_OK);
  EXPECT_EQ(std::strlen(h.p->GetUser()), 63u);
  EXPECT_EQ(std::strlen(h.p->GetContextName()), 511u);
}

}  // namespace
