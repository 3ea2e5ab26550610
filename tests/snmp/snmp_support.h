// Helpers of the SNMP tests: owning holders, messages as hex text, encoding
// and decoding through the registry, and the lines of the "snmp" channel.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Snmp/kxs_packet.h"
#include "Snmp/kxs_pdu.h"
#include "Snmp/kxs_snmp_target.h"
#include "Snmp/kxs_translator.h"
#include "common/capture_stream.h"
#include "kxc_asn_object_id.h"
#include "kxc_asn_value.h"
#include "kxc_auto_ptr.h"
#include "kxc_log.h"

namespace snmp_test {

using Bytes = std::vector<unsigned char>;
using Value = CKxcAutoPtr<IKxcAsnValue>;
using Oid = CKxcAutoPtr<IKxcAsnObjectID>;
using Pdu = CKxcAutoPtr<IKxsPdu>;
using Target = CKxcAutoPtr<IKxsSnmpTarget>;
using CTarget = CKxcAutoPtr<CKxsSnmpCTarget>;
using Raw = CKxcAutoPtr<IKxsRawPacket>;
using Packet = CKxcAutoPtr<IKxsSnmpPacket>;
using Bind = CKxcAutoPtr<IKxsVarBind>;
using List = CKxcAutoPtr<IKxsVarBindList>;

// "30 26 02 01" and "302602 01" alike; blanks are ignored.
inline Bytes hex(const std::string& text) {
  Bytes bytes;
  int high = -1;
  for (char c : text) {
    int nibble = c >= '0' && c <= '9'   ? c - '0'
                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                        : -1;
    if (nibble < 0) continue;
    if (high < 0) {
      high = nibble;
    } else {
      bytes.push_back(static_cast<unsigned char>(high << 4 | nibble));
      high = -1;
    }
  }
  return bytes;
}

inline std::string hex_of(const unsigned char* bytes, std::size_t n) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

inline std::string hex_of(const Bytes& bytes) { return hex_of(bytes.data(), bytes.size()); }

inline Oid oid(const char* text) {
  int err = 1;
  Oid made(kxc_create_asn_object_id_from_text(text, &err));
  EXPECT_EQ(err, KXC_OK) << text;
  return made;
}

// A value of the tag from its text form (null: the initial value).
inline Value value(int tag, const char* text = nullptr) {
  int err = 1;
  Value made(text == nullptr ? kxc_create_asn_value(tag, &err)
                             : kxc_create_asn_value_from_text(text, tag, &err));
  EXPECT_EQ(err, KXC_OK) << std::hex << tag << " " << (text ? text : "");
  return made;
}

inline Value integer(std::int32_t number) {
  Value made = value(KXC_ASN_INTEGER);
  made->set_int32(number);
  return made;
}

inline Value unsigned_value(int tag, std::uint32_t number) {
  Value made = value(tag);
  made->set_uint32(number);
  return made;
}

inline Value octets(int tag, const std::string& bytes) {
  Value made = value(tag);
  EXPECT_EQ(made->set_octets(reinterpret_cast<const unsigned char*>(bytes.data()),
                             static_cast<int>(bytes.size())),
            KXC_OK);
  return made;
}

inline std::string text_of(const IKxcAsnValue* v) {
  int err = 1;
  CKxcAutoPtr<IKxcStringBuffer<char>> buffer(v->to_string(&err));
  if (err != KXC_OK || buffer->get_length() == 0) return err == KXC_OK ? "" : "<error>";
  return std::string(buffer->get_buffer(), buffer->get_length());
}

inline std::string bytes_of(const IKxcAsnValue* v) {
  int length = 0;
  const unsigned char* data = v->get_octets(&length);
  return length == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), length);
}

inline Pdu pdu(int type, int request_id = 0) {
  Pdu made(kxs_create_pdu());
  made->set_type(type);
  made->set_request_id(request_id);
  return made;
}

// Adds one binding; value null gives a NULL.
inline void add(IKxsPdu* p, const char* text, Value v = Value()) {
  ASSERT_EQ(p->add_var_bind(oid(text).detach(), v ? v.detach() : nullptr), KXC_OK) << text;
}

inline CTarget community_target(const char* community, int version = 0, unsigned max_size = 1472) {
  CTarget made(kxs_create_snmp_c_target());
  made->set_community(community);
  made->set_version(version);
  made->set_max_msg_size(max_size);
  return made;
}

inline Bytes message_of(const IKxsRawPacket* raw) {
  const unsigned char* first = raw->get_position();
  return Bytes(first, first + raw->get_remaining());
}

struct Encoded {
  int rc = 1;
  int written = -1;
  Bytes bytes;
};

inline Encoded encode(IKxsPdu* p, IKxsSnmpTarget* t) {
  Encoded out;
  Raw raw(kxs_create_raw_packet());
  out.rc = kxs_get_translator()->encode(p, t, raw.get(), &out.written);
  if (out.rc == KXC_OK) out.bytes = message_of(raw.get());
  return out;
}

// A raw packet that owns a copy of the bytes.
inline Raw raw_of(const Bytes& bytes) {
  Raw raw(kxs_create_raw_packet());
  EXPECT_TRUE(raw->allocate(static_cast<unsigned>(bytes.size())));
  if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), raw->get_buffer());
  return raw;
}

// The result of decoding bytes into a new packet with a community target.
inline int decode(const Bytes& bytes, IKxsSnmpPacket* into,
                  int kind = IKxsSnmpTarget::KIND_COMMUNITY) {
  Raw raw = raw_of(bytes);
  return kxs_get_translator()->decode(raw.get(), into, kind);
}

inline Packet new_packet() { return Packet(kxs_create_snmp_packet()); }

// The lines written to the "snmp" channel, kept for the whole process; the
// channel's level mask is opened to everything once.
class SnmpLog {
 public:
  static SnmpLog& get() {
    static SnmpLog* log = [] {
      auto* made = new SnmpLog;  // never ends: the channel keeps writing to it
      IKxcLogSession* session = kxc_snmp_log_holder.get_session();
      session->set_level_mask(KXC_LOG_ALL);
      session->add_out_stream(&made->stream_);
      return made;
    }();
    return *log;
  }

  // Lines written since the last call: level word and message ("Error, text").
  std::vector<std::string> take() {
    // Time, process, thread and session columns come first.
    constexpr std::size_t kLevelColumn = 63;
    std::vector<std::string> all = stream_.lines();
    std::vector<std::string> taken;
    for (std::size_t i = taken_; i < all.size(); ++i) {
      taken.push_back(all[i].size() > kLevelColumn ? all[i].substr(kLevelColumn) : all[i]);
    }
    taken_ = all.size();
    return taken;
  }

 private:
  SnmpLog() = default;
  CaptureStream stream_{"snmp-test"};
  std::size_t taken_ = 0;
};

}  // namespace snmp_test
