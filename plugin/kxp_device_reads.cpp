#include "plugin/kxp_device_reads.h"

#include <cstring>

#include "Snmp/kxc_get_data.h"
#include "kxc_auto_ptr.h"
#include "kxc_log.h"
#include "kxc_ptr_list.h"
#include "plugin/kxp_text.h"

namespace {

// A get object made and initialised for the device; null with the failing
// step logged and its result in *rc.
// community: null for the device's read community (or the get object's
// default without one).
IKxcGetData* open_get(const SKxpDevice& d, int* rc, const char* community = nullptr) noexcept {
  CKxcAutoPtr<IKxcGetData> get(kxc_create_get_data(rc));
  if (!get) {
    kxp_log_step("kxc_create_get_data()");
    return nullptr;
  }
  if (community == nullptr && d.readCommunitySet) community = d.readCommunity;
  if (community != nullptr) {
    *rc = get->set_community(community);
    if (*rc != KXC_OK) return nullptr;
  }
  const SKxpUsmValues& u = d.usm;
  *rc = get->init(d.address, d.protocol, d.port, u.version, u.userName, u.securityLevel,
                  u.authProtocol, u.privProtocol, u.authPassword, u.privPassword, u.contextName,
                  kxp_timeout_arg(d.timeoutMs), d.retries, d.maxMsgSize);
  if (*rc != KXC_OK) {
    kxp_log_step("pGetData->init()");
    return nullptr;
  }
  return get.detach();
}

// The answers of a walk, released with the list.
struct SAnswers {
  IKxcPtrList<IKxsPdu>* list = nullptr;
  IKxcListPosition* at = nullptr;
  ~SAnswers() {
    if (at != nullptr) list->release_position(at);
    if (list != nullptr) list->release();
  }
};

template <class T>
int scalar_read(const SKxpDevice& device, const char* oid, bool instance, T* out,
                bool log_fetch) noexcept {
  if (oid == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcGetData> get(open_get(device, &rc));
  if (!get) return rc;
  rc = get->add_oid_string(oid, instance);
  if (rc != KXC_OK) {
    kxp_log_step("pGetData->add_oid_string()");
    return rc;
  }
  rc = get->get_data(out);
  if (rc != KXC_OK && log_fetch) kxp_log_step("pGetData->get_data()");
  return rc;
}

}  // namespace

void kxp_log_step(const char* step) noexcept { kxc_log("Ovx", KXC_LOG_ERROR, "%s", step); }

int SKxpDevice::SetAddress(const char* text) noexcept {
  if (text == nullptr) return KXC_E_INVALID_ARG;
  return kxp_copy_text(address, text);
}

void SKxpDevice::CopySecurity(const IOvxPluginUSM& holder) noexcept {
  usm.version = holder.GetVersion();
  kxp_keep_text(usm.userName, holder.GetUser());
  usm.securityLevel = holder.GetSecurityLevel();
  usm.authProtocol = holder.GetAuthProtocol();
  usm.privProtocol = holder.GetPrivProtocol();
  kxp_keep_text(usm.authPassword, holder.GetAuthPassword());
  kxp_keep_text(usm.privPassword, holder.GetPrivPassword());
  kxp_keep_text(usm.contextName, holder.GetContextName());
}

int SKxpDevice::SetReadCommunity(const char* text) noexcept {
  if (text == nullptr) return KXC_E_INVALID_ARG;
  int rc = kxp_copy_text(readCommunity, text);
  if (rc == KXC_OK) readCommunitySet = true;
  return rc;
}

namespace {

// A copy of name without the column in front; null with *rc when name is
// not under the column or holds nothing after it.
IKxcAsnObjectID* instance_of(const IKxcAsnObjectID* name, const char* column, int* rc) noexcept {
  if (name == nullptr || column == nullptr) {
    *rc = KXC_E_INVALID_ARG;
    return nullptr;
  }
  CKxcAutoPtr<IKxcAsnObjectID> rest(name->clone(rc));
  if (!rest) return nullptr;
  *rc = rest->remove_prefix_text(column);
  if (*rc == KXC_OK && rest->get_length() == 0) *rc = KXC_E_INVALID_ARG;
  return *rc == KXC_OK ? rest.detach() : nullptr;
}

// Whether columns a and b are of one table entry (all but their last
// sub-identifier equal), and so share its index.
bool same_entry(const char* a, const char* b) noexcept {
  const char* a_end = std::strrchr(a, '.');
  const char* b_end = std::strrchr(b, '.');
  return a_end != nullptr && a_end - a == (b_end == nullptr ? -1 : b_end - b) &&
         std::strncmp(a, b, static_cast<std::size_t>(a_end - a)) == 0;
}

// Whether a binding belongs to the row of the root column's binding: it is
// under its own column and, when that column is of the root's table entry,
// of the same instance. After a column the agent lacks, or past a hole in
// one, get-next answers the next column's or the next row's object, which
// is no value of this row. Columns of other tables are indexed their own way.
bool of_row(const IKxcAsnObjectID* name, const char* column, const char* root_column,
            const IKxcAsnObjectID* row) noexcept {
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcAsnObjectID> instance(instance_of(name, column, &rc));
  if (!instance) return false;
  if (!same_entry(column, root_column)) return true;
  return instance->compare(row, &rc) == KXC_OID_EQUAL && rc == KXC_OK;
}

// Hands a plain sink the values only.
class CValuesOnly : public IKxpNamedRowSink {
 public:
  explicit CValuesOnly(IKxpRowSink* sink) noexcept : m_sink(sink) {}
  int Row(IKxcAsnObjectID* const*, IKxcAsnValue* const* values, unsigned count) noexcept override {
    return m_sink->Row(values, count);
  }

