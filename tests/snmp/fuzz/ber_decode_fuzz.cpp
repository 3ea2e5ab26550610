// libFuzzer target of the BER decoder: any input gives a result, never a
// crash, a read outside the datagram or a leak; whatever decodes encodes
// again, and that encoding decodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Snmp/kxs_packet.h"
#include "Snmp/kxs_translator.h"
#include "kxc_auto_ptr.h"
#include "kxc_log.h"

namespace {

using Raw = CKxcAutoPtr<IKxsRawPacket>;
using Packet = CKxcAutoPtr<IKxsSnmpPacket>;

// A raw packet owning a buffer of exactly the datagram's size.
Raw raw_of(const std::uint8_t* data, std::size_t size) {
  Raw raw(kxs_create_raw_packet());
  if (!raw || !raw->allocate(static_cast<unsigned>(size))) __builtin_trap();
  if (size != 0) std::memcpy(raw->get_buffer(), data, size);
  return raw;
}

// The message encoded from the packet, into out; false when it has none.
bool encode(IKxsSnmpPacket* packet, Raw* out) {
  packet->get_target()->set_max_msg_size(KXS_MAX_UDP_MESSAGE);
  *out = Raw(kxs_create_raw_packet());
  int rc = kxs_get_translator()->encode(packet, out->get(), nullptr);
  // A trap the decoder turned into snmpTraps.0.0 has no version 1 form.
  if (rc == KXC_E_INVALID_ARG && packet->get_pdu()->get_type() == IKxsPdu::TYPE_TRAP) return false;
  if (rc != KXC_OK) __builtin_trap();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The log manager is made once, before any input, so it is no leak of one.
  kxc_snmp_log_holder.get_session();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > KXS_MAX_UDP_MESSAGE) return 0;
  CKxsSnmpTranslator* translator = kxs_get_translator();
  Raw raw = raw_of(data, size);
  int status = 0;
  int id = 0;
  translator->decode_header(raw.get(), &status, &id, IKxsSnmpTarget::KIND_COMMUNITY);

  Packet packet(kxs_create_snmp_packet());
  if (translator->decode(raw.get(), packet.get(), IKxsSnmpTarget::KIND_COMMUNITY) != KXC_OK)
    return 0;
  Raw first;
  if (!encode(packet.get(), &first)) return 0;

  // Decoded into the objects of the first decode, as a request session does.
  Raw again = raw_of(first->get_position(), first->get_remaining());
  if (translator->decode(again.get(), packet.get(), IKxsSnmpTarget::KIND_NONE) != KXC_OK)
    __builtin_trap();
  Raw second;
  if (!encode(packet.get(), &second)) __builtin_trap();
  if (first->get_remaining() != second->get_remaining() ||
      std::memcmp(first->get_position(), second->get_position(), first->get_remaining()) != 0) {
    __builtin_trap();
  }
  return 0;
}
