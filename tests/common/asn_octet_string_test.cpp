// Octet strings, Opaque and the address values: storage, texts both ways,
// numbers and ports.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "asn_support.h"
#include "kxc_asn_octet_string.h"
#include "support/alloc_failure.h"

namespace {

using namespace asn_test;

// Checks values made of octets through the general value interface: strings that grow with their
// content, and addresses whose size is fixed. Most tests make a value from its tag, set it from
// octets, a text or a number, and read it back in another form, so that storage and printing check
// each other. The storage helper reaches the concrete class, because the block's capacity is not
// read through the general interface. Calls that fail are followed by a look at what the value
// still holds.
const CKxcAsnOctetString* storage(const IKxcAsnValue* v) {
  void* part = nullptr;
  v->query_interface(KXC_IID_ASN_OCTET_STRING, &part);
  return static_cast<const CKxcAsnOctetString*>(part);
}

const unsigned char* bytes(const char* text) {
  return reinterpret_cast<const unsigned char*>(text);
}

TEST(AsnOctetString, StorageGrowsInStepsOf128AndNeverShrinks) {
  struct Row {
    int count;
    unsigned capacity;
  };
  // The capacity is the first multiple of 128 above the count, not equal to it: 127 octets fit in
  // 128, but 128 octets need 256. At least one octet of the block is thus spare.
  const Row rows[] = {{1, 128}, {127, 128}, {128, 256}, {200, 256}, {255, 256}, {256, 384}};
  for (const Row& r : rows) {
    Value v = make_value(0x04);
    // No block is allocated until the first octets arrive.
    EXPECT_EQ(storage(v.get())->get_capacity(), 0u);
    std::string content(r.count, 'x');
    EXPECT_EQ(v->set_octets(bytes(content.c_str()), r.count), KXC_OK);
    EXPECT_EQ(storage(v.get())->get_capacity(), r.capacity) << r.count;
    EXPECT_EQ(bytes_of(v.get()), content);
  }
  Value v = make_value(0x04);
  std::string big(200, 'y');
  v->set_octets(bytes(big.c_str()), 200);
  int length = -1;
  const unsigned char* block = v->get_octets(&length, nullptr);
  v->clear();
  EXPECT_EQ(v->get_length(), 0);
  // The same address, and not just the same capacity, shows that the block was kept rather than
  // replaced by an equal one.
  EXPECT_EQ(v->get_octets(&length, nullptr), block);  // the block stays
  EXPECT_EQ(length, 0);
  EXPECT_EQ(storage(v.get())->get_capacity(), 256u);
  EXPECT_EQ(v->set_octets(bytes("ab"), 2), KXC_OK);
  EXPECT_EQ(v->get_octets(&length, nullptr), block);
  // Null bytes empty the value and keep the block; a null length pointer is refused.
  EXPECT_EQ(v->set_octets(nullptr, 5), KXC_OK);
  EXPECT_EQ(v->get_length(), 0);
  int err = 0;
  EXPECT_EQ(v->get_octets(nullptr, &err), nullptr);
  EXPECT_EQ(err, KXC_E_INVALID_ARG);
  // A value that never held octets has no block.
  EXPECT_EQ(make_value(0x44)->get_octets(&length, &err), nullptr);
  EXPECT_EQ(err, KXC_OK);
  EXPECT_EQ(length, 0);
}

TEST(AsnOctetString, OctetsAreRawContent) {
  Value v = make_value(0x04);
  EXPECT_EQ(v->parse(nullptr), KXC_OK);
  EXPECT_EQ(v->get_length(), 0);
  EXPECT_EQ(v->parse("abc"), KXC_OK);
  EXPECT_EQ(bytes_of(v.get()), "abc");
  EXPECT_EQ(text_of(v.get()), "abc");
  const unsigned char zero_a[] = {0x00, 0x41};
  EXPECT_EQ(v->set_octets(zero_a, 2), KXC_OK);
  Buffer b(v->to_string());
  EXPECT_EQ(b->get_length(), 2u);
  // A zero octet is ordinary content, so lengths are passed along and never found by looking for a
  // terminator. The expected string needs its explicit 2 for the same reason.
  EXPECT_EQ(text_of(b.get()), std::string("\0A", 2));
  int err = 0;
  EXPECT_EQ(v->get_at(1, &err), 0x41u);
  EXPECT_EQ(err, KXC_OK);
  EXPECT_EQ(v->get_at(2, &err), 0xFFFFFFFFu);
  // Past the end, an octet string reports an invalid argument, where an object identifier reports
  // out of range.
  EXPECT_EQ(err, KXC_E_INVALID_ARG);
  // Its own octets as the source.
  int length = 0;
  // The source lies inside the block being written: of the octets 00 41 it names the second, which
  // must arrive at the front intact.
  EXPECT_EQ(v->set_octets(v->get_octets(&length, nullptr) + 1, 1), KXC_OK);
  EXPECT_EQ(bytes_of(v.get()), "A");
  // From and into buffers.
  Buffer source(kxc_create_string_buffer());
  source->assign("xyz");
  EXPECT_EQ(v->set_octets_buffer(source.get()), KXC_OK);
  EXPECT_EQ(bytes_of(v.get()), "xyz");
  EXPECT_EQ(v->parse_buffer(source.get()), KXC_OK);
  Buffer out(kxc_create_string_buffer());
  out->assign("old");
  EXPECT_EQ(v->octets_to(out.get()), KXC_OK);
  // The buffer's former content is replaced, not extended.
  EXPECT_EQ(text_of(out.get()), "xyz");
}

TEST(AsnOctetString, BadCountsAreRefusedAndChangeNothing) {
  for (int tag : {0x04, 0x44, 0x06, 0x40, 0x48, 0xFF02, 0xFF03}) {
    Value v = make_value(tag);
    const std::string before = bytes_of(v.get());
    EXPECT_EQ(v->set_octets(bytes("abcd"), -1), KXC_E_INVALID_ARG) << std::hex << tag;
    // INT_MIN has no positive counterpart in an int, so a check that negates the count would miss
    // it.
    EXPECT_EQ(v->set_octets(bytes("abcd"), INT_MIN), KXC_E_INVALID_ARG) << std::hex << tag;
    EXPECT_EQ(bytes_of(v.get()), before);
  }
  // Fixed sizes: exactly their octet count, and null bytes never empty them.
  struct Row {
    int tag;
    int size;
  };
  for (const Row& r : {Row{0x40, 4}, Row{0x48, 16}, Row{0xFF02, 6}, Row{0xFF03, 12}}) {
    Value v = make_value(r.tag);
    // Filled with ones, so that a refused call which had cleared or partly written the value would
    // be noticed below.
    std::string octets(r.size, '\x01');
    EXPECT_EQ(v->set_octets(bytes(octets.c_str()), r.size), KXC_OK);
    EXPECT_EQ(v->set_octets(nullptr, r.size), KXC_E_INVALID_ARG) << std::hex << r.tag;
    EXPECT_EQ(v->set_octets(nullptr, 0), KXC_E_INVALID_ARG);
    EXPECT_EQ(v->set_octets(bytes(octets.c_str()), r.size - 1), KXC_E_INVALID_ARG);
    std::string longer(r.size + 1, '\x02');
    EXPECT_EQ(v->set_octets(bytes(longer.c_str()), r.size + 1), KXC_E_INVALID_ARG);
    EXPECT_EQ(v->get_length(), r.size);
    EXPECT_EQ(bytes_of(v.get()), octets);
    v->clear();  // zeros, the size kept
    EXPECT_EQ(bytes_of(v.get()), std::string(r.size, '\0'));
  }
  // A buffer longer than an int can count would be a negative count.
  Value v = make_value(0x04, "keep");
  // Claims 2^31 characters, one more than INT_MAX, without needing the memory. The buffer really
  // holds one character, so the claimed length has to be refused before anything is read.
  struct HugeBuffer : CKxcStringBuffer<char> {
    unsigned get_length() const noexcept override { return 0x80000000u; }
  };
  HugeBuffer* huge = kxc_new<HugeBuffer>();
  huge->assign("x");
  EXPECT_EQ(v->set_octets_buffer(huge), KXC_E_INVALID_ARG);
  huge->release();
  EXPECT_EQ(bytes_of(v.get()), "keep");
}

TEST(AsnOctetString, NoMemoryKeepsTheContent) {
  Value v = make_value(0x04, "abc");
  std::string big(300, 'z');
  testsupport::AllocationFailure f(1);
  f.arm();
  // 300 octets do not fit the block that holds "abc", so a larger one is needed. The old block
  // must not be given up before the new one is there.
  EXPECT_EQ(v->set_octets(bytes(big.c_str()), 300), KXC_E_OUT_OF_MEMORY);
  EXPECT_TRUE(f.disarm());
  EXPECT_EQ(bytes_of(v.get()), "abc");
  // Built between the two armed stretches, since it needs memory itself.
  Value source = make_value(0x04, big.c_str());
  f.arm();
  EXPECT_EQ(v->copy_from(source.get()), KXC_E_OUT_OF_MEMORY);
  EXPECT_TRUE(f.disarm());
  EXPECT_EQ(bytes_of(v.get()), "abc");
}

TEST(AsnAddress, ParseAndPrint) {
  struct Row {
    int tag;
    const char* text;
    int rc;
    const char* printed;
  };
  const Row rows[] = {
      {0x40, "10.1.2.3", KXC_OK, "10.1.2.3"},
      {0x40, "255.255.255.255", KXC_OK, "255.255.255.255"},
      {0x40, "010.001.002.003", KXC_OK, "10.1.2.3"},  // decimal, not octal
      {0x40, "10.1.2.3 trailing", KXC_OK, "10.1.2.3"},
      {0x40, "1.2.3.4.5", KXC_OK, "1.2.3.4"},
      {0x40, " 1. +2.3.4", KXC_OK, "1.2.3.4"},           // white space and a sign before a number
      {0x40, "1 .2.3.4", KXC_E_INVALID_ARG, "0.0.0.0"},  // but not before a dot
      {0x40, "192.168.1.300", KXC_E_INVALID_ARG, "192.168.1.0"},
      {0x40, "1.2.3", KXC_E_INVALID_ARG, "0.0.0.0"},
      {0x40, "", KXC_E_INVALID_ARG, "0.0.0.0"},
      {0x40, "-1.2.3.4", KXC_E_INVALID_ARG, "0.0.0.0"},
      {0x40, "1.2.3.4294967300", KXC_E_INVALID_ARG, "1.2.3.0"},  // no wrap to 4
      {0x40, "1.2.3.99999999999999999999", KXC_E_INVALID_ARG, "1.2.3.0"},
      {0x48, "0:0:0:0:0:0:0:1", KXC_OK, "0:0:0:0:0:0:0:1"},
      {0x48, "FE80:0:0:0:0204:ABCD:0:1", KXC_OK, "fe80:0:0:0:204:abcd:0:1"},
      {0x48, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", KXC_OK,
       "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {0x48, "12345:0:0:0:0:0:0:1", KXC_OK, "2345:0:0:0:0:0:0:1"},  // low 16 bits
      {0x48, "fe80::1", KXC_E_INVALID_ARG, "0:0:0:0:0:0:0:0"},
      {0x48, "::1", KXC_E_INVALID_ARG, "0:0:0:0:0:0:0:0"},
      {0x48, "1:2:3:4:5:6:7", KXC_E_INVALID_ARG, "0:0:0:0:0:0:0:0"},
      {0xFF02, "10.1.2.3/161", KXC_OK, "10.1.2.3/161"},
      {0xFF02, "255.255.255.255/65535", KXC_OK, "255.255.255.255/65535"},
      {0xFF02, "10.1.2.3/65536", KXC_E_INVALID_ARG, "10.1.2.3/0"},
      {0xFF02, "10.1.2.3/-1", KXC_E_INVALID_ARG, "10.1.2.3/0"},
      {0xFF02, "10.1.2.300/161", KXC_E_INVALID_ARG, "10.1.2.0/0"},
      {0xFF02, "10.1.2.3", KXC_E_INVALID_ARG, "0.0.0.0/0"},
      {0xFF02, "10.1.2.3:161", KXC_E_INVALID_ARG, "0.0.0.0/0"},
      {0xFF03, "00000001:0a0b0c0d0e0f/4008", KXC_OK, "00000001:0a0b0c0d0e0f/4008"},
      {0xFF03, "FFFFFFFF:FFFFFFFFFFFF/FFFF", KXC_OK, "ffffffff:ffffffffffff/ffff"},
      {0xFF03, "00000001:0a0b0c0d0e0f/0", KXC_OK, "00000001:0a0b0c0d0e0f/0"},
      {0xFF03, "00000001:0a0b0c0d0e0f/10000", KXC_E_INVALID_ARG, "00000001:0a0b0c0d0e0f/0"},
      {0xFF03, "00000001:0a0b0c0d0e0f/100000000", KXC_E_INVALID_ARG, "00000001:0a0b0c0d0e0f/0"},
      {0xFF03, "00000001:0a0b0c0d0e0f", KXC_E_INVALID_ARG, "00000000:000000000000/0"},
      {0xFF03, "1:0a0b0c0d0e0f/1", KXC_E_INVALID_ARG, "00000000:000000000000/0"},
  };
  for (const Row& r : rows) {
    // Filled first: a parse clears the value before it reads.
    Value v = make_value(r.tag);
    std::string ones(v->get_length(), '\x01');
    // Any octet that a parse failed to clear would print as a 1 where the rows expect a 0.
    ASSERT_EQ(v->set_octets(bytes(ones.c_str()), v->get_length()), KXC_OK);
    EXPECT_EQ(v->parse(r.text), r.rc) << r.text;
    EXPECT_EQ(text_of(v.get()), r.printed) << r.text;
    if (r.rc == KXC_OK) {
      // The printed form reads back as the same value.
      Value back = make_value(r.tag, text_of(v.get()).c_str());
      EXPECT_TRUE(back->equals(v.get())) << r.text;
    }
  }
  // The longest text of this kind: 8 + 1 + 12 + 1 + 4 characters.
  EXPECT_EQ(text_of(make_value(0xFF03, "ffffffff:ffffffffffff/ffff").get()).size(), 26u);
}

TEST(AsnAddress, NumbersAndPorts) {
  Value ip = make_value(0x40, "10.1.2.3");
  EXPECT_EQ(ip->get_uint32(), 0x0A010203u);
  EXPECT_EQ(ip->set_uint32(0xC0A80101), KXC_OK);
  EXPECT_EQ(text_of(ip.get()), "192.168.1.1");
  EXPECT_EQ(bytes_of(ip.get()), "\xC0\xA8\x01\x01");

  Value udp = make_value(0xFF02, "10.1.2.3/161");
  int err = 1;
  EXPECT_EQ(udp->get_port(&err), 161);
  EXPECT_EQ(err, KXC_OK);
  // The number covers the four address octets and leaves the port out.
  EXPECT_EQ(udp->get_uint32(), 0x0A010203u);
  EXPECT_EQ(udp->set_uint32(0x7F000001), KXC_OK);  // the port stays
  EXPECT_EQ(udp->set_port(0xABCD), KXC_OK);
  // 0xABCD prints as decimal 43981 and is stored high octet first, as AB CD after the address.
  EXPECT_EQ(text_of(udp.get()), "127.0.0.1/43981");
  EXPECT_EQ(bytes_of(udp.get()), std::string("\x7F\0\0\x01\xAB\xCD", 6));

  Value ipx = make_value(0xFF03, "00000001:0a0b0c0d0e0f/4008");
  EXPECT_EQ(ipx->get_port(), 0x4008);
  EXPECT_EQ(ipx->set_port(0x0451), KXC_OK);
  // Here the port is printed in hexadecimal without leading zeros, so 0x0451 shows as 451 while
  // both octets, 04 51, are stored.
  EXPECT_EQ(text_of(ipx.get()), "00000001:0a0b0c0d0e0f/451");
  EXPECT_EQ(bytes_of(ipx.get()), std::string("\0\0\0\x01\x0a\x0b\x0c\x0d\x0e\x0f\x04\x51", 12));
}

}  // namespace
