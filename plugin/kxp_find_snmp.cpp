/*
 * Sends one SNMP request to an address and keeps the answers as a linked list that callers step
 * through. Init prepares the find object and an empty list, Find passes its family's object
 * identifier and limits to Search, Search adds the answers that pass, and GetNext copies them out.
 * The community is handed over in Init, so it has to be set before that call, while the filters
 * are read as answers are sorted and have to be in place before Find. Init sets m_find and m_list
 * together, and Search refuses to run without both.
 */
#include "plugin/kxp_find_snmp.h"

#include <cstring>

#include "kxc_auto_ptr.h"
#include "plugin/kxp_device_reads.h"
#include "plugin/kxp_text.h"

// MatchModel stops at the row with a null model and takes the first match, so a longer prefix has
// to stand before a shorter one that covers it.
const ModelTable kOvxModelTable[] = {
    {"1.3.6.1.4.1.32473.99.10898.2.100.10.52.1094473225", "Vask 4410qe MFP"},
    {nullptr, nullptr},
};
const ModelTable kTekaModelTable[] = {{nullptr, nullptr}};

namespace {

constexpr char kSysDescr[] = "1.3.6.1.2.1.1.1";
constexpr char kSysObjectId[] = "1.3.6.1.2.1.1.2";
// Each limit leaves room for the NUL: 255 for the tested buffer in Search, 511 for
// FoundDevice::text.
constexpr std::size_t kOvxTextMax = 255;
constexpr std::size_t kTekaTextMax = 511;

// IPX has its own port number; any other protocol gets 161, the usual port of SNMP agents.
unsigned short port_for(IKxcNetworkAddress::EProtocol protocol) noexcept {
  return protocol == IKxcNetworkAddress::PROTOCOL_IPX ? 36879 : 161;
}

bool starts_with(const char* text, const char* prefix, std::size_t length) noexcept {
  return std::strncmp(text, prefix, length) == 0;
}

}  // namespace

COvxPluginFindSNMP::~COvxPluginFindSNMP() {
  FreeList();
  if (m_find != nullptr) m_find->release();
}

CTEKAPluginFindSNMP::~CTEKAPluginFindSNMP() = default;

int COvxPluginFindSNMP::SetCommunity(const char* community) noexcept {
  if (community == nullptr) return KXC_OK;
  return kxp_copy_text(m_community, community);
}

// Leaves m_list null, so a second call does nothing and Search fails until the next Init.
void COvxPluginFindSNMP::FreeList() noexcept {
  if (m_list == nullptr) return;
  for (FoundDevice* node = m_list->head; node != nullptr;) {
    FoundDevice* next = node->next;
    kxc_free(node);
    node = next;
  }
  kxc_free(m_list);
  m_list = nullptr;
}

int COvxPluginFindSNMP::Init(IKxcNetworkAddress::EProtocol protocol, const char* target,
                             const IOvxPluginUSM* holder, std::uint32_t timeoutMs,
                             std::uint32_t retries, std::uint32_t maxMsgSize) noexcept {
  // The old search goes before the arguments are checked, so a failed Init leaves nothing that
  // Search could run on.
  FreeList();
  if (m_find != nullptr) m_find->release();
  m_find = nullptr;
  if (target == nullptr || holder == nullptr) return KXC_E_INVALID_ARG;

  int rc = KXC_OK;
  CKxcAutoPtr<IKxcFindDeviceSnmp> find(kxc_create_find_device_snmp(&rc));
  if (!find) {
    kxp_log_step("kxc_create_find_device_snmp()");
    return rc;
  }
  IKxcNetworkAddress::EProtocol of_target = IKxcNetworkAddress::PROTOCOL_NONE;
  rc = find->get_protocol(target, &of_target);
  if (rc != KXC_OK) return rc;
  if (of_target != protocol) return KXC_E_INVALID_ARG;
  if (m_community[0] != '\0') {
    rc = find->set_community(m_community);
    if (rc != KXC_OK) return rc;
  }
  rc = find->init(target, protocol, port_for(protocol), holder->GetVersion(), holder->GetUser(),
                  holder->GetSecurityLevel(), holder->GetAuthProtocol(), holder->GetPrivProtocol(),
                  holder->GetAuthPassword(), holder->GetPrivPassword(), holder->GetContextName(),
                  kxp_timeout_arg(timeoutMs), retries, maxMsgSize);
  if (rc != KXC_OK) {
    kxp_log_step("m_pFindDeviceSnmp->init()");
    return rc;
  }
  // The list is allocated last: if this fails, the local find object is dropped and both members
  // stay null.
  void* block = kxc_alloc(sizeof(FoundDeviceList));
  if (block == nullptr) return KXC_E_OUT_OF_MEMORY;
  m_list = ::new (block) FoundDeviceList;
  m_find = find.detach();
  return KXC_OK;
}

// Needs m_list. No constructor runs on the node, so each field is set here. Addresses are not
// compared, so an agent that answers twice is listed twice.
int COvxPluginFindSNMP::Add(const char* text, std::size_t length, const char* model,
                            const char* address) noexcept {
  auto* node = static_cast<FoundDevice*>(kxc_alloc(sizeof(FoundDevice)));
  if (node == nullptr) return KXC_E_OUT_OF_MEMORY;
  kxp_keep_text(node->text, sizeof node->text, text, length);
  kxp_keep_text(node->model, model);
  kxp_keep_text(node->address, address);
  node->next = m_list->head;
  m_list->head = node;
  ++m_list->count;
  return KXC_OK;
}

