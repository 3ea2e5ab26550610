// The Ovx functions: each converts its arguments (the handle to its live
// plug-in, the transport code to a protocol, the index to unsigned), checks
// what the plug-in must have (a query or option object) and calls one
// operation. What the operations do is the plug-in's and its objects' own.
#include <cstring>

#include "kxc_socket_util.h"
#include "plugin/kxp_handles.h"
#include "plugin/kxp_text.h"
#include "plugin/teka_api.h"

namespace {

// Looks only among Ovx handles; null comes back for a handle that does not qualify, and the
// callers turn that into their own error or do nothing.
COvxPlugin* ovx_plugin_of(TekaHandle handle) noexcept {
  return kxp_plugin_of(handle, KXP_FAMILY_OVX);
}

// f(query) for a live handle with an opened device; -2 for a null handle or
// argument, -8 without a device.
template <class F>
ApiResult with_query(TekaHandle handle, const void* argument, F f) noexcept {
  COvxPlugin* plugin = ovx_plugin_of(handle);
  // Tested before the query object is fetched, so a null argument gives -2 even when no device is
  // open. As the template is noexcept, an exception leaving f would end the process instead of
  // crossing the C interface.
  if (plugin == nullptr || argument == nullptr) return TEKA_E_INVALID_ARG;
  COvxPluginBiDi* query = plugin->Query();
  return query == nullptr ? TEKA_E_NO_DEVICE : f(query);
}

// The same for the option object.
template <class F>
ApiResult with_option(TekaHandle handle, const char* key, const void* out, F f) noexcept {
  COvxPlugin* plugin = ovx_plugin_of(handle);
  if (plugin == nullptr || key == nullptr || out == nullptr) return TEKA_E_INVALID_ARG;
  IOvxDevOption* option = plugin->Option();
  // The option methods return long and ApiResult is int, hence the cast. f runs before this
  // function returns, so the callers' lambdas may capture their parameters by reference.
  return option == nullptr ? TEKA_E_NO_DEVICE : static_cast<ApiResult>(f(option));
}

// A negative index wraps to a huge number (-1 becomes 4294967295 with a 32-bit unsigned), so a
// single upper-bound test on the row count refuses it too.
unsigned row(int index) noexcept { return static_cast<unsigned>(index); }

// The non-Ex functions take no settings but must still pass a record by value; without the memset
// its bytes would be indeterminate.
UsmSettings zero_usm() noexcept {
  UsmSettings usm;
  std::memset(&usm, 0, sizeof usm);
  return usm;
}

}  // namespace

