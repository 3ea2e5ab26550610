/*
 * Encodes and decodes SNMP messages as nested BER elements of tag, length and content, and uses
 * them to query many agents with one datagram. Encoding works from the inside out, because a
 * length precedes its content; decoding peels off one layer at a time, with a position that must
 * stay within that layer. ask_everyone() ties both together: it sends one encoded GET, then
 * decodes replies until none arrives within the wait.
 */
#include "support/snmp_wire.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport::wire {

namespace {

// Lengths below 128 take one octet. Longer ones start with 0x80 plus the count of big-endian
// octets that follow: 300 becomes 82 01 2C.
std::string length_octets(std::size_t n) {
  if (n < 128) return std::string(1, static_cast<char>(n));
  std::string bytes;
  for (; n != 0; n >>= 8) bytes.insert(bytes.begin(), static_cast<char>(n & 0xFF));
  return static_cast<char>(0x80 | bytes.size()) + bytes;
}

// Reads one element at `pos` of `data`; false when it runs past `end`.
bool read_tlv(const std::string& data, std::size_t& pos, std::size_t end, uint8_t* tag,
              std::string* content) {
  if (pos + 2 > end) return false;
  *tag = static_cast<uint8_t>(data[pos++]);
  std::size_t len = static_cast<uint8_t>(data[pos++]);
  if (len & 0x80) {
    std::size_t count = len & 0x7F;
    // A count of 0 would be the indefinite form, which is not accepted; more than four length
    // octets are refused too.
    if (count == 0 || count > 4 || pos + count > end) return false;
    len = 0;
    for (std::size_t i = 0; i < count; ++i) len = len << 8 | static_cast<uint8_t>(data[pos++]);
  }
  // Compared by subtraction, as pos is at most `end` here and adding a large length to it could
  // wrap.
  if (len > end - pos) return false;
  *content = data.substr(pos, len);
  pos += len;
  return true;
}

bool read_integer(const std::string& data, std::size_t& pos, std::size_t end, int32_t* out) {
  uint8_t tag = 0;
  std::string c;
  if (!read_tlv(data, pos, end, &tag, &c) || tag != 0x02 || c.empty() || c.size() > 5) return false;
  // The first octet carries the sign, the rest are plain base-256 digits: FF 7F gives -1 * 256 +
  // 127 = -129. Up to five octets are taken, then narrowed to 32 bits.
  int64_t v = static_cast<int8_t>(c[0]);
  for (std::size_t i = 1; i < c.size(); ++i) v = v * 256 + static_cast<uint8_t>(c[i]);
  *out = static_cast<int32_t>(v);
  return true;
}

// Each octet adds seven bits, and a clear top bit ends the number: 82 2C gives 2 * 128 + 44 = 300.
std::string oid_text(const std::string& c) {
  std::vector<uint64_t> subs;
  uint64_t v = 0;
  for (char ch : c) {
    v = v << 7 | (static_cast<uint8_t>(ch) & 0x7F);
    if (!(static_cast<uint8_t>(ch) & 0x80)) {
      subs.push_back(v);
      v = 0;
    }
  }
  if (subs.empty()) return "";
  // The first number packs two arcs as 40 * first + second. Below 80 the first is 0 or 1, so 43
  // reads as 1.3; from 80 on it is 2, whose second arc may exceed 39.
  uint64_t first = subs[0] < 80 ? subs[0] / 40 : 2;
  std::string text = std::to_string(first) + "." + std::to_string(subs[0] - 40 * first);
  for (std::size_t i = 1; i < subs.size(); ++i) text += "." + std::to_string(subs[i]);
  return text;
}

}  // namespace

std::string tlv(uint8_t tag, const std::string& content) {
  return static_cast<char>(tag) + length_octets(content.size()) + content;
}

std::string integer_content(int64_t value) {
  std::string bytes;
  for (;;) {
    bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF));
    int64_t rest = value >> 8;
    bool sign = (bytes[0] & 0x80) != 0;
    // Stops once the remaining bits merely repeat the sign of the top octet, which gives the
    // shortest form: 127 is 7F, 128 needs 00 80, and -1 is FF.
    if ((rest == 0 && !sign) || (rest == -1 && sign)) return bytes;
    value = rest;
  }
}

