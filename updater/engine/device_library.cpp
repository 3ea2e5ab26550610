/*
 * Connects the program to the device library through global function pointers and supplies the
 * SNMPv3 record used with it. BindDeviceLibrary fills the pointers, opens the handle and takes
 * ownership of the library last, so a held library means that binding and TEKAInit both succeeded.
 * UnloadDeviceLibrary closes the handle before it drops the pointers and the library. The two
 * settings functions do not need a bound library; they read the tool's settings at every call and
 * share one field table, so filling and checking apply the same limits.
 */
#include "updater/engine/device_library.h"

#include <charconv>
#include <cstddef>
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

// Runs before the library is released, on unloading and after a failed binding, so that no pointer
// is left leading into unloaded code.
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
  // The whole text must be a number in range. "2" gives 2, while "2x", " 2", "+2", an empty text
  // and an overflowing one give the fallback.
  return ec == std::errc{} && end == text.data() + text.size() && !text.empty() ? value : fallback;
}

// The record's text fields and the settings that fill them.
struct TextField {
  const char* key;
  std::size_t offset;
  // Bytes in the record's field, the terminating NUL included, so a text may have at most size - 1
  // characters.
  std::size_t size;
};
constexpr TextField kTextFields[] = {
    {"snmpv3.user", offsetof(UsmSettings, userName), sizeof(UsmSettings::userName)},
    {"snmpv3.auth_passphrase", offsetof(UsmSettings, authPassword),
     sizeof(UsmSettings::authPassword)},
    {"snmpv3.priv_passphrase", offsetof(UsmSettings, privPassword),
     sizeof(UsmSettings::privPassword)},
    {"snmpv3.context", offsetof(UsmSettings, contextName), sizeof(UsmSettings::contextName)},
};

}  // namespace

// Takes the library over in every case: it is kept on success and released with the parameter on
// failure. A null library returns before any global is changed.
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
  // The test of all eight pointers comes first, so TEKAInit is not called through a null pointer,
  // nor when another export is absent.
  if (all && g_pfnTEKAInit(&g_DeviceHandle) == TEKA_OK) {
    g_deviceLibrary = std::move(library);
    return 1;
  }
  // Cleared again because TEKAInit was given the handle's address and may have written to it
  // before it failed.
  g_DeviceHandle = nullptr;
  ForgetExports();
  return 0;
}

int LoadDeviceLibrary() { return BindDeviceLibrary(platform::Library::load("NORVOTEKAS3.dll")); }

void UnloadDeviceLibrary() {
  // Makes a call without a loaded library, or a second call, do nothing.
  if (!g_deviceLibrary) return;
  // Has to come first: the call goes through a pointer that ForgetExports clears, into code that
  // the reset releases.
  if (g_DeviceHandle != nullptr) g_pfnTEKAUnInit(g_DeviceHandle);
  g_DeviceHandle = nullptr;
  ForgetExports();
  g_deviceLibrary.reset();
}

void SetDefaultUsmSettings(UsmSettings* settings) {
  if (settings == nullptr) return;
  // The zero fill leaves unset texts empty and supplies the terminators, since the copies below
  // write none.
  std::memset(settings, 0, sizeof *settings);
  platform::Settings s = platform::tool_settings();
  settings->securityLevel = IntSetting(s, "snmpv3.security_level", 2);
  settings->authProtocol = IntSetting(s, "snmpv3.auth_protocol", 1);
  settings->privProtocol = IntSetting(s, "snmpv3.priv_protocol", 1);
  for (const TextField& f : kTextFields) {
    std::string text = TextSetting(s, f.key);
    // Strictly smaller, so that at least one zero byte remains behind the text.
    if (text.size() < f.size)
      std::memcpy(reinterpret_cast<char*>(settings) + f.offset, text.data(), text.size());
  }
}

std::string UsmSettingsProblem() {
  platform::Settings s = platform::tool_settings();
  for (const TextField& f : kTextFields) {
    // The exact opposite of the copy condition in SetDefaultUsmSettings, so a problem is reported
    // just when a text would be left out there. The message gives the key and the limit but not
    // the value, which may be a pass phrase.
    if (TextSetting(s, f.key).size() >= f.size) {
      return std::string(f.key) + " is longer than " + std::to_string(f.size - 1) +
             " characters, the most the device library takes";
    }
  }
  return {};
}
