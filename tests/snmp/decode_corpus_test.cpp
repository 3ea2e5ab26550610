// The fuzz target's corpus through the decoder in every build: each message
// gives a result, and what decodes encodes again to a message that decodes
// back to the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "snmp_support.h"
#include "support/temp_dir.h"

namespace {

using namespace snmp_test;

Bytes encoded(IKxsSnmpPacket* packet) {
  packet->get_target()->set_max_msg_size(65507);
  Raw raw(kxs_create_raw_packet());
  EXPECT_EQ(kxs_get_translator()->encode(packet, raw.get(), nullptr), KXC_OK);
  return message_of(raw.get());
}

TEST(DecodeCorpus, EveryMessageDecodesOrIsRefusedAndReencodesStably) {
  std::vector<std::string> files = testsupport::files_in(SNMP_FUZZ_CORPUS);
  ASSERT_GE(files.size(), 10u);
  int decoded = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path);
    std::string data = testsupport::read_file(path);
    Bytes bytes(data.begin(), data.end());
    Packet packet = new_packet();
    int rc = decode(bytes, packet.get());
    EXPECT_TRUE(rc == KXC_OK || rc == KXC_E_DECODE || rc == KXC_E_NOT_SUPPORTED) << rc;
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      Packet cut = new_packet();
      EXPECT_EQ(decode(Bytes(bytes.begin(), bytes.begin() + n), cut.get()), KXC_E_DECODE) << n;
    }
    if (rc != KXC_OK) continue;
    ++decoded;
    Bytes first = encoded(packet.get());
    Raw again = raw_of(first);
    ASSERT_EQ(kxs_get_translator()->decode(again.get(), packet.get(), IKxsSnmpTarget::KIND_NONE),
              KXC_OK);
    EXPECT_EQ(hex_of(encoded(packet.get())), hex_of(first));
  }
  EXPECT_GE(decoded, 8);
  SnmpLog::get().take();
}

}  // namespace
