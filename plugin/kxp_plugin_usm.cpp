/*
 * Builds the SNMPv3 values that a plug-in works with, in layers: built-in values, then the
 * settings file, then what the caller passes to Set. The file layer is read once per process and
 * kept in globals under a lock, while each holder has its own copy, which needs no lock here. Set
 * starts again from the defaults on every call, so nothing of an earlier device's credentials
 * carries over.
 */
#include "plugin/kxp_plugin_usm.h"

#include <charconv>
#include <cstring>
#include <string>

#include "kxc_lock.h"
#include "platform/library.h"
#include "plugin/kxp_text.h"

namespace {

constexpr char kSettingsFile[] = "norvotekas3.conf";

// One range serves the version, the security level and both protocols. Anything outside it, such
// as -1, means "keep the default".
bool in_zero_to_two(std::int32_t value) noexcept { return value >= 0 && value <= 2; }

template <std::size_t N>
void text_setting(const platform::Settings& s, const char* key, char (&field)[N]) {
  auto it = s.find(key);
  // The size must be below N, not equal to it, to leave room for the NUL: a 64-character user name
  // does not fit the 64-byte field and is ignored.
  if (it != s.end() && it->second.size() < N) kxp_keep_text(field, it->second.c_str());
}

void int_setting(const platform::Settings& s, const char* key, int& field) {
  auto it = s.find(key);
  if (it == s.end()) return;
  const std::string& text = it->second;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "1" is taken, while "1x" stops early, " 1" does not parse
  // and "3" is out of range. All three leave the field alone.
  if (ec == std::errc{} && end == text.data() + text.size() && in_zero_to_two(value)) {
    field = value;
  }
}

// Guards both the flag and the values below.
CKxcCriticalSection g_defaults_lock;
bool g_defaults_loaded = false;
SKxpUsmValues g_defaults;

// Pass phrases do not stay in memory longer than their holder.
void wipe(SKxpUsmValues& values) noexcept {
  explicit_bzero(values.authPassword, sizeof values.authPassword);
  explicit_bzero(values.privPassword, sizeof values.privPassword);
}

}  // namespace

int kxp_check_usm_texts(const UsmSettings& usm) noexcept {
  bool fit = kxp_fits(usm.userName, sizeof usm.userName) &&
             kxp_fits(usm.authPassword, sizeof usm.authPassword) &&
             kxp_fits(usm.privPassword, sizeof usm.privPassword) &&
             kxp_fits(usm.contextName, sizeof usm.contextName);
  return fit ? KXC_OK : KXC_E_INVALID_ARG;
}

SKxpUsmValues kxp_usm_defaults_from(const platform::Settings& settings) noexcept {
  SKxpUsmValues v;
  // The sizeof of the literal is 9, so the NUL is copied too.
  std::memcpy(v.userName, "devagent", sizeof "devagent");
  try {
    text_setting(settings, "snmpv3.user", v.userName);
    int_setting(settings, "snmpv3.security_level", v.securityLevel);
    int_setting(settings, "snmpv3.auth_protocol", v.authProtocol);
    int_setting(settings, "snmpv3.priv_protocol", v.privProtocol);
    text_setting(settings, "snmpv3.auth_passphrase", v.authPassword);
    text_setting(settings, "snmpv3.priv_passphrase", v.privPassword);
    text_setting(settings, "snmpv3.context", v.contextName);
  } catch (...) {
    // Settings that cannot be looked at leave the built-in values.
  }
  return v;
}

SKxpUsmValues kxp_usm_defaults() noexcept {
  // Held across the file read, so a second thread waits for the finished values instead of reading
  // the file again.
  CKxcLock hold(g_defaults_lock);
  if (!g_defaults_loaded) {
    try {
      g_defaults = kxp_usm_defaults_from(
          platform::layered_settings(platform::own_module_directory(), kSettingsFile));
    } catch (...) {
      // An exception must not leave this noexcept function, as that would end the process. Empty
      // settings give the built-in values.
      g_defaults = kxp_usm_defaults_from({});
    }
    // Set after a failed read as well, so the file is not tried again.
    g_defaults_loaded = true;
  }
  return g_defaults;  // a copy, made under the lock
}

void kxp_use_usm_defaults(const SKxpUsmValues& values) noexcept {
  CKxcLock hold(g_defaults_lock);
  g_defaults = values;
  // Without the flag the next kxp_usm_defaults would load the file over these values.
  g_defaults_loaded = true;
}

COvxPluginUSM::~COvxPluginUSM() { wipe(m_values); }

void COvxPluginUSM::ResetToDefaults() noexcept {
  m_values = kxp_usm_defaults();
  // The defaults carry a version field too, and kxp_use_usm_defaults may have filled it; a holder
  // still starts as unset.
  m_values.version = -1;
}

int COvxPluginUSM::Set(int version, const UsmSettings& settings) noexcept {
  // Checked before the reset, so that a refused record leaves the holder unchanged.
  if (kxp_check_usm_texts(settings) != KXC_OK) return KXC_E_INVALID_ARG;
  ResetToDefaults();
  if (in_zero_to_two(version)) m_values.version = version;
  if (settings.userName[0] != '\0') kxp_keep_text(m_values.userName, settings.userName);
  if (settings.authPassword[0] != '\0') {
    kxp_keep_text(m_values.authPassword, settings.authPassword);
  }
  if (settings.privPassword[0] != '\0') {
    kxp_keep_text(m_values.privPassword, settings.privPassword);
  }
  if (settings.contextName[0] != '\0') kxp_keep_text(m_values.contextName, settings.contextName);
  // With the built-in defaults, a level of 0 replaces the 2, while a level of 3 or -1 leaves it at
  // 2.
  if (in_zero_to_two(settings.securityLevel)) m_values.securityLevel = settings.securityLevel;
  if (in_zero_to_two(settings.authProtocol)) m_values.authProtocol = settings.authProtocol;
  if (in_zero_to_two(settings.privProtocol)) m_values.privProtocol = settings.privProtocol;
  return KXC_OK;
}
