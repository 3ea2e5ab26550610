// The translator registry: the creator registered at load, selection by
// name, the encode and decode forms and the header-only decode.
#include <gtest/gtest.h>

#include "Snmp/kxs_ber_decoder.h"
#include "Snmp/kxs_ber_encoder.h"
#include "ber_support.h"
#include "snmp_support.h"

namespace {

using namespace snmp_test;

// A creator of the stream codec under any name, counting what it makes.
class CountingCreator final : public CKxsTranslatorCreator {
 public:
  // The name pointer is kept as given, not copied, so it must outlive the creator; the tests pass
  // string literals. With fail set, both factory methods report out of memory instead of making a
  // codec.
  explicit CountingCreator(const char* name, bool fail = false) : name_(name), fail_(fail) {}
  const char* get_name() const noexcept override { return name_; }
  CKxsEncodePacket* create_encoder(int* err) noexcept override {
    // Counted before the failure check, so an attempt that fails also shows in made.
    ++made;
    if (fail_) {
      kxc_set_result(err, KXC_E_OUT_OF_MEMORY);
      return nullptr;
    }
    // A real stream encoder is made, so an encode through this creator runs the actual codec and
    // can succeed with KXC_OK.
    return kxc_create<CKxsEncodeStreamPacket>(err);
  }
  CKxsDecodePacket* create_decoder(int* err) noexcept override {
    ++made;
    if (fail_) {
      kxc_set_result(err, KXC_E_OUT_OF_MEMORY);
      return nullptr;
    }
    return kxc_create<CKxsDecodeStreamPacket>(err);
  }
  int made = 0;

