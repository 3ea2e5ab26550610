#include "updater/engine/device_library.h"

#include <charconv>
#include <cstring>
#include <string>

#include "platform/settings.h"

TekaHandle g_DeviceHandle = nullptr;

PFN_TEKAInit g_pfnTEKAInit = nullptr;
PFN_TEKAUnInit g_pfnTEKAUnInit = nullptr;
PFN_TEKAGetDeviceNext g_pfnTEKAGetDeviceNext = nullptr;
PFN_TEKAInitDeviceEx g_pfnTEKAInitDeviceEx = nullptr;
PFN_TEKAFindDeviceSNMPEx g_pfnTEKAFindDeviceSNMPEx = nullptr;
PFN_TEKAFindResetPosition g_pfnTEKAFindResetPosition = nullptr;
PFN_TEKAGetDeviceInfo g_pfnTEKAGetDeviceInfo = nullptr;
PFN_TEKAGetPrtSerialNumberInfo g_pfnTEKAGetPrtSerialNumberInfo = nullptr;

namespace {

std::unique_ptr<platform::Library> g_deviceLibrary;

void ForgetExports() {
  g_pfnTEKAInit = nullptr;
  g_pfnTEKAUnInit = nullptr;
  g_pfnTEKAGetDeviceNext = nullptr;
  g_pfnTEKAInitDeviceEx = nullptr;
  g_pfnTEKAFindDeviceSNMPEx = nullptr;
  g_pfnTEKAFindResetPosition = nullptr;
  g_pfnTEKAGetDeviceInfo = nullptr;
  g_pfnTEKAGetPrtSerialNumberInfo = nullptr;
}

std::string TextSetting(const platform::Settings& s, const char* key) {
  auto it = s.find(key);
  return it == s.end() ? std::string{} : it->second;
}

std::int32_t IntSetting(const platform::Settings& s, const char* key, std::int32_t fallback) {
  std::string text = TextSetting(s, key);
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size() && !text.empty() ? value : fallback;
}

template <std::size_t N>
void CopyBounded(char (&field)[N], const std::string& text) {
  std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace

int BindDeviceLibrary(std::unique_ptr<platform::Library> library) {
  if (!library) return 0;
  const platform::Library& lib = *library;
  g_pfnTEKAInit = lib.function<PFN_TEKAInit>("TEKAInit");
  g_pfnTEKAUnInit = lib.function<PFN_TEKAUnInit>("TEKAUnInit");
  g_pfnTEKAGetDeviceNext = lib.function<PFN_TEKAGetDeviceNext>("TEKAGetDeviceNext");
  g_pfnTEKAInitDeviceEx = lib.function<PFN_TEKAInitDeviceEx>("TEKAInitDeviceEx");
  g_pfnTEKAFindDeviceSNMPEx = lib.function<PFN_TEKAFindDeviceSNMPEx>("TEKAFindDeviceSNMPEx");
  g_pfnTEKAFindResetPosition = lib.function<PFN_TEKAFindResetPosition>("TEKAFindResetPosition");
  g_pfnTEKAGetDeviceInfo = lib.function<PFN_TEKAGetDeviceInfo>("TEKAGetDeviceInfo");
  g_pfnTEKAGetPrtSerialNumberInfo =
      lib.function<PFN_TEKAGetPrtSerialNumberInfo>("TEKAGetPrtSerialNumberInfo");
  bool all = g_pfnTEKAInit && g_pfnTEKAUnInit && g_pfnTEKAGetDeviceNext && g_pfnTEKAInitDeviceEx &&
             g_pfnTEKAFindDeviceSNMPEx && g_pfnTEKAFindResetPosition && g_pfnTEKAGetDeviceInfo &&
             g_pfnTEKAGetPrtSerialNumberInfo;
  g_DeviceHandle = nullptr;
  if (all && g_pfnTEKAInit(&g_DeviceHandle) == TEKA_OK) {
    g_deviceLibrary = std::move(library);
    return 1;
  }
  g_DeviceHandle = nullptr;
  ForgetExports();
  return 0;
}

int LoadDeviceLibrary() { return BindDeviceLibrary(platform::Library::load("NORVOTEKAS3.dll")); }

void UnloadDeviceLibrary() {
  if (!g_deviceLibrary) return;
  if (g_DeviceHandle != nullptr) g_pfnTEKAUnInit(g_DeviceHandle);
  g_DeviceHandle = nullptr;
  ForgetExports();
  g_deviceLibrary.reset();
}

void SetDefaultUsmSettings(UsmSettings* settings) {
  if (settings == nullptr) return;
  std::memset(settings, 0, sizeof *settings);
  platform::Settings s = platform::tool_settings();
  CopyBounded(settings->userName, TextSetting(s, "snmpv3.user"));
  settings->securityLevel = IntSetting(s, "snmpv3.security_level", 2);
  settings->authProtocol = IntSetting(s, "snmpv3.auth_protocol", 1);
  settings->privProtocol = IntSetting(s, "snmpv3.priv_protocol", 1);
  CopyBounded(settings->authPassword, TextSetting(s, "snmpv3.auth_passphrase"));
  CopyBounded(settings->privPassword, TextSetting(s, "snmpv3.priv_passphrase"));
  CopyBounded(settings->contextName, TextSetting(s, "snmpv3.context"));
}
