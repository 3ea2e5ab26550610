/*
 * Holds a PDU with its target, and the bytes of an encoded message, each in an object that owns
 * what it is given and ends by release(). In the raw packet the mode decides how the buffer is
 * freed, and a capacity other than 0 marks a block that allocate made and may use again. The
 * cursor stays between the buffer's start and its length, which the remaining count relies on.
 */
#include "Snmp/kxs_packet.h"

#include <cstdlib>
#include <new>

#include "Snmp/kxs_holding.h"
#include "kxc_alloc.h"
#include "kxc_duplicator.h"
#include "kxc_result.h"

using namespace kxs_holding;

namespace {

// Other modes, MODE_NOT_OWNED among them, leave the buffer alone. The mode must match the
// allocation, as mixing delete[] and free is undefined.
void free_by_mode(unsigned char* buffer, int mode) noexcept {
  if (buffer == nullptr) return;
  if (mode == IKxsRawPacket::MODE_NEW_ARRAY) {
    delete[] buffer;
  } else if (mode == IKxsRawPacket::MODE_C_HEAP) {
    std::free(buffer);
  }
}

}  // namespace

// --- Packet

CKxsSnmpPacket::~CKxsSnmpPacket() {
  if (m_pdu != nullptr) m_pdu->release();
  if (m_target != nullptr) m_target->release();
}

void CKxsSnmpPacket::release() noexcept { delete this; }

// The first failure in rc skips the later steps, and releasing the half-built copy also releases a
// target already cloned into it.
IKxsSnmpPacket* CKxsSnmpPacket::clone(int* err) const noexcept {
  CKxsSnmpPacket* copy = kxc_new<CKxsSnmpPacket>();
  int rc = copy == nullptr ? KXC_E_OUT_OF_MEMORY : KXC_OK;
  if (rc == KXC_OK && m_target != nullptr) copy->m_target = m_target->clone(&rc);
  if (rc == KXC_OK && m_pdu != nullptr) copy->m_pdu = m_pdu->clone(&rc);
  kxc_set_result(err, rc);
  if (rc == KXC_OK) return copy;
  if (copy != nullptr) copy->release();
  return nullptr;
}

bool CKxsSnmpPacket::equals(const IKxsSnmpPacket* other) const noexcept {
  return other != nullptr && same_or_both_absent<IKxsPdu>(m_pdu, other->get_pdu()) &&
         same_or_both_absent<IKxsSnmpTarget>(m_target, other->get_target());
}

void CKxsSnmpPacket::set_target(IKxsSnmpTarget* target) noexcept { adopt(m_target, target); }

void CKxsSnmpPacket::set_pdu(IKxsPdu* pdu) noexcept { adopt(m_pdu, pdu); }

IKxsSnmpTarget* CKxsSnmpPacket::detach_target() noexcept { return hand_out(m_target); }

IKxsPdu* CKxsSnmpPacket::detach_pdu() noexcept { return hand_out(m_pdu); }

// --- Raw packet

CKxsRawPacket::~CKxsRawPacket() { free_by_mode(m_buffer, m_mode); }

void CKxsRawPacket::release() noexcept { delete this; }

void CKxsRawPacket::attach(unsigned char* buffer, unsigned length, int mode) noexcept {
  // Attaching the buffer already held must not free it; only length, mode and cursor are set anew.
  if (buffer != m_buffer) free_by_mode(m_buffer, m_mode);
  m_buffer = buffer;
  m_cursor = buffer;
  m_length = buffer == nullptr ? 0 : length;
  m_capacity = 0;
  m_mode = mode;
}

// The mode is not reported, so the caller has to know how to free the buffer.
unsigned char* CKxsRawPacket::detach(unsigned* length_out) noexcept {
  if (length_out != nullptr) *length_out = m_length;
  m_cursor = nullptr;
  m_length = 0;
  m_capacity = 0;
  return hand_out(m_buffer);
}

void CKxsRawPacket::free_buffer() noexcept {
  free_by_mode(m_buffer, m_mode);
  m_buffer = nullptr;
  m_cursor = nullptr;
  m_length = 0;
  m_capacity = 0;
}

bool CKxsRawPacket::allocate(unsigned n) noexcept {
  // Encoding the next message into the same packet needs no new block
  // while the messages are no longer than the first.
  if (m_capacity != 0 && n <= m_capacity) {
    m_cursor = m_buffer;
    m_length = n;
    return true;
  }
  if (!kxc_allocation_allowed()) return false;
  unsigned char* block = new (std::nothrow) unsigned char[n];
  if (block == nullptr) return false;
  attach(block, n, MODE_NEW_ARRAY);
  // Must follow attach, which sets the capacity to 0.
  m_capacity = n;
  return true;
}

void CKxsRawPacket::set_position(unsigned offset) noexcept {
  if (m_buffer == nullptr) return;
  // With length 100, offset 250 puts the cursor at 100, leaving 0 bytes.
  m_cursor = m_buffer + (offset < m_length ? offset : m_length);
}

unsigned CKxsRawPacket::get_remaining() const noexcept {
  if (m_buffer == nullptr) return 0;
  return m_length - static_cast<unsigned>(m_cursor - m_buffer);
}

// --- Factories

IKxsSnmpPacket* kxs_create_snmp_packet(int* err) noexcept {
  return kxc_create<CKxsSnmpPacket>(err);
}

IKxsRawPacket* kxs_create_raw_packet(int* err) noexcept { return kxc_create<CKxsRawPacket>(err); }

IKxcPtrList<IKxsSnmpPacket>* kxc_create_packet_list(int* err) noexcept {
  return kxc_create_ptr_list<IKxsSnmpPacket, CKxcCompositeDuplicator<IKxsSnmpPacket>>(err);
}

IKxcPtrList<IKxsPdu>* kxc_create_pdu_list(int* err) noexcept {
  return kxc_create_ptr_list<IKxsPdu, CKxcCompositeDuplicator<IKxsPdu>>(err);
}
