// Community and USM targets: their fields, copies, equality, the parts that
// query_interface hands out, the visitor and the factories.
#include <gtest/gtest.h>

#include <string>

#include "kxc_network_address.h"
#include "kxc_string.h"
#include "snmp_support.h"
#include "support/alloc_failure.h"

namespace {

using namespace snmp_test;

using Usm = CKxcAutoPtr<CKxsSnmpUSMTarget>;
using Address = CKxcAutoPtr<IKxcNetworkAddress>;

Usm usm_target() { return Usm(kxs_create_snmp_usm_target()); }

// The address starts with a reference that the returned holder owns. `err` begins at 1, so a
// factory that never wrote its result would fail the check. The expectation does not stop the
// test: after a failure the holder is still returned.
Address address(const char* text, unsigned short port) {
  int err = 1;
  Address made(kxc_create_network_address_from_text(text, port, &err));
  EXPECT_EQ(err, KXC_OK) << text;
  return made;
}

// `part` starts as null, so a target without a community part gives null. The cast back from
// `void*` is right only because this id hands out exactly an `IKxsSnmpCTarget*`, which
// QueryInterfaceGivesThePartsOfItsKind checks. The callers use the pointer while the target's own
// holder is alive and never release it.
IKxsSnmpCTarget* community_part(IKxsSnmpTarget* t) {
  void* part = nullptr;
  t->query_interface(KXS_IID_SNMP_C_TARGET, &part);
  return static_cast<IKxsSnmpCTarget*>(part);
}

// Needed where only the common interface is at hand, as with the result of `clone`. It is null for
// a community target, so test the result before using it.
IKxsSnmpUSMTarget* usm_part(IKxsSnmpTarget* t) {
  void* part = nullptr;
  t->query_interface(KXS_IID_SNMP_USM_TARGET, &part);
  return static_cast<IKxsSnmpUSMTarget*>(part);
}

// Gives a target a value in each field that USM equality looks at, plus an engine id, which it
// ignores. Two targets filled here compare equal. The changes listed in UsmFieldsAndEquality must
// differ from these values, or their inequality checks would fail.
void fill_usm(IKxsSnmpUSMTarget* t) {
  EXPECT_EQ(t->set_security_name("devagent"), KXC_OK);
  EXPECT_EQ(t->set_security_level(IKxsSnmpUSMTarget::AUTH_PRIV), KXC_OK);
  EXPECT_EQ(t->set_auth_protocol(IKxsSnmpUSMTarget::AUTH_HMAC_SHA1), KXC_OK);
  EXPECT_EQ(t->set_priv_protocol(IKxsSnmpUSMTarget::PRIV_AES128), KXC_OK);
  EXPECT_EQ(t->set_auth_passphrase("auth secret"), KXC_OK);
  EXPECT_EQ(t->set_priv_passphrase("priv secret"), KXC_OK);
  EXPECT_EQ(t->set_context_name("ctx"), KXC_OK);
  // The second byte is zero, so the id has to travel with its length, here 5, and cannot be
  // handled as text.
  const unsigned char engine[] = {0x80, 0x00, 0x1F, 0x88, 0x04};
  EXPECT_EQ(t->set_engine_id(engine, sizeof engine), KXC_OK);
}

TEST(SnmpTarget, NewTargetsStartUnset) {
  int err = 1;
  Target c(kxs_create_snmp_target(IKxsSnmpTarget::KIND_COMMUNITY, &err));
  ASSERT_EQ(err, KXC_OK);
  Usm u(kxs_create_snmp_usm_target(&err));
  ASSERT_EQ(err, KXC_OK);
  // The two holders have different pointer types; the cast gives the braced list one element type,
  // without which the loop would not compile.
  for (IKxsSnmpTarget* t : {c.get(), static_cast<IKxsSnmpTarget*>(u.get())}) {
    EXPECT_EQ(t->get_version(), -1);
    EXPECT_EQ(t->get_timeout(), -1);
    EXPECT_EQ(t->get_retries(), 0u);
    EXPECT_EQ(t->get_max_msg_size(), 0u);
    EXPECT_EQ(t->get_port(), 0);
    EXPECT_EQ(t->get_address(), nullptr);
  }
  EXPECT_EQ(c->get_kind(), IKxsSnmpTarget::KIND_COMMUNITY);
  // An unset community is null, whereas the unset USM texts below are empty strings, so only the
  // community needs a null check before it is read as text.
  EXPECT_EQ(community_part(c.get())->get_community(), nullptr);
  EXPECT_EQ(u->get_kind(), IKxsSnmpTarget::KIND_USM);
  EXPECT_STREQ(u->get_security_name(), "");
  EXPECT_EQ(u->get_security_level(), 0);
  EXPECT_EQ(u->get_auth_protocol(), 0);
  EXPECT_EQ(u->get_priv_protocol(), 0);
  EXPECT_STREQ(u->get_auth_passphrase(), "");
  EXPECT_STREQ(u->get_priv_passphrase(), "");
  EXPECT_STREQ(u->get_context_name(), "");
  // The engine id object exists from the start and is merely empty, so its length can be asked for
  // before any id is set.
  ASSERT_NE(u->get_engine_id(), nullptr);
  EXPECT_EQ(u->get_engine_id()->get_length(), 0u);
}

// The general factory refuses these kinds with a null result and an error code; USM targets come
// from their own factory, whose failure path is checked at the end.
TEST(SnmpTarget, FactoryMakesOnlyCommunityTargets) {
  for (int kind : {1, 2, -1}) {
    int err = 0;
    EXPECT_EQ(kxs_create_snmp_target(kind, &err), nullptr) << kind;
    EXPECT_EQ(err, KXC_E_INVALID_ARG);
  }
  // The error pointer may be left out; the refusal then shows only in the null result.
  EXPECT_EQ(kxs_create_snmp_target(1), nullptr);
  // The first allocation after `arm` is made to fail. `disarm` tells whether that happened, so the
  // test cannot pass without the failure having been reached.
  testsupport::AllocationFailure failure(1);
  failure.arm();
  int err = 0;
  EXPECT_EQ(kxs_create_snmp_usm_target(&err), nullptr);
  EXPECT_TRUE(failure.disarm());
  EXPECT_EQ(err, KXC_E_OUT_OF_MEMORY);
}

TEST(SnmpTarget, QueryInterfaceGivesThePartsOfItsKind) {
  CTarget c = community_target("public");
  Usm u = usm_target();
  struct Row {
    int id;
    void* community;
    void* usm;
  };
  // Each expected pointer is cast to the base that the id stands for before it becomes a `void*`.
  // With several bases these addresses can differ within one object, and a `void*` comparison
  // would not adjust them.
  const Row rows[] = {
      {KXS_IID_SNMP_TARGET_NODE, static_cast<IKxsSnmpTargetVisitorNode*>(c.get()),
       static_cast<IKxsSnmpTargetVisitorNode*>(u.get())},
      {KXS_IID_SNMP_TARGET_BASE, static_cast<CKxsSnmpTarget*>(c.get()),
       static_cast<CKxsSnmpTarget*>(u.get())},
      {KXS_IID_SNMP_C_TARGET_CLASS, static_cast<IKxsSnmpCTarget*>(c.get()), nullptr},
      {KXS_IID_SNMP_C_TARGET, static_cast<IKxsSnmpCTarget*>(c.get()), nullptr},
      {KXS_IID_SNMP_USM_TARGET_CLASS, nullptr, static_cast<IKxsSnmpUSMTarget*>(u.get())},
      {KXS_IID_SNMP_USM_TARGET, nullptr, static_cast<IKxsSnmpUSMTarget*>(u.get())},
      {6, nullptr, nullptr},
      {-1, nullptr, nullptr},
  };
  for (const Row& r : rows) {
    // `out` starts as its own address, which is not null. A null row therefore proves that
    // `query_interface` writes null for an id it does not serve, rather than leaving the variable
    // alone.
    void* out = &out;
    c->query_interface(r.id, &out);
    EXPECT_EQ(out, r.community) << r.id;
    out = &out;
    u->query_interface(r.id, &out);
    EXPECT_EQ(out, r.usm) << r.id;
  }
  c->query_interface(KXS_IID_SNMP_C_TARGET, nullptr);  // nothing happens
}

TEST(SnmpTarget, AcceptCallsTheVisitOfItsKind) {
  // Both pointers start as null and the two visits return different numbers, so a call to the
  // wrong visit, or a result that `accept` did not pass on, would show.
  struct Recorder : IKxsSnmpTargetVisitor {
    int visit_community_target(IKxsSnmpCTarget* t) noexcept override {
      community = t;
      return 11;
    }
    int visit_usm_target(IKxsSnmpUSMTarget* t) noexcept override {
      usm = t;
      return 22;
    }
    IKxsSnmpCTarget* community = nullptr;
    IKxsSnmpUSMTarget* usm = nullptr;
  } recorder;
  CTarget c = community_target("public");
  Usm u = usm_target();
  EXPECT_EQ(c->accept(&recorder), 11);
  EXPECT_EQ(u->accept(&recorder), 22);
  EXPECT_EQ(recorder.community, static_cast<IKxsSnmpCTarget*>(c.get()));
  EXPECT_EQ(recorder.usm, static_cast<IKxsSnmpUSMTarget*>(u.get()));
  EXPECT_EQ(c->accept(nullptr), KXC_E_INVALID_ARG);
}

TEST(SnmpTarget, CommunitiesAndTheirEquality) {
  CTarget a(kxs_create_snmp_c_target());
  CTarget b(kxs_create_snmp_c_target());
  EXPECT_TRUE(a->equals(b.get()));  // neither has one
  // An empty community is not the same as none. Both directions are checked because the null can
  // be on either side of the comparison.
  ASSERT_EQ(b->set_community(""), KXC_OK);
  EXPECT_FALSE(a->equals(b.get()));
  EXPECT_FALSE(b->equals(a.get()));
  a->set_community("public");
  b->set_community("public");
  a->set_version(0);
  b->set_version(1);
  a->set_timeout(100);
  b->set_address(address("10.0.0.5", 161).get());
  EXPECT_TRUE(a->equals(b.get()));  // the common fields take no part
  // The comparison is case-sensitive: "public" and "Public" differ.
  b->set_community("Public");
  EXPECT_FALSE(a->equals(b.get()));
  EXPECT_FALSE(a->equals(nullptr));
  Usm u = usm_target();
  EXPECT_FALSE(a->equals(u.get()));
  // `clear` drops the community back to null but leaves the common fields, so the timeout of 100
  // survives.
  a->clear();
  EXPECT_EQ(a->get_community(), nullptr);
  EXPECT_EQ(a->get_timeout(), 100);
  ASSERT_EQ(a->set_community("x"), KXC_OK);
  ASSERT_EQ(a->set_community(nullptr), KXC_OK);
  EXPECT_EQ(a->get_community(), nullptr);
  // A target can be given its own community.
  a->set_community("mine");
  // The argument points into the target's own storage. A setter that freed the old text before
  // copying the new one would read freed memory here.
  ASSERT_EQ(a->set_community(a->get_community()), KXC_OK);
  EXPECT_STREQ(a->get_community(), "mine");
}

TEST(SnmpTarget, UsmFieldsAndEquality) {
  Usm a = usm_target();
  // The limit is 32 characters, inclusive. The name of 33 is refused and changes nothing, so the
  // 32 letters `n` are still there afterwards.
  EXPECT_EQ(a->set_security_name(std::string(32, 'n').c_str()), KXC_OK);
  EXPECT_EQ(a->set_security_name(std::string(33, 'm').c_str()), KXC_E_INVALID_ARG);
  EXPECT_EQ(std::string(a->get_security_name()), std::string(32, 'n'));
  EXPECT_EQ(a->set_security_name(nullptr), KXC_OK);
  EXPECT_STREQ(a->get_security_name(), "");
  EXPECT_EQ(a->set_auth_passphrase(std::string(300, 'p').c_str()), KXC_OK);  // no limit
  EXPECT_EQ(a->set_auth_passphrase(nullptr), KXC_OK);
  EXPECT_STREQ(a->get_auth_passphrase(), "");
  EXPECT_EQ(a->set_security_level(7), KXC_OK);  // stored unchecked
  EXPECT_EQ(a->get_security_level(), 7);

  // Overwrites the level 7 and the emptied phrases left by the checks above, so that `a` and `b`
  // start out alike.
  fill_usm(a.get());
  Usm b = usm_target();
  fill_usm(b.get());
  EXPECT_TRUE(a->equals(b.get()));
  const unsigned char other_engine[] = {1, 2, 3};
  b->set_engine_id(other_engine, sizeof other_engine);
  EXPECT_TRUE(a->equals(b.get()));  // the engine id takes no part
  EXPECT_EQ(b->get_engine_id()->get_length(), 3u);
  // A null pointer empties the id even with a length of 3, and a length of 0 empties it even with
  // a valid pointer; another id is not set in between.
  b->set_engine_id(nullptr, 3);
  EXPECT_EQ(b->get_engine_id()->get_length(), 0u);
  b->set_engine_id(other_engine, 0);
  EXPECT_EQ(b->get_engine_id()->get_length(), 0u);
  b->clear();  // does nothing to a USM target
  EXPECT_STREQ(b->get_security_name(), "devagent");

  using Setter = void (*)(IKxsSnmpUSMTarget*);
  // Each entry changes one field that takes part in equality. The lambdas capture nothing, which
  // is what lets them convert to plain function pointers.
  const Setter changes[] = {
      [](IKxsSnmpUSMTarget* t) { t->set_security_name("other"); },
      [](IKxsSnmpUSMTarget* t) { t->set_security_level(1); },
      [](IKxsSnmpUSMTarget* t) { t->set_auth_protocol(1); },
      [](IKxsSnmpUSMTarget* t) { t->set_priv_protocol(1); },
      [](IKxsSnmpUSMTarget* t) { t->set_auth_passphrase("other"); },
      [](IKxsSnmpUSMTarget* t) { t->set_priv_passphrase("other"); },
      [](IKxsSnmpUSMTarget* t) { t->set_context_name("other"); },
  };
  // A fresh target for each change keeps the differences from adding up, so each field has to
  // break equality on its own.
  for (Setter change : changes) {
    Usm changed = usm_target();
    fill_usm(changed.get());
    change(changed.get());
    EXPECT_FALSE(a->equals(changed.get()));
  }
  CTarget c = community_target("public");
  EXPECT_FALSE(a->equals(c.get()));
}

TEST(SnmpTarget, TheAddressIsAClone) {
  CTarget t = community_target("public");
  Address original = address("192.0.2.1", 161);
  ASSERT_EQ(t->set_address(original.get()), KXC_OK);
  ASSERT_NE(t->get_address(), nullptr);
  EXPECT_NE(t->get_address(), original.get());
  // Changing the port of the original to 9 must not reach the target, whose clone keeps 161.
  original->set_port(9);
  EXPECT_EQ(t->get_address()->get_port(), 161);
  EXPECT_STREQ(t->get_address()->get_address(), "192.0.2.1");
  // Its own address again, and then none.
  ASSERT_EQ(t->set_address(t->get_address()), KXC_OK);
  EXPECT_STREQ(t->get_address()->get_address(), "192.0.2.1");
  ASSERT_EQ(t->set_address(nullptr), KXC_OK);
  EXPECT_EQ(t->get_address(), nullptr);

  // An address is set first so that the null at the end can only come from the failed call: when
  // cloning fails, the target ends up with no address rather than the previous one.
  t->set_address(original.get());
  testsupport::AllocationFailure failure(1);
  failure.arm();
  int rc = t->set_address(original.get());
  ASSERT_TRUE(failure.disarm());
  EXPECT_EQ(rc, KXC_E_OUT_OF_MEMORY);
  EXPECT_EQ(t->get_address(), nullptr);
}

TEST(SnmpTarget, ClonesAndCopies) {
  CTarget c = community_target("public", 1, 1400);
  c->set_timeout(1000);
  c->set_retries(2);
  // The target's port is separate from the port inside its address. The address set next carries
  // 161, yet the copy reports 1161.
  c->set_port(1161);
  c->set_address(address("fe80::1", 161).get());
  int err = 1;
  Target copy(c->clone(&err));
  ASSERT_EQ(err, KXC_OK);
  EXPECT_TRUE(copy->equals(c.get()));
  EXPECT_EQ(copy->get_version(), 1);
  EXPECT_EQ(copy->get_timeout(), 1000);
  EXPECT_EQ(copy->get_retries(), 2u);
  EXPECT_EQ(copy->get_max_msg_size(), 1400u);
  EXPECT_EQ(copy->get_port(), 1161);
  ASSERT_NE(copy->get_address(), nullptr);
  // Equal contents at different places: the copy has its own address object and its own community
  // text, so neither depends on the life of the source.
  EXPECT_NE(copy->get_address(), c->get_address());
  EXPECT_TRUE(copy->get_address()->equals(c->get_address()));
  EXPECT_NE(community_part(copy.get())->get_community(), c->get_community());

  Usm u = usm_target();
  fill_usm(u.get());
  u->set_version(2);
  Target usm_copy(u->clone(&err));
  ASSERT_EQ(err, KXC_OK);
  IKxsSnmpUSMTarget* uc = usm_part(usm_copy.get());
  ASSERT_NE(uc, nullptr);
  EXPECT_TRUE(uc->equals(u.get()));
  // Compared separately because `equals` on the targets ignores the engine id and would not notice
  // its loss.
  EXPECT_TRUE(uc->get_engine_id()->equals(u->get_engine_id()));
  EXPECT_EQ(usm_copy->get_version(), 2);

  // A source of the other kind: the common part is copied, then -2.
  CTarget into = community_target("keep");
  u->set_address(address("10.1.1.1", 162).get());
  u->set_timeout(5);
  // An error here does not mean that nothing changed: timeout 5, version 2 and the address have
  // already come over from `u`, while the community stays "keep". A caller that needs the old
  // values must save them first.
  EXPECT_EQ(into->copy_from(u.get()), KXC_E_INVALID_ARG);
  EXPECT_EQ(into->get_timeout(), 5);
  EXPECT_EQ(into->get_version(), 2);
  EXPECT_STREQ(into->get_address()->get_address(), "10.1.1.1");
  EXPECT_STREQ(into->get_community(), "keep");
  Usm usm_into = usm_target();
  EXPECT_EQ(usm_into->copy_from(c.get()), KXC_E_INVALID_ARG);
  EXPECT_EQ(into->copy_from(nullptr), KXC_E_INVALID_ARG);
  // From itself: nothing is lost.
  ASSERT_EQ(c->copy_from(c.get()), KXC_OK);
  EXPECT_STREQ(c->get_community(), "public");
  EXPECT_STREQ(c->get_address()->get_address(), "fe80::1");
  ASSERT_EQ(u->copy_from(u.get()), KXC_OK);
  EXPECT_STREQ(u->get_auth_passphrase(), "auth secret");
}

// A text that cannot be stored is reported, never a target that quietly
// lost its pass phrase or community.
TEST(SnmpTarget, AllocationFailuresAreReported) {
  // Too long to live in the strings themselves: every copy takes a block.
  const std::string long_text(CKxcString::kInline, 'p');
  // The body runs repeatedly with a different allocation failing, and builds its target anew each
  // time so that no run inherits the state of another.
  unsigned failures = testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
    Usm u = usm_target();
    fill_usm(u.get());
    EXPECT_EQ(u->set_auth_passphrase(long_text.c_str()), KXC_OK);
    EXPECT_EQ(u->set_priv_passphrase(long_text.c_str()), KXC_OK);
    u->set_address(address("10.0.0.1", 161).get());
    int err = 1;
    // Armed only after the setup, so that the failure falls in `clone` and not in filling the
    // source.
    f.arm();
    Target copy(u->clone(&err));
    // True means the failure was hit, and then there must be no copy at all. Otherwise the clone
    // ran to its end and must equal its source.
    if (f.disarm()) {
      EXPECT_FALSE(copy);
      EXPECT_EQ(err, KXC_E_OUT_OF_MEMORY);
    } else {
      ASSERT_TRUE(copy);
      EXPECT_TRUE(copy->equals(u.get()));
    }
  });
  // Guards against a loop that tested little: at least six runs must have hit a failing
  // allocation.
  EXPECT_GE(failures, 6u);

  Usm u = usm_target();
  fill_usm(u.get());
  testsupport::AllocationFailure phrase(1);
  phrase.arm();
  EXPECT_EQ(u->set_priv_passphrase(long_text.c_str()), KXC_E_OUT_OF_MEMORY);
  ASSERT_TRUE(phrase.disarm());
  // A pass phrase that cannot be stored leaves the previous one in place.
  EXPECT_STREQ(u->get_priv_passphrase(), "priv secret");

  CTarget c = community_target("public");
  testsupport::AllocationFailure community(1);
  community.arm();
  EXPECT_EQ(c->set_community(long_text.c_str()), KXC_E_OUT_OF_MEMORY);
  ASSERT_TRUE(community.disarm());
  // The community behaves differently from the pass phrase: after a failed set the old "public" is
  // gone and the target has none, so the return code must be checked before the target is used
  // again.
  EXPECT_EQ(c->get_community(), nullptr);
}

}  // namespace
