/*
 * Implements the two kinds of SNMP target, one carrying a community string and one carrying USM
 * credentials, on a common base that holds address, port, version, timeout, retries and message
 * size. Code that has only the general target interface finds out the kind by asking
 * query_interface for an id, and a null answer means the other kind. Copying goes through the
 * common part first and then the part of the kind, and cloning is a new object plus that same
 * copy. Each target owns its copies of the address and texts it is given, and release() deletes
 * the target.
 */
#include "Snmp/kxs_snmp_target.h"

#include <cstring>

#include "kxc_alloc.h"
#include "kxc_network_address.h"
#include "kxc_result.h"

namespace {

// Null when the target is of another kind. The target itself must not be null, so callers test it
// first. The cast back from void* is right only because query_interface stores exactly an
// IKxsSnmpCTarget pointer under this id.
const IKxsSnmpCTarget* community_part(const IKxsSnmpTarget* target) noexcept {
  void* part = nullptr;
  target->query_interface(KXS_IID_SNMP_C_TARGET, &part);
  return static_cast<const IKxsSnmpCTarget*>(part);
}

const IKxsSnmpUSMTarget* usm_part(const IKxsSnmpTarget* target) noexcept {
  void* part = nullptr;
  target->query_interface(KXS_IID_SNMP_USM_TARGET, &part);
  return static_cast<const IKxsSnmpUSMTarget*>(part);
}

// CKxcString has no status: a text that did not arrive whole means no memory.
int assign_text(CKxcString& field, const char* text) noexcept {
  if (text == nullptr) text = "";
  std::size_t length = std::strlen(text);
  // Tested before the cast below, which could otherwise cut a huge length down to a small one that
  // looks valid.
  if (length >= CKxcString::npos) return KXC_E_OUT_OF_MEMORY;
  CKxcString copy;
  copy.assign(text, static_cast<unsigned>(length));
  if (copy.get_length() != length) return KXC_E_OUT_OF_MEMORY;
  // Swapped in only once complete, so a failure leaves the field as it was and the text may be the
  // field's own.
  field.swap(copy);
  return KXC_OK;
}

bool same_text(const char* a, const char* b) noexcept { return std::strcmp(a, b) == 0; }

// A clone of the whole target of class C, or null with the code in err.
template <class C>
IKxsSnmpTarget* clone_target(const C& original, int* err) noexcept {
  C* copy = kxc_new<C>();
  if (copy == nullptr) {
    kxc_set_result(err, KXC_E_OUT_OF_MEMORY);
    return nullptr;
  }
  // A copy can fail halfway; the unfinished object is then released and not handed out.
  int rc = copy->copy_from(&original);
  kxc_set_result(err, rc);
  if (rc == KXC_OK) return copy;
  copy->release();
  return nullptr;
}

}  // namespace

// --- Common part

CKxsSnmpTarget::~CKxsSnmpTarget() {
  if (m_address != nullptr) m_address->release();
}

void CKxsSnmpTarget::release() noexcept { delete this; }

// Each case converts to the exact type the id stands for before the pointer becomes void*, since
// base class pointers of one object may differ in value. An unknown id gives null, which is how
// callers test for a kind.
void CKxsSnmpTarget::query_interface(int id, void** out) const noexcept {
  if (out == nullptr) return;
  switch (id) {
    case KXS_IID_SNMP_TARGET_NODE:
      *out = static_cast<IKxsSnmpTargetVisitorNode*>(const_cast<CKxsSnmpTarget*>(this));
      return;
    case KXS_IID_SNMP_TARGET_BASE:
      *out = const_cast<CKxsSnmpTarget*>(this);
      return;
    default:
      *out = nullptr;
  }
}

// The clone is made before the old address goes, so a target can be given
// its own address.
int CKxsSnmpTarget::set_address(const IKxcNetworkAddress* address) noexcept {
  IKxcNetworkAddress* copy = nullptr;
  int rc = KXC_OK;
  if (address != nullptr) {
    rc = address->clone(&copy);
    // A clone that reports failure may still have left an object behind; it is released here and
    // the target ends up with no address, as it does when given null.
    if (rc != KXC_OK && copy != nullptr) {
      copy->release();
      copy = nullptr;
    }
  }
  if (m_address != nullptr) m_address->release();
  m_address = copy;
  return rc;
}

