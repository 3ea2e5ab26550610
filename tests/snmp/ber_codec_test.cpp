// The BER codec through the registry: known encodings, every value type both
// ways, identifiers, size limits and splitting counts, version 1 traps, and
// messages that must be refused with the right code and log line.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Snmp/kxs_ber_codec.h"
#include "ber_support.h"
#include "kxc_asn_object_id.h"
#include "snmp_support.h"
#include "support/alloc_failure.h"
#include "support/snmp_wire.h"

namespace {

using namespace snmp_test;

// Decoded into a new packet with a community target, then encoded again.
Bytes reencode(IKxsSnmpPacket* packet) {
  // The limit is raised to the UDP maximum first, so the second encoding is not held back by
  // whatever limit the decoded target carries. EXPECT is used rather than ASSERT because a fatal
  // gtest assertion needs a function that returns void.
  packet->get_target()->set_max_msg_size(KXS_MAX_UDP_MESSAGE);
  Raw raw(kxs_create_raw_packet());
  int written = 0;
  EXPECT_EQ(kxs_get_translator()->encode(packet, raw.get(), &written), KXC_OK);
  return message_of(raw.get());
}

// Gives null unless the list holds exactly one binding, so callers that expect one value also
// notice an extra or a lost binding. The value still belongs to the packet and is used while the
// packet is alive.
IKxcAsnValue* only_value(IKxsSnmpPacket* packet) {
  IKxsVarBindList* list = packet->get_pdu()->get_var_bind_list();
  return list != nullptr && list->count() == 1 ? list->get_at(0)->get_value() : nullptr;
}

// The size test has to come first: with a tail longer than the bytes, the iterator subtraction
// would reach before the beginning. An empty tail matches whatever the bytes are.
bool ends_with(const Bytes& bytes, const Bytes& tail) {
  return bytes.size() >= tail.size() &&
         std::equal(tail.begin(), tail.end(), bytes.end() - tail.size());
}

TEST(BerPrimitives, IntegerLengths) {
  // Lengths follow two's complement, so an unsigned value whose top bit is set needs a zero octet
  // in front. 127 fits in 7F, 128 becomes 00 80, and 0x80000000 becomes 00 80 00 00 00, five
  // octets for a 32-bit number.
  const struct {
    std::uint32_t value;
    unsigned octets;
  } unsigned_rows[] = {{0, 1},          {127, 1},        {128, 2},        {255, 2},
                       {32767, 2},      {32768, 3},      {0x7FFFFF, 3},   {0x800000, 4},
                       {0x7FFFFFFF, 4}, {0x80000000, 5}, {4294967295u, 5}};
  for (const auto& r : unsigned_rows) {
    EXPECT_EQ(kxs_encode_integer_length(r.value), r.octets) << r.value;
  }
  // Negative values turn over one step later than positive ones: -128 is the single octet 80,
  // while 128 needs 00 80. -129 is FF 7F, hence two octets. A signed 32-bit value never needs more
  // than four.
  const struct {
    std::int32_t value;
    unsigned octets;
  } signed_rows[] = {{0, 1},   {-1, 1},   {127, 1},       {-128, 1},
                     {128, 2}, {-129, 2}, {INT32_MAX, 4}, {INT32_MIN, 4}};
  for (const auto& r : signed_rows) {
    EXPECT_EQ(kxs_encode_integer_length(r.value), r.octets) << r.value;
  }
  // The two-argument form takes the high half of a 64-bit number first, then the low half. (0,
  // 200) is 00 C8, two octets; (1, 0) is 2 to the power 32, written 01 00 00 00 00; a set top bit
  // in the high half costs a ninth octet.
  EXPECT_EQ(kxs_encode_integer_length(std::uint32_t{0}, std::uint32_t{0}), 1u);
  EXPECT_EQ(kxs_encode_integer_length(std::uint32_t{0}, std::uint32_t{200}), 2u);
  EXPECT_EQ(kxs_encode_integer_length(std::uint32_t{1}, std::uint32_t{0}), 5u);
  EXPECT_EQ(kxs_encode_integer_length(std::uint32_t{0x80000000}, std::uint32_t{0}), 9u);
}

TEST(BerPrimitives, TagsVersionsAndStatuses) {
  // Types 4 and 7 are left out of this loop because they break the plain rule of 0xA0 plus type.
  // Type 4 has a tag that depends on the version, and 7 is no type of its own.
  for (int type : {0, 1, 2, 3, 5, 6, 8}) {
    EXPECT_EQ(kxs_pdu_type_to_tag(type, 0), 0xA0 + type);
    EXPECT_EQ(kxs_tag_to_pdu_type(0xA0 + type), type);
  }
  // A trap is type 4 in both versions, but version 0 writes it as A4 and version 1 as A7. Going
  // back, both tags give 4, so the type alone does not tell which layout was on the wire; the tag
  // or the version must.
  EXPECT_EQ(kxs_pdu_type_to_tag(4, 0), 0xA4);
  EXPECT_EQ(kxs_pdu_type_to_tag(4, 1), 0xA7);
  EXPECT_EQ(kxs_tag_to_pdu_type(0xA4), 4);
  EXPECT_EQ(kxs_tag_to_pdu_type(0xA7), 4);
  // 7 is refused as a type although A7 is a good tag, since that tag is reached through type 4
  // with version 1.
  for (int type : {-1, 7, 9}) EXPECT_EQ(kxs_pdu_type_to_tag(type, 0), -1) << type;
  // 9F and A9 lie just outside the accepted range A0 to A8, so an off-by-one in either bound shows
  // here.
  for (int tag : {0x9F, 0xA9, 0x30, 0x00}) EXPECT_EQ(kxs_tag_to_pdu_type(tag), -1) << tag;
  EXPECT_EQ(kxs_check_version(0), 0);
  EXPECT_EQ(kxs_check_version(1), 1);
  for (int v : {-1, 2, 3}) EXPECT_EQ(kxs_check_version(v), -1);
  // Both checks hand back the value they accept and -1 otherwise. That works because -1 is itself
  // outside the accepted ranges, 0 to 1 for versions and 0 to 18 for statuses.
  EXPECT_EQ(kxs_check_error_status(0), 0);
  EXPECT_EQ(kxs_check_error_status(18), 18);
  for (int s : {-1, 19, INT_MIN}) EXPECT_EQ(kxs_check_error_status(s), -1);
  for (int tag : {0x02, 0x04, 0x05, 0x06, 0x40, 0x41, 0x42, 0x43, 0x44, 0x46, 0x80, 0x81, 0x82}) {
    EXPECT_EQ(kxs_check_asn_type(tag), tag);
  }
  // Unlike the checks above, this one reports a refusal as 0xFFFF, so a caller that tests for -1
  // would miss it. 48 is refused here even though the encoder writes IPv6 addresses with that tag;
  // such a value can be sent but not read back.
  for (int tag : {0x00, 0x01, 0x03, 0x30, 0x45, 0x47, 0x48, 0x83, 0xA2}) {
    EXPECT_EQ(kxs_check_asn_type(tag), 0xFFFF) << tag;
  }
}

// Lengths nest from the inside out. The binding holds 10 octets of identifier and 2 of NULL, so
// 0C; the list holds that with its header, 0E; three integers of 3 octets and the list's 16 make
// 19 for the PDU; version 3, community 8 and PDU 27 make 38, which is 26.
TEST(BerEncode, GetRequestHasTheKnownBytes) {
  Pdu get = pdu(IKxsPdu::TYPE_GET, 0);
  add(get.get(), "1.3.6.1.2.1.1.1.0");
  CTarget target = community_target("public");
  Encoded e = encode(get.get(), target.get());
  ASSERT_EQ(e.rc, KXC_OK);
  // The count returned is of bindings, not of bytes.
  EXPECT_EQ(e.written, 1);
  EXPECT_EQ(hex_of(e.bytes),
            "30 26 02 01 00 04 06 70 75 62 6C 69 63 A0 19 02 01 00 02 01 00 02 01 00 30 0E 30 0C "
            "06 08 2B 06 01 02 01 01 01 00 05 00");
  // The caller keeps what it passed, unchanged.
  EXPECT_EQ(get->get_var_bind_list()->count(), 1u);
  EXPECT_STREQ(target->get_community(), "public");
}

// The value is set in two 32-bit halves, so counter64(1, 0) is 4294967296 and not 1.
Value counter64(std::uint32_t high, std::uint32_t low) {
  Value v = value(KXC_ASN_COUNTER64);
  v->set_high32(high);
  v->set_low32(low);
  return v;
}

// Each value is the last thing of its message, so the message ends with it.
TEST(BerValues, EveryTypeEncodesAndDecodesBack) {
  // A row owns its value until the loop moves it into a PDU; the wire text is the tag, length and
  // content expected for that value.
  struct Row {
    Value value;
    const char* wire;
  };
  std::vector<Row> rows;
  rows.push_back({integer(0), "02 01 00"});
  rows.push_back({integer(128), "02 02 00 80"});
  rows.push_back({integer(-129), "02 02 FF 7F"});
  rows.push_back({integer(-1), "02 01 FF"});
  rows.push_back({integer(INT32_MAX), "02 04 7F FF FF FF"});
  // INT32_MIN has its top bit set already and needs no octet in front, whereas the unsigned
  // 4294967295 two lines down the table takes a leading zero so that it does not read as -1.
  rows.push_back({integer(INT32_MIN), "02 04 80 00 00 00"});
  rows.push_back({unsigned_value(KXC_ASN_COUNTER, 4294967295u), "41 05 00 FF FF FF FF"});
  rows.push_back({unsigned_value(KXC_ASN_UNSIGNED, 128), "42 02 00 80"});
  rows.push_back({unsigned_value(KXC_ASN_TIME_TICKS, 0), "43 01 00"});
  rows.push_back({counter64(1, 0), "46 05 01 00 00 00 00"});
  rows.push_back({counter64(0, 0), "46 01 00"});
  // The widest Counter64 takes nine octets, eight of number and a zero in front. The decoder has
  // to let this ninth octet through while refusing nine octets that start with something else.
  rows.push_back({counter64(0xFFFFFFFF, 0xFFFFFFFF), "46 09 00 FF FF FF FF FF FF FF FF"});
  rows.push_back({octets(KXC_ASN_OCTET_STRING, "abc"), "04 03 61 62 63"});
  rows.push_back({octets(KXC_ASN_OCTET_STRING, ""), "04 00"});
  // The length is given explicitly because a string built from the bare literal would stop at the
  // zero byte and lose the b.
  rows.push_back({octets(KXC_ASN_OCTET_STRING, std::string("a\0b", 3)), "04 03 61 00 62"});
  rows.push_back({octets(KXC_ASN_OPAQUE, "\x01\x02"), "44 02 01 02"});
  rows.push_back({value(KXC_ASN_IP_ADDRESS, "10.1.2.3"), "40 04 0A 01 02 03"});
  rows.push_back({value(KXC_ASN_NULL), "05 00"});
  rows.push_back({value(KXC_ASN_NO_SUCH_OBJECT), "80 00"});
  rows.push_back({value(KXC_ASN_NO_SUCH_INSTANCE), "81 00"});
  rows.push_back({value(KXC_ASN_END_OF_MIB_VIEW), "82 00"});
  rows.push_back({value(KXC_ASN_OBJECT_ID, "1.3"), "06 01 2B"});
  // The first two numbers share one sub-identifier, 40 times the first plus the second: 1.3 is 43,
  // or 2B. 128 no longer fits in seven bits and becomes 81 00, where the top bit of 81 says that
  // more follows.
  rows.push_back({value(KXC_ASN_OBJECT_ID, "1.3.128"), "06 03 2B 81 00"});
  // Under 2 the second number may exceed 39, so the joint sub-identifier can itself need two
  // octets: 2.100 is 80 + 100 = 180, which is 1 times 128 plus 52, hence 81 34.
  rows.push_back({value(KXC_ASN_OBJECT_ID, "2.100"), "06 02 81 34"});
  rows.push_back({value(KXC_ASN_OBJECT_ID, "0.39.4294967295"), "06 06 27 8F FF FF FF 7F"});
  // The joint sub-identifier can go past 32 bits: 80 + 4294967295 is 4294967375, that is 2 to the
  // power 32 plus 79, written 90 80 80 80 4F. Adding the 80 in a 32-bit variable would wrap round
  // to 79.
  rows.push_back({value(KXC_ASN_OBJECT_ID, "2.4294967295"), "06 05 90 80 80 80 4F"});
  rows.push_back({value(KXC_ASN_OBJECT_ID), "06 00"});
  for (Row& row : rows) {
    SCOPED_TRACE(row.wire);
    // The clone is taken before the move below empties row.value; it is what the decoded value is
    // compared with.
    Value original(row.value->clone());
    Pdu answer = pdu(IKxsPdu::TYPE_RESPONSE, 7);
    add(answer.get(), "1.3.6.1.2.1.1.1.0", std::move(row.value));
    CTarget target = community_target("public");
    Encoded e = encode(answer.get(), target.get());
    ASSERT_EQ(e.rc, KXC_OK);
    EXPECT_TRUE(ends_with(e.bytes, hex(row.wire))) << hex_of(e.bytes);
    // The comparison with the tail says nothing about the lengths around the value, so the whole
    // message is compared too. For that, the request id 7, the identifier and the community set
    // here must be the ones response_with writes.
    EXPECT_EQ(e.bytes, response_with(hex(row.wire)));

    Packet decoded = new_packet();
    ASSERT_EQ(decode(e.bytes, decoded.get()), KXC_OK);
    IKxcAsnValue* back = only_value(decoded.get());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->equals(original.get())) << text_of(back);
    // Encoding once more also shows that version, community and request id survived the decoding,
    // which the comparison of values alone would not.
    EXPECT_EQ(reencode(decoded.get()), e.bytes);
  }
}

