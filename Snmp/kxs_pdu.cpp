/*
 * Holds SNMP messages as a tree of owned objects: a PDU owns one list, a time stamp and a trap
 * identifier, the list owns its bindings, and each binding owns an identifier and a value.
 * Ownership moves by raw pointer: setters take it over, detach and take calls empty the member,
 * and release deletes the object with whatever it still holds. Errors travel as result codes, and
 * operations that can run out of memory do the failing work before they change ownership, or undo
 * it. Request ids come from one atomic counter shared by the whole process.
 */
#include "Snmp/kxs_pdu.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "Snmp/kxs_holding.h"
#include "kxc_result.h"

using namespace kxs_holding;

namespace {

// One step before zero, because kxs_next_request_id returns the counter's value after the
// increment: the first call wraps it to 0.
std::atomic<std::uint32_t> g_request_id{0xFFFFFFFF};

}  // namespace

// --- Variable binding

CKxsVarBind::~CKxsVarBind() {
  if (m_oid != nullptr) m_oid->release();
  if (m_value != nullptr) m_value->release();
}

// The destructor is protected, so outside code ends a binding here. The object must come from the
// heap, and no pointer to it may be used afterwards.
void CKxsVarBind::release() noexcept { delete this; }

IKxsVarBind* CKxsVarBind::clone(int* err) const noexcept {
  CKxsVarBind* copy = kxc_new<CKxsVarBind>();
  if (copy == nullptr) {
    kxc_set_result(err, KXC_E_OUT_OF_MEMORY);
    return nullptr;
  }
  // The value is cloned only once the identifier has succeeded. On failure the release below also
  // frees the part that was already cloned.
  int rc = clone_of(m_oid, &copy->m_oid);
  if (rc == KXC_OK) rc = clone_of(m_value, &copy->m_value);
  kxc_set_result(err, rc);
  if (rc == KXC_OK) return copy;
  copy->release();
  return nullptr;
}

// The status counts too: a binding with status 5 differs from its own clone, since the clone
// starts at 0.
bool CKxsVarBind::equals(const IKxsVarBind* other) const noexcept {
  return other != nullptr && same_or_both_absent<IKxcAsnValue>(m_value, other->get_value()) &&
         same_or_both_absent<IKxcAsnValue>(m_oid, other->get_oid()) &&
         m_status == other->get_status();
}

