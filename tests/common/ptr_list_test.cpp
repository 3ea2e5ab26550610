/*
 * Exercises the pointer list through its interface: adding, walking, removing, sharing positions
 * between lists and failing allocations. The duplicator given as a template argument decides who
 * ends an element, and each CountingElement writes its name into a Log when it ends, so comparing
 * the Log shows both who ended an element and in what order. Positions are separate objects that a
 * list moves on when the node under them goes, and several tests hold more than one to show this.
 * Elements a list does not own, or has handed back, must be released by the test itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "counting_element.h"
#include "kxc_auto_ptr.h"
#include "kxc_ptr_list.h"
#include "support/alloc_failure.h"

namespace {

using Log = CountingElement::Log;
using Owning = CKxcCompositeDuplicator<CountingElement>;
using Referring = CKxcDefaultDuplicator<CountingElement>;
using List = CKxcAutoPtr<IKxcPtrList<CountingElement>>;
using Position = CKxcAutoPtr<IKxcPtrList<CountingElement>::IPosition>;

// D settles ownership: a list with Owning releases what was added, while with Referring that duty
// stays with the caller. The log must outlive the list, because elements write to it as they end.
template <class D>
List make_list(Log& log, std::initializer_list<const char*> names) {
  List list(kxc_create_ptr_list<CountingElement, D>());
  for (const char* name : names)
    EXPECT_EQ(list->add_tail(CountingElement::make(log, name)), KXC_OK);
  return list;
}

// The walk the plug-ins use.
std::string walk(IKxcPtrList<CountingElement>& list) {
  std::string names;
  IKxcListPosition* p = list.create_position();
  // get_at answers null once the position has passed the last element, which is what ends the
  // loop, so an empty list gives an empty string.
  for (CountingElement* e = list.get_at(p); e != nullptr; e = list.get_at(p)) {
    names += e->name();
    list.move_next(p);
  }
  list.release_position(p);
  return names;
}

TEST(PtrList, AddsAtBothEndsAndWalksInOrder) {
  Log log;
  List list = make_list<Owning>(log, {"a", "b"});
  EXPECT_EQ(list->add_head(CountingElement::make(log, "z")), KXC_OK);
  EXPECT_EQ(list->get_count(), 3u);
  EXPECT_EQ(walk(*list), "zab");
  EXPECT_NE(list->get_duplicator(), nullptr);
}

TEST(PtrList, OwningListsEndWhatTheyHoldReferringListsDoNot) {
  Log log;
  List owning = make_list<Owning>(log, {"a", "b", "c", "d"});
  owning->remove_tail();
  owning->remove_head();
  // The tail went first, so d comes before a; the reset below then ends the remaining two from the
  // head, b before c.
  EXPECT_EQ(log, Log({"d", "a"}));
  owning.reset();
  EXPECT_EQ(log, Log({"d", "a", "b", "c"}));

  Log kept;
  // The test keeps these two references throughout. Neither remove_head nor the end of the
  // referring list may write to kept, so the releases further down are what end x and y.
  CountingElement* x = CountingElement::make(kept, "x");
  CountingElement* y = CountingElement::make(kept, "y");
  List referring(kxc_create_ptr_list<CountingElement, Referring>());
  ASSERT_EQ(referring->add_tail(x), KXC_OK);
  ASSERT_EQ(referring->add_tail(y), KXC_OK);
  referring->remove_head();
  referring.reset();
  EXPECT_TRUE(kept.empty());
  x->release();
  y->release();

  List empty(kxc_create_ptr_list<CountingElement, Owning>());
  // Removing from an empty list is allowed and has no effect.
  empty->remove_head();
  empty->remove_tail();
  empty->remove_all();
  EXPECT_EQ(empty->get_count(), 0u);
}

TEST(PtrList, RemoveAtHandsTheElementToTheCaller) {
  Log log;
  List list = make_list<Owning>(log, {"a", "b", "c"});
  Position p(list->create_position());
  list->move_next(p.get());
  CountingElement* b = list->get_at(p.get());
  // Unlike remove_head, remove_at does not end the element even in an owning list: b now belongs
  // to the test, which must fetch the pointer beforehand and release it later. The position moves
  // to the successor, c.
  list->remove_at(p.get());
  EXPECT_EQ(list->get_at(p.get())->name(), "c");
  CountingElement* c = list->get_at(p.get());
  list->remove_at(p.get());  // the last one: the position is at the end
  EXPECT_EQ(list->get_at(p.get()), nullptr);
  // With the position at the end there is nothing to take out, so the count stays at 1 for a.
  list->remove_at(p.get());
  EXPECT_EQ(list->get_count(), 1u);
  EXPECT_TRUE(log.empty());
  b->release();
  c->release();
  EXPECT_EQ(walk(*list), "a");
}

TEST(PtrList, NullArgumentsAreRefusedOrIgnored) {
  Log log;
  List list = make_list<Owning>(log, {"a"});
  EXPECT_EQ(list->add_head(nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(list->add_tail(nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(list->get_at(nullptr), nullptr);
  list->move_next(nullptr);
  list->remove_at(nullptr);
  list->get_head_position(nullptr);
  list->release_position(nullptr);
  EXPECT_EQ(walk(*list), "a");
  EXPECT_TRUE(log.empty());
}

TEST(PtrList, PositionsOnAnEmptyList) {
  Log log;
  List list = make_list<Owning>(log, {});
  // Starts at a failure value, so the check below shows that success is written too.
  int err = 1;
  Position p(list->create_position(&err));
  EXPECT_EQ(err, KXC_OK);
  EXPECT_EQ(list->get_at(p.get()), nullptr);
  list->move_next(p.get());
  list->remove_at(p.get());
  // An element added later does not move a position already at the end.
  ASSERT_EQ(list->add_tail(CountingElement::make(log, "a")), KXC_OK);
  EXPECT_EQ(list->get_at(p.get()), nullptr);
  // Setting the position anew is what brings it back from the end to an element added since.
  list->get_head_position(p.get());
  EXPECT_EQ(list->get_at(p.get())->name(), "a");
}

TEST(PtrList, PositionsOnRemovedNodesMoveOn) {
  Log log;
  List list = make_list<Owning>(log, {"a", "b", "c"});
  Position on_a(list->create_position());
  Position on_b(list->create_position());
  Position remover(list->create_position());
  list->move_next(on_b.get());
  list->move_next(remover.get());

  // After the steps above, on_a stands at a, and on_b and remover both stand at b. Removing a
  // moves on_a to b, so all three share one node when b is taken out, and each has to be moved to
  // c.
  list->remove_head();  // ends a
  EXPECT_EQ(list->get_at(on_a.get())->name(), "b");
  CountingElement* b = list->get_at(remover.get());
  list->remove_at(remover.get());
  b->release();
  EXPECT_EQ(list->get_at(on_a.get())->name(), "c");
  EXPECT_EQ(list->get_at(on_b.get())->name(), "c");
  list->remove_all();
  EXPECT_EQ(list->get_at(on_a.get()), nullptr);
  // The three names come by three routes: a from remove_head, b from the test's own release, c
  // from remove_all.
  EXPECT_EQ(log, Log({"a", "b", "c"}));
}

TEST(PtrList, APositionServesOnlyTheListThatLastSetIt) {
  Log log;
  List first = make_list<Owning>(log, {"a", "b"});
  List second = make_list<Referring>(log, {});
  CountingElement* x = CountingElement::make(log, "x");
  ASSERT_EQ(second->add_tail(x), KXC_OK);

  Position p(first->create_position());
  // The position was set by the first list, so the second treats it as standing nowhere: get_at
  // gives null, and the move and the removal change neither list.
  EXPECT_EQ(second->get_at(p.get()), nullptr);
  second->move_next(p.get());
  second->remove_at(p.get());
  EXPECT_EQ(second->get_count(), 1u);
  EXPECT_EQ(first->get_at(p.get())->name(), "a");

  // This hands the position over to the second list; from here on the first list is the stranger
  // to it.
  second->get_head_position(p.get());
  EXPECT_EQ(second->get_at(p.get()), x);
  EXPECT_EQ(first->get_at(p.get()), nullptr);
  first->remove_at(p.get());
  first->remove_all();  // the first list no longer moves it
  EXPECT_EQ(second->get_at(p.get()), x);
  // x is missing here because the second list only refers to it and the test has not released it
  // yet.
  EXPECT_EQ(log, Log({"a", "b"}));
  x->release();
}

TEST(PtrList, APositionMayOutliveItsList) {
  Log log;
  List list = make_list<Owning>(log, {"a"});
  IKxcListPosition* p = list->create_position();
  list.reset();
  List other = make_list<Owning>(log, {"b"});
  // Must be null even if the new list happens to occupy the memory of the old one.
  EXPECT_EQ(other->get_at(p), nullptr);
  other->get_head_position(p);
  EXPECT_EQ(other->get_at(p)->name(), "b");
  other.reset();
  p->release();
}

// Copies what it is given, to show that a copy is ended when it cannot be stored.
class CopyingDuplicator : public IKxcDuplicator<CountingElement> {
 public:
  CountingElement* duplicate(const CountingElement* e) noexcept override {
    return kxc_new<CountingElement>(*log, "copy of " + e->name());
  }
  void destroy(CountingElement* e) noexcept override { e->release(); }
  // Static because the list makes its duplicator from the type alone, leaving no instance to pass
  // a log to. It must be set before the first duplicate, and the log must outlive the copies,
  // which write to it when they end.
  static inline Log* log = nullptr;
};

TEST(PtrList, FailedAllocationChangesNothing) {
  for (bool at_head : {false, true}) {
    unsigned failures =
        testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
          Log log;
          List list = make_list<Owning>(log, {"a"});
          CountingElement* b = CountingElement::make(log, "b");
          // Armed only after the list and b exist, so that the add is the one step whose
          // allocations can fail.
          f.arm();
          int rc = at_head ? list->add_head(b) : list->add_tail(b);
          bool failed = f.disarm();
          EXPECT_EQ(rc, failed ? KXC_E_OUT_OF_MEMORY : KXC_OK);
          EXPECT_EQ(walk(*list), failed ? "a" : at_head ? "ba" : "ab");
          EXPECT_TRUE(log.empty());
          if (failed) b->release();  // still the caller's
        });
    // The owning duplicator allocates nothing of its own, so the node is the single allocation
    // that can fail.
    EXPECT_EQ(failures, 1u);
  }

  Log copies;
  CopyingDuplicator::log = &copies;
  unsigned failures = testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
    Log log;
    CountingElement* original = CountingElement::make(log, "b");
    CKxcAutoPtr<IKxcPtrList<CountingElement>> list(
        kxc_create_ptr_list<CountingElement, CopyingDuplicator>());
    f.arm();
    int rc = list->add_tail(original);
    bool failed = f.disarm();
    EXPECT_EQ(rc, failed ? KXC_E_OUT_OF_MEMORY : KXC_OK);
    EXPECT_EQ(list->get_count(), failed ? 0u : 1u);
    // Released whether or not the add failed, since the list only ever keeps a copy.
    original->release();
  });
  EXPECT_EQ(failures, 2u);                             // the copy, then the node
  // Traced through the runs: in the first the copy fails and nothing is logged, in the second the
  // node fails and the copy is ended, in the third the copy is stored and ends with the list.
  EXPECT_EQ(copies, Log({"copy of b", "copy of b"}));  // the unstored copy, then the stored one

  Log log;
  List list = make_list<Owning>(log, {"a"});
  int err = 0;
  kxc_fail_allocation(1);
  EXPECT_EQ(list->create_position(&err), nullptr);
  EXPECT_EQ(err, KXC_E_OUT_OF_MEMORY);
  // Set again because the failure asked for above was used up by create_position.
  kxc_fail_allocation(1);
  EXPECT_EQ((kxc_create_ptr_list<CountingElement, Owning>(&err)), nullptr);
  EXPECT_EQ(err, KXC_E_OUT_OF_MEMORY);
}

}  // namespace
