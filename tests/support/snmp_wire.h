// SNMP version 1/2c messages as bytes, written and read independently of the
// library's codec, so that tests can check what went on the wire and script
// answers that a real agent never gives.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testsupport::wire {

struct VarBind {
  std::string oid;      // dotted
  uint8_t tag = 0x05;   // value's tag
  std::string content;  // value's content octets
};

struct Message {
  int32_t version = 0;  // 0 SNMPv1, 1 SNMPv2c
  std::string community = "public";
  uint8_t pdu_tag = 0xA2;  // A0 get, A1 get-next, A2 response, A3 set
  int32_t request_id = 0;
  int32_t error_status = 0;
  int32_t error_index = 0;
  std::vector<VarBind> bindings;
};

std::string encode(const Message& message);
// Nothing for bytes that are not one well-formed message.
std::optional<Message> decode(const std::string& bytes);

// A tag, definite length and content.
std::string tlv(uint8_t tag, const std::string& content);
std::string integer_content(int64_t value);
std::string oid_content(const std::string& dotted);

VarBind null(const std::string& oid);
VarBind integer(const std::string& oid, int32_t value);
VarBind octets(const std::string& oid, const std::string& text);

// The answer an agent would give to `request`: a response with the same
// version, community, request id and identifiers, every value an INTEGER
// equal to the binding's position (1-based).
Message answer(const Message& request);

// Sends one version 1 GET of `oid` with the community "public" to host:161
// (a broadcast or multicast address as well) from the calling thread's
// network namespace, and collects for `wait_ms` every answer: its sender's
// numeric address (a link-local one with its zone) and the content of its
// first value. An answer that does not decode, or answers another request,
// is listed with the content "(bad answer)".
std::set<std::pair<std::string, std::string>> ask_everyone(const std::string& host,
                                                           const std::string& oid,
                                                           int wait_ms = 500);

}  // namespace testsupport::wire