std::string oid_content(const std::string& dotted) {
  std::vector<uint64_t> subs;
  const char* p = dotted.c_str();
  while (*p != 0) {
    char* end = nullptr;
    subs.push_back(std::strtoull(p, &end, 10));
    p = *end == '.' ? end + 1 : end;
  }
  std::string out;
  // With two or more arcs the loop starts at 1, where the first two are merged, so "1.3.6" becomes
  // 2B 06. A single arc is encoded by itself.
  for (std::size_t i = subs.size() < 2 ? 0 : 1; i < subs.size(); ++i) {
    uint64_t v = i == 1 ? subs[0] * 40 + subs[1] : subs[i];
    // Groups are built from the low end, and all but the last carry the top bit: 300 becomes 82
    // 2C.
    std::string groups(1, static_cast<char>(v & 0x7F));
    for (v >>= 7; v != 0; v >>= 7)
      groups.insert(groups.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    out += groups;
  }
  return out;
}

std::string encode(const Message& m) {
  std::string list;
  for (const VarBind& b : m.bindings) {
    list += tlv(0x30, tlv(0x06, oid_content(b.oid)) + tlv(b.tag, b.content));
  }
  std::string pdu = tlv(0x02, integer_content(m.request_id)) +
                    tlv(0x02, integer_content(m.error_status)) +
                    tlv(0x02, integer_content(m.error_index)) + tlv(0x30, list);
  return tlv(0x30,
             tlv(0x02, integer_content(m.version)) + tlv(0x04, m.community) + tlv(m.pdu_tag, pdu));
}

// Gives nothing on a wrong tag, a truncated element, or leftover octets inside the message body,
// the PDU or a binding. Octets after the outer element are not looked at.
std::optional<Message> decode(const std::string& bytes) {
  Message m;
  std::size_t pos = 0;
  uint8_t tag = 0;
  std::string body, pdu, list;
  if (!read_tlv(bytes, pos, bytes.size(), &tag, &body) || tag != 0x30) return std::nullopt;
  // Each layer is copied out as its own string, so the position restarts at 0.
  pos = 0;
  if (!read_integer(body, pos, body.size(), &m.version)) return std::nullopt;
  if (!read_tlv(body, pos, body.size(), &tag, &m.community) || tag != 0x04) return std::nullopt;
  if (!read_tlv(body, pos, body.size(), &m.pdu_tag, &pdu) || pos != body.size())
    return std::nullopt;
  pos = 0;
  if (!read_integer(pdu, pos, pdu.size(), &m.request_id) ||
      !read_integer(pdu, pos, pdu.size(), &m.error_status) ||
      !read_integer(pdu, pos, pdu.size(), &m.error_index) ||
      !read_tlv(pdu, pos, pdu.size(), &tag, &list) || tag != 0x30 || pos != pdu.size()) {
    return std::nullopt;
  }
  pos = 0;
  while (pos < list.size()) {
    std::string vb, oid;
    if (!read_tlv(list, pos, list.size(), &tag, &vb) || tag != 0x30) return std::nullopt;
    std::size_t at = 0;
    VarBind b;
    if (!read_tlv(vb, at, vb.size(), &tag, &oid) || tag != 0x06) return std::nullopt;
    if (!read_tlv(vb, at, vb.size(), &b.tag, &b.content) || at != vb.size()) return std::nullopt;
    b.oid = oid_text(oid);
    m.bindings.push_back(b);
  }
  return m;
}

VarBind null(const std::string& oid) { return {oid, 0x05, ""}; }
VarBind integer(const std::string& oid, int32_t value) {
  return {oid, 0x02, integer_content(value)};
}
VarBind octets(const std::string& oid, const std::string& text) { return {oid, 0x04, text}; }

// Keeps the request's version, community, id and OIDs, and replaces the values with 1, 2, 3 and so
// on in binding order.
Message answer(const Message& request) {
  Message m = request;
  m.pdu_tag = 0xA2;
  m.error_status = 0;
  m.error_index = 0;
  for (std::size_t i = 0; i < m.bindings.size(); ++i) {
    m.bindings[i] = integer(m.bindings[i].oid, static_cast<int32_t>(i + 1));
  }
  return m;
}

// Returns pairs of numeric sender address and value content. Being a set, it merges identical
// answers from one sender; it is empty if the host is not a numeric address or the send fails.
std::set<std::pair<std::string, std::string>> ask_everyone(const std::string& host,
                                                           const std::string& oid, int wait_ms) {
  std::set<std::pair<std::string, std::string>> answers;
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* ai = nullptr;
  if (getaddrinfo(host.c_str(), "161", &hints, &ai) != 0) return answers;
  int fd = socket(ai->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int on = 1;
  // Without this option, sending to an IPv4 broadcast address is refused.
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  Message m;
  m.pdu_tag = 0xA0;
  m.request_id = 77;
  m.bindings = {null(oid)};
  std::string bytes = encode(m);
  bool sent = sendto(fd, bytes.data(), bytes.size(), 0, ai->ai_addr, ai->ai_addrlen) ==
              static_cast<ssize_t>(bytes.size());
  freeaddrinfo(ai);
  // Splits milliseconds into seconds and microseconds: 1500 gives 1 and 500000. The timeout
  // applies to each receive, so every reply starts a fresh wait.
  timeval tv{wait_ms / 1000, wait_ms % 1000 * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  while (sent) {
    char buf[2048];
    sockaddr_storage from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n <= 0) break;
    char text[NI_MAXHOST];
    getnameinfo(reinterpret_cast<sockaddr*>(&from), len, text, sizeof text, nullptr, 0,
                NI_NUMERICHOST);
    auto a = decode(std::string(buf, static_cast<std::size_t>(n)));
    // A reply must carry the request's id and exactly one binding; otherwise its sender is still
    // recorded, with a marker text.
    bool good = a && a->request_id == 77 && a->bindings.size() == 1;
    answers.emplace(text, good ? a->bindings[0].content : "(bad answer)");
  }
  close(fd);
  return answers;
}

}  // namespace testsupport::wire