TEST(BerValues, LongLengthsUseTheLongForm) {
  // Up to 127 the length is one plain octet. From 128 the first octet is 80 plus the number of
  // length octets that follow: 200 is 81 C8, 256 is 82 01 00 and 1400 is 82 05 78. The sizes sit
  // on both sides of each change of form.
  const struct {
    std::size_t size;
    const char* header;
  } rows[] = {{127, "04 7F"},    {128, "04 81 80"},    {200, "04 81 C8"},
              {255, "04 81 FF"}, {256, "04 82 01 00"}, {1400, "04 82 05 78"}};
  for (const auto& r : rows) {
    std::string content(r.size, 'x');
    Pdu answer = pdu(IKxsPdu::TYPE_RESPONSE, 7);
    add(answer.get(), "1.3.6.1.2.1.1.1.0", octets(KXC_ASN_OCTET_STRING, content));
    CTarget target = community_target("public");
    Encoded e = encode(answer.get(), target.get());
    ASSERT_EQ(e.rc, KXC_OK) << r.size;
    Bytes expected = cat({hex(r.header), text_bytes(content)});
    // A longer value also lengthens the headers of the binding, the list, the PDU and the message,
    // so comparing the whole message checks that those change form at the right point as well.
    EXPECT_EQ(e.bytes, response_with(expected)) << r.size;
    Packet decoded = new_packet();
    ASSERT_EQ(decode(e.bytes, decoded.get()), KXC_OK);
    EXPECT_EQ(bytes_of(only_value(decoded.get())), content);
  }
}