int COvxPluginFindSNMP::Search(const char* oid, std::size_t text_max, bool keep_all,
                               int* count) noexcept {
  if (count == nullptr) return KXC_E_INVALID_ARG;
  *count = 0;
  // Nothing prepared: the last Init failed or none was made.
  if (m_find == nullptr || m_list == nullptr) return KXC_E_INVALID_ARG;
  int rc = m_find->add_oid_string(oid);
  if (rc != KXC_OK) {
    kxp_log_step("m_pFindDeviceSnmp->add_oid_string()");
    return rc;
  }
  IKxsSnmpPacketList* out = nullptr;
  rc = m_find->send_broad_cast(&out);
  // A failed send may still have handed out a list, which no auto pointer holds yet, so it is
  // released by hand.
  if (rc != KXC_OK) {
    if (out != nullptr) out->release();
    kxp_log_step("m_pFindDeviceSnmp->send_broad_cast()");
    return rc;
  }
  if (out == nullptr) return KXC_OK;
  CKxcAutoPtr<IKxsSnmpPacketList> answers(out);
  CKxcAutoPtr<IKxcListPosition> at(answers->create_position(&rc));
  if (!at) return rc;
  answers->get_head_position(at.get());
  for (IKxsSnmpPacket* p; (p = answers->get_at(at.get())) != nullptr;
       answers->move_next(at.get())) {
    IKxsSnmpTarget* from = p->get_target();
    const char* address =
        from != nullptr && from->get_address() != nullptr ? from->get_address()->get_address() : "";
    // A cut address would name another host: such an answer is not kept.
    if (!kxp_fits(address, sizeof(FoundDevice::address))) continue;
    // The detached value is ours to release. An answer without a PDU or value goes on with an
    // empty text, which keep_all still keeps.
    IKxcAsnValue* v = nullptr;
    if (p->get_pdu() != nullptr) p->get_pdu()->detach_first_var_bind(nullptr, &v);
    CKxcAutoPtr<IKxcAsnValue> value(v);
    CKxcAutoPtr<IKxcStringBuffer<char>> form(v != nullptr ? v->to_string() : nullptr);
    const char* text = form ? form->get_buffer() : "";
    std::size_t length = form ? form->get_length() : 0;
    if (length > text_max) length = text_max;
    char model[64] = {};
    if (!keep_all) {
      // The tests compare texts: a value with a NUL inside is seen up to it.
      char tested[kOvxTextMax + 1];
      kxp_keep_text(tested, sizeof tested, text, length);
      // Only the tests use the shortened copy; Add gets the original text and length.
      if (!MatchModel(tested, model) || !MatchFilter(tested)) continue;
    }
    rc = Add(text, length, model, address);
    // When memory runs out, the devices added so far stay in the list and are counted, though the
    // result is an error.
    if (rc != KXC_OK) break;
  }
  *count = m_list->count;
  return rc;
}

int COvxPluginFindSNMP::Find(const ModelTable* models, int* count) noexcept {
  if (count != nullptr) *count = 0;
  // MatchModel reads the table during Search, so it has to be set first.
  m_models = models;
  return Search(kSysObjectId, kOvxTextMax, false, count);
}

int CTEKAPluginFindSNMP::Find(const ModelTable*, int* count) noexcept {
  return Search(kSysDescr, kTekaTextMax, true, count);
}

void COvxPluginFindSNMP::ResetPosition() noexcept {
  if (m_list != nullptr) m_list->position = 0;
}

// Walks from the head each time, newest answer first. If A answered before B, position 0 gives B,
// position 1 gives A, and position 2 equals the count and ends the stepping.
bool COvxPluginFindSNMP::GetNext(char* address, char* model, char* extra, char* text) noexcept {
  if (m_list == nullptr || m_list->position >= m_list->count) return false;
  FoundDevice* node = m_list->head;
  for (int i = 0; i < m_list->position && node != nullptr; ++i) node = node->next;
  if (node == nullptr) return false;
  std::memcpy(address, node->address, std::strlen(node->address) + 1);
  std::memcpy(model, node->model, std::strlen(node->model) + 1);
  std::memcpy(text, node->text, std::strlen(node->text) + 1);
  extra[0] = '\0';
  ++m_list->position;
  return true;
}

// Slots fill from the front and are only cleared together, so an empty first slot means no
// filters, which MatchFilter relies on.
int COvxPluginFindSNMP::AddFilter(const char* prefix) noexcept {
  if (prefix == nullptr || !kxp_fits(prefix, KXP_FILTER_MAX + 1)) return KXC_E_INVALID_ARG;
  for (auto& slot : m_filter) {
    if (slot[0] == '\0') {
      kxp_keep_text(slot, prefix);
      return KXC_OK;
    }
  }
  return KXC_OK;
}

void COvxPluginFindSNMP::ClearFilter() noexcept {
  for (auto& slot : m_filter) slot[0] = '\0';
}

bool COvxPluginFindSNMP::MatchModel(const char* text, char (&model)[64]) const noexcept {
  if (m_models == nullptr) return false;
  for (const ModelTable* row = m_models; row->model != nullptr; ++row) {
    std::size_t length = std::strlen(row->sysObjectID);
    // The next character must end the text or be a dot: below a prefix ending in 52, 52.7 matches
    // but 521 does not. It is read only after the prefix matched, so it lies within the text.
    if (starts_with(text, row->sysObjectID, length) &&
        (text[length] == '\0' || text[length] == '.')) {
      kxp_keep_text(model, row->model);
      return true;
    }
  }
  return false;
}

// Unlike MatchModel, this asks for no dot after the prefix: a filter ending in 52 also passes 521.
bool COvxPluginFindSNMP::MatchFilter(const char* text) const noexcept {
  if (m_filter[0][0] == '\0') return true;
  for (const auto& slot : m_filter) {
    if (slot[0] != '\0' && starts_with(text, slot, std::strlen(slot))) return true;
  }
  return false;
}
