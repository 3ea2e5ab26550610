// Device discovery of a plug-in: one GET of a MIB-II system object to a
// broadcast, multicast or single address, the answers that pass the family's
// tests kept as found devices, and stepping through them. The TEKA family
// asks for sysDescr and keeps every responder; the Ovx family asks for
// sysObjectID and keeps the models of its model table that pass the filters.
#pragma once
#include <cstdint>

#include "Snmp/kxc_get_data.h"
#include "plugin/kxp_plugin_usm.h"

// Rows {sysObjectID prefix, model name}, ended by a row whose name is null.
struct ModelTable {
  const char* sysObjectID;
  const char* model;
};

// The Ovx family's models, and the TEKA family's empty table.
extern const ModelTable kOvxModelTable[];
extern const ModelTable kTekaModelTable[];

// One found device, a node of the list; the newest answer is the head.
struct FoundDevice {
  char text[512];    // sysObjectID (Ovx) or sysDescr (TEKA)
  char model[64];    // the model name (Ovx); empty for TEKA
  char address[64];  // the answering agent's address
  FoundDevice* next;
};

struct FoundDeviceList {
  int count = 0;
  int position = 0;  // index of the device the next GetNext hands out
  FoundDevice* head = nullptr;
};

inline constexpr int KXP_FILTER_SLOTS = 50;
inline constexpr std::size_t KXP_FILTER_MAX = 63;

class COvxPluginFindSNMP {
 public:
  COvxPluginFindSNMP() noexcept = default;
  COvxPluginFindSNMP(const COvxPluginFindSNMP&) = delete;
  COvxPluginFindSNMP& operator=(const COvxPluginFindSNMP&) = delete;
  virtual ~COvxPluginFindSNMP();

  // Runs the search prepared by Init; *count receives the number of devices
  // kept. The table is remembered (not owned).
  virtual int Find(const ModelTable* models, int* count) noexcept;

  // A null text is ignored; an empty one lets the find object keep its own
  // default. KXC_E_INVALID_ARG, nothing changed, for one over 255 characters.
  int SetCommunity(const char* community) noexcept;
  // Drops the previous search and prepares a new one to target, which must
  // be an address of protocol (else KXC_E_INVALID_ARG).
  int Init(IKxcNetworkAddress::EProtocol protocol, const char* target, const IOvxPluginUSM* holder,
           std::uint32_t timeoutMs, std::uint32_t retries, std::uint32_t maxMsgSize) noexcept;
  void ResetPosition() noexcept;
  // Copies the device at the position (address, model and text with their
  // NUL: buffers of 64, 64 and 512 bytes; an empty text into extra) and
  // advances; false, nothing written, past the last device.
  bool GetNext(char* address, char* model, char* extra, char* text) noexcept;
  // Into the first free slot; nothing when all are in use. KXC_E_INVALID_ARG
  // for null or a prefix over KXP_FILTER_MAX characters, which, cut, would
  // let other models through.
  int AddFilter(const char* prefix) noexcept;
  void ClearFilter() noexcept;
  // The first model whose prefix the text is, or lies below ("." next).
  bool MatchModel(const char* text, char (&model)[64]) const noexcept;
  // True without filters, or when some filter is a prefix of the text.
  bool MatchFilter(const char* text) const noexcept;
  void FreeList() noexcept;

 protected:
  // The GET of oid and the devices kept, as both families do it: texts kept
  // up to text_max characters; keep_all keeps every answer, without a model.
  int Search(const char* oid, std::size_t text_max, bool keep_all, int* count) noexcept;

 private:
  // A new device at the head of the list.
  int Add(const char* text, std::size_t length, const char* model, const char* address) noexcept;

  IKxcFindDeviceSnmp* m_find = nullptr;
  FoundDeviceList* m_list = nullptr;
  char m_filter[KXP_FILTER_SLOTS][KXP_FILTER_MAX + 1] = {};
  const ModelTable* m_models = nullptr;
  char m_community[256] = {};
};

class CTEKAPluginFindSNMP : public COvxPluginFindSNMP {
 public:
  CTEKAPluginFindSNMP() noexcept = default;
  ~CTEKAPluginFindSNMP() override;

  // Every responder, with its sysDescr; the table is not read.
  int Find(const ModelTable* models, int* count) noexcept override;
};