 private:
  const char* name_;
  bool fail_;
};

// Uses the registry shared by the process, so the test leaves its selection as it found it:
// selecting an unknown name is refused and the current creator stays in place.
TEST(Translator, TheStreamCreatorIsSelectedAtLoad) {
  CKxsSnmpTranslator* registry = kxs_get_translator();
  EXPECT_STREQ(registry->get_name(), "TransStream");
  EXPECT_EQ(registry->select("TransStream"), KXC_OK);
  EXPECT_EQ(registry->select("other"), KXC_E_INVALID_ARG);
  EXPECT_STREQ(registry->get_name(), "TransStream");
}

// Works on a local registry, which starts with no creators, so nothing registered here reaches the
// shared one.
TEST(Translator, SelectionByNameAndNothingSelected) {
  CKxsSnmpTranslator registry;
  EXPECT_EQ(registry.get_name(), nullptr);
  // The name is known to the shared registry only; this one has no creator yet, so the same name
  // is refused.
  EXPECT_EQ(registry.select("TransStream"), KXC_E_INVALID_ARG);
  CountingCreator older("TransStream");
  CountingCreator newer("TransStream");
  CountingCreator other("Other");
  ASSERT_EQ(registry.register_creator(&older), KXC_OK);
  ASSERT_EQ(registry.register_creator(&other), KXC_OK);
  // Registering also selects: "Other" is current although select has not been called successfully
  // yet.
  EXPECT_STREQ(registry.get_name(), "Other");
  ASSERT_EQ(registry.register_creator(&newer), KXC_OK);
  EXPECT_EQ(registry.register_creator(nullptr), KXC_E_INVALID_ARG);

  Pdu get = pdu(IKxsPdu::TYPE_GET);
  CTarget target = community_target("public");
  Raw raw(kxs_create_raw_packet());
  // Two creators now carry this name, with "Other" registered between them. The counters checked
  // after the encode tell which of the two was picked, since their names are equal.
  ASSERT_EQ(registry.select("TransStream"), KXC_OK);
  ASSERT_EQ(registry.encode(get.get(), target.get(), raw.get(), nullptr), KXC_OK);
  EXPECT_EQ(newer.made, 1);  // the one registered last of that name
  EXPECT_EQ(older.made, 0);
  // A refused name does not clear the selection, unlike the null name below.
  EXPECT_EQ(registry.select("Missing"), KXC_E_INVALID_ARG);
  EXPECT_STREQ(registry.get_name(), "TransStream");

  // Null is a valid argument here: it succeeds and deselects, after which get_name gives null
  // again, as in a new registry.
  ASSERT_EQ(registry.select(nullptr), KXC_OK);
  EXPECT_EQ(registry.get_name(), nullptr);
  Packet packet = new_packet();
  int status = -1;
  int id = -1;
  // The same PDU, target and raw packet went through a successful encode above, so KXC_E_EMPTY
  // comes from the missing selection and not from the arguments.
  EXPECT_EQ(registry.encode(get.get(), target.get(), raw.get(), nullptr), KXC_E_EMPTY);
  EXPECT_EQ(registry.encode(packet.get(), raw.get(), nullptr), KXC_E_EMPTY);
  EXPECT_EQ(registry.decode(raw.get(), get.get(), target.get(), -1), KXC_E_EMPTY);
  EXPECT_EQ(registry.decode(raw.get(), packet.get(), -1), KXC_E_EMPTY);
  EXPECT_EQ(registry.decode_header(raw.get(), &status, &id, 0), KXC_E_EMPTY);
}

// An error set by the creator must reach the caller unchanged, from the encoder side and from the
// decoder side. Registering is enough to select the failing creator.
TEST(Translator, CreatorFailuresPassThrough) {
  CKxsSnmpTranslator registry;
  CountingCreator failing("Failing", true);
  ASSERT_EQ(registry.register_creator(&failing), KXC_OK);
  Pdu get = pdu(IKxsPdu::TYPE_GET);
  CTarget target = community_target("public");
  Raw raw(kxs_create_raw_packet());
  int written = -1;
  EXPECT_EQ(registry.encode(get.get(), target.get(), raw.get(), &written), KXC_E_OUT_OF_MEMORY);
  Raw answer = raw_of(response_with(hex("05 00")));
  int status = -1;
  int id = -1;
  EXPECT_EQ(registry.decode_header(answer.get(), &status, &id, 0), KXC_E_OUT_OF_MEMORY);
  // The caller's value is left alone when no decoder could be made.
  EXPECT_EQ(status, -1);
}

// The shared registry has a creator selected, so a refusal here is about the null argument and
// cannot be the KXC_E_EMPTY of an empty selection.
TEST(Translator, NullArguments) {
  CKxsSnmpTranslator* registry = kxs_get_translator();
  Pdu get = pdu(IKxsPdu::TYPE_GET);
  CTarget target = community_target("public");
  Raw raw(kxs_create_raw_packet());
  Packet packet = new_packet();
  int value = 0;
  EXPECT_EQ(registry->encode(nullptr, target.get(), raw.get(), nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(registry->encode(get.get(), nullptr, raw.get(), nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(registry->encode(nullptr, raw.get(), nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(registry->encode(packet.get(), nullptr, nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(registry->decode(nullptr, get.get(), target.get(), -1), KXC_E_INVALID_ARG);
  EXPECT_EQ(registry->decode(raw.get(), nullptr, target.get(), -1), KXC_E_INVALID_ARG);
  EXPECT_EQ(registry->decode(raw.get(), nullptr, -1), KXC_E_INVALID_ARG);
  EXPECT_EQ(registry->decode_header(raw.get(), nullptr, &value, 0), KXC_E_INVALID_ARG);
  EXPECT_EQ(registry->decode_header(raw.get(), &value, nullptr, 0), KXC_E_INVALID_ARG);
  EXPECT_EQ(registry->decode_header(nullptr, &value, &value, 0), KXC_E_INVALID_ARG);
}

// The PDU and target are only lent for the call: the caller keeps them, and
// decoding writes the answer into them.
TEST(Translator, LentPduAndTargetStayTheCallers) {
  Pdu get = pdu(IKxsPdu::TYPE_GET, 3);
  add(get.get(), "1.3.6.1.2.1.1.1.0");
  CTarget target = community_target("public", 1);
  Raw raw(kxs_create_raw_packet());
  int written = -1;
  ASSERT_EQ(kxs_get_translator()->encode(get.get(), target.get(), raw.get(), &written), KXC_OK);
  // The PDU holds one binding, and the count reports bindings, not bytes.
  EXPECT_EQ(written, 1);
  EXPECT_EQ(get->get_var_bind_list()->count(), 1u);

  // A GetResponse (tag 0xA2) in BER: the three integers are request id 3, error status 0 and error
  // index 0, followed by a list with one binding whose value is the octet string "lp". Its
  // community differs from the target's, so the checks below can see that decoding replaced it.
  Bytes answer = message(0xA2,
                         cat({hex("02 01 03 02 01 00 02 01 00"),
                              tlv(0x30, binding(system_oid(1), tlv(0x04, text_bytes("lp"))))}),
                         0, "private");
  Raw in = raw_of(answer);
  ASSERT_EQ(kxs_get_translator()->decode(in.get(), get.get(), target.get(), -1), KXC_OK);
  // The GET object itself has become the response; no second PDU is handed back.
  EXPECT_EQ(get->get_type(), IKxsPdu::TYPE_RESPONSE);
  EXPECT_EQ(bytes_of(get->get_var_bind_list()->get_at(0)->get_value()), "lp");
  EXPECT_EQ(target->get_version(), 0);
  EXPECT_STREQ(target->get_community(), "private");
  EXPECT_EQ(target->get_max_msg_size(), 1472u);  // the rest stays

  // A failed encode still says how many bindings fitted.
  target->set_max_msg_size(10);
  // Ten bytes cannot hold even the start of the message: the outer header takes 2, the version 3
  // and the community "private", now in the target, 9, which makes 14 before any PDU. So written
  // goes from 1 to 0.
  EXPECT_EQ(kxs_get_translator()->encode(get.get(), target.get(), raw.get(), &written),
            KXC_E_MESSAGE_TOO_LARGE);
  EXPECT_EQ(written, 0);
}

TEST(Translator, HeaderOnlyDecodeGivesStatusAndRequestId) {
  Bytes bindings =
      cat({binding(system_oid(1), hex("05 00")), binding(system_oid(2), hex("05 00"))});
  // Request id 7, error status 1 and error index 0. The first two must come back as id and status.
  Bytes too_big = message(0xA2, cat({hex("02 01 07 02 01 01 02 01 00"), tlv(0x30, bindings)}));
  Raw raw = raw_of(too_big);
  int status = -1;
  int id = -1;
  ASSERT_EQ(kxs_get_translator()->decode_header(raw.get(), &status, &id, 0), KXC_OK);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(id, 7);

  // Only the header is read: a broken list behind it does not matter.
  Bytes broken = message(0xA2, cat({hex("02 02 01 00 02 01 00 02 01 00"), hex("30 05 01")}));
  // The list header 30 05 announces five bytes but only one follows, so a decoder that went on
  // into the bindings would fail.
  Raw raw_broken = raw_of(broken);
  ASSERT_EQ(kxs_get_translator()->decode_header(raw_broken.get(), &status, &id, 0), KXC_OK);
  EXPECT_EQ(status, 0);
  // The id was sent as 02 02 01 00, an integer of two bytes: 1 * 256 + 0 = 256.
  EXPECT_EQ(id, 256);

  Bytes bad_version = response(bindings, 0, 0, 3);
  Raw raw_bad = raw_of(bad_version);
  // Both still hold 0 and 256 from the decode before; resetting them shows that a failed decode
  // writes neither.
  status = id = -1;
  EXPECT_EQ(kxs_get_translator()->decode_header(raw_bad.get(), &status, &id, 0), KXC_E_DECODE);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(id, -1);
  // This raw packet decoded well at the top of the test, so the refusal is due to the last
  // argument: decode takes -1 there, decode_header does not.
  EXPECT_EQ(kxs_get_translator()->decode_header(raw.get(), &status, &id, -1), KXC_E_INVALID_ARG);
  SnmpLog::get().take();
}

}  // namespace