 private:
  IKxpRowSink* m_sink;
};

}  // namespace

int kxp_table_read(const SKxpDevice& device, const char* const* columns, unsigned count,
                   const char* root, IKxpRowSink* sink) noexcept {
  if (sink == nullptr) return KXC_E_INVALID_ARG;
  CValuesOnly values(sink);
  return kxp_table_read(device, columns, count, root, &values);
}

int kxp_table_read(const SKxpDevice& device, const char* const* columns, unsigned count,
                   const char* root, IKxpNamedRowSink* sink) noexcept {
  if (columns == nullptr || count == 0 || count > KXP_MAX_COLUMNS || root == nullptr ||
      sink == nullptr) {
    return KXC_E_INVALID_ARG;
  }
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcGetData> get(open_get(device, &rc));
  if (!get) return rc;
  for (unsigned i = 0; i < count; ++i) {
    rc = get->add_oid_string(columns[i], false);
    if (rc != KXC_OK) {
      kxp_log_step("pGetData->add_oid_string()");
      return rc;
    }
  }
  SAnswers answers;
  answers.list = kxc_create_pdu_list(&rc);
  if (answers.list == nullptr) return rc;
  rc = get->get_data(answers.list, root);
  if (rc != KXC_OK) {
    kxp_log_step("pGetData->get_data()");
    return rc;
  }
  answers.at = answers.list->create_position(&rc);
  if (answers.at == nullptr) return rc;
  answers.list->get_head_position(answers.at);
  IKxcAsnObjectID* names[KXP_MAX_COLUMNS];
  IKxcAsnValue* values[KXP_MAX_COLUMNS];
  for (IKxsPdu* pdu; (pdu = answers.list->get_at(answers.at)) != nullptr;
       answers.list->move_next(answers.at)) {
    for (unsigned i = 0; i < count; ++i) {
      names[i] = nullptr;
      values[i] = nullptr;
      pdu->detach_first_var_bind(&names[i], &values[i]);
    }
    // The row is the root column's instance; a binding of another row or
    // column counts as missing.
    int row_rc = KXC_OK;
    CKxcAutoPtr<IKxcAsnObjectID> row(instance_of(names[0], columns[0], &row_rc));
    for (unsigned i = 1; row && i < count; ++i) {
      if (names[i] == nullptr || of_row(names[i], columns[i], columns[0], row.get())) continue;
      names[i]->release();
      names[i] = nullptr;
      if (values[i] != nullptr) values[i]->release();
      values[i] = nullptr;
    }
    rc = sink->Row(names, values, count);
    for (unsigned i = 0; i < count; ++i) {
      if (names[i] != nullptr) names[i]->release();
      if (values[i] != nullptr) values[i]->release();
    }
    if (rc != KXC_OK) return rc;
  }
  return KXC_OK;
}

int kxp_scalar_read(const SKxpDevice& device, const char* oid, bool instance, CKxcString* text,
                    bool log_fetch) noexcept {
  return scalar_read(device, oid, instance, text, log_fetch);
}

int kxp_scalar_read(const SKxpDevice& device, const char* oid, bool instance, int* value,
                    bool log_fetch) noexcept {
  return scalar_read(device, oid, instance, value, log_fetch);
}

int kxp_integer_set(const SKxpDevice& device, const char* community, const char* oid,
                    const char* instance, int value) noexcept {
  if (community == nullptr || oid == nullptr || instance == nullptr) return KXC_E_INVALID_ARG;
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcGetData> get(open_get(device, &rc, community));
  if (!get) return rc;
  rc = get->add_oid_string(oid, instance, value);
  if (rc != KXC_OK) {
    kxp_log_step("pGetData->add_oid_string()");
    return rc;
  }
  rc = get->set_data();
  if (rc != KXC_OK) kxp_log_step("pGetData->set_data()");
  return rc;
}

void kxp_value_text(const IKxcAsnValue* value, char* field, std::size_t size,
                    int charset) noexcept {
  field[0] = '\0';
  if (value == nullptr) return;
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcStringBuffer<char>> text(value->to_string(&rc));
  if (text) kxp_keep_chars(field, size, text->get_buffer(), text->get_length(), charset);
}

std::int32_t kxp_value_int(const IKxcAsnValue* value) noexcept {
  if (value == nullptr) return 0;
  int rc = KXC_OK;
  std::int32_t n = value->get_int32(&rc);
  return rc == KXC_OK ? n : 0;
}

std::uint32_t kxp_value_uint(const IKxcAsnValue* value) noexcept {
  if (value == nullptr) return 0;
  int rc = KXC_OK;
  std::uint32_t n = value->get_uint32(&rc);
  return rc == KXC_OK ? n : 0;
}

int kxp_instance_first(const IKxcAsnObjectID* name, const char* column,
                       std::uint32_t* first) noexcept {
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcAsnObjectID> rest(instance_of(name, column, &rc));
  if (!rest) return rc;
  std::uint32_t n = rest->get_at(0, &rc);
  if (rc == KXC_OK) *first = n;
  return rc;
}

int kxp_instance_text(const IKxcAsnObjectID* name, const char* column, CKxcString* text) noexcept {
  int rc = KXC_OK;
  CKxcAutoPtr<IKxcAsnObjectID> rest(instance_of(name, column, &rc));
  if (!rest) return rc;
  CKxcAutoPtr<IKxcStringBuffer<char>> dotted(rest->to_string(&rc));
  if (!dotted) return rc;
  text->assign(dotted->get_buffer(), static_cast<unsigned>(dotted->get_length()));
  return text->get_length() == static_cast<unsigned>(dotted->get_length()) ? KXC_OK
                                                                           : KXC_E_OUT_OF_MEMORY;
}
