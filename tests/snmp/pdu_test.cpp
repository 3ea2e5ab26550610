// Variable bindings, their lists, PDUs, packets, raw packets, the owning
// lists and the request-id counter.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "kxc_ptr_list.h"
#include "snmp_support.h"
#include "support/alloc_failure.h"

namespace {

using namespace snmp_test;

// A list of n bindings 1.3.6.1.2.1.1.1.0 ... with INTEGER values 1 ... n.
List numbered(unsigned n) {
  List list(kxs_create_var_bind_list());
  // Counts from 1, so position i holds the value i + 1: position 5 of numbered(7) holds 6. The
  // ranges in the tests below build on that.
  for (unsigned i = 1; i <= n; ++i) {
    std::string text = "1.3.6.1.2.1.1." + std::to_string(i) + ".0";
    EXPECT_EQ(list->add(oid(text.c_str()).detach(), integer(static_cast<int>(i)).detach()), KXC_OK);
  }
  return list;
}

// Each binding must have a value that can be read as an int32.
std::vector<int> numbers_of(const IKxsVarBindList* list) {
  std::vector<int> numbers;
  for (unsigned i = 0; i < list->count(); ++i)
    numbers.push_back(list->get_at(i)->get_value()->get_int32());
  return numbers;
}

// Reads the status of each binding in list order; new bindings start at 0.
std::vector<int> statuses_of(const IKxsVarBindList* list) {
  std::vector<int> statuses;
  for (unsigned i = 0; i < list->count(); ++i) statuses.push_back(list->get_at(i)->get_status());
  return statuses;
}

TEST(VarBind, SetMakesNullForAMissingValueAndDetachHandsOut) {
  Bind b(kxs_create_var_bind());
  EXPECT_EQ(b->get_oid(), nullptr);
  EXPECT_EQ(b->get_value(), nullptr);
  EXPECT_EQ(b->get_status(), 0);
  ASSERT_EQ(b->set(oid("1.3.6.1").detach(), nullptr), KXC_OK);
  ASSERT_NE(b->get_value(), nullptr);
  EXPECT_EQ(b->get_value()->get_type(), KXC_ASN_NULL);
  // Setting what the binding already holds keeps it alive.
  IKxcAsnObjectID* same = b->get_oid();
  // The arguments are the objects the binding already owns. A set that released the old ones
  // before it stored the new ones would keep dangling pointers, and the next line would read freed
  // memory.
  ASSERT_EQ(b->set(same, b->get_value()), KXC_OK);
  EXPECT_EQ(text_of(b->get_oid()), "1.3.6.1");

  IKxcAsnObjectID* id = nullptr;
  IKxcAsnValue* v = nullptr;
  // Hands both objects to the caller and leaves the binding empty. They go into owning pointers at
  // once, so they are released even if an expectation fails.
  b->detach(&id, &v);
  Oid owned_id(id);
  Value owned_value(v);
  EXPECT_EQ(text_of(id), "1.3.6.1");
  EXPECT_EQ(b->get_oid(), nullptr);
  EXPECT_EQ(b->get_value(), nullptr);

  b->set(oid("1.3").detach(), integer(4).detach());
  b->detach(nullptr, nullptr);  // released, not lost (the sanitizer build checks)
  EXPECT_EQ(b->get_oid(), nullptr);
}

TEST(VarBind, CloneAndEquals) {
  Bind a(kxs_create_var_bind());
  a->set(oid("1.3.6.1.2.1.1.5.0").detach(), octets(KXC_ASN_OCTET_STRING, "name").detach());
  a->set_status(7);
  int err = 1;
  Bind copy(a->clone(&err));
  ASSERT_EQ(err, KXC_OK);
  // A clone does not take over the status: the source has 7 and the copy starts at 0. As equals
  // compares statuses too, a fresh clone of such a binding is unequal to its source until the
  // status is set.
  EXPECT_EQ(copy->get_status(), 0);
  EXPECT_NE(copy->get_oid(), a->get_oid());
  EXPECT_FALSE(copy->equals(a.get()));  // statuses differ
  copy->set_status(7);
  EXPECT_TRUE(copy->equals(a.get()));
  // Changes the value of the copy only. The two then differ, which shows that the value was copied
  // and is not shared.
  copy->get_value()->set_octets(reinterpret_cast<const unsigned char*>("x"), 1);
  EXPECT_FALSE(copy->equals(a.get()));
  EXPECT_FALSE(a->equals(nullptr));
  Bind empty1(kxs_create_var_bind());
  Bind empty2(kxs_create_var_bind());
  // Two bindings without identifier and value count as equal, and such a binding can be cloned.
  EXPECT_TRUE(empty1->equals(empty2.get()));
  Bind empty_copy(empty1->clone());
  ASSERT_TRUE(empty_copy);
  EXPECT_TRUE(empty_copy->equals(empty1.get()));
}

TEST(VarBindList, AddRemoveAndDetach) {
  List list(kxs_create_var_bind_list());
  Value kept = integer(1);
  // Passed with get, not detach: a refused add does not take the value, and kept releases it at
  // the end of the test.
  EXPECT_EQ(list->add(nullptr, kept.get()), KXC_E_INVALID_ARG);  // still the caller's
  EXPECT_EQ(list->append(nullptr), KXC_E_INVALID_ARG);
  // The four ways to insert, in turn: add gives 2, prepend makes it 1, 2, append makes it 1, 2, 3,
  // and the last prepend makes it 0, 1, 2, 3.
  list->add(oid("1.3.6.1.2").detach(), integer(2).detach());
  list->prepend(oid("1.3.6.1.1").detach(), integer(1).detach());
  Bind third(kxs_create_var_bind());
  third->set(oid("1.3.6.1.3").detach(), integer(3).detach());
  ASSERT_EQ(list->append(third.detach()), KXC_OK);
  Bind zeroth(kxs_create_var_bind());
  zeroth->set(oid("1.3.6.1.0").detach(), integer(0).detach());
  ASSERT_EQ(list->prepend(zeroth.detach()), KXC_OK);
  EXPECT_EQ(numbers_of(list.get()), (std::vector<int>{0, 1, 2, 3}));
  // Positions count from 0, so 4 is the first one past the end: get_at answers null, and remove
  // below reports an invalid argument.
  EXPECT_EQ(list->get_at(4), nullptr);

  IKxsVarBind* out = nullptr;
  EXPECT_EQ(list->remove(4, &out), KXC_E_INVALID_ARG);
  // The removed binding belongs to the caller, who gets it through out; from 0, 1, 2, 3 the list
  // becomes 0, 2, 3.
  ASSERT_EQ(list->remove(1, &out), KXC_OK);
  Bind removed(out);
  EXPECT_EQ(removed->get_value()->get_int32(), 1);
  // With no place to put it, the binding is released by the list.
  ASSERT_EQ(list->remove(0, nullptr), KXC_OK);
  EXPECT_EQ(numbers_of(list.get()), (std::vector<int>{2, 3}));

  Bind first(list->remove_first());
  EXPECT_EQ(first->get_value()->get_int32(), 2);
  IKxcAsnObjectID* id = nullptr;
  IKxcAsnValue* v = nullptr;
  // Gives out the identifier and the value, but not the binding that held them.
  list->detach_first(&id, &v);
  Oid owned_id(id);
  Value owned_value(v);
  EXPECT_EQ(v->get_int32(), 3);
  EXPECT_EQ(list->count(), 0u);
  // Still point at what owned_id and owned_value own, so they are cleared before the call on the
  // empty list.
  id = nullptr;
  v = nullptr;
  list->detach_first(&id, &v);
  EXPECT_EQ(id, nullptr);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(list->remove_first(), nullptr);
}

TEST(VarBindList, CopyRangeTakeFirstAndClone) {
  List seven = numbered(7);
  int err = 1;
  // The arguments are the first position and a count. A count that reaches too far is cut to what
  // is there: from position 5 of seven only 6 and 7 remain.
  List tail(seven->copy_range(5, 10, &err));
  ASSERT_EQ(err, KXC_OK);
  EXPECT_EQ(numbers_of(tail.get()), (std::vector<int>{6, 7}));
  EXPECT_EQ(seven->count(), 7u);
  // A start equal to the count is already past the end, and gives an error rather than an empty
  // list.
  EXPECT_EQ(seven->copy_range(7, 1, &err), nullptr);
  EXPECT_EQ(err, KXC_E_INVALID_ARG);
  List middle(seven->copy_range(2, 3));
  EXPECT_EQ(numbers_of(middle.get()), (std::vector<int>{3, 4, 5}));

  List copy(seven->clone(&err));
  ASSERT_EQ(err, KXC_OK);
  EXPECT_TRUE(copy->equals(seven.get()));
  // The bindings are copies as well, so the status set on the copy below leaves the original
  // alone.
  EXPECT_NE(copy->get_at(0), seven->get_at(0));
  copy->get_at(6)->set_status(2);
  EXPECT_FALSE(copy->equals(seven.get()));
  List empty(kxs_create_var_bind_list());
  List empty_copy(empty->clone(&err));
  ASSERT_TRUE(empty_copy);
  EXPECT_EQ(err, KXC_OK);
  EXPECT_TRUE(empty_copy->equals(empty.get()));
  EXPECT_FALSE(empty->equals(seven.get()));

  List three = numbered(3);
  // Kept to compare addresses after the move.
  IKxsVarBind* first = three->get_at(0);
  // A count above the length takes everything, and the source stays usable as an empty list.
  List moved(three->take_first(10, &err));
  ASSERT_EQ(err, KXC_OK);
  EXPECT_EQ(three->count(), 0u);
  EXPECT_EQ(numbers_of(moved.get()), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(moved->get_at(0), first);  // moved, not copied
  // Takes 1 and 2 off the front and leaves 3 behind.
  List two(moved->take_first(2));
  EXPECT_EQ(numbers_of(two.get()), (std::vector<int>{1, 2}));
  EXPECT_EQ(numbers_of(moved.get()), (std::vector<int>{3}));
}

// The first argument of set_status_at is the status and the second is a position that counts from
// 1, like the error index of an answer. The binding there gets the status and the others get 100.
// So (2, 3) gives 100, 100, 2, 100.
TEST(VarBindList, StatusesAfterAnAnswer) {
  List four = numbered(4);
  four->set_status_at(2, 3);
  EXPECT_EQ(statuses_of(four.get()), (std::vector<int>{100, 100, 2, 100}));
  // Position 0 names no binding and 5 lies beyond the four, so in both cases the status 5 appears
  // nowhere and all of them get 100.
  four->set_status_at(5, 0);
  EXPECT_EQ(statuses_of(four.get()), (std::vector<int>{100, 100, 100, 100}));
  four->set_status_at(5, 5);
  EXPECT_EQ(statuses_of(four.get()), (std::vector<int>{100, 100, 100, 100}));
  four->set_status_all(0);
  EXPECT_EQ(statuses_of(four.get()), (std::vector<int>{0, 0, 0, 0}));
}

// Nothing handed to a list is lost when memory runs out: the caller still
// owns it, and a clone or copy is all or nothing.
TEST(VarBindList, AllocationFailuresLoseNothing) {
  List list(kxs_create_var_bind_list());
  testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
    // Made before arm, so that the failure strikes inside add and not in the preparation.
    Oid id = oid("1.3.6.1.9");
    IKxcAsnObjectID* raw_id = id.get();
    f.arm();
    int rc = list->add(id.get(), nullptr);
    // Tells whether the failure struck while armed. It is disarmed before the expectations, which
    // may allocate memory themselves.
    bool hit = f.disarm();
    if (rc == KXC_OK) {
      // The list holds the very object it was given, not a copy.
      EXPECT_EQ(list->get_at(list->count() - 1)->get_oid(), raw_id);
      id.detach();  // the list owns it now
    } else {
      EXPECT_TRUE(hit);
      EXPECT_EQ(rc, KXC_E_OUT_OF_MEMORY);
      EXPECT_EQ(text_of(id.get()), "1.3.6.1.9");  // still the caller's
    }
  });
  List five = numbered(5);
  unsigned failures = testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
    int err = 1;
    f.arm();
    List copy(five->copy_range(1, 3, &err));
    // A failure anywhere in the copy must give no list at all, never a shorter one.
    if (f.disarm()) {
      EXPECT_FALSE(copy);
      EXPECT_EQ(err, KXC_E_OUT_OF_MEMORY);
    } else {
      EXPECT_EQ(numbers_of(copy.get()), (std::vector<int>{2, 3, 4}));
    }
  });
  // Three bindings, each with an identifier and a value, need more than six allocations, so the
  // failures also struck well inside the copy and not just at its start.
  EXPECT_GT(failures, 6u);
  testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
    int err = 1;
    f.arm();
    List part(five->take_first(2, &err));
    if (f.disarm()) {
      EXPECT_FALSE(part);
      // A failed take_first leaves all five bindings where they were.
      EXPECT_EQ(five->count(), 5u);
    } else {
      EXPECT_EQ(part->count(), 2u);
      // Restores the list for the next pass. The last one goes back first: with 1 and 2 taken from
      // 1 to 5, prepending 2 gives 2, 3, 4, 5 and then 1 completes it. Prepending from the front
      // would swap them.
      while (part->count() != 0) {  // back in front, in order
        IKxsVarBind* binding = nullptr;
        part->remove(part->count() - 1, &binding);
        five->prepend(binding);
      }
    }
  });
  EXPECT_EQ(numbers_of(five.get()), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(Pdu, FieldsClearAndListOnDemand) {
  int err = 1;
  Pdu p(kxs_create_pdu(&err));
  ASSERT_EQ(err, KXC_OK);
  EXPECT_EQ(p->get_type(), IKxsPdu::TYPE_NONE);
  // A new PDU has no list, not an empty one; the first binding added creates it. Callers must
  // therefore check for null, and the detach and remove calls below have to cope with a missing
  // list.
  EXPECT_EQ(p->get_var_bind_list(), nullptr);
  EXPECT_EQ(p->get_request_id(), 0);
  EXPECT_EQ(p->get_error_status(), 0);
  EXPECT_EQ(p->get_error_index(), 0);
  IKxcAsnObjectID* id = nullptr;
  IKxcAsnValue* v = nullptr;
  p->detach_first_var_bind(&id, &v);
  EXPECT_EQ(id, nullptr);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(p->remove_first_var_bind(), nullptr);

  p->set_type(IKxsPdu::TYPE_GET);
  p->set_request_id(41);
  p->set_error_status(3);
  p->set_error_index(2);
  add(p.get(), "1.3.6.1.2.1.1.2.0");
  add(p.get(), "1.3.6.1.2.1.1.3.0");
  // Goes in front of the two added before, and takes a missing value.
  p->prepend_var_bind(oid("1.3.6.1.2.1.1.1.0").detach(), nullptr);
  EXPECT_EQ(p->get_var_bind_list()->count(), 3u);
  p->set_time_stamp(unsigned_value(KXC_ASN_TIME_TICKS, 5).detach());
  p->clear();
  EXPECT_EQ(p->get_type(), IKxsPdu::TYPE_NONE);
  // Not the state of a new PDU, where the error status is 0. The request id also survives clear,
  // while the type, the list and the time stamp are gone.
  EXPECT_EQ(p->get_error_status(), -1);
  EXPECT_EQ(p->get_error_index(), 0);
  EXPECT_EQ(p->get_request_id(), 41);
  EXPECT_EQ(p->get_var_bind_list(), nullptr);
  EXPECT_EQ(p->get_time_stamp(), nullptr);
  add(p.get(), "1.3.6.1.2.1.1.1.0");  // usable again
  EXPECT_EQ(p->get_var_bind_list()->count(), 1u);

  List detached(p->detach_var_bind_list());
  EXPECT_EQ(p->get_var_bind_list(), nullptr);
  // Setting the list hands it over, so detached lets go of it in the same step.
  p->set_var_bind_list(detached.detach());
  EXPECT_EQ(p->get_var_bind_list()->count(), 1u);
}

TEST(Pdu, TimeStampAndTrapIdentifierTakeOnlyTheirTypes) {
  Pdu p = pdu(IKxsPdu::TYPE_TRAP);
  Value number = integer(5);
  // A refused setter does not take its argument, so it is passed with get and the test still owns
  // it.
  EXPECT_EQ(p->set_time_stamp(number.get()), KXC_E_INVALID_ARG);
  EXPECT_EQ(p->set_time_stamp(nullptr), KXC_E_INVALID_ARG);
  Value ticks = unsigned_value(KXC_ASN_TIME_TICKS, 100);
  // The same ticks value is refused as a trap identifier and accepted as a time stamp below, which
  // works only because the refusal left it with the test.
  EXPECT_EQ(p->set_trap_oid(ticks.get()), KXC_E_INVALID_ARG);
  EXPECT_EQ(p->set_trap_oid(nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(p->get_time_stamp(), nullptr);
  EXPECT_EQ(p->get_trap_oid(), nullptr);
  ASSERT_EQ(p->set_time_stamp(ticks.detach()), KXC_OK);
  // Created through the general value factory: what counts is the type of the object, not the
  // interface it was made through.
  Value as_value(kxc_create_asn_value_from_text("1.3.6.1.4.1.9.0.1", KXC_ASN_OBJECT_ID));
  ASSERT_EQ(p->set_trap_oid(as_value.detach()), KXC_OK);
  EXPECT_EQ(text_of(p->get_trap_oid()), "1.3.6.1.4.1.9.0.1");
  Value stamp(p->detach_time_stamp());
  EXPECT_EQ(stamp->get_uint32(), 100u);
  EXPECT_EQ(p->get_time_stamp(), nullptr);
  Oid trap(p->detach_trap_oid());
  EXPECT_EQ(p->get_trap_oid(), nullptr);
}

// equals looks at the request id, the bindings and even their statuses; each step changes one of
// them in the copy and expects a difference.
TEST(Pdu, CopiesAndEquality) {
  Pdu get = pdu(IKxsPdu::TYPE_GET, 9);
  add(get.get(), "1.3.6.1.2.1.1.1.0");
  int err = 1;
  Pdu copy(get->clone(&err));
  ASSERT_EQ(err, KXC_OK);
  EXPECT_TRUE(copy->equals(get.get()));
  EXPECT_NE(copy->get_var_bind_list(), get->get_var_bind_list());
  copy->set_request_id(10);
  EXPECT_FALSE(copy->equals(get.get()));
  copy->set_request_id(9);
  copy->get_var_bind_list()->get_at(0)->set_status(1);
  EXPECT_FALSE(copy->equals(get.get()));

  Pdu untyped1(kxs_create_pdu());
  Pdu untyped2(kxs_create_pdu());
  // Two PDUs without a type are never equal here, although nothing in them differs.
  EXPECT_FALSE(untyped1->equals(untyped2.get()));
  EXPECT_FALSE(get->equals(nullptr));
  Pdu no_list = pdu(IKxsPdu::TYPE_GET, 9);
  // Same type and id, but one has no list at all.
  EXPECT_FALSE(no_list->equals(get.get()));

  // Traps compare time stamp and trap identifier, not the request id.
  Pdu t1 = pdu(IKxsPdu::TYPE_TRAP, 1);
  Pdu t2 = pdu(IKxsPdu::TYPE_TRAP, 2);
  EXPECT_TRUE(t1->equals(t2.get()));
  // A stamp on one side only makes the traps differ; equal values in two separate objects make
  // them equal again.
  t1->set_time_stamp(unsigned_value(KXC_ASN_TIME_TICKS, 5).detach());
  EXPECT_FALSE(t1->equals(t2.get()));
  t2->set_time_stamp(unsigned_value(KXC_ASN_TIME_TICKS, 5).detach());
  EXPECT_TRUE(t1->equals(t2.get()));

  // copy_header keeps this PDU's stamp where the source has none.
  Pdu target = pdu(IKxsPdu::TYPE_TRAP);
  target->set_time_stamp(unsigned_value(KXC_ASN_TIME_TICKS, 77).detach());
  add(target.get(), "1.3.6.1.2.1.1.1.0");
  // Type and request id come from the source, while the binding list of the target stays: its one
  // binding is still there afterwards.
  ASSERT_EQ(target->copy_header(get.get()), KXC_OK);
  EXPECT_EQ(target->get_type(), IKxsPdu::TYPE_GET);
  EXPECT_EQ(target->get_request_id(), 9);
  EXPECT_EQ(target->get_time_stamp()->get_uint32(), 77u);
  EXPECT_EQ(target->get_var_bind_list()->count(), 1u);
  // This source has a stamp of 5, so it replaces the 77.
  ASSERT_EQ(target->copy_header(t1.get()), KXC_OK);
  EXPECT_EQ(target->get_time_stamp()->get_uint32(), 5u);
  // copy_from replaces the list; a source without one leaves none.
  ASSERT_EQ(target->copy_from(no_list.get()), KXC_OK);
  EXPECT_EQ(target->get_var_bind_list(), nullptr);
  // Copying a PDU onto itself must succeed; releasing the old contents first would destroy the
  // source.
  ASSERT_EQ(target->copy_from(target.get()), KXC_OK);
  EXPECT_EQ(target->copy_from(nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(target->copy_header(nullptr), KXC_E_INVALID_ARG);
}

TEST(Pdu, CloneIsAllOrNothing) {
  Pdu trap = pdu(IKxsPdu::TYPE_TRAP, 3);
  trap->set_time_stamp(unsigned_value(KXC_ASN_TIME_TICKS, 5).detach());
  trap->set_trap_oid(oid("1.3.6.1.4.1.9.0.1").detach());
  // Four bindings with one and the same identifier: a list accepts duplicates, and only the values
  // tell them apart.
  for (unsigned i = 0; i < 4; ++i)
    add(trap.get(), "1.3.6.1.2.1.1.1.0", integer(static_cast<int>(i)));
  unsigned failures = testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
    int err = 1;
    f.arm();
    Pdu copy(trap->clone(&err));
    if (f.disarm()) {
      EXPECT_FALSE(copy);
      EXPECT_EQ(err, KXC_E_OUT_OF_MEMORY);
    } else {
      // ASSERT leaves only the lambda, not the test, and keeps the next line from using a null
      // copy.
      ASSERT_TRUE(copy);
      EXPECT_TRUE(copy->equals(trap.get()));
    }
  });
  // Time stamp, trap identifier, list and four bindings all need memory, so more than ten separate
  // points of failure were tried.
  EXPECT_GT(failures, 10u);
}

TEST(SnmpPacket, HoldsAPduAndATarget) {
  int err = 1;
  Packet packet(kxs_create_snmp_packet(&err));
  ASSERT_EQ(err, KXC_OK);
  EXPECT_EQ(packet->get_pdu(), nullptr);
  EXPECT_EQ(packet->get_target(), nullptr);
  Packet other = new_packet();
  // Two packets with neither PDU nor target count as equal.
  EXPECT_TRUE(packet->equals(other.get()));
  EXPECT_FALSE(packet->equals(nullptr));

  packet->set_pdu(pdu(IKxsPdu::TYPE_GET, 4).detach());
  packet->set_target(community_target("public").detach());
  EXPECT_FALSE(packet->equals(other.get()));
  Packet copy(packet->clone(&err));
  ASSERT_EQ(err, KXC_OK);
  EXPECT_TRUE(copy->equals(packet.get()));
  // PDU and target are both copied, so detaching them from the copy below does not touch the
  // original.
  EXPECT_NE(copy->get_pdu(), packet->get_pdu());
  EXPECT_NE(copy->get_target(), packet->get_target());

  Pdu taken(copy->detach_pdu());
  Target taken_target(copy->detach_target());
  EXPECT_EQ(copy->get_pdu(), nullptr);
  EXPECT_EQ(taken->get_request_id(), 4);
  EXPECT_EQ(taken_target->get_kind(), IKxsSnmpTarget::KIND_COMMUNITY);
  // Setting the same object again keeps it.
  packet->set_pdu(packet->get_pdu());
  EXPECT_EQ(packet->get_pdu()->get_request_id(), 4);
}

TEST(RawPacket, BuffersByOwnershipMode) {
  int err = 1;
  Raw raw(kxs_create_raw_packet(&err));
  ASSERT_EQ(err, KXC_OK);
  EXPECT_EQ(raw->get_buffer(), nullptr);
  EXPECT_EQ(raw->get_length(), 0u);
  EXPECT_EQ(raw->get_remaining(), 0u);

  ASSERT_TRUE(raw->allocate(16));
  // After allocate the length is the requested size and the position stands at the start.
  EXPECT_EQ(raw->get_length(), 16u);
  EXPECT_EQ(raw->get_position(), raw->get_buffer());
  // Ten of 16 bytes used leave 6. The position 99 is cut to 16, which leaves 0, so the remaining
  // size cannot wrap around.
  raw->set_position(10);
  EXPECT_EQ(raw->get_remaining(), 6u);
  raw->set_position(99);  // never beyond the end
  EXPECT_EQ(raw->get_remaining(), 0u);

  // Mode 0: the caller's buffer is never freed by the packet.
  unsigned char mine[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Replaces the block that allocate made. The array lies on the stack, so freeing it would
  // corrupt memory; free_buffer must only forget it.
  raw->attach(mine, sizeof mine, IKxsRawPacket::MODE_NOT_OWNED);
  EXPECT_EQ(raw->get_buffer(), mine);
  EXPECT_EQ(raw->get_remaining(), 8u);
  raw->free_buffer();
  EXPECT_EQ(raw->get_buffer(), nullptr);
  EXPECT_EQ(mine[0], 1);
  raw->attach(mine, sizeof mine, IKxsRawPacket::MODE_NOT_OWNED);

  // Mode 2: the C heap, freed with free when replaced.
  auto* heap = static_cast<unsigned char*>(std::malloc(4));
  raw->attach(heap, 4, IKxsRawPacket::MODE_C_HEAP);
  unsigned length = 0;
  // Ownership goes to the caller, who must release the buffer in the way that fits its origin:
  // free here, since it came from malloc.
  unsigned char* handed = raw->detach(&length);
  EXPECT_EQ(handed, heap);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(raw->get_buffer(), nullptr);
  std::free(handed);

  // Still attached when the test ends, so the packet has to release it with delete[], as its mode
  // says.
  auto* array = new unsigned char[3]{9, 9, 9};
  raw->attach(array, 3, IKxsRawPacket::MODE_NEW_ARRAY);
  const IKxsRawPacket* view = raw.get();
  EXPECT_EQ(view->get_buffer()[2], 9);
}

// A block allocate made serves the next messages no longer than it; a
// longer one needs a new block, and a buffer the caller attached or was
// handed is never written into.
TEST(RawPacket, AllocatedBlocksServeShorterMessages) {
  Raw raw(kxs_create_raw_packet());
  ASSERT_TRUE(raw->allocate(16));
  unsigned char* block = raw->get_buffer();
  raw->set_position(10);
  // Eight bytes fit into the block of 16, so it is used again and the position, last at 10,
  // returns to the start.
  ASSERT_TRUE(raw->allocate(8));
  EXPECT_EQ(raw->get_buffer(), block);
  EXPECT_EQ(raw->get_position(), block);
  EXPECT_EQ(raw->get_length(), 8u);
  // The length had dropped to 8, but the block still has its 16 bytes; the packet must remember
  // the size of the block apart from the length of the message.
  ASSERT_TRUE(raw->allocate(16));
  EXPECT_EQ(raw->get_buffer(), block);
  EXPECT_EQ(raw->get_remaining(), 16u);
  {
    // Set to fail the first allocation. allocate succeeds and disarm reports that nothing was
    // struck, so no memory was requested.
    testsupport::AllocationFailure none(1);
    none.arm();
    EXPECT_TRUE(raw->allocate(12));
    EXPECT_FALSE(none.disarm());  // nothing was allocated
  }
  // One byte more than the block holds.
  ASSERT_TRUE(raw->allocate(17));
  EXPECT_EQ(raw->get_length(), 17u);

  unsigned char mine[8] = {};
  raw->attach(mine, sizeof mine, IKxsRawPacket::MODE_NOT_OWNED);
  // Four bytes would fit into the attached eight, but those belong to the caller, so the packet
  // makes a block of its own.
  ASSERT_TRUE(raw->allocate(4));
  EXPECT_NE(raw->get_buffer(), mine);
  // Nor is a block handed out.
  unsigned length = 0;
  unsigned char* handed = raw->detach(&length);
  EXPECT_EQ(length, 4u);
  // The block handed out is still alive, so a different address proves that a new one was made.
  ASSERT_TRUE(raw->allocate(2));
  EXPECT_NE(raw->get_buffer(), handed);
  EXPECT_NE(raw->get_buffer(), nullptr);
  // Blocks made by allocate come from new[], so whoever detaches one releases it with delete[].
  delete[] handed;
}

TEST(RawPacket, AllocationFailuresAreReported) {
  // Fails the first allocation, the one for the packet object itself. The factory then returns
  // null and puts the reason into err.
  testsupport::AllocationFailure object(1);
  object.arm();
  int err = 0;
  EXPECT_EQ(kxs_create_raw_packet(&err), nullptr);
  EXPECT_TRUE(object.disarm());
  EXPECT_EQ(err, KXC_E_OUT_OF_MEMORY);

  Raw raw(kxs_create_raw_packet());
  ASSERT_TRUE(raw->allocate(4));
  unsigned char* before = raw->get_buffer();
  testsupport::AllocationFailure buffer(1);
  buffer.arm();
  // 64 bytes do not fit into the block of 4. The old block and its length survive the failure, so
  // allocate may release the old one only once it has the new one.
  EXPECT_FALSE(raw->allocate(64));
  EXPECT_TRUE(buffer.disarm());
  EXPECT_EQ(raw->get_buffer(), before);
  EXPECT_EQ(raw->get_length(), 4u);
}

TEST(OwningLists, PacketAndPduListsReleaseWhatTheyHold) {
  int err = 1;
  CKxcAutoPtr<IKxsSnmpPacketList> packets(kxc_create_packet_list(&err));
  ASSERT_EQ(err, KXC_OK);
  Packet p = new_packet();
  // Gives the packet a PDU, so that releasing the list has to reach two levels down.
  p->set_pdu(pdu(IKxsPdu::TYPE_RESPONSE).detach());
  ASSERT_EQ(packets->add_tail(p.detach()), KXC_OK);
  ASSERT_EQ(packets->add_tail(new_packet().detach()), KXC_OK);
  EXPECT_EQ(packets->get_count(), 2u);
  CKxcAutoPtr<IKxcPtrList<IKxsPdu>> pdus(kxc_create_pdu_list(&err));
  ASSERT_EQ(err, KXC_OK);
  ASSERT_EQ(pdus->add_head(pdu(IKxsPdu::TYPE_GET).detach()), KXC_OK);
  // The test keeps no pointer to this PDU, so remove_head must release it itself.
  pdus->remove_head();
  ASSERT_EQ(pdus->add_head(pdu(IKxsPdu::TYPE_GET).detach()), KXC_OK);
  EXPECT_EQ(pdus->get_count(), 1u);
  // Released with what they hold; the sanitizer build reports a leak otherwise.
}

// A process of its own, so that no other test has taken an id before.
TEST(RequestId, TheFirstIdOfTheProcessIsZero) {
  // The threadsafe style starts the test program anew for the child. A plain fork would inherit
  // the counter with whatever ids earlier tests had taken.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in the child, which reports through its exit code: 0 only if the ids were 0
  // and then 1.
  EXPECT_EXIT(
      {
        std::uint32_t first = kxs_next_request_id();
        std::uint32_t second = kxs_next_request_id();
        std::exit(first == 0 && second == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(RequestIdThreads, ConcurrentCallersNeverShareAnId) {
  constexpr int kThreads = 8;
  constexpr int kEach = 5000;
  // Sized before the threads start, so each thread writes only to its own inner vector and no lock
  // is needed.
  std::vector<std::vector<std::uint32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&ids, t] {
      ids[t].reserve(kEach);
      for (int i = 0; i < kEach; ++i) ids[t].push_back(kxs_next_request_id());
    });
  }
  // All threads must have ended before their vectors are read.
  for (std::thread& thread : threads) thread.join();
  std::set<std::uint32_t> distinct;
  for (const auto& each : ids) {
    // Within one thread the ids must not go backwards; this holds as long as the 32-bit counter
    // does not wrap, far beyond the 40000 taken here.
    EXPECT_TRUE(std::is_sorted(each.begin(), each.end()));
    distinct.insert(each.begin(), each.end());
  }
  // A set drops duplicates, so a single shared id would leave fewer than 8 times 5000, or 40000,
  // entries.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
