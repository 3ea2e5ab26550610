/*
 * Turns SNMP packets into raw bytes and back through a selected creator, which supplies the
 * encoder or decoder for one encoding. The stream creator registers itself while the library loads
 * and so becomes the selection; select can change it by name. A translation checks the selection
 * and its arguments, gets an encoder or decoder from the creator, gives it the raw packet and lets
 * it visit the SNMP packet. Callers holding a separate PDU and target go the same way through a
 * temporary packet that lends them.
 */
#include "Snmp/kxs_translator.h"

#include <cstring>

#include "Snmp/kxs_ber_decoder.h"
#include "Snmp/kxs_ber_encoder.h"
#include "kxc_auto_ptr.h"
#include "kxc_duplicator.h"
#include "kxc_result.h"

namespace {

// Lends a PDU and a target to a packet for one call and takes them back.
// It lives on the stack: a call needs no allocation for it.
class CLentPacket final : public CKxsSnmpPacket {
 public:
  CLentPacket(IKxsPdu* pdu, IKxsSnmpTarget* target) noexcept {
    set_pdu(pdu);
    set_target(target);
  }
  // This body runs before the base class destructor, which then finds an empty packet. Without the
  // detaching, the caller's PDU and target would go down with the packet.
  ~CLentPacket() override {
    detach_pdu();
    detach_target();
  }
};

// The library's one stream creator, registered while the library loads.
CKxsStreamTranslatorCreator g_stream_creator;

}  // namespace

// --- Creators

int CKxsTranslatorCreator::encode(IKxsSnmpPacket* packet, IKxsRawPacket* raw,
                                  int* written) noexcept {
  // The general way makes an encoder for one call and frees it on return; a creator that can do
  // without the allocation overrides this.
  int rc = KXC_OK;
  CKxcAutoPtr<CKxsEncodePacket> encoder(create_encoder(&rc));
  if (!encoder) return rc;
  return encode_with(encoder.get(), packet, raw, written);
}

int CKxsTranslatorCreator::encode_with(CKxsEncodePacket* encoder, IKxsSnmpPacket* packet,
                                       IKxsRawPacket* raw, int* written) noexcept {
  encoder->set_raw_packet(raw);
  int rc = encoder->visit_packet(packet);
  // The count is reported after a failed visit too, so a non-zero count does not mean success.
  if (written != nullptr) *written = encoder->get_written_count();
  return rc;
}

// --- Stream creator

CKxsStreamTranslatorCreator::CKxsStreamTranslatorCreator() noexcept {
  // This call builds the registry if it does not exist yet, so the registry is complete before
  // this creator is and, as statics are destroyed in reverse order, outlives it.
  kxs_get_translator()->register_creator(this);
}

CKxsEncodePacket* CKxsStreamTranslatorCreator::create_encoder(int* err) noexcept {
  return kxc_create<CKxsEncodeStreamPacket>(err);
}

CKxsDecodePacket* CKxsStreamTranslatorCreator::create_decoder(int* err) noexcept {
  return kxc_create<CKxsDecodeStreamPacket>(err);
}

// The encoder lives for the call only: on the stack, nothing to allocate.
int CKxsStreamTranslatorCreator::encode(IKxsSnmpPacket* packet, IKxsRawPacket* raw,
                                        int* written) noexcept {
  CKxsEncodeStreamPacket encoder;
  return encode_with(&encoder, packet, raw, written);
}

// --- Registry

CKxsSnmpTranslator::~CKxsSnmpTranslator() {
  if (m_creators != nullptr) m_creators->release();
}

int CKxsSnmpTranslator::register_creator(CKxsTranslatorCreator* creator) noexcept {
  if (creator == nullptr) return KXC_E_INVALID_ARG;
  int rc = KXC_OK;
  // The list is made at the first registration, so a null list means that no creator has been
  // registered.
  if (m_creators == nullptr) {
    m_creators =
        kxc_create_ptr_list<CKxsTranslatorCreator, CKxcDefaultDuplicator<CKxsTranslatorCreator>>(
            &rc);
    if (m_creators == nullptr) return rc;
  }
  rc = m_creators->add_head(creator);
  // The newest creator becomes the selection: after registering A and then B, B is selected until
  // select names A. A failed add leaves the earlier selection in place.
  if (rc == KXC_OK) m_selected = creator;
  return rc;
}

