// Helpers of the plug-in tests: settings records and texts of given lengths.
#pragma once
#include <cstring>
#include <string>

#include "plugin/teka_api.h"

namespace plugintest {

// A settings record of zero bytes, as callers pass for SNMPv1.
inline UsmSettings no_usm() {
  UsmSettings u;
  std::memset(&u, 0, sizeof u);
  return u;
}

inline UsmSettings usm(const char* user, int level, int auth, int priv, const char* auth_pass,
                       const char* priv_pass, const char* context) {
  UsmSettings u = no_usm();
  std::strncpy(u.userName, user, sizeof u.userName - 1);
  u.securityLevel = level;
  u.authProtocol = auth;
  u.privProtocol = priv;
  std::strncpy(u.authPassword, auth_pass, sizeof u.authPassword - 1);
  std::strncpy(u.privPassword, priv_pass, sizeof u.privPassword - 1);
  std::strncpy(u.contextName, context, sizeof u.contextName - 1);
  return u;
}

// A field filled to its last byte: no NUL within it.
template <std::size_t N>
void fill_without_nul(char (&field)[N]) {
  std::memset(field, 'a', N);
}

inline std::string text_of(std::size_t length, char c = 'c') { return std::string(length, c); }

}  // namespace plugintest
