// Network addresses: setting texts, comparing, copying, canonical texts, and
// addresses that have no text.
#include <gtest/gtest.h>

#include <string>

#include "common/socket_layer.h"
#include "kxc_result.h"
#include "support/alloc_failure.h"

namespace {

using namespace sockettest;

class NetworkAddress : public SocketLayer {
 protected:
  // Without a text the protocol and port are ignored and the address stays as it was created.
  static Address make(const char* text = nullptr, EProtocol protocol = kNone,
                      unsigned short port = 0) {
    Address a(kxc_create_network_address());
    if (text != nullptr) {
      EXPECT_EQ(a->set(text, protocol, port), KXC_OK);
    }
    return a;
  }
  // Relies on get_address giving "" for an address without a text, since a std::string can't be
  // built from null.
  static std::string text_of(const IKxcNetworkAddress& a) { return a.get_address(); }
};

struct SetAddressCase {
  const char* before;  // set() with protocol and port first; null: a new address
  EProtocol before_protocol;
  const char* text;
  int result;
  const char* after;
  EProtocol after_protocol;
};

TEST_F(NetworkAddress, SetAddressTakesTheProtocolFromTheText) {
  // A text that is no address gives KXC_E_FAIL, and one whose protocol conflicts with the protocol
  // already set gives KXC_E_INVALID_ARG. Both leave the old text and protocol in place.
  const SetAddressCase cases[] = {
      {nullptr, kNone, "FE80::1", KXC_OK, "fe80::1", kUdp6},
      {nullptr, kNone, "0A0B0C0D:0E0F10111213", KXC_OK, "0a0b0c0d:0e0f10111213", kIpx},
      {nullptr, kNone, "010.1.2.3", KXC_OK, "010.1.2.3", kUdp},  // stored as given
      {"10.0.0.1", kUdp, "printer", KXC_E_FAIL, "10.0.0.1", kUdp},
      {"10.0.0.1", kUdp, "1.2.3", KXC_E_FAIL, "10.0.0.1", kUdp},
      {"fe80::1", kUdp6, "192.168.1.20", KXC_E_INVALID_ARG, "fe80::1", kUdp6},
      {"10.0.0.1", kUdp, "10.0.0.2", KXC_OK, "10.0.0.2", kUdp},
  };
  for (const SetAddressCase& c : cases) {
    SCOPED_TRACE(c.text);
    Address a = make(c.before, c.before_protocol, 161);
    // Gives a new address a known port, so that the last check can show that set_address leaves
    // the port alone.
    if (c.before == nullptr) a->set_port(0);
    EXPECT_EQ(a->set_address(c.text), c.result);
    EXPECT_EQ(text_of(*a), c.after);
    EXPECT_EQ(a->get_protocol(), c.after_protocol);
    EXPECT_EQ(a->get_port(), c.before == nullptr ? 0 : 161);
  }
  Address a = make();
  EXPECT_EQ(a->set_address(nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(a->set(nullptr, kUdp, 1), KXC_E_INVALID_ARG);
}

TEST_F(NetworkAddress, SetStoresAnyTextAndKeepsWhatItIsNotGiven) {
  Address a = make("fe80::1", kUdp6, 161);
  // kNone and port 0 mean "not given" and keep the old values. Unlike set_address, set does not
  // compare the text with the protocol, so an IPv4 text ends up beside kUdp6.
  EXPECT_EQ(a->set("192.168.1.20", kNone, 0), KXC_OK);
  EXPECT_EQ(text_of(*a), "192.168.1.20");
  EXPECT_EQ(a->get_protocol(), kUdp6);
  EXPECT_EQ(a->get_port(), 161);
  // Only "A" to "F" are folded.
  EXPECT_EQ(a->set("HostB-XYZ", kUdp, 162), KXC_OK);
  // "B" lies in the folded range and becomes "b", while "H" and "XYZ" keep their case.
  EXPECT_EQ(text_of(*a), "Hostb-XYZ");
  EXPECT_EQ(a->get_protocol(), kUdp);
  EXPECT_EQ(a->get_port(), 162);
  // Values outside the table are stored untested.
  EXPECT_EQ(a->set_protocol(static_cast<EProtocol>(3)), KXC_OK);
  EXPECT_EQ(a->get_protocol(), 3);
}

struct EqualsCase {
  const char* a;
  EProtocol ap;
  unsigned short aport;
  const char* b;  // the other address, passed to a's equals
  EProtocol bp;
  unsigned short bport;
  bool equal;
};

TEST_F(NetworkAddress, EqualsNeedsSameHostProtocolAndAMatchingPort) {
  const EqualsCase cases[] = {
      {"10.0.0.5", kUdp, 161, "10.0.0.5", kUdp, 0, true},  // the other's 0 matches any port
      {"10.0.0.5", kUdp, 0, "10.0.0.5", kUdp, 161, false},
      {"10.0.0.5", kUdp, 161, "10.0.0.5", kUdp, 161, true},
      {"10.0.0.5", kUdp, 161, "10.0.0.5", kUdp, 162, false},
      {"10.0.0.5", kUdp, 161, "10.0.0.5", kNone, 161, false},
      {"10.0.0.5", kUdp, 161, "010.000.000.005", kUdp, 161, true},
      {"fe80::1", kUdp6, 161, "FE80:0:0::1", kUdp6, 161, true},
      {"10.0.0.5", kUdp, 161, "10.0.0.6", kUdp, 161, false},
      {"printer", kUdp, 161, "printer", kUdp, 161, false},  // cannot be canonicalised
  };
  for (const EqualsCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    Address a = make(c.a, c.ap, c.aport);
    Address b = make(c.b, c.bp, c.bport);
    // The direction must stay a to b; swapping the two would turn the results of the first two
    // rows around.
    EXPECT_EQ(a->equals(b.get()), c.equal);
  }
  EXPECT_FALSE(make("10.0.0.5", kUdp, 161)->equals(nullptr));
}

TEST_F(NetworkAddress, ACloneIsIndependent) {
  Address a = make("fe80::1", kUdp6, 161);
  IKxcNetworkAddress* raw = nullptr;
  ASSERT_EQ(a->clone(&raw), KXC_OK);
  // The clone belongs to the caller, and the holder takes it over at once.
  Address copy(raw);
  EXPECT_EQ(text_of(*copy), "fe80::1");
  EXPECT_EQ(copy->get_protocol(), kUdp6);
  EXPECT_EQ(copy->get_port(), 161);
  // The two must not share one buffer, or a later set on the copy could reach the original.
  EXPECT_NE(copy->get_address_buffer(), a->get_address_buffer());
  ASSERT_EQ(copy->set("fe80::2", kNone, 162), KXC_OK);
  EXPECT_EQ(text_of(*a), "fe80::1");
  EXPECT_EQ(a->get_port(), 161);
  EXPECT_EQ(a->clone(nullptr), KXC_E_INVALID_ARG);
}

TEST_F(NetworkAddress, GetHandsOutACopyAndWhatIsAskedFor) {
  Address a = make("10.0.0.5", kUdp, 161);
  IKxcStringBuffer<char>* raw = nullptr;
  // The protocol and port may be left out by passing null, but the text may not, as the last check
  // shows.
  ASSERT_EQ(a->get(&raw, nullptr, nullptr), KXC_OK);
  // Takes over the first buffer, so raw can be used again below without losing it.
  Text text(raw);
  EXPECT_TRUE(text->equals("10.0.0.5"));
  // The caller gets a buffer of its own, not the one that the address keeps.
  EXPECT_NE(text.get(), a->get_address_buffer());
  EProtocol protocol = kNone;
  unsigned short port = 0;
  ASSERT_EQ(a->get(&raw, &protocol, &port), KXC_OK);
  Text again(raw);
  EXPECT_EQ(protocol, kUdp);
  EXPECT_EQ(port, 161);
  EXPECT_EQ(a->get(nullptr, &protocol, &port), KXC_E_INVALID_ARG);
}

TEST_F(NetworkAddress, ResolveWritesTheCanonicalText) {
  Address a = make("010.001.002.003", kUdp, 161);
  EXPECT_TRUE(a->is_address_text());
  EXPECT_EQ(a->resolve(), KXC_OK);
  EXPECT_EQ(text_of(*a), "10.1.2.3");
  EXPECT_EQ(a->get_port(), 161);
  Address name = make("printer", kUdp, 161);
  EXPECT_FALSE(name->is_address_text());
  // A host name is not looked up; resolve fails and the text stays as it was.
  EXPECT_EQ(name->resolve(), KXC_E_FAIL);
  EXPECT_EQ(text_of(*name), "printer");
}

// An address that never had a text names no host: it equals nothing, and
// reading its text gives a defined answer rather than a crash.
TEST_F(NetworkAddress, AnAddressWithoutTextIsHandledAsNoHost) {
  Address empty = make();
  empty->set_port(161);
  Address full = make("10.0.0.5", kUdp, 0);
  EXPECT_EQ(empty->get_address_buffer(), nullptr);
  EXPECT_STREQ(empty->get_address(), "");
  EXPECT_FALSE(empty->equals(full.get()));
  EXPECT_FALSE(full->equals(empty.get()));
  // Protocol and port match here by necessity, so only the missing text can make the answer false.
  EXPECT_FALSE(empty->equals(empty.get()));
  EXPECT_FALSE(empty->is_address_text());
  EXPECT_EQ(empty->resolve(), KXC_E_INVALID_ARG);
  // Starting from 1 shows that a failed get sets the result to null.
  IKxcStringBuffer<char>* text = reinterpret_cast<IKxcStringBuffer<char>*>(1);
  EXPECT_EQ(empty->get(&text, nullptr, nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(text, nullptr);
  IKxcNetworkAddress* raw = nullptr;
  // An address without a text can still be cloned, and the copy carries the port over.
  ASSERT_EQ(empty->clone(&raw), KXC_OK);
  Address copy(raw);
  EXPECT_EQ(copy->get_address_buffer(), nullptr);
  EXPECT_EQ(copy->get_port(), 161);
}

TEST_F(NetworkAddress, FromTextRecognisesTheProtocol) {
  int err = 1;
  Address a(kxc_create_network_address_from_text("FE80::5", 161, &err));
  ASSERT_EQ(err, KXC_OK);
  EXPECT_EQ(text_of(*a), "fe80::5");
  EXPECT_EQ(a->get_protocol(), kUdp6);
  EXPECT_EQ(a->get_port(), 161);
  // A text that names no address yields no object at all, and the reason is found in err.
  EXPECT_EQ(kxc_create_network_address_from_text("printer", 161, &err), nullptr);
  EXPECT_EQ(err, KXC_E_FAIL);
  EXPECT_EQ(kxc_create_network_address_from_text(nullptr, 161, &err), nullptr);
  EXPECT_EQ(err, KXC_E_INVALID_ARG);
  // The error argument may be left out.
  Address quiet(kxc_create_network_address_from_text("10.0.0.1", 0));
  EXPECT_EQ(quiet->get_protocol(), kUdp);
}

TEST_F(NetworkAddress, MemoryRunningOutLeavesTheAddressAsItWas) {
  // The body runs with allocations made to fail, so each step must cope with the step before it
  // having failed.
  unsigned failed = testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
    Address a = make("10.0.0.1", kUdp, 161);
    Address long_text = make();
    // 200 letters "A", which a set that succeeds folds to "a".
    std::string text(200, 'A');
    // Armed only after the addresses and the text exist, so that the failures hit the calls under
    // test and not their preparation.
    f.arm();
    int set_address = a->set_address("010.000.000.002");
    int set = long_text->set(text.c_str(), kNone, 0);
    IKxcNetworkAddress* raw = nullptr;
    int clone = a->clone(&raw);
    // raw stays null when the clone fails, and the holder is then empty.
    Address copy(raw);
    int resolve = a->resolve();
    int err = 0;
    Address from(kxc_create_network_address_from_text("::1", 7, &err));
    // The checks below build strings themselves and must run with allocation working again.
    f.disarm();
    for (int r : {set_address, set, clone, resolve, err}) {
      EXPECT_TRUE(r == KXC_OK || r == KXC_E_OUT_OF_MEMORY) << r;
    }
    EXPECT_EQ(text_of(*a), set_address != KXC_OK ? "10.0.0.1"
                           : resolve == KXC_OK   ? "10.0.0.2"
                                                 : "010.000.000.002");
    EXPECT_EQ(text_of(*long_text), set == KXC_OK ? std::string(200, 'a') : "");
    EXPECT_EQ(copy.operator bool(), clone == KXC_OK);
    // A failed set hands out the empty address for the caller to release.
    if (err == KXC_OK) {
      EXPECT_EQ(text_of(*from), "::1");
    } else if (from) {
      EXPECT_EQ(from->get_address_buffer(), nullptr);
    }
  });
  // Guards against a run in which hardly any allocation was made to fail, which would pass without
  // testing much.
  EXPECT_GE(failed, 5u);
}

}  // namespace
