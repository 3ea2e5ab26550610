// Messages built by hand for the codec tests, independently of the encoder.
#pragma once
#include <initializer_list>
#include <string>

#include "snmp_support.h"

namespace snmp_test {

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Tag, definite length (short or long form) and content.
inline Bytes tlv(unsigned tag, const Bytes& content) {
  Bytes out{static_cast<unsigned char>(tag)};
  std::size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<unsigned char>(n));
  } else {
    Bytes length;
    for (; n != 0; n >>= 8) length.insert(length.begin(), static_cast<unsigned char>(n));
    out.push_back(static_cast<unsigned char>(0x80 + length.size()));
    out.insert(out.end(), length.begin(), length.end());
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

inline Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The OID 1.3.6.1.2.1.1.N.0 (sysDescr is N = 1).
inline Bytes system_oid(unsigned n) {
  return tlv(0x06, {0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, static_cast<unsigned char>(n), 0x00});
}

inline Bytes binding(const Bytes& oid_tlv, const Bytes& value_tlv) {
  return tlv(0x30, cat({oid_tlv, value_tlv}));
}

// A whole message: version, community, then the PDU of tag with its content.
inline Bytes message(unsigned pdu_tag, const Bytes& pdu_content, unsigned version = 0,
                     const std::string& community = "public") {
  return tlv(0x30, cat({tlv(0x02, {static_cast<unsigned char>(version)}),
                        tlv(0x04, text_bytes(community)), tlv(pdu_tag, pdu_content)}));
}

// A response (request id 7) with these bindings.
inline Bytes response(const Bytes& bindings, unsigned char status = 0, unsigned char index = 0,
                      unsigned version = 0) {
  return message(
      0xA2, cat({hex("02 01 07"), tlv(0x02, {status}), tlv(0x02, {index}), tlv(0x30, bindings)}),
      version);
}

// A response whose one binding, 1.3.6.1.2.1.1.1.0, has this value.
inline Bytes response_with(const Bytes& value_tlv) {
  return response(binding(system_oid(1), value_tlv));
}

}  // namespace snmp_test
