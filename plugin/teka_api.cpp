// The TEKA functions: each converts its arguments (the handle to its live
// plug-in, the transport code to a protocol), calls one plug-in operation
// and hands its result back. What the operations do is the plug-ins' own.
#include "plugin/teka_api.h"

#include "plugin/kxp_handles.h"

extern "C" {

// The family given here decides which functions accept the handle: those that look up a TEKA
// plug-in refuse one opened by OvxInit.
ApiResult TEKAInit(TekaHandle* handle) { return kxp_open_handle(KXP_FAMILY_TEKA, handle); }

// Takes no family, so closing is the same call as in OvxUnInit.
void TEKAUnInit(TekaHandle handle) { kxp_close_handle(handle); }

ApiResult TEKAFindDeviceSNMPEx(TekaHandle handle, const char* target, TransportCode transport,
                               SnmpVersion version, UsmSettings usm, uint32_t timeoutMs,
                               uint32_t retries, const char* community, int* count) {
  CTEKAPlugin* plugin = kxp_teka_plugin_of(handle);
  IKxcNetworkAddress::EProtocol protocol = IKxcNetworkAddress::PROTOCOL_NONE;
  // Only the handle, count and transport are judged here; target and community go on unchecked,
  // and a null target means the broadcast or multicast address.
  if (plugin == nullptr || count == nullptr || !kxp_protocol_of(transport, &protocol)) {
    return TEKA_E_INVALID_ARG;
  }
  return plugin->FindDeviceEx(target, protocol, version, usm, timeoutMs, retries, community, count);
}

void TEKAFindResetPosition(TekaHandle handle) {
  // Any family is accepted because the Ovx functions forward their handles to this function and
  // the next.
  COvxPlugin* plugin = kxp_plugin_of(handle, KXP_FAMILY_ANY);
  if (plugin != nullptr) plugin->FindResetPosition();
}

int16_t TEKAGetDeviceNext(TekaHandle handle, char address[64], char model[64], char* extra,
                          char description[512]) {
  COvxPlugin* plugin = kxp_plugin_of(handle, KXP_FAMILY_ANY);
  // Tested before the plug-in is asked, so a call with a null buffer does not use up a found
  // device. It gives 0 rather than a negative code, which ends a caller's loop.
  if (plugin == nullptr || address == nullptr || model == nullptr || extra == nullptr ||
      description == nullptr) {
    return 0;
  }
  return plugin->GetDeviceNext(address, model, extra, description) ? 1 : 0;
}

ApiResult TEKAInitDeviceEx(TekaHandle handle, const char* address, SnmpVersion version,
                           UsmSettings usm, uint32_t timeoutMs, uint32_t retries,
                           const char* community) {
  CTEKAPlugin* plugin = kxp_teka_plugin_of(handle);
  // No transport is taken or converted here; the protocol follows from the form of the address.
  if (plugin == nullptr || address == nullptr) return TEKA_E_INVALID_ARG;
  return plugin->InitDeviceEx(address, version, usm, timeoutMs, retries, community);
}

ApiResult TEKAGetDeviceInfo(TekaHandle handle, DeviceInfoRecord* info) {
  CTEKAPlugin* plugin = kxp_teka_plugin_of(handle);
  if (plugin == nullptr || info == nullptr) return TEKA_E_INVALID_ARG;
  // This interface describes a single device, so the row is fixed at 0 where OvxGetDeviceInfo
  // passes the caller's index.
  return plugin->GetDeviceInfo(0, info);
}

ApiResult TEKAGetPrtSerialNumberInfo(TekaHandle handle, char serial[256]) {
  CTEKAPlugin* plugin = kxp_teka_plugin_of(handle);
  // The array parameter is really a pointer, so it can be null, and the compiler does not enforce
  // its 256 bytes: the caller must provide them.
  if (plugin == nullptr || serial == nullptr) return TEKA_E_INVALID_ARG;
  return plugin->GetPrtSerialNumberInfo(serial);
}

}  // extern "C"