int CKxsVarBind::set(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept {
  if (value == nullptr) {
    // The substitute NULL is made before either adopt. If that fails, the binding still has its
    // old parts and the caller still owns the identifier.
    int rc = KXC_OK;
    value = kxc_create_asn_value(KXC_ASN_NULL, &rc);
    if (value == nullptr) return rc;
  }
  adopt(m_oid, oid);
  adopt(m_value, value);
  return KXC_OK;
}

int CKxsVarBind::attach(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept {
  return set(oid, value);
}

void CKxsVarBind::detach(IKxcAsnObjectID** oid_out, IKxcAsnValue** value_out) noexcept {
  // Both members are emptied before anything is written or released, so a later release of this
  // binding cannot free parts that now belong to the caller.
  IKxcAsnObjectID* oid = hand_out(m_oid);
  IKxcAsnValue* value = hand_out(m_value);
  if (oid_out != nullptr) {
    *oid_out = oid;
  } else if (oid != nullptr) {
    oid->release();
  }
  if (value_out != nullptr) {
    *value_out = value;
  } else if (value != nullptr) {
    value->release();
  }
}

void CKxsVarBind::set_oid(IKxcAsnObjectID* oid) noexcept { adopt(m_oid, oid); }

// Unlike set, this stores a null as it is and makes no NULL value, so get_value can return null
// afterwards.
void CKxsVarBind::set_value(IKxcAsnValue* value) noexcept { adopt(m_value, value); }

// --- Variable-binding list

CKxsVarBindList::~CKxsVarBindList() {
  for (IKxsVarBind* binding : m_bindings) binding->release();
}

void CKxsVarBindList::release() noexcept { delete this; }

IKxsVarBindList* CKxsVarBindList::clone(int* err) const noexcept {
  // copy_range rejects start 0 on an empty list, so the empty case needs its own path to give an
  // empty list instead of an error.
  if (m_bindings.empty()) return kxs_create_var_bind_list(err);
  return copy_range(0, count(), err);
}

// Compares position by position: the same bindings in another order are not equal.
bool CKxsVarBindList::equals(const IKxsVarBindList* other) const noexcept {
  if (other == nullptr || other->count() != count()) return false;
  for (unsigned i = 0; i < count(); ++i) {
    if (!m_bindings[i]->equals(other->get_at(i))) return false;
  }
  return true;
}

int CKxsVarBindList::insert(IKxsVarBind* binding, bool at_front) noexcept {
  if (binding == nullptr) return KXC_E_INVALID_ARG;
  // The method is noexcept, so an exception escaping from the vector would end the process. A
  // failed allocation leaves the vector as it was, and the binding stays with the caller.
  try {
    if (at_front) {
      m_bindings.insert(m_bindings.begin(), binding);
    } else {
      m_bindings.push_back(binding);
    }
  } catch (const std::bad_alloc&) {
    return KXC_E_OUT_OF_MEMORY;
  }
  return KXC_OK;
}

// A failure gives the caller back what it passed.
int CKxsVarBindList::insert_new(IKxcAsnObjectID* oid, IKxcAsnValue* value, bool at_front) noexcept {
  if (oid == nullptr) return KXC_E_INVALID_ARG;
  int rc = KXC_OK;
  IKxsVarBind* binding = kxs_create_var_bind(&rc);
  if (binding == nullptr) return rc;
  rc = binding->set(oid, value);
  if (rc == KXC_OK) rc = insert(binding, at_front);
  if (rc == KXC_OK) return KXC_OK;
  IKxcAsnObjectID* kept_oid = nullptr;
  IKxcAsnValue* kept_value = nullptr;
  // The binding may have adopted the caller's objects by now, and releasing it directly would free
  // them. Detaching first leaves an empty shell. If set itself failed, both pointers come back
  // null and there is nothing to rescue.
  binding->detach(&kept_oid, &kept_value);
  if (value == nullptr && kept_value != nullptr) kept_value->release();  // the NULL made here
  binding->release();
  return rc;
}

int CKxsVarBindList::add(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept {
  return insert_new(oid, value, false);
}

int CKxsVarBindList::append(IKxsVarBind* binding) noexcept { return insert(binding, false); }

int CKxsVarBindList::prepend(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept {
  return insert_new(oid, value, true);
}

int CKxsVarBindList::prepend(IKxsVarBind* binding) noexcept { return insert(binding, true); }

int CKxsVarBindList::remove(unsigned index, IKxsVarBind** out) noexcept {
  if (index >= m_bindings.size()) return KXC_E_INVALID_ARG;
  IKxsVarBind* binding = m_bindings[index];
  // Erasing drops only the pointer. The binding lives on and goes to the caller or is released
  // below. Later bindings move down by one index.
  m_bindings.erase(m_bindings.begin() + index);
  if (out != nullptr) {
    *out = binding;
  } else {
    binding->release();
  }
  return KXC_OK;
}

void CKxsVarBindList::detach_first(IKxcAsnObjectID** oid_out, IKxcAsnValue** value_out) noexcept {
  IKxsVarBind* binding = remove_first();
  // The out-pointers stay unwritten here, so a caller that cannot rule out an empty list must set
  // them beforehand.
  if (binding == nullptr) return;
  binding->detach(oid_out, value_out);
  binding->release();
}

IKxsVarBind* CKxsVarBindList::remove_first() noexcept {
  IKxsVarBind* binding = nullptr;
  return remove(0, &binding) == KXC_OK ? binding : nullptr;
}

IKxsVarBindList* CKxsVarBindList::copy_range(unsigned start, unsigned n, int* err) const noexcept {
  if (start >= m_bindings.size()) {
    kxc_set_result(err, KXC_E_INVALID_ARG);
    return nullptr;
  }
  // The check above keeps the subtraction from wrapping. With 5 bindings, start 3 and n 10, take
  // is min(10, 2) = 2, and indexes 3 and 4 are cloned.
  unsigned take = std::min<unsigned>(n, count() - start);
  CKxsVarBindList* copy = kxc_new<CKxsVarBindList>();
  int rc = copy == nullptr ? KXC_E_OUT_OF_MEMORY : KXC_OK;
  if (rc == KXC_OK) {
    try {
      // Reserving here keeps the only throwing vector call inside the try block; the loop below
      // runs outside it.
      copy->m_bindings.reserve(take);
    } catch (const std::bad_alloc&) {
      rc = KXC_E_OUT_OF_MEMORY;
    }
  }
  for (unsigned i = 0; i < take && rc == KXC_OK; ++i) {
    IKxsVarBind* binding = m_bindings[start + i]->clone(&rc);
    if (binding != nullptr && rc == KXC_OK) {
      copy->m_bindings.push_back(binding);  // reserved: cannot throw
    } else if (binding != nullptr) {
      binding->release();
    }
  }
  kxc_set_result(err, rc);
  if (rc == KXC_OK) return copy;
  // Releasing the partial list also releases the clones already put in it.
  if (copy != nullptr) copy->release();
  return nullptr;
}

// Moves the binding objects themselves, so their statuses go along. An n of 0 or an empty source
// gives an empty list, not null as in copy_range. A failure leaves this list unchanged.
IKxsVarBindList* CKxsVarBindList::take_first(unsigned n, int* err) noexcept {
  unsigned take = std::min<unsigned>(n, count());
  CKxsVarBindList* part = kxc_new<CKxsVarBindList>();
  if (part == nullptr) {
    kxc_set_result(err, KXC_E_OUT_OF_MEMORY);
    return nullptr;
  }
  try {
    part->m_bindings.reserve(take);
  } catch (const std::bad_alloc&) {
    part->release();
    kxc_set_result(err, KXC_E_OUT_OF_MEMORY);
    return nullptr;
  }
  // For a moment both lists hold the same pointers, and the erase makes the new list their sole
  // owner. Neither step can fail: the room is reserved and pointers copy without throwing.
  part->m_bindings.assign(m_bindings.begin(), m_bindings.begin() + take);
  m_bindings.erase(m_bindings.begin(), m_bindings.begin() + take);
  kxc_set_result(err, KXC_OK);
  return part;
}

void CKxsVarBindList::set_status_at(int status, int index) noexcept {
  int position = 1;
  for (IKxsVarBind* binding : m_bindings) {
    // With three bindings, status 5 and index 2, the statuses become 100, 5, 100. Index 0 matches
    // no position, so all become 100.
    binding->set_status(position == index ? status : KXS_STATUS_OTHER_BINDING);
    ++position;
  }
}

void CKxsVarBindList::set_status_all(int status) noexcept {
  for (IKxsVarBind* binding : m_bindings) binding->set_status(status);
}

// --- PDU

CKxsPdu::~CKxsPdu() {
  if (m_list != nullptr) m_list->release();
  if (m_time_stamp != nullptr) m_time_stamp->release();
  if (m_trap_oid != nullptr) m_trap_oid->release();
}

void CKxsPdu::release() noexcept { delete this; }

void CKxsPdu::clear() noexcept {
  adopt<IKxsVarBindList>(m_list, nullptr);
  adopt<IKxcAsnValue>(m_time_stamp, nullptr);
  adopt<IKxcAsnObjectID>(m_trap_oid, nullptr);
  m_type = TYPE_NONE;
  // Differs from a new PDU, whose error status starts at 0.
  m_error_status = -1;
  m_error_index = 0;
}

IKxsPdu* CKxsPdu::clone(int* err) const noexcept {
  CKxsPdu* copy = kxc_new<CKxsPdu>();
  int rc = copy == nullptr ? KXC_E_OUT_OF_MEMORY : copy->copy_from(this);
  kxc_set_result(err, rc);
  if (rc == KXC_OK) return copy;
  if (copy != nullptr) copy->release();
  return nullptr;
}

int CKxsPdu::copy_from(const IKxsPdu* source) noexcept {
  if (source == nullptr) return KXC_E_INVALID_ARG;
  // A PDU copied onto itself is already complete, so nothing is cloned or replaced.
  if (source == this) return KXC_OK;
  int rc = copy_header(source);
  if (rc != KXC_OK) return rc;
  IKxsVarBindList* list = nullptr;
  // The clone is finished before the old list is given up. If it fails, the old list stays, but
  // the header fields already come from the source.
  rc = clone_of(source->get_var_bind_list(), &list);
  if (rc != KXC_OK) return rc;
  adopt(m_list, list);
  return KXC_OK;
}

int CKxsPdu::copy_header(const IKxsPdu* source) noexcept {
  if (source == nullptr) return KXC_E_INVALID_ARG;
  if (source == this) return KXC_OK;
  m_type = source->get_type();
  m_request_id = source->get_request_id();
  m_error_status = source->get_error_status();
  m_error_index = source->get_error_index();
  // Where the source has no time stamp, the one held here stays, and the same goes for the trap
  // identifier below. A reused PDU needs clear first if old ones must not survive.
  if (source->get_time_stamp() != nullptr) {
    IKxcAsnValue* stamp = nullptr;
    int rc = clone_of<IKxcAsnValue>(source->get_time_stamp(), &stamp);
    if (rc != KXC_OK) return rc;
    adopt(m_time_stamp, stamp);
  }
  if (source->get_trap_oid() != nullptr) {
    IKxcAsnObjectID* trap = nullptr;
    int rc = clone_of<IKxcAsnObjectID>(source->get_trap_oid(), &trap);
    if (rc != KXC_OK) return rc;
    adopt(m_trap_oid, trap);
  }
  return KXC_OK;
}

bool CKxsPdu::equals(const IKxsPdu* other) const noexcept {
  // A PDU of type TYPE_NONE is not even equal to itself.
  if (other == nullptr || other->get_type() != m_type || m_type == TYPE_NONE) return false;
  if (m_type == TYPE_TRAP) {
    if (!same_or_both_absent<IKxcAsnValue>(m_time_stamp, other->get_time_stamp()) ||
        !same_or_both_absent<IKxcAsnValue>(m_trap_oid, other->get_trap_oid())) {
      return false;
    }
  } else if (m_request_id != other->get_request_id() ||
             m_error_status != other->get_error_status() ||
             m_error_index != other->get_error_index()) {
    return false;
  }
  return same_or_both_absent<IKxsVarBindList>(m_list, other->get_var_bind_list());
}

void CKxsPdu::set_var_bind_list(IKxsVarBindList* list) noexcept { adopt(m_list, list); }

IKxsVarBindList* CKxsPdu::detach_var_bind_list() noexcept { return hand_out(m_list); }

// The add and prepend methods go through here. The factory's error code is dropped because running
// out of memory is its only failure, which callers report when they see null.
IKxsVarBindList* CKxsPdu::list() noexcept {
  if (m_list == nullptr) m_list = kxs_create_var_bind_list();
  return m_list;
}

int CKxsPdu::add_var_bind(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept {
  // A list created here remains, empty, when the add then fails.
  IKxsVarBindList* bindings = list();
  return bindings == nullptr ? KXC_E_OUT_OF_MEMORY : bindings->add(oid, value);
}

int CKxsPdu::add_var_bind(IKxsVarBind* binding) noexcept {
  IKxsVarBindList* bindings = list();
  return bindings == nullptr ? KXC_E_OUT_OF_MEMORY : bindings->append(binding);
}

int CKxsPdu::prepend_var_bind(IKxcAsnObjectID* oid, IKxcAsnValue* value) noexcept {
  IKxsVarBindList* bindings = list();
  return bindings == nullptr ? KXC_E_OUT_OF_MEMORY : bindings->prepend(oid, value);
}

int CKxsPdu::prepend_var_bind(IKxsVarBind* binding) noexcept {
  IKxsVarBindList* bindings = list();
  return bindings == nullptr ? KXC_E_OUT_OF_MEMORY : bindings->prepend(binding);
}

void CKxsPdu::detach_first_var_bind(IKxcAsnObjectID** oid_out, IKxcAsnValue** value_out) noexcept {
  if (m_list != nullptr) m_list->detach_first(oid_out, value_out);
}

IKxsVarBind* CKxsPdu::remove_first_var_bind() noexcept {
  return m_list == nullptr ? nullptr : m_list->remove_first();
}

IKxcAsnValue* CKxsPdu::detach_time_stamp() noexcept { return hand_out(m_time_stamp); }

IKxcAsnObjectID* CKxsPdu::detach_trap_oid() noexcept { return hand_out(m_trap_oid); }

int CKxsPdu::set_time_stamp(IKxcAsnValue* value) noexcept {
  // Checking before the adopt keeps the rule that a held time stamp is TimeTicks.
  if (value == nullptr || value->get_type() != KXC_ASN_TIME_TICKS) return KXC_E_INVALID_ARG;
  adopt(m_time_stamp, value);
  return KXC_OK;
}

int CKxsPdu::set_trap_oid(IKxcAsnValue* value) noexcept {
  IKxcAsnObjectID* oid =
      value == nullptr || value->get_type() != KXC_ASN_OBJECT_ID ? nullptr : value->get_object_id();
  // Covers a null value, a wrong type and a missing identifier alike, before the held one is
  // touched.
  if (oid == nullptr) return KXC_E_INVALID_ARG;
  adopt(m_trap_oid, oid);
  return KXC_OK;
}

// --- Factories and request ids

IKxsVarBind* kxs_create_var_bind(int* err) noexcept { return kxc_create<CKxsVarBind>(err); }

IKxsVarBindList* kxs_create_var_bind_list(int* err) noexcept {
  return kxc_create<CKxsVarBindList>(err);
}

IKxsPdu* kxs_create_pdu(int* err) noexcept { return kxc_create<CKxsPdu>(err); }

std::uint32_t kxs_next_request_id() noexcept {
  // fetch_add returns the old value, hence the + 1: the first call gets 4294967295 and returns 0,
  // the next gets 0 and returns 1. Relaxed order is enough, since the atomic increment alone makes
  // ids distinct and no other data depends on it.
  return g_request_id.fetch_add(1, std::memory_order_relaxed) + 1;
}
