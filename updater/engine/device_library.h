// The run-time binding of the device-communication library: its eight TEKA
// exports, bound by name, and the one handle that serves the whole run.
#pragma once
#include <memory>
#include <string>

#include "platform/library.h"
#include "plugin/teka_api.h"

extern TekaHandle g_DeviceHandle;

extern PFN_TEKAInit g_pfnTEKAInit;
extern PFN_TEKAUnInit g_pfnTEKAUnInit;
extern PFN_TEKAGetDeviceNext g_pfnTEKAGetDeviceNext;
extern PFN_TEKAInitDeviceEx g_pfnTEKAInitDeviceEx;
extern PFN_TEKAFindDeviceSNMPEx g_pfnTEKAFindDeviceSNMPEx;
extern PFN_TEKAFindResetPosition g_pfnTEKAFindResetPosition;
extern PFN_TEKAGetDeviceInfo g_pfnTEKAGetDeviceInfo;
extern PFN_TEKAGetPrtSerialNumberInfo g_pfnTEKAGetPrtSerialNumberInfo;

// Loads "NORVOTEKAS3.dll" and binds it: 1 when all eight exports are found
// and TEKAInit succeeds, else 0 with the library released.
[[nodiscard]] int LoadDeviceLibrary();
// The binding step for a library already loaded (tests bring their own).
[[nodiscard]] int BindDeviceLibrary(std::unique_ptr<platform::Library> library);
// TEKAUnInit and release, when loaded.
void UnloadDeviceLibrary();

// Fills the SNMPv3 settings that searches hand to the library from the
// tool's settings (nothing happens for null). A text too long for its field
// is left empty, never cut: a cut pass phrase is another key.
void SetDefaultUsmSettings(UsmSettings* settings);

// Whether the tool's SNMPv3 texts fit the record: empty when they do, else
// a message naming the first setting that does not and its limit. The
// network port does not start with such a setting.
std::string UsmSettingsProblem();