int CKxsSnmpTarget::copy_common(const IKxsSnmpTarget* src) noexcept {
  if (src == nullptr) return KXC_E_INVALID_ARG;
  // The address is the only step that can fail, so it goes first: on an error the numeric settings
  // are still the old ones.
  int rc = set_address(src->get_address());
  if (rc != KXC_OK) return rc;
  m_version = src->get_version();
  m_timeout = src->get_timeout();
  m_retries = src->get_retries();
  m_max_msg_size = src->get_max_msg_size();
  m_port = src->get_port();
  return KXC_OK;
}

// --- Community target

CKxsSnmpCTarget::~CKxsSnmpCTarget() { kxc_free(m_community); }

int CKxsSnmpCTarget::accept(IKxsSnmpTargetVisitor* visitor) noexcept {
  return visitor == nullptr ? KXC_E_INVALID_ARG : visitor->visit_community_target(this);
}

void CKxsSnmpCTarget::release() noexcept { delete this; }

// Drops only the community; address, port and the other common settings stay.
void CKxsSnmpCTarget::clear() noexcept { set_community(nullptr); }

IKxsSnmpTarget* CKxsSnmpCTarget::clone(int* err) const noexcept { return clone_target(*this, err); }

int CKxsSnmpCTarget::copy_from(const IKxsSnmpTarget* src) noexcept {
  int rc = copy_common(src);
  if (rc != KXC_OK) return rc;
  // Safe without a null test because copy_common has already refused a null source. The common
  // part is already taken over when a source of the other kind is refused here.
  const IKxsSnmpCTarget* other = community_part(src);
  if (other == nullptr) return KXC_E_INVALID_ARG;
  return set_community(other->get_community());
}

// Compares the community alone, not the address or other common settings. No community equals only
// no community; it differs from an empty one.
bool CKxsSnmpCTarget::equals(const IKxsSnmpTarget* other) const noexcept {
  const IKxsSnmpCTarget* c = other == nullptr ? nullptr : community_part(other);
  if (c == nullptr) return false;
  const char* theirs = c->get_community();
  if (m_community == nullptr || theirs == nullptr) return m_community == theirs;
  return same_text(m_community, theirs);
}

void CKxsSnmpCTarget::query_interface(int id, void** out) const noexcept {
  if (out == nullptr) return;
  switch (id) {
    case KXS_IID_SNMP_C_TARGET_CLASS:
    case KXS_IID_SNMP_C_TARGET:
      *out = static_cast<IKxsSnmpCTarget*>(const_cast<CKxsSnmpCTarget*>(this));
      return;
    default:
      CKxsSnmpTarget::query_interface(id, out);
  }
}

// The copy is made before the old text goes: the text may be this target's own.
int CKxsSnmpCTarget::set_community(const char* community) noexcept {
  char* copy = nullptr;
  int rc = KXC_OK;
  if (community != nullptr) {
    // One byte more for the terminating zero: "public" has 6 characters and takes 7 bytes. An
    // empty text is thus stored as one byte and stays distinct from null.
    std::size_t size = std::strlen(community) + 1;
    copy = static_cast<char*>(kxc_alloc(size));
    if (copy == nullptr) {
      rc = KXC_E_OUT_OF_MEMORY;
    } else {
      std::memcpy(copy, community, size);
    }
  }
  kxc_free(m_community);
  m_community = copy;
  return rc;
}

// --- USM target

int CKxsSnmpUSMTarget::accept(IKxsSnmpTargetVisitor* visitor) noexcept {
  return visitor == nullptr ? KXC_E_INVALID_ARG : visitor->visit_usm_target(this);
}

void CKxsSnmpUSMTarget::release() noexcept { delete this; }

IKxsSnmpTarget* CKxsSnmpUSMTarget::clone(int* err) const noexcept {
  return clone_target(*this, err);
}

int CKxsSnmpUSMTarget::copy_from(const IKxsSnmpTarget* src) noexcept {
  int rc = copy_common(src);
  if (rc != KXC_OK) return rc;
  const IKxsSnmpUSMTarget* other = usm_part(src);
  if (other == nullptr) return KXC_E_INVALID_ARG;
  // The texts could be copied onto themselves, but set_engine_id passes its pointer straight to
  // the buffer that would own it.
  if (other == this) return KXC_OK;
  const IKxcStringBuffer<char>* engine_id = other->get_engine_id();
  // Stops at the first setter that fails and returns its code; fields set before it keep their new
  // values.
  if ((rc = set_security_name(other->get_security_name())) != KXC_OK ||
      (rc = set_security_level(other->get_security_level())) != KXC_OK ||
      (rc = set_auth_protocol(other->get_auth_protocol())) != KXC_OK ||
      (rc = set_priv_protocol(other->get_priv_protocol())) != KXC_OK ||
      (rc = set_auth_passphrase(other->get_auth_passphrase())) != KXC_OK ||
      (rc = set_priv_passphrase(other->get_priv_passphrase())) != KXC_OK ||
      (rc = set_context_name(other->get_context_name())) != KXC_OK) {
    return rc;
  }
  return set_engine_id(reinterpret_cast<const unsigned char*>(engine_id->get_buffer()),
                       engine_id->get_length());
}