// Identifiers of one message mostly share leading sub-identifiers; what one
// shares with the one before it, in either direction, must not leak into it.
TEST(BerValues, IdentifiersThatShareTheirStartStayApart) {
  // The start takes 8 octets: 2B, four small numbers and 32473 in three. Sixty numbers from 1000
  // to 1059 take two each, so the content is 128 octets and its length needs the long form 81 80.
  std::string long_oid = "1.3.6.1.4.1.32473";
  for (int i = 0; i < 60; ++i) long_oid += "." + std::to_string(1000 + i);  // more than 127 octets
  // Neighbours are chosen to differ in awkward places. 200 and 20, or 1000 and 100, begin with the
  // same characters but are different sub-identifiers, so sharing must stop at a dot. 2.100 and
  // 2.101 are 81 34 and 81 35, the same first octet with a different second. Others are equal, or
  // one is the start of the other.
  const std::vector<std::string> texts = {
      "1.3.6.1.2.1.1.1.0",
      "1.3.6.1.2.1.1.1.0",
      "1.3.6.1.2.1.1.1",
      "1.3.6.1.2.1.1.1.0.5",
      "1.3.6.1.2.1.1.200.0",
      "1.3.6.1.2.1.1.201.0",
      "1.3.6.1.2.1.1.20.0",
      "1.3.6.1.2.1.1.2",
      "1.3",
      "1.4",
      "1.3.6",
      "2.100.3",
      "2.101.3",
      "2.100",
      "0.39",
      long_oid,
      long_oid + ".7",
      "1.3.6.1.4.1.32473.1000",
      "1.3.6.1.4.1.32473.1000.1001",
      "1.3.6.1.4.1.32473.100",
  };
  Pdu answer = pdu(IKxsPdu::TYPE_RESPONSE, 1);
  // Names walk down the table while each value is the text that follows, so the sharing runs
  // between a name and its own value as well as from one binding to the next.
  for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
    add(answer.get(), texts[i].c_str(), value(KXC_ASN_OBJECT_ID, texts[i + 1].c_str()));
  }
  // The second walk goes back up, so each pair of neighbours is also met in the opposite order.
  // The condition decrements i before the body runs: it starts at the last text and ends at i = 1,
  // where i - 1 is still a valid index. Both walks together give 38 bindings.
  for (std::size_t i = texts.size(); i-- > 1;) {
    add(answer.get(), texts[i].c_str(), value(KXC_ASN_OBJECT_ID, texts[i - 1].c_str()));
  }
  // The long identifiers occur several times over, so the limit is set to the largest UDP payload
  // to keep size out of this test.
  CTarget target = community_target("public", 1, 65507);
  Encoded e = encode(answer.get(), target.get());
  ASSERT_EQ(e.rc, KXC_OK);
  // The same message written by the tests' own encoder, one identifier at a time.
  testsupport::wire::Message expected;
  expected.version = 1;
  expected.request_id = 1;
  IKxsVarBindList* list = answer->get_var_bind_list();
  for (unsigned i = 0; i < list->count(); ++i) {
    // The expected bindings are read back from the PDU as text, which keeps both encoders on the
    // same input without repeating the two loops.
    expected.bindings.push_back(
        {text_of(list->get_at(i)->get_oid()), 0x06,
         testsupport::wire::oid_content(text_of(list->get_at(i)->get_value()))});
  }
  std::string wire = testsupport::wire::encode(expected);
  EXPECT_EQ(hex_of(e.bytes), hex_of(Bytes(wire.begin(), wire.end())));
  Packet back = new_packet();
  ASSERT_EQ(decode(e.bytes, back.get()), KXC_OK);
  // Comparing lists alone would miss a wrong length form that the decoder tolerates; the byte
  // comparisons before and after this line cover that.
  EXPECT_TRUE(back->get_pdu()->get_var_bind_list()->equals(list));
  EXPECT_EQ(reencode(back.get()), e.bytes);
}

// Each text is written three ways: with room to spare (short texts read
// forwards), and so near the start of the buffer that it is read from its
// end, in place or aside. A text is refused the same way every time; one
// that BER carries is written, or does not fit.
TEST(BerEncode, IdentifiersThatBerCannotCarryAreRefused) {
  // Lines left by earlier tests are dropped, because the rows below compare the log exactly.
  SnmpLog::get().take();
  std::string long_oid = "1.3.6.1.4.1.32473";
  for (int i = 0; i < 40; ++i) long_oid += "." + std::to_string(1000 + i);  // 217 characters
  const std::string one_sub_id = "Error, encode error:oid size is 1.";
  // The first number may be 0 to 2, and below 0 and 1 the second may be at most 39: 1.39 is
  // written and 1.40 refused, while 2.40 is fine. 4294967296 is one more than 32 bits hold. An
  // identifier with a single number is the one case that also leaves a log line. The long texts
  // put the same faults at the start and at the end, where reading in a different direction meets
  // them at a different moment.
  const struct {
    std::string text;  // stored unexamined
    int rc;
    std::string log;
  } rows[] = {
      {"1", KXC_E_INVALID_ARG, one_sub_id},
      {"4294967295", KXC_E_INVALID_ARG, one_sub_id},
      {"3.1", KXC_E_INVALID_ARG, ""},
      {"1.40", KXC_E_INVALID_ARG, ""},
      {"0.40.1", KXC_E_INVALID_ARG, ""},
      {"1.3.6.x", KXC_E_INVALID_ARG, ""},
      {"1..3", KXC_E_INVALID_ARG, ""},
      {".1.3", KXC_E_INVALID_ARG, ""},
      {"1.3.", KXC_E_INVALID_ARG, ""},
      {".", KXC_E_INVALID_ARG, ""},
      {"1.3.4294967296", KXC_E_INVALID_ARG, ""},
      {"1.3.99999999999", KXC_E_INVALID_ARG, ""},
      {"1.39", KXC_OK, ""},
      {"2.40", KXC_OK, ""},
      {long_oid, KXC_OK, ""},
      {long_oid + ".x", KXC_E_INVALID_ARG, ""},
      {long_oid + "..5", KXC_E_INVALID_ARG, ""},
      {"." + long_oid, KXC_E_INVALID_ARG, ""},
      {"3" + long_oid.substr(1), KXC_E_INVALID_ARG, ""},
      {"1.99" + long_oid.substr(3), KXC_E_INVALID_ARG, ""},
  };
  for (const auto& r : rows) {
    // The NULL takes two bytes; then there is room for the whole text, or
    // for one byte less.
    const unsigned length = static_cast<unsigned>(r.text.size());
    // For the one-character text the tight limits are 3 and 2 bytes, and for the long identifier
    // 219 and 218.
    for (unsigned max : {1472u, length + 2, length + 1}) {
      SCOPED_TRACE(r.text + " in " + std::to_string(max));
      Oid id(kxc_create_asn_object_id());
      // Parsing succeeds even for the bad texts, so the refusal has to come from the encoder.
      ASSERT_EQ(id->parse(r.text.c_str()), KXC_OK);
      Pdu get = pdu(IKxsPdu::TYPE_GET);
      // detach hands the identifier over to the PDU, so the local holder must not be used
      // afterwards. The null value is what becomes the NULL on the wire.
      ASSERT_EQ(get->add_var_bind(id.detach(), nullptr), KXC_OK);
      CTarget target = community_target("public", 0, max);
      int rc = encode(get.get(), target.get()).rc;
      // A good text under a tight limit may report that the message is too large, as there is no
      // room left for the headers, and that counts as success here. A bad text gets no such
      // allowance: it has to be refused as invalid even when space is short.
      if (r.rc == KXC_OK && max != 1472 && rc == KXC_E_MESSAGE_TOO_LARGE) rc = KXC_OK;
      EXPECT_EQ(rc, r.rc);
      std::vector<std::string> lines = SnmpLog::get().take();
      EXPECT_EQ(lines,
                r.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.log});
    }
  }
}

// The same texts behind an identifier they share their start with, which
// the encoder writes first (the last binding): only the rest of each text is
// read, and must be refused or written as though it were read whole.
TEST(BerEncode, IdentifiersReadAfterOnesTheyShareTheirStartWith) {
  SnmpLog::get().take();
  // The faults are placed just before, at and after the point where the two texts part.
  // 1.3.6.1.2.1.1.1.0x repeats the whole shared identifier and goes wrong one character later,
  // while 1.3. ends on the dot where sharing would stop. The good rows include texts that are a
  // pure beginning of the shared one, where nothing is left to read.
  const struct {
    const char* shared;
    const char* text;  // stored unexamined
    int rc;
  } rows[] = {
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.x", KXC_E_INVALID_ARG},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.", KXC_E_INVALID_ARG},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1..0", KXC_E_INVALID_ARG},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.0x", KXC_E_INVALID_ARG},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.1x", KXC_E_INVALID_ARG},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.12x", KXC_E_INVALID_ARG},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.4294967296", KXC_E_INVALID_ARG},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.99999999999", KXC_E_INVALID_ARG},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.0.", KXC_E_INVALID_ARG},
      {"1.3.6", "1", KXC_E_INVALID_ARG},
      {"1.3.6", "1.3.", KXC_E_INVALID_ARG},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.4294967295", KXC_OK},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.9", KXC_OK},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.99", KXC_OK},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.127", KXC_OK},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.128.7", KXC_OK},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.0.12.3", KXC_OK},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1", KXC_OK},
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1", KXC_OK},
      {"1.3.6", "1.3", KXC_OK},
  };
  for (const auto& r : rows) {
    Oid id(kxc_create_asn_object_id());
    ASSERT_EQ(id->parse(r.text), KXC_OK);
    Pdu get = pdu(IKxsPdu::TYPE_GET, 1);
    ASSERT_EQ(get->add_var_bind(id.detach(), nullptr), KXC_OK);
    // The shared identifier is added second so that it is the last binding and is therefore
    // already written when the text under test is reached.
    add(get.get(), r.shared);
    CTarget target = community_target("public");
    Encoded e = encode(get.get(), target.get());
    EXPECT_EQ(e.rc, r.rc) << r.text;
    std::vector<std::string> lines = SnmpLog::get().take();
    // The lone number keeps its log line when it follows another identifier; the other refusals
    // stay silent.
    if (std::string(r.text) == "1") {
      EXPECT_EQ(lines, std::vector<std::string>{"Error, encode error:oid size is 1."});
    } else {
      EXPECT_TRUE(lines.empty()) << r.text;
    }
    // A refused identifier leaves no message to compare.
    if (r.rc != KXC_OK) continue;
    testsupport::wire::Message expected;
    // The tests' own encoder writes a response unless told otherwise, as the sharing test above
    // relies on, so the tag of a GET is set here.
    expected.pdu_tag = 0xA0;
    expected.request_id = 1;
    expected.bindings = {testsupport::wire::null(r.text), testsupport::wire::null(r.shared)};
    std::string wire = testsupport::wire::encode(expected);
    EXPECT_EQ(hex_of(e.bytes), hex_of(Bytes(wire.begin(), wire.end()))) << r.text;
  }
}