// A null name clears the selection, after which encoding and decoding give KXC_E_EMPTY. An unknown
// name gives KXC_E_INVALID_ARG and keeps the current selection.
int CKxsSnmpTranslator::select(const char* name) noexcept {
  if (name == nullptr) {
    m_selected = nullptr;
    return KXC_OK;
  }
  if (m_creators == nullptr) return KXC_E_INVALID_ARG;
  int rc = KXC_OK;
  IKxcListPosition* position = m_creators->create_position(&rc);
  if (position == nullptr) return rc;
  // Not found is assumed until a name matches.
  rc = KXC_E_INVALID_ARG;
  for (CKxsTranslatorCreator* creator = m_creators->get_at(position); creator != nullptr;
       m_creators->move_next(position), creator = m_creators->get_at(position)) {
    if (std::strcmp(creator->get_name(), name) == 0) {
      m_selected = creator;
      rc = KXC_OK;
      // The loop is left with break, not return, because the position has to be released below.
      break;
    }
  }
  m_creators->release_position(position);
  return rc;
}

const char* CKxsSnmpTranslator::get_name() const noexcept {
  return m_selected == nullptr ? nullptr : m_selected->get_name();
}

int CKxsSnmpTranslator::encode(IKxsPdu* pdu, IKxsSnmpTarget* target, IKxsRawPacket* raw,
                               int* written) noexcept {
  // A missing selection is reported before bad arguments, so KXC_E_EMPTY is the answer even when
  // the pointers are null as well.
  if (m_selected == nullptr) return KXC_E_EMPTY;
  if (pdu == nullptr || target == nullptr || raw == nullptr) return KXC_E_INVALID_ARG;
  CLentPacket packet(pdu, target);
  return encode(&packet, raw, written);
}

int CKxsSnmpTranslator::encode(IKxsSnmpPacket* packet, IKxsRawPacket* raw, int* written) noexcept {
  if (m_selected == nullptr) return KXC_E_EMPTY;
  if (packet == nullptr || raw == nullptr) return KXC_E_INVALID_ARG;
  return m_selected->encode(packet, raw, written);
}

int CKxsSnmpTranslator::decode(IKxsRawPacket* raw, IKxsPdu* pdu, IKxsSnmpTarget* target,
                               int kind) noexcept {
  if (m_selected == nullptr) return KXC_E_EMPTY;
  if (raw == nullptr || pdu == nullptr || target == nullptr) return KXC_E_INVALID_ARG;
  // The decoder reaches the caller's PDU and target through this packet, which gives them back on
  // return whether or not decoding succeeded.
  CLentPacket packet(pdu, target);
  return decode(raw, &packet, kind);
}

int CKxsSnmpTranslator::decode(IKxsRawPacket* raw, IKxsSnmpPacket* packet, int kind) noexcept {
  if (m_selected == nullptr) return KXC_E_EMPTY;
  if (raw == nullptr || packet == nullptr) return KXC_E_INVALID_ARG;
  int rc = KXC_OK;
  CKxcAutoPtr<CKxsDecodePacket> decoder(m_selected->create_decoder(&rc));
  if (!decoder) return rc;
  // The raw packet and the kind have to be set before the visit, which does the decoding.
  decoder->set_raw_packet(raw);
  decoder->set_kind(kind);
  return decoder->visit_packet(packet);
}

int CKxsSnmpTranslator::decode_header(IKxsRawPacket* raw, int* error_status, int* request_id,
                                      int kind) noexcept {
  if (m_selected == nullptr) return KXC_E_EMPTY;
  if (raw == nullptr || error_status == nullptr || request_id == nullptr) {
    return KXC_E_INVALID_ARG;
  }
  int rc = KXC_OK;
  // The caller supplies no PDU here, so a scratch packet receives the header fields and is freed
  // on return.
  CKxcAutoPtr<IKxsSnmpPacket> packet(kxs_create_snmp_packet(&rc));
  if (!packet) return rc;
  CKxcAutoPtr<CKxsDecodePacket> decoder(m_selected->create_decoder(&rc));
  if (!decoder) return rc;
  decoder->set_raw_packet(raw);
  decoder->set_kind(kind);
  decoder->set_header_only(true);
  rc = decoder->visit_packet(packet.get());
  // Both outputs are written only after success; a failure leaves the caller's values untouched.
  if (rc != KXC_OK) return rc;
  *error_status = packet->get_pdu()->get_error_status();
  *request_id = packet->get_pdu()->get_request_id();
  return KXC_OK;
}

// Being local to the function, the registry is built on first use, so a global creator can
// register from its constructor without depending on the order in which globals are initialised.
CKxsSnmpTranslator* kxs_get_translator() noexcept {
  // Built by the first registration, while the library loads, and gone when
  // it unloads.
  static CKxsSnmpTranslator registry;
  return &registry;
}