// Compares the credentials and the context name. The engine id and the common settings, such as
// the address, do not count.
bool CKxsSnmpUSMTarget::equals(const IKxsSnmpTarget* other) const noexcept {
  const IKxsSnmpUSMTarget* u = other == nullptr ? nullptr : usm_part(other);
  if (u == nullptr) return false;
  return same_text(get_security_name(), u->get_security_name()) &&
         m_security_level == u->get_security_level() && m_auth_protocol == u->get_auth_protocol() &&
         m_priv_protocol == u->get_priv_protocol() &&
         same_text(get_auth_passphrase(), u->get_auth_passphrase()) &&
         same_text(get_priv_passphrase(), u->get_priv_passphrase()) &&
         same_text(get_context_name(), u->get_context_name());
}

void CKxsSnmpUSMTarget::query_interface(int id, void** out) const noexcept {
  if (out == nullptr) return;
  switch (id) {
    case KXS_IID_SNMP_USM_TARGET_CLASS:
    case KXS_IID_SNMP_USM_TARGET:
      *out = static_cast<IKxsSnmpUSMTarget*>(const_cast<CKxsSnmpUSMTarget*>(this));
      return;
    default:
      CKxsSnmpTarget::query_interface(id, out);
  }
}

int CKxsSnmpUSMTarget::set_security_name(const char* name) noexcept {
  // The limit is in bytes without the terminator, and a name of exactly that length is accepted. A
  // longer one leaves the old name in place.
  if (name != nullptr && std::strlen(name) > MAX_SECURITY_NAME) return KXC_E_INVALID_ARG;
  return assign_text(m_security_name, name);
}

// Stores the value unchecked; the constant success code lets copy_from chain it with the setters
// that can fail.
int CKxsSnmpUSMTarget::set_security_level(int level) noexcept {
  m_security_level = level;
  return KXC_OK;
}

int CKxsSnmpUSMTarget::set_auth_protocol(int protocol) noexcept {
  m_auth_protocol = protocol;
  return KXC_OK;
}

int CKxsSnmpUSMTarget::set_priv_protocol(int protocol) noexcept {
  m_priv_protocol = protocol;
  return KXC_OK;
}

int CKxsSnmpUSMTarget::set_auth_passphrase(const char* passphrase) noexcept {
  return assign_text(m_auth_passphrase, passphrase);
}

int CKxsSnmpUSMTarget::set_priv_passphrase(const char* passphrase) noexcept {
  return assign_text(m_priv_passphrase, passphrase);
}

int CKxsSnmpUSMTarget::set_context_name(const char* name) noexcept {
  return assign_text(m_context_name, name);
}

// Takes a length because the id is binary and may contain zero bytes. A null pointer or a zero
// length empties it.
int CKxsSnmpUSMTarget::set_engine_id(const unsigned char* bytes, unsigned length) noexcept {
  if (bytes == nullptr || length == 0) return m_engine_id.assign(nullptr, 0);
  return m_engine_id.assign(reinterpret_cast<const char*>(bytes), length);
}

// --- Factories

IKxsSnmpTarget* kxs_create_snmp_target(int kind, int* err) noexcept {
  // Only the community kind is made here; USM targets have their own factory below.
  if (kind != IKxsSnmpTarget::KIND_COMMUNITY) {
    kxc_set_result(err, KXC_E_INVALID_ARG);
    return nullptr;
  }
  return kxs_create_snmp_c_target(err);
}

CKxsSnmpCTarget* kxs_create_snmp_c_target(int* err) noexcept {
  return kxc_create<CKxsSnmpCTarget>(err);
}

CKxsSnmpUSMTarget* kxs_create_snmp_usm_target(int* err) noexcept {
  return kxc_create<CKxsSnmpUSMTarget>(err);
}