// Requests' NULL bindings with identifiers around the longest the encoder
// shares (127 characters), behind and ahead of ones that share their start,
// and with a limit that leaves less room than each text needs: written as
// though each were read whole.
TEST(BerEncode, NullBindingsAroundTheLongestSharedIdentifier) {
  // The start has 17 characters and grows by two each time, so it stops at exactly 121. The
  // endings then give texts of 129, 128, 127 and 126 characters, on both sides of the limit of
  // 127.
  std::string base = "1.3.6.1.4.1.32473";
  while (base.size() < 121) base += ".9";
  const std::vector<std::string> texts = {
      "1.3.6.1.4.1.32473.1", base + ".1234567",     base + ".123456",
      base + ".12345",       base + ".1234",        base + ".12345",
      base + ".1234567",     "1.3.6.1.4.1.32473.2", base + ".1234",
  };
  // Guards the arithmetic above: if the base were changed, the texts could drift away from the
  // limit and the test would still pass without testing it.
  ASSERT_EQ(texts[2].size(), 128u);
  Pdu get = pdu(IKxsPdu::TYPE_GET, 1);
  testsupport::wire::Message expected;
  expected.pdu_tag = 0xA0;
  expected.request_id = 1;
  for (const std::string& text : texts) {
    add(get.get(), text.c_str());
    expected.bindings.push_back(testsupport::wire::null(text));
  }
  std::string wire = testsupport::wire::encode(expected);
  const Bytes whole(wire.begin(), wire.end());
  // The limit is the exact size of the message, so the encoder has not one byte to spare when it
  // reaches the first binding.
  CTarget target = community_target("public", 0, static_cast<unsigned>(whole.size()));
  Encoded e = encode(get.get(), target.get());
  ASSERT_EQ(e.rc, KXC_OK);
  EXPECT_EQ(hex_of(e.bytes), hex_of(whole));
  // Limits that end inside the list: exactly the bindings at its end that
  // fit are written.
  std::size_t tail = 0;
  // k counts bindings from the end, in the order they are written, and tail is the room the last k
  // need. With max equal to tail, k bindings fit; with one byte less, k - 1. Even at the largest k
  // the headers around the list have no room left, so the result is an error throughout.
  for (std::size_t k = 1; k <= texts.size(); ++k) {
    const std::string& text = texts[texts.size() - k];
    namespace wire = testsupport::wire;
    tail += wire::tlv(0x30, wire::tlv(0x06, wire::oid_content(text)) + wire::tlv(0x05, "")).size();
    for (std::size_t max : {tail, tail - 1}) {
      target->set_max_msg_size(static_cast<unsigned>(max));
      e = encode(get.get(), target.get());
      EXPECT_EQ(e.rc, KXC_E_MESSAGE_TOO_LARGE) << max;
      EXPECT_EQ(e.written, static_cast<int>(max == tail ? k : k - 1)) << max;
    }
  }
}

// Bindings are written from the last: after an overflow the count says how
// many at the end fitted, which is what a request is split by.
TEST(BerEncode, MaximumMessageSizeLimitsWhatIsWritten) {
  // The three identifiers have the same length, so a binding takes the same 14 bytes whichever one
  // it is and the limits below can be given as multiples.
  Pdu get = pdu(IKxsPdu::TYPE_GET, 5);
  for (unsigned n = 1; n <= 3; ++n)
    add(get.get(), ("1.3.6.1.2.1.1." + std::to_string(n) + ".0").c_str());
  CTarget target = community_target("public", 0, 1472);
  Encoded whole = encode(get.get(), target.get());
  ASSERT_EQ(whole.rc, KXC_OK);
  const unsigned binding_size = 14;  // 30 0C 06 08 ... 05 00
  const unsigned size = static_cast<unsigned>(whole.bytes.size());
  // With one byte less than the message needs, all three bindings are in and just the headers
  // fail, so the count is 3 together with an error. A caller must look at the code as well as the
  // count. 42 bytes hold three bindings, 41 hold two, and 13 hold none. A limit of zero means no
  // room, not no limit.
  const struct {
    unsigned max;
    int rc;
    int written;
  } rows[] = {
      {size, KXC_OK, 3},
      {size - 1, KXC_E_MESSAGE_TOO_LARGE, 3},
      {3 * binding_size, KXC_E_MESSAGE_TOO_LARGE, 3},
      {3 * binding_size - 1, KXC_E_MESSAGE_TOO_LARGE, 2},
      {binding_size, KXC_E_MESSAGE_TOO_LARGE, 1},
      {binding_size - 1, KXC_E_MESSAGE_TOO_LARGE, 0},
      {0, KXC_E_MESSAGE_TOO_LARGE, 0},
  };
  for (const auto& r : rows) {
    target->set_max_msg_size(r.max);
    Encoded e = encode(get.get(), target.get());
    EXPECT_EQ(e.rc, r.rc) << r.max;
    EXPECT_EQ(e.written, r.written) << r.max;
  }
}

TEST(BerEncode, AnyMaximumIsClampedToTheUdpRange) {
  // The target asks for far more than UDP can carry; the encoder has to bring that down itself
  // instead of failing or reserving that much.
  CTarget target = community_target("public", 1, UINT_MAX);
  Pdu set = pdu(IKxsPdu::TYPE_SET);
  add(set.get(), "1.3.6.1.4.1.32473.1.0", octets(KXC_ASN_OCTET_STRING, std::string(65000, 'a')));
  Encoded fits = encode(set.get(), target.get());
  ASSERT_EQ(fits.rc, KXC_OK);
  EXPECT_LE(fits.bytes.size(), KXS_MAX_UDP_MESSAGE);

  Pdu big = pdu(IKxsPdu::TYPE_SET);
  // The content by itself is as long as the largest IPv4 UDP payload, 65535 less 28 bytes of
  // headers, so its own tag and length already push it over and not even the one binding is
  // counted.
  add(big.get(), "1.3.6.1.4.1.32473.1.0", octets(KXC_ASN_OCTET_STRING, std::string(65507, 'a')));
  Encoded too_big = encode(big.get(), target.get());
  EXPECT_EQ(too_big.rc, KXC_E_MESSAGE_TOO_LARGE);
  EXPECT_EQ(too_big.written, 0);
}