extern "C" {

ApiResult OvxInit(TekaHandle* handle) { return kxp_open_handle(KXP_FAMILY_OVX, handle); }

void OvxUnInit(TekaHandle handle) { kxp_close_handle(handle); }

ApiResult OvxCommandString(TekaHandle handle, const char* command, const char* value) {
  COvxPlugin* plugin = ovx_plugin_of(handle);
  // strcmp below needs non-null texts, so these tests must come first. The command names are
  // matched exactly, including case.
  if (plugin == nullptr || command == nullptr || value == nullptr) return TEKA_E_INVALID_ARG;
  if (std::strcmp(command, OVX_CMD_COMMUNITY_GET_OPTION) == 0) {
    return plugin->SetCommunityGetOption(value);
  }
  if (std::strcmp(command, OVX_CMD_COMMUNITY_FIND) == 0) return plugin->SetCommunityFind(value);
  if (std::strcmp(command, OVX_CMD_COMMUNITY_WRITE) == 0) return plugin->SetCommunityWrite(value);
  return TEKA_E_NOT_SUPPORTED;
}

ApiResult OvxCommandInteger(TekaHandle handle, const char* command, int) {
  // The handle and command are still checked, so a bad call gives -2 and only a well-formed one
  // gives -5.
  if (ovx_plugin_of(handle) == nullptr || command == nullptr) return TEKA_E_INVALID_ARG;
  return TEKA_E_NOT_SUPPORTED;
}

ApiResult OvxFindAddFilter(TekaHandle handle, const char* prefix) {
  COvxPlugin* plugin = ovx_plugin_of(handle);
  if (plugin == nullptr || prefix == nullptr) return TEKA_E_INVALID_ARG;
  // The filters belong to the discovery object, not to an opened device, so they can be set before
  // OvxInitDevice and no -8 arises here.
  return plugin->Discovery()->AddFilter(prefix);
}

void OvxFindClearFilter(TekaHandle handle) {
  COvxPlugin* plugin = ovx_plugin_of(handle);
  // There is no result to report through, so an unknown handle is silently ignored.
  if (plugin != nullptr) plugin->Discovery()->ClearFilter();
}

ApiResult OvxFindDeviceSNMPEx(TekaHandle handle, const char* target, TransportCode transport,
                              SnmpVersion version, UsmSettings usm, uint32_t timeoutMs,
                              uint32_t retries, int* count) {
  COvxPlugin* plugin = ovx_plugin_of(handle);
  IKxcNetworkAddress::EProtocol protocol = IKxcNetworkAddress::PROTOCOL_NONE;
  // kxp_protocol_of comes last because it also fills protocol, which is used only when the whole
  // test passes. A null target is let through on purpose: it stands for the broadcast or multicast
  // address.
  if (plugin == nullptr || count == nullptr || !kxp_protocol_of(transport, &protocol)) {
    return TEKA_E_INVALID_ARG;
  }
  // The plug-in takes count ahead of the time-out and retries, unlike this function's own
  // parameter order.
  return plugin->FindDevice(target, protocol, version, usm, count, timeoutMs, retries, 0);
}

ApiResult OvxFindDeviceSNMP(TekaHandle handle, const char* target, TransportCode transport,
                            uint32_t timeoutMs, uint32_t retries, int* count) {
  // Goes through the Ex form, so the handle, count and transport checks exist in one place.
  return OvxFindDeviceSNMPEx(handle, target, transport, TEKA_SNMP_V1, zero_usm(), timeoutMs,
                             retries, count);
}

// Works for Ovx handles because the TEKA function looks the handle up in any family; narrowing
// that lookup would break this call and OvxGetDeviceNext.
void OvxFindResetPosition(TekaHandle handle) { TEKAFindResetPosition(handle); }

int16_t OvxGetDeviceNext(TekaHandle handle, char address[64], char model[64], char* extra,
                         char description[512]) {
  return TEKAGetDeviceNext(handle, address, model, extra, description);
}

ApiResult OvxInitDeviceEx(TekaHandle handle, const char* address, TransportCode transport,
                          SnmpVersion version, UsmSettings usm, uint32_t timeoutMs,
                          uint32_t retries) {
  COvxPlugin* plugin = ovx_plugin_of(handle);
  IKxcNetworkAddress::EProtocol protocol = IKxcNetworkAddress::PROTOCOL_NONE;
  // Unlike the target of a search, the address may not be null: opening needs one particular
  // device.
  if (plugin == nullptr || address == nullptr || !kxp_protocol_of(transport, &protocol)) {
    return TEKA_E_INVALID_ARG;
  }
  return plugin->InitDevice(address, protocol, version, usm, timeoutMs, retries, 0);
}

ApiResult OvxInitDevice(TekaHandle handle, const char* address, TransportCode transport,
                        uint32_t timeoutMs, uint32_t retries) {
  return OvxInitDeviceEx(handle, address, transport, TEKA_SNMP_V1, zero_usm(), timeoutMs, retries);
}

int16_t OvxIsSupportedOID(TekaHandle handle, const char* oid) {
  COvxPlugin* plugin = ovx_plugin_of(handle);
  // The result has three outcomes, 1, 0 and a negative code, so a caller must compare with 1
  // rather than test for non-zero.
  if (plugin == nullptr) return TEKA_E_INVALID_ARG;
  // Comes before the oid test, so even a null or empty oid gives 0 while no option object exists.
  if (plugin->Option() == nullptr) return 0;
  if (oid == nullptr || oid[0] == '\0') return 1;
  return plugin->Option()->is_supported_OID(oid) ? 1 : 0;
}

ApiResult OvxRefreshOptions(TekaHandle handle) {
  COvxPlugin* plugin = ovx_plugin_of(handle);
  if (plugin == nullptr) return TEKA_E_INVALID_ARG;
  IOvxDevOption* option = plugin->Option();
  // Without an option object there is nothing to refresh. The getters below do not call this
  // themselves, so a client refreshes first to see current values.
  return option == nullptr ? TEKA_E_NO_DEVICE : static_cast<ApiResult>(option->refresh_options());
}

ApiResult OvxGetOptionValueBoolean(TekaHandle handle, const char* key, uint16_t, int16_t* value) {
  return with_option(handle, key, value, [&](IOvxDevOption* option) {
    // No flag has an index.
    bool flag = false;
    // The type of the out pointer picks the get_option overload: bool here, long and const char*
    // in the getters below. The local flag is needed because the caller's buffer is an int16_t,
    // which is written only on success and only with 0 or 1.
    long rc = option->get_option(key, &flag, 0);
    if (rc == KXC_OK) *value = flag ? 1 : 0;
    return rc;
  });
}

ApiResult OvxGetOptionValueInteger(TekaHandle handle, const char* key, uint16_t index,
                                   long* value) {
  // The caller's pointer goes straight to the option object, with no local copy as in the boolean
  // getter. The 16-bit index widens to int, so it is never negative there.
  return with_option(handle, key, value,
                     [&](IOvxDevOption* option) { return option->get_option(key, value, index); });
}

ApiResult OvxGetOptionValueUInteger(TekaHandle handle, const char* key, uint16_t,
                                    unsigned long* value) {
  // Uses with_option only for its checks: a null argument gives -2, a missing option object -8,
  // and only then comes -5.
  return with_option(handle, key, value, [](IOvxDevOption*) { return TEKA_E_NOT_SUPPORTED; });
}

ApiResult OvxGetOptionValueString(TekaHandle handle, const char* key, uint16_t index,
                                  char value[256]) {
  return with_option(handle, key, value, [&](IOvxDevOption* option) {
    const char* text = nullptr;
    // text is only borrowed from the option object, so it is copied into the caller's buffer
    // before returning. On failure the buffer stays as it was.
    long rc = option->get_option(key, &text, index);
    if (rc == KXC_OK) {
      // A successful read may still leave no text; strlen needs a non-null pointer, so it becomes
      // an empty one.
      if (text == nullptr) text = "";
      // Keeps at most 255 bytes and a NUL. With no character set given the cut follows UTF-8: in a
      // 300-byte text whose three-byte character starts at byte 254, only the first 254 bytes are
      // kept.
      kxp_keep_chars(value, 256, text, std::strlen(text));
    }
    return rc;
  });
}

int16_t OvxTransportAvailable(TransportCode transport) {
  IKxcNetworkAddress::EProtocol protocol = IKxcNetworkAddress::PROTOCOL_NONE;
  if (!kxp_protocol_of(transport, &protocol)) return 0;
  // A code can convert to a protocol outside these three; it is answered with 0 without asking the
  // system.
  if (protocol != IKxcNetworkAddress::PROTOCOL_UDP &&
      protocol != IKxcNetworkAddress::PROTOCOL_IPX &&
      protocol != IKxcNetworkAddress::PROTOCOL_UDP6) {
    return 0;
  }
  bool available = false;
  // The comparison binds tighter than && and the conditional, so 1 needs both a successful check
  // and a positive answer; a failed check reads as not available.
  return kxc_is_protocol_available(protocol, &available) == KXC_OK && available ? 1 : 0;
}

// The pattern of the count functions below: with_query checks the handle and pointer, and the
// lambda passes count on to the query object, whose result comes back unchanged.
ApiResult OvxGetNumberOfStorageInfo(TekaHandle handle, int* count) {
  return with_query(handle, count,
                    [&](COvxPluginBiDi* q) { return q->GetNumberOfStorageInfo(count); });
}

ApiResult OvxGetStorageInfo(TekaHandle handle, int index, StorageInfoRecord* info) {
  // The query object takes the record first and the index second, the reverse of the exported
  // order; the other row functions using with_query do the same.
  return with_query(handle, info,
                    [&](COvxPluginBiDi* q) { return q->GetStorageInfo(info, row(index)); });
}

ApiResult OvxGetNumberOfDeviceInfo(TekaHandle handle, int* count) {
  return with_query(handle, count,
                    [&](COvxPluginBiDi* q) { return q->GetNumberOfDeviceInfo(count); });
}

ApiResult OvxGetDeviceInfo(TekaHandle handle, int index, DeviceInfoRecord* info) {
  COvxPlugin* plugin = ovx_plugin_of(handle);
  if (plugin == nullptr || info == nullptr) return TEKA_E_INVALID_ARG;
  // Asks the plug-in itself, not the query object, so the test for an opened device is left to it,
  // and the index is passed signed, without row().
  return plugin->GetDeviceInfo(index, info);
}

ApiResult OvxGetPrinterInfo(TekaHandle handle, PrinterInfo* info) {
  // There is no index: one call fills one record, so no count has to come first.
  return with_query(handle, info, [&](COvxPluginBiDi* q) { return q->GetPrinterInfo(info); });
}

ApiResult OvxGetNumberOfInputTrayInfo(TekaHandle handle, int* count) {
  return with_query(handle, count,
                    [&](COvxPluginBiDi* q) { return q->GetNumberOfInputTrayInfo(count); });
}

ApiResult OvxGetInputTrayInfo(TekaHandle handle, int index, InputTrayInfoRecord* info) {
  return with_query(handle, info,
                    [&](COvxPluginBiDi* q) { return q->GetInputTrayInfo(info, row(index)); });
}

ApiResult OvxGetNumberOfOutputTrayInfo(TekaHandle handle, int* count) {
  return with_query(handle, count,
                    [&](COvxPluginBiDi* q) { return q->GetNumberOfOutputTrayInfo(count); });
}

ApiResult OvxGetOutputTrayInfo(TekaHandle handle, int index, OutputTrayInfoRecord* info) {
  return with_query(handle, info,
                    [&](COvxPluginBiDi* q) { return q->GetOutputTrayInfo(info, row(index)); });
}

ApiResult OvxGetNumberOfTonerInfo(TekaHandle handle, int* count) {
  return with_query(handle, count,
                    [&](COvxPluginBiDi* q) { return q->GetNumberOfTonerInfo(count); });
}

// The index runs over the toner rows that the count reported, not over all supplies of the device.
ApiResult OvxGetTonerInfo(TekaHandle handle, int index, TonerInfoRecord* info) {
  return with_query(handle, info,
                    [&](COvxPluginBiDi* q) { return q->GetTonerInfo(info, row(index)); });
}

// A new count reads the table again, so an index taken from an earlier count may then name a
// different alert.
ApiResult OvxGetNumberOfAlertInfo(TekaHandle handle, int* count) {
  return with_query(handle, count,
                    [&](COvxPluginBiDi* q) { return q->GetNumberOfAlertInfo(count); });
}

ApiResult OvxGetAlertInfo(TekaHandle handle, int index, AlertInfoRecord* info) {
  return with_query(handle, info,
                    [&](COvxPluginBiDi* q) { return q->GetAlertInfo(info, row(index)); });
}

// kind is unsigned, so one comparison covers the range 0 to 2, and a negative number passed from C
// is refused as a huge one. A further kind would have to raise the bound. The test even precedes
// the handle check.
ApiResult OvxGetNumberOfJobInfo(TekaHandle handle, unsigned kind, int* count) {
  // Refused before the device is touched.
  if (kind > OVX_JOBS_STATE_17) return TEKA_E_INVALID_ARG;
  return with_query(handle, count,
                    [&](COvxPluginBiDi* q) { return q->GetNumberOfJobInfo(kind, count); });
}

// No kind is passed here: the index refers to the jobs gathered by the last OvxGetNumberOfJobInfo
// call, whichever kind that asked for.
ApiResult OvxGetJobInfo(TekaHandle handle, int index, JobInfoRecord* info) {
  return with_query(handle, info,
                    [&](COvxPluginBiDi* q) { return q->GetJobInfo(info, row(index)); });
}

ApiResult OvxCancelJob(TekaHandle handle, const char* jobId) {
  COvxPlugin* plugin = ovx_plugin_of(handle);
  if (plugin == nullptr || jobId == nullptr) return TEKA_E_INVALID_ARG;
  // Only null is refused here; the content of the id and the presence of a device are left to the
  // plug-in.
  return plugin->CancelJob(jobId);
}

ApiResult OvxGetCharSet(TekaHandle handle, unsigned kind, int* charset) {
  // Accepts 0 and 1 only; a kind of 2 gives -2 whatever the handle or device state.
  if (kind > OVX_CHARSET_JOBS) return TEKA_E_INVALID_ARG;
  return with_query(handle, charset,
                    [&](COvxPluginBiDi* q) { return q->GetCharSet(kind, charset); });
}

}  // extern "C"
