// The plug-in objects behind the exported handles: COvxPlugin (Ovx family)
// and CTEKAPlugin (TEKA family). A plug-in owns everything one client needs:
// a discovery object, an SNMPv3 settings holder, three community texts and,
// once a device is opened, an option object and a query object. It has no
// lock: the caller uses a handle from one thread at a time.
#pragma once
#include <cstdint>

#include "plugin/kxp_bidi.h"
#include "plugin/kxp_find_snmp.h"
#include "plugin/kxp_option.h"
#include "plugin/kxp_plugin_usm.h"
#include "plugin/teka_api.h"

// The interface's transport code as a network protocol: 1, 2, 3 and 5 give
// 1, 2, 3 and 4; false for every other code.
bool kxp_protocol_of(TransportCode transport, IKxcNetworkAddress::EProtocol* protocol) noexcept;

class COvxPlugin {
 public:
  COvxPlugin() noexcept = default;
  COvxPlugin(const COvxPlugin&) = delete;
  COvxPlugin& operator=(const COvxPlugin&) = delete;
  // Ends the option object, the discovery object, the query object and the
  // holder, in this order.
  virtual ~COvxPlugin();

  // A search of target (null: "ff02::1" for UDP over IPv6, "255.255.255.255"
  // otherwise). KXC_E_NOT_SUPPORTED for a protocol the family does not search
  // over; KXC_E_INVALID_ARG, nothing changed, for a target over 63
  // characters or a settings text without its NUL.
  virtual int FindDevice(const char* target, IKxcNetworkAddress::EProtocol protocol, int version,
                         const UsmSettings& usm, int* count, std::uint32_t timeoutMs,
                         std::uint32_t retries, std::uint32_t maxMsgSize) noexcept;
  // Opens one device, replacing the one opened before. KXC_E_INVALID_ARG,
  // nothing changed, for an address over 63 characters or a settings text
  // without its NUL. When the option object refuses the device (Ovx: another
  // model), no device is open afterwards.
  virtual int InitDevice(const char* address, IKxcNetworkAddress::EProtocol protocol, int version,
                         const UsmSettings& usm, std::uint32_t timeoutMs, std::uint32_t retries,
                         std::uint32_t maxMsgSize) noexcept;
  // KXC_E_EMPTY without an opened device; else the query object's row.
  virtual int GetDeviceInfo(int index, DeviceInfoRecord* info) noexcept;
  // KXC_E_EMPTY without an opened device; else one SET of the job's cancel
  // object with the query object's write community. KXC_E_OUT_OF_RANGE
  // when the agent refuses it.
  int CancelJob(const char* jobId) noexcept;

  // The discovery object and the holder; KXC_OK or KXC_E_OUT_OF_MEMORY.
  int CreateSubObjects() noexcept;
  // Copy a text of at most 255 characters; KXC_E_INVALID_ARG, nothing
  // changed, for null or a longer one.
  int SetCommunityFind(const char* community) noexcept;
  int SetCommunityWrite(const char* community) noexcept;
  int SetCommunityGetOption(const char* community) noexcept;

  // Stepping through the devices of the last search (both families).
  void FindResetPosition() noexcept;
  bool GetDeviceNext(char* address, char* model, char* extra, char* description) noexcept;

  // Lent; null until made.
  COvxPluginFindSNMP* Discovery() const noexcept { return m_find; }
  COvxPluginBiDi* Query() const noexcept { return m_bidi; }
  IOvxDevOption* Option() const noexcept { return m_option; }
  const IOvxPluginUSM* Settings() const noexcept { return m_usm; }

 protected:
  // What the families' searches and openings share; the caller has checked
  // the arguments.
  int Search(const char* target, IKxcNetworkAddress::EProtocol protocol, int version,
             const UsmSettings& usm, int* count, std::uint32_t timeoutMs, std::uint32_t retries,
             std::uint32_t maxMsgSize, bool hand_empty_community,
             const ModelTable* models) noexcept;
  int Open(const char* address, IKxcNetworkAddress::EProtocol protocol, int version,
           const UsmSettings& usm, std::uint32_t timeoutMs, std::uint32_t retries,
           std::uint32_t maxMsgSize, IOvxDevOption* option,
           IKxcNetworkAddress::EProtocol option_protocol, COvxPluginBiDi* (*make_query)()) noexcept;
  // Ends the opened device's objects.
  void CloseDevice() noexcept;
  // KXC_E_INVALID_ARG for an address or target over 63 characters or a
  // settings text without its NUL.
  static int CheckTexts(const char* address, const UsmSettings& usm) noexcept;

  virtual COvxPluginFindSNMP* MakeDiscovery() noexcept;

  COvxPluginFindSNMP* m_find = nullptr;
  COvxPluginBiDi* m_bidi = nullptr;
  COvxPluginUSM* m_usm = nullptr;
  IOvxDevOption* m_option = nullptr;
  char m_findCommunity[KXP_COMMUNITY_MAX + 1] = {};
  char m_writeCommunity[KXP_COMMUNITY_MAX + 1] = {};
  char m_getOptionCommunity[KXP_COMMUNITY_MAX + 1] = {};
};

class CTEKAPlugin : public COvxPlugin {
 public:
  CTEKAPlugin() noexcept = default;
  ~CTEKAPlugin() override;

  // Over UDP (IPv4 or IPv6) only; sysDescr of every responder.
  int FindDevice(const char* target, IKxcNetworkAddress::EProtocol protocol, int version,
                 const UsmSettings& usm, int* count, std::uint32_t timeoutMs, std::uint32_t retries,
                 std::uint32_t maxMsgSize) noexcept override;
  // The option object only stores its parameters; the query object reads.
  int InitDevice(const char* address, IKxcNetworkAddress::EProtocol protocol, int version,
                 const UsmSettings& usm, std::uint32_t timeoutMs, std::uint32_t retries,
                 std::uint32_t maxMsgSize) noexcept override;
  // KXC_E_EMPTY without an opened device; else the serial number, with its
  // NUL, into a 256-byte buffer, which a failed read leaves untouched.
  virtual int GetPrtSerialNumberInfo(char* serial) noexcept;

  // The exported calls' community rule, then the call: with version 0 the
  // community must be a non-empty text of at most 255 characters (else
  // KXC_E_INVALID_ARG, nothing changed) and becomes all three communities;
  // with any other version it is not looked at.
  int FindDeviceEx(const char* target, IKxcNetworkAddress::EProtocol protocol, int version,
                   const UsmSettings& usm, std::uint32_t timeoutMs, std::uint32_t retries,
                   const char* community, int* count) noexcept;
  // UDP over IPv6 when the address holds a colon, over IPv4 otherwise.
  int InitDeviceEx(const char* address, int version, const UsmSettings& usm,
                   std::uint32_t timeoutMs, std::uint32_t retries, const char* community) noexcept;

 protected:
  COvxPluginFindSNMP* MakeDiscovery() noexcept override;

 private:
  int UseCommunity(int version, const char* community) noexcept;
};