TEST(BerEncode, PacketsThatCannotBeWrittenAreRefused) {
  CTarget target = community_target("public");
  // The target gets a usable size so that its kind is what is refused, not its limit.
  CKxcAutoPtr<CKxsSnmpUSMTarget> usm(kxs_create_snmp_usm_target());
  usm->set_max_msg_size(1472);
  Pdu get = pdu(IKxsPdu::TYPE_GET);
  add(get.get(), "1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(encode(get.get(), usm.get()).rc, KXC_E_NOT_SUPPORTED);

  Pdu v2_trap = pdu(IKxsPdu::TYPE_TRAP);
  // The trap has both its time stamp and its identifier, so nothing but version 1 stands in its
  // way. The version is put back afterwards because the cases that follow share this target.
  v2_trap->set_time_stamp(value(KXC_ASN_TIME_TICKS).detach());
  v2_trap->set_trap_oid(oid("1.3.6.1.6.3.1.1.5.0.1").detach());
  target->set_version(1);
  EXPECT_EQ(encode(v2_trap.get(), target.get()).rc, KXC_E_NOT_SUPPORTED);
  target->set_version(0);

  Pdu untyped = pdu(IKxsPdu::TYPE_NONE);
  EXPECT_EQ(encode(untyped.get(), target.get()).rc, KXC_E_INVALID_ARG);

  Pdu empty_binding = pdu(IKxsPdu::TYPE_GET);
  // A new binding has no identifier, and there is nothing that could be written in its place.
  ASSERT_EQ(empty_binding->add_var_bind(kxs_create_var_bind()), KXC_OK);
  EXPECT_EQ(encode(empty_binding.get(), target.get()).rc, KXC_E_INVALID_ARG);

  Pdu udp = pdu(IKxsPdu::TYPE_SET);
  add(udp.get(), "1.3.6.1.2.1.1.1.0", value(KXC_ASN_UDP_ADDRESS));
  EXPECT_EQ(encode(udp.get(), target.get()).rc, KXC_E_NOT_SUPPORTED);

  // An address that was given no text is written as sixteen zero octets under tag 48. This works
  // one way: the decoder refuses that tag.
  Pdu ipv6 = pdu(IKxsPdu::TYPE_SET);
  add(ipv6.get(), "1.3.6.1.2.1.1.1.0", value(KXC_ASN_IPV6_ADDRESS));
  Encoded e = encode(ipv6.get(), target.get());
  ASSERT_EQ(e.rc, KXC_OK);
  EXPECT_TRUE(ends_with(e.bytes, cat({hex("48 10"), Bytes(16, 0)})));

  Raw raw(kxs_create_raw_packet());
  // This form of encode takes the target from the packet, and none was set. The null last argument
  // is not the cause, since leaving out the count is allowed elsewhere.
  Packet no_target = new_packet();
  no_target->set_pdu(pdu(IKxsPdu::TYPE_GET).detach());
  EXPECT_EQ(kxs_get_translator()->encode(no_target.get(), raw.get(), nullptr), KXC_E_INVALID_ARG);
  // Here the PDU and the target are good and the missing piece is the packet that would receive
  // the bytes.
  EXPECT_EQ(kxs_get_translator()->encode(get.get(), target.get(), nullptr, nullptr),
            KXC_E_INVALID_ARG);
}

// No community is written as an empty one; a PDU without a list as an empty list.
TEST(BerEncode, MissingCommunityAndListAreEmpty) {
  // The request id 300 is 01 2C and takes four octets with its header; two zero integers and the
  // empty list add 3, 3 and 2, so the PDU is 0C. Version 3, empty community 2 and PDU 14 make 19,
  // or 13.
  CTarget target = community_target(nullptr, 1);
  Pdu get = pdu(IKxsPdu::TYPE_GET_NEXT, 300);
  Encoded e = encode(get.get(), target.get());
  ASSERT_EQ(e.rc, KXC_OK);
  EXPECT_EQ(hex_of(e.bytes), "30 13 02 01 01 04 00 A1 0C 02 02 01 2C 02 01 00 02 01 00 30 00");
  // The PDU has a list after encoding although no binding was added to it.
  EXPECT_NE(get->get_var_bind_list(), nullptr);
}

// Small limits have the message copied into its buffer, large ones have it
// written there.
TEST(BerEncode, AllocationFailuresAreReportedAndLoseNothing) {
  Pdu get = pdu(IKxsPdu::TYPE_GET, 1);
  add(get.get(), "1.3.6.1.2.1.1.1.0");
  add(get.get(), "1.3.6.1.2.1.1.5.0");
  for (unsigned max_size : {1472u, 65507u}) {
    CTarget target = community_target("public", 0, max_size);
    // The message is encoded once without failures, to have something to hold the later runs
    // against.
    Bytes expected = encode(get.get(), target.get()).bytes;
    unsigned failures =
        testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
          Raw raw(kxs_create_raw_packet());
          // Failures are armed after the raw packet exists, so that the allocations counted are
          // those made by encode.
          f.arm();
          int rc = kxs_get_translator()->encode(get.get(), target.get(), raw.get(), nullptr);
          bool hit = f.disarm();
          if (hit) {
            EXPECT_EQ(rc, KXC_E_OUT_OF_MEMORY) << max_size;
          } else {
            EXPECT_EQ(rc, KXC_OK) << max_size;
            EXPECT_EQ(message_of(raw.get()), expected) << max_size;
          }
        });
    EXPECT_EQ(failures, 1u) << max_size;  // the buffer: the encoder is on the stack
    // The same PDU and target went through a failed run before this, so equal bytes show that the
    // failure changed neither.
    EXPECT_EQ(encode(get.get(), target.get()).bytes, expected) << max_size;
  }
}

// Sets the two things a version 1 trap cannot be written without, the identifier and the time
// stamp. detach passes ownership of both to the PDU.
Pdu trap_pdu(const char* trap_oid, std::uint32_t stamp = 1234) {
  Pdu trap = pdu(IKxsPdu::TYPE_TRAP);
  EXPECT_EQ(trap->set_trap_oid(oid(trap_oid).detach()), KXC_OK);
  EXPECT_EQ(trap->set_time_stamp(unsigned_value(KXC_ASN_TIME_TICKS, stamp).detach()), KXC_OK);
  return trap;
}

// The last number is the generic trap plus one: 3 goes out as generic 2 with specific 0, under the
// enterprise 1.3.6.1.6.3.1.1.5, and the decoder adds the one again. The agent address is sent as
// 0.0.0.0. The stamp 1234 is 04 D2.
TEST(BerTrap, GenericTrapsTravelAsSnmpTrapsEnterprise) {
  Pdu trap = trap_pdu("1.3.6.1.6.3.1.1.5.0.3");
  CTarget target = community_target("public");
  Encoded e = encode(trap.get(), target.get());
  ASSERT_EQ(e.rc, KXC_OK);
  EXPECT_EQ(hex_of(e.bytes),
            "30 29 02 01 00 04 06 70 75 62 6C 69 63 A4 1C 06 08 2B 06 01 06 03 01 01 05 "
            "40 04 00 00 00 00 02 01 02 02 01 00 43 02 04 D2 30 00");
  Packet back = new_packet();
  ASSERT_EQ(decode(e.bytes, back.get()), KXC_OK);
  EXPECT_EQ(text_of(back->get_pdu()->get_trap_oid()), "1.3.6.1.6.3.1.1.5.0.3");
  EXPECT_EQ(back->get_pdu()->get_time_stamp()->get_uint32(), 1234u);
  EXPECT_EQ(back->get_pdu()->get_type(), IKxsPdu::TYPE_TRAP);
  EXPECT_EQ(reencode(back.get()), e.bytes);
}

// 1.3.6.1.4.1.9.0.17 splits at the zero before its last number: what stands ahead of it is the
// enterprise, and 17 (hex 11) is the specific number. The zero is not sent, and the decoder has to
// put it back.
TEST(BerTrap, EnterpriseSpecificTrapsKeepTheirEnterprise) {
  Pdu trap = trap_pdu("1.3.6.1.4.1.9.0.17", 5);
  add(trap.get(), "1.3.6.1.4.1.9.2.1", integer(42));
  CTarget target = community_target("public");
  Encoded e = encode(trap.get(), target.get());
  ASSERT_EQ(e.rc, KXC_OK);
  // enterprise, agent 0.0.0.0, generic 6, specific 17, time stamp 5
  const Bytes header = hex("06 06 2B 06 01 04 01 09 40 04 00 00 00 00 02 01 06 02 01 11 43 01 05");
  // The header fields are searched for instead of being compared at a fixed place, so the test
  // does not depend on how many octets come before them.
  EXPECT_NE(std::search(e.bytes.begin(), e.bytes.end(), header.begin(), header.end()),
            e.bytes.end())
      << hex_of(e.bytes);
  Packet back = new_packet();
  ASSERT_EQ(decode(e.bytes, back.get()), KXC_OK);
  EXPECT_EQ(text_of(back->get_pdu()->get_trap_oid()), "1.3.6.1.4.1.9.0.17");
  EXPECT_EQ(reencode(back.get()), e.bytes);
}

