// The SNMPv3 settings holder of a plug-in: the version and user-based
// security values of its last search or opening, on top of the library's
// defaults. The defaults are a setting ("norvotekas3.conf" beside the
// library, overridden per user); no pass phrase is built in.
#pragma once
#include <cstddef>

#include "platform/settings.h"
#include "plugin/teka_api.h"

// Text limits of the interface: a longer text is refused, never cut, since a
// cut credential would speak for another user.
inline constexpr std::size_t KXP_USER_MAX = 63;
inline constexpr std::size_t KXP_PASSPHRASE_MAX = 63;
inline constexpr std::size_t KXP_CONTEXT_MAX = 511;

// The values of one holder, and of the defaults.
struct SKxpUsmValues {
  int version = -1;  // -1 unset, 0, 1, 2
  char userName[KXP_USER_MAX + 1] = {};
  int securityLevel = 2;
  int authProtocol = 1;
  int privProtocol = 1;
  char authPassword[KXP_PASSPHRASE_MAX + 1] = {};
  char privPassword[KXP_PASSPHRASE_MAX + 1] = {};
  char contextName[KXP_CONTEXT_MAX + 1] = {};
};

// KXC_OK when every text of the record ends within its field; else
// KXC_E_INVALID_ARG. Reads nothing beyond the fields.
int kxp_check_usm_texts(const UsmSettings& usm) noexcept;

// The defaults from settings ("snmpv3.user", "snmpv3.security_level",
// "snmpv3.auth_protocol", "snmpv3.priv_protocol", "snmpv3.auth_passphrase",
// "snmpv3.priv_passphrase", "snmpv3.context"). A missing, malformed or
// over-long value keeps the built-in one: user "devagent", level 2, MD5, DES,
// empty pass phrases and context.
SKxpUsmValues kxp_usm_defaults_from(const platform::Settings& settings) noexcept;

// The library's defaults, read once from "norvotekas3.conf" beside the
// library and the user's ~/.config/ganlet/norvotekas3.conf.
SKxpUsmValues kxp_usm_defaults() noexcept;

// Replaces the library's defaults (tests).
void kxp_use_usm_defaults(const SKxpUsmValues& values) noexcept;

class IOvxPluginUSM {
 public:
  // Starts from the defaults, then takes the version when it is 0, 1 or 2,
  // every non-empty text and every integer within 0..2. A text without its
  // NUL in the field: KXC_E_INVALID_ARG and the holder unchanged.
  virtual int Set(int version, const UsmSettings& settings) noexcept = 0;
  virtual void Release() noexcept = 0;
  virtual int GetVersion() const noexcept = 0;
  // Texts are lent: valid until the next Set.
  virtual const char* GetUser() const noexcept = 0;
  virtual int GetSecurityLevel() const noexcept = 0;
  virtual int GetAuthProtocol() const noexcept = 0;
  virtual int GetPrivProtocol() const noexcept = 0;
  virtual const char* GetAuthPassword() const noexcept = 0;
  virtual const char* GetPrivPassword() const noexcept = 0;
  virtual const char* GetContextName() const noexcept = 0;

 protected:
  virtual ~IOvxPluginUSM() = default;
};

class COvxPluginUSM : public IOvxPluginUSM {
 public:
  COvxPluginUSM() noexcept { ResetToDefaults(); }
  COvxPluginUSM(const COvxPluginUSM&) = delete;
  COvxPluginUSM& operator=(const COvxPluginUSM&) = delete;

  int Set(int version, const UsmSettings& settings) noexcept override;
  void Release() noexcept override { delete this; }
  int GetVersion() const noexcept override { return m_values.version; }
  const char* GetUser() const noexcept override { return m_values.userName; }
  int GetSecurityLevel() const noexcept override { return m_values.securityLevel; }
  int GetAuthProtocol() const noexcept override { return m_values.authProtocol; }
  int GetPrivProtocol() const noexcept override { return m_values.privProtocol; }
  const char* GetAuthPassword() const noexcept override { return m_values.authPassword; }
  const char* GetPrivPassword() const noexcept override { return m_values.privPassword; }
  const char* GetContextName() const noexcept override { return m_values.contextName; }

  // Version -1 and every value to its default.
  void ResetToDefaults() noexcept;

 protected:
  ~COvxPluginUSM() override;

 private:
  SKxpUsmValues m_values;
};