TEST(BerTrap, TrapIdentifiersWithoutAVersionOneFormAreRefused) {
  CTarget target = community_target("public");
  // The first has 1 instead of 0 before its last number, so it cannot be split. The other two lie
  // just outside the generic traps: 0 would give -1, and 7 would give 6, which already stands for
  // enterprise specific.
  for (const char* bad : {"1.3.6.1.4.1.9.1.17", "1.3.6.1.6.3.1.1.5.0.0", "1.3.6.1.6.3.1.1.5.0.7"}) {
    Pdu trap = trap_pdu(bad);
    EXPECT_EQ(encode(trap.get(), target.get()).rc, KXC_E_INVALID_ARG) << bad;
  }
  Pdu no_stamp = pdu(IKxsPdu::TYPE_TRAP);
  no_stamp->set_trap_oid(oid("1.3.6.1.4.1.9.0.1").detach());
  EXPECT_EQ(encode(no_stamp.get(), target.get()).rc, KXC_E_INVALID_ARG);
  Pdu no_oid = pdu(IKxsPdu::TYPE_TRAP);
  no_oid->set_time_stamp(value(KXC_ASN_TIME_TICKS).detach());
  EXPECT_EQ(encode(no_oid.get(), target.get()).rc, KXC_E_INVALID_ARG);
}

// Built by hand so that a trap can carry numbers the encoder would refuse. Generic and specific
// are one octet each and are read as signed, so 0xFF arrives as -1. Enterprise 1.3.6.1.4.1.9, time
// stamp 7 and an empty list are fixed.
Bytes v1_trap(unsigned char generic, unsigned char specific,
              const Bytes& agent = hex("40 04 0A 00 00 01")) {
  return message(0xA4, cat({hex("06 06 2B 06 01 04 01 09"), agent, tlv(0x02, {generic}),
                            tlv(0x02, {specific}), hex("43 01 07"), hex("30 00")}));
}

TEST(BerTrap, VersionOneTrapsDecodeToTrapIdentifiers) {
  // With generic 6 the specific number counts and the enterprise is kept. From 0 to 5 both are
  // dropped: generic 5 with specific 3 under enterprise 9 becomes 1.3.6.1.6.3.1.1.5.0.6. The
  // negative number has to be caught too, and leaves the same log line as 7.
  const struct {
    unsigned char generic;
    unsigned char specific;
    int rc;
    const char* trap;
  } rows[] = {
      {6, 17, KXC_OK, "1.3.6.1.4.1.9.0.17"},   {0, 0, KXC_OK, "1.3.6.1.6.3.1.1.5.0.1"},
      {5, 3, KXC_OK, "1.3.6.1.6.3.1.1.5.0.6"}, {7, 0, KXC_E_DECODE, nullptr},
      {0xFF, 0, KXC_E_DECODE, nullptr},  // -1
  };
  for (const auto& r : rows) {
    SnmpLog::get().take();
    Packet back = new_packet();
    EXPECT_EQ(decode(v1_trap(r.generic, r.specific), back.get()), r.rc) << int(r.generic);
    if (r.rc == KXC_OK) {
      EXPECT_EQ(text_of(back->get_pdu()->get_trap_oid()), r.trap);
      EXPECT_EQ(back->get_pdu()->get_time_stamp()->get_uint32(), 7u);
    } else {
      EXPECT_EQ(SnmpLog::get().take(),
                std::vector<std::string>{"Error, decode error: generic trap No. > 6. "});
    }
  }
  // An IPv4 address must have exactly four octets; the agent field is held to that even though the
  // trap identifier does not depend on it.
  Packet back = new_packet();
  EXPECT_EQ(decode(v1_trap(6, 1, hex("40 05 0A 00 00 01 02")), back.get()), KXC_E_DECODE);
}

TEST(BerDecode, AnswersFillThePduAndTheTarget) {
  // The community is built with an explicit length of 7, which sends the zero byte and the letters
  // behind it.
  Bytes answer =
      message(0xA2,
              cat({hex("02 04 7F FF FF FE 02 01 00 02 01 00"),
                   tlv(0x30, cat({binding(system_oid(1), tlv(0x04, text_bytes("printer"))),
                                  binding(system_oid(3), hex("06 03 2B 06 01")),
                                  binding(system_oid(5), hex("81 00"))}))}),
              1, std::string("pub\0lic", 7));
  Packet back = new_packet();
  ASSERT_EQ(decode(answer, back.get()), KXC_OK);
  IKxsPdu* p = back->get_pdu();
  EXPECT_EQ(p->get_type(), IKxsPdu::TYPE_RESPONSE);
  // A request id needing all four octets must come back unchanged, since an answer is matched to
  // its request by it.
  EXPECT_EQ(p->get_request_id(), 0x7FFFFFFE);
  EXPECT_EQ(back->get_target()->get_version(), 1);
  EXPECT_EQ(back->get_target()->get_kind(), IKxsSnmpTarget::KIND_COMMUNITY);
  // The community is a text: it ends at a zero byte.
  void* c = nullptr;
  // The target is held through its general interface, which has no community, so the interface for
  // community targets is asked for first.
  back->get_target()->query_interface(KXS_IID_SNMP_C_TARGET, &c);
  EXPECT_STREQ(static_cast<IKxsSnmpCTarget*>(c)->get_community(), "pub");
  IKxsVarBindList* list = p->get_var_bind_list();
  ASSERT_EQ(list->count(), 3u);
  EXPECT_EQ(text_of(list->get_at(0)->get_oid()), "1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(bytes_of(list->get_at(0)->get_value()), "printer");
  EXPECT_EQ(text_of(list->get_at(1)->get_value()), "1.3.6.1");
  EXPECT_EQ(list->get_at(2)->get_value()->get_type(), KXC_ASN_NO_SUCH_INSTANCE);
  // With an error status of zero the bindings get status 0, even the one whose value is an
  // exception.
  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(list->get_at(i)->get_status(), 0);
}

TEST(BerDecode, ErrorStatusMarksTheNamedBinding) {
  Bytes bindings = cat({binding(system_oid(1), hex("05 00")), binding(system_oid(2), hex("05 00")),
                        binding(system_oid(3), hex("05 00"))});
  // The index counts from one. Status 2 with index 1 marks the first binding with 2 and the others
  // with 100. An index of 0, or 9 in a list of three, names no binding, so they all get 100. With
  // status 0 the index is ignored and they all get 0.
  const struct {
    unsigned char status;
    unsigned char index;
    std::vector<int> statuses;
  } rows[] = {
      {2, 1, {2, 100, 100}},   {5, 3, {100, 100, 5}}, {2, 0, {100, 100, 100}},
      {2, 9, {100, 100, 100}}, {0, 2, {0, 0, 0}},
  };
  for (const auto& r : rows) {
    Packet back = new_packet();
    ASSERT_EQ(decode(response(bindings, r.status, r.index), back.get()), KXC_OK);
    IKxsVarBindList* list = back->get_pdu()->get_var_bind_list();
    std::vector<int> statuses;
    for (unsigned i = 0; i < list->count(); ++i) statuses.push_back(list->get_at(i)->get_status());
    EXPECT_EQ(statuses, r.statuses) << int(r.status) << "/" << int(r.index);
    // The PDU keeps the status and index as they were received, even when the index points at
    // nothing; code that uses the index must check it against the list.
    EXPECT_EQ(back->get_pdu()->get_error_status(), r.status);
    EXPECT_EQ(back->get_pdu()->get_error_index(), r.index);
  }
}

// The session decodes an answer into its request: bindings, identifiers and
// values of the same type are kept and refilled.
TEST(BerDecode, DecodingReusesTheObjectsOfThePdu) {
  Pdu request = pdu(IKxsPdu::TYPE_GET, 7);
  add(request.get(), "1.3.6.1.2.1.1.1.0", octets(KXC_ASN_OCTET_STRING, "old"));
  add(request.get(), "1.3.6.1.2.1.1.2.0");
  add(request.get(), "1.3.6.1.2.1.1.9.0");
  IKxsVarBindList* list = request->get_var_bind_list();
  // The addresses are kept to show later that the same objects were refilled, not replaced by
  // equal ones.
  IKxsVarBind* first = list->get_at(0);
  IKxcAsnObjectID* first_oid = first->get_oid();
  IKxcAsnValue* first_value = first->get_value();
  IKxsVarBind* second = list->get_at(1);

  CTarget target = community_target("public");
  Bytes two = response(cat({binding(system_oid(1), tlv(0x04, text_bytes("new"))),
                            binding(system_oid(2), hex("02 01 05"))}));
  Raw raw = raw_of(two);
  // This form of decode writes into the caller's own PDU and target, as opposed to a packet that
  // has to create them.
  ASSERT_EQ(kxs_get_translator()->decode(raw.get(), request.get(), target.get(), -1), KXC_OK);
  ASSERT_EQ(list, request->get_var_bind_list());
  ASSERT_EQ(list->count(), 2u);  // the third went
  EXPECT_EQ(list->get_at(0), first);
  EXPECT_EQ(first->get_oid(), first_oid);
  EXPECT_EQ(first->get_value(), first_value);
  EXPECT_EQ(bytes_of(first_value), "new");
  // The second binding held a NULL and now holds an integer. The binding itself stays, but its
  // value changes type, so the type is checked and not the address of the value. A pointer to a
  // value should not be kept across a decode.
  EXPECT_EQ(list->get_at(1), second);
  EXPECT_EQ(second->get_value()->get_type(), KXC_ASN_INTEGER);
  EXPECT_EQ(request->get_type(), IKxsPdu::TYPE_RESPONSE);

  // The list now has to grow from two to four. The bindings already there are still reused, and
  // new ones are added after them.
  Bytes four =
      response(cat({binding(system_oid(1), hex("05 00")), binding(system_oid(2), hex("05 00")),
                    binding(system_oid(3), hex("05 00")), binding(system_oid(4), hex("05 00"))}));
  Raw raw4 = raw_of(four);
  ASSERT_EQ(kxs_get_translator()->decode(raw4.get(), request.get(), target.get(), -1), KXC_OK);
  ASSERT_EQ(list->count(), 4u);
  EXPECT_EQ(list->get_at(0), first);
  EXPECT_EQ(text_of(list->get_at(3)->get_oid()), "1.3.6.1.2.1.1.4.0");
}

TEST(BerDecode, TrailingBytesAreCutOff) {
  SnmpLog::get().take();
  Bytes answer = response_with(hex("02 01 05"));
  // The length of the outer sequence says where the message ends, so three more bytes in the
  // datagram are dropped with an info line and the decoding still succeeds.
  Bytes datagram = cat({answer, hex("00 11 22")});
  Packet back = new_packet();
  ASSERT_EQ(decode(datagram, back.get()), KXC_OK);
  EXPECT_EQ(only_value(back.get())->get_int32(), 5);
  EXPECT_EQ(SnmpLog::get().take(),
            std::vector<std::string>{"Info , received packet is redundancy. be cut down."});
  EXPECT_EQ(reencode(back.get()), answer);
}

TEST(BerDecode, TargetsOfOtherKindsAndMissingKinds) {
  Bytes answer = response_with(hex("05 00"));
  SnmpLog::get().take();
  // The kind says what target to create when the packet has none. With no kind given there is
  // nothing to create; with USM the kind is known but is refused too.
  Packet no_kind = new_packet();
  EXPECT_EQ(decode(answer, no_kind.get(), IKxsSnmpTarget::KIND_NONE), KXC_E_INVALID_ARG);
  EXPECT_EQ(SnmpLog::get().take(),
            std::vector<std::string>{"Error, decode error: unknown translate type."});
  Packet usm_kind = new_packet();
  EXPECT_EQ(decode(answer, usm_kind.get(), IKxsSnmpTarget::KIND_USM), KXC_E_INVALID_ARG);

  // Here the packet brings its own target, and that one decides: KIND_NONE no longer matters, and
  // the code is the one for unsupported, not for a bad argument.
  Packet usm = new_packet();
  usm->set_target(kxs_create_snmp_usm_target());
  EXPECT_EQ(decode(answer, usm.get(), IKxsSnmpTarget::KIND_NONE), KXC_E_NOT_SUPPORTED);
}

struct Malformed {
  const char* what;
  Bytes bytes;
  int rc;
  const char* log;  // the one line expected, or null for none
};

// The helpers work out the enclosing lengths, so a message built with them is well formed apart
// from what its label names. Where the lengths themselves are to be wrong, they are written out:
// 30 0F claims 15 octets where the binding has 10 + 2 + 2 = 14, and 30 0D is right for 13 octets
// while the counter inside claims 9 and has one.
std::vector<Malformed> malformed_messages() {
  const Bytes ok_binding = binding(system_oid(1), hex("05 00"));
  // Request id 7, error status 0 and error index 0, the three integers that come before the list.
  const Bytes header = hex("02 01 07 02 01 00 02 01 00");
  // Several entries are one step beyond something accepted elsewhere in these tests. Five octets
  // for a counter are fine as 00 FF FF FF FF but not when they start with 80; nine for a Counter64
  // need a leading zero in the same way. 90 80 80 80 00 is 2 to the power 32, too large for a
  // later sub-identifier although the first may go beyond 32 bits. The last entry is a well-formed
  // trap and is refused as unsupported, not as undecodable.
  return {
      {"empty datagram", {}, KXC_E_DECODE, nullptr},
      {"not a sequence", hex("31 03 02 01 00"), KXC_E_DECODE, nullptr},
      {"indefinite length", hex("30 80 02 01 00 00 00"), KXC_E_DECODE, nullptr},
      {"five length octets", hex("30 85 00 00 00 00 05 02 01 00 04 00"), KXC_E_DECODE, nullptr},
      {"length beyond the datagram", hex("30 84 FF FF FF FF 02 01 00"), KXC_E_DECODE,
       "Error, decode error: lack of received packet. can't go on decoding any more."},
      {"version 3", response(ok_binding, 0, 0, 3), KXC_E_DECODE,
       "Error, decode error: unsupported snmp version."},
      {"version -1", message(0xA2, cat({header, tlv(0x30, ok_binding)}), 0xFF), KXC_E_DECODE,
       "Error, decode error: unsupported snmp version."},
      {"version of six octets", tlv(0x30, hex("02 06 00 00 00 00 00 00 04 00")), KXC_E_DECODE,
       nullptr},
      {"community longer than the message", tlv(0x30, hex("02 01 00 04 09 61")), KXC_E_DECODE,
       nullptr},
      {"unknown pdu tag", message(0xA9, cat({header, tlv(0x30, ok_binding)})), KXC_E_DECODE,
       "Error, decode error: unknown pdu type."},
      {"pdu shorter than the message",
       tlv(0x30, cat({hex("02 01 00 04 06"), text_bytes("public"), hex("A2 02 02 01 00 00 00")})),
       KXC_E_DECODE, "Error, decode error: pdu length is wrong."},
      {"error status 19",
       message(0xA2, cat({hex("02 01 07 02 01 13 02 01 00"), tlv(0x30, ok_binding)})), KXC_E_DECODE,
       "Error, decode error: error_status's value is wrong."},
      {"negative error status",
       message(0xA2, cat({hex("02 01 07 02 01 FF 02 01 00"), tlv(0x30, ok_binding)})), KXC_E_DECODE,
       "Error, decode error: error_status's value is wrong."},
      {"request id of six octets",
       message(0xA2,
               cat({hex("02 06 00 00 00 00 00 07 02 01 00 02 01 00"), tlv(0x30, ok_binding)})),
       KXC_E_DECODE, nullptr},
      {"list shorter than the pdu", message(0xA2, cat({header, hex("30 00"), ok_binding})),
       KXC_E_DECODE, "Error, decode error: length of var bind list is wrong."},
      {"binding longer than its content",
       response(tlv(0x30, cat({system_oid(1), hex("05 00"), hex("05 00")}))), KXC_E_DECODE,
       "Error, decode error: length of var bind is wrong."},
      {"binding claims more than it has",
       response(cat({hex("30 0F"), system_oid(1), hex("05 00"), hex("05 00")})), KXC_E_DECODE,
       "Error, decode error: length of var bind is wrong."},
      {"unknown value tag", response_with(hex("47 00")), KXC_E_DECODE,
       "Error, decode error: unknown asn type."},
      {"IPv6 address value", response_with(cat({hex("48 10"), Bytes(16, 1)})), KXC_E_DECODE,
       "Error, decode error: unknown asn type."},
      {"binding without value", response(tlv(0x30, system_oid(1))), KXC_E_DECODE, nullptr},
      {"integer of six octets", response_with(hex("02 06 00 00 00 00 00 01")), KXC_E_DECODE,
       nullptr},
      {"integer of five octets, no leading zero", response_with(hex("02 05 01 00 00 00 00")),
       KXC_E_DECODE, nullptr},
      {"counter of five octets, no leading zero", response_with(hex("41 05 80 00 00 00 00")),
       KXC_E_DECODE, nullptr},
      {"counter64 of ten octets", response_with(hex("46 0A 00 00 00 00 00 00 00 00 00 01")),
       KXC_E_DECODE, nullptr},
      {"counter64 of nine octets, no leading zero",
       response_with(hex("46 09 01 00 00 00 00 00 00 00 00")), KXC_E_DECODE, nullptr},
      {"counter64 beyond the binding",
       response(hex("30 0D 06 08 2B 06 01 02 01 01 01 00 46 09 00")), KXC_E_DECODE,
       "Error, decode error: counter64 format is wrong."},
      {"null with content", response_with(hex("05 01 00")), KXC_E_DECODE, nullptr},
      {"exception with content", response_with(hex("82 01 00")), KXC_E_DECODE, nullptr},
      {"IpAddress of three octets", response_with(hex("40 03 0A 00 01")), KXC_E_DECODE, nullptr},
      {"IpAddress of five octets", response_with(hex("40 05 0A 00 00 01 01")), KXC_E_DECODE,
       nullptr},
      {"sub-identifier of 33 bits", response(binding(hex("06 06 2B 90 80 80 80 00"), hex("05 00"))),
       KXC_E_DECODE, nullptr},
      {"sub-identifier left open", response(binding(hex("06 03 2B 06 81"), hex("05 00"))),
       KXC_E_DECODE, "Error, decode error. oid format is wrong."},
      {"identifier beyond the message", response(hex("30 04 06 09 2B 06")), KXC_E_DECODE,
       "Error, decode error. oid format is wrong."},
      {"binding is no sequence", response(tlv(0x31, cat({system_oid(1), hex("05 00")}))),
       KXC_E_DECODE, nullptr},
      {"version 2c trap", message(0xA7, cat({header, tlv(0x30, ok_binding)}), 1),
       KXC_E_NOT_SUPPORTED, nullptr},
  };
}

TEST(BerDecode, MalformedMessagesAreRefused) {
  for (const Malformed& row : malformed_messages()) {
    SnmpLog::get().take();
    // A new packet for each row keeps what an earlier failure left behind from influencing the
    // next.
    Packet back = new_packet();
    EXPECT_EQ(decode(row.bytes, back.get()), row.rc) << row.what << ": " << hex_of(row.bytes);
    std::vector<std::string> lines = SnmpLog::get().take();
    if (row.log != nullptr) {
      EXPECT_EQ(lines, std::vector<std::string>{row.log}) << row.what;
    } else {
      // A row without a log text demands silence, so adding a log line to one of those paths makes
      // this fail.
      EXPECT_TRUE(lines.empty()) << row.what << ": " << (lines.empty() ? "" : lines[0]);
    }
  }
}

// The order matters to callers: the allocation test picks the answer by index 1 and expects its
// eight bindings. Together the messages cover a negative request id, a string of 300 octets with
// its long length, and many value types. Encoding results are not checked here; the caller checks
// that no message is empty.
std::vector<Bytes> valid_messages() {
  Pdu get = pdu(IKxsPdu::TYPE_GET, 1234567);
  add(get.get(), "1.3.6.1.2.1.1.1.0");
  add(get.get(), "1.3.6.1.4.1.32473.1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20");
  Pdu answer = pdu(IKxsPdu::TYPE_RESPONSE, -5);
  add(answer.get(), "1.3.6.1.2.1.1.1.0", octets(KXC_ASN_OCTET_STRING, std::string(300, 'd')));
  add(answer.get(), "1.3.6.1.2.1.1.2.0", value(KXC_ASN_OBJECT_ID, "1.3.6.1.4.1.32473.99"));
  add(answer.get(), "1.3.6.1.2.1.1.3.0", unsigned_value(KXC_ASN_TIME_TICKS, 0xFFFFFFFF));
  add(answer.get(), "1.3.6.1.2.1.2.2.1.10.1", unsigned_value(KXC_ASN_COUNTER, 12345));
  add(answer.get(), "1.3.6.1.2.1.31.1.1.1.6.1", counter64(7, 8));
  add(answer.get(), "1.3.6.1.2.1.4.20.1.1.10.0.0.1", value(KXC_ASN_IP_ADDRESS, "10.0.0.1"));
  add(answer.get(), "1.3.6.1.2.1.25.3.2.1.5.1", integer(-70000));
  add(answer.get(), "1.3.6.1.2.1.1.9.0", value(KXC_ASN_END_OF_MIB_VIEW));
  CTarget target = community_target("community", 1, 4000);
  // The trap needs a target of its own, since the first has version 1 and traps are refused with
  // it.
  CTarget v1 = community_target("public", 0, 4000);
  Pdu trap = trap_pdu("1.3.6.1.4.1.9.0.17");
  add(trap.get(), "1.3.6.1.2.1.1.3.0", integer(3));
  return {encode(get.get(), target.get()).bytes, encode(answer.get(), target.get()).bytes,
          encode(trap.get(), v1.get()).bytes};
}

// Every cut of a valid message is refused; every changed byte gives a
// result, never a crash (the sanitizer build also checks for leaks).
TEST(BerDecode, EveryPrefixAndEveryChangedByteFailsCleanly) {
  for (const Bytes& whole : valid_messages()) {
    ASSERT_FALSE(whole.empty());
    Packet check = new_packet();
    ASSERT_EQ(decode(whole, check.get()), KXC_OK) << hex_of(whole);
    // n stops before the full size, so each cut loses at least one byte, and n = 0 is the empty
    // datagram. The outer length still states the full size, which is how even a cut between two
    // bindings is noticed.
    for (std::size_t n = 0; n < whole.size(); ++n) {
      Packet back = new_packet();
      ASSERT_EQ(decode(Bytes(whole.begin(), whole.begin() + n), back.get()), KXC_E_DECODE) << n;
    }
    for (std::size_t i = 0; i < whole.size(); ++i) {
      // The values are ones that matter as a length or a sign: 7F is the longest short length, 80
      // the indefinite form, and 81 and 84 announce one and four length octets. A byte may be
      // replaced by itself, which leaves the message valid.
      for (unsigned char changed : {0x00, 0x01, 0x7F, 0x80, 0x81, 0x84, 0xFF}) {
        Bytes bytes = whole;
        bytes[i] = changed;
        Packet back = new_packet();
        int rc = decode(bytes, back.get());
        // Success is a fair result, since a changed octet in a string or a request id simply gives
        // another valid message.
        EXPECT_TRUE(rc == KXC_OK || rc == KXC_E_DECODE || rc == KXC_E_NOT_SUPPORTED)
            << i << " " << int(changed) << " " << rc;
        // What the decoder accepts, the encoder has to be able to write again; reencode reports a
        // failure otherwise. The bytes are not compared, because the input need not have been in
        // its shortest form.
        if (rc == KXC_OK) reencode(back.get());
      }
    }
  }
  // The damaged messages leave many log lines, which are dropped so that the next test starts with
  // an empty log.
  SnmpLog::get().take();
}

TEST(BerDecode, AllocationFailuresAreReportedAndLeakNothing) {
  // The answer is used because its different value types make the decoder create the widest range
  // of objects.
  Bytes answer = valid_messages()[1];
  unsigned failures = testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
    Raw raw = raw_of(answer);
    Packet back = new_packet();
    // The raw packet and the empty packet are made before arming, so a failure hits the decoder
    // and not the setup.
    f.arm();
    int rc = kxs_get_translator()->decode(raw.get(), back.get(), IKxsSnmpTarget::KIND_COMMUNITY);
    if (f.disarm()) {
      EXPECT_EQ(rc, KXC_E_OUT_OF_MEMORY);
    } else {
      EXPECT_EQ(rc, KXC_OK);
      EXPECT_EQ(back->get_pdu()->get_var_bind_list()->count(), 8u);
    }
  });
  // A lower bound, not an exact number as for the encoder: the decoder allocates per object, so
  // the count moves with the way objects are built. Twenty shows that the failures reached well
  // into the list of bindings.
  EXPECT_GE(failures, 20u);
}

}  // namespace
