/*
 * Checks the vector collection under two policies: one releases the elements it drops, the other
 * leaves them to the caller. The elements write their name to a log when released, so comparing
 * logs shows both whether and in which order that happened. Elements keep a reference to their
 * log, so it must be declared before the collection and outlive it.
 */
#include <gtest/gtest.h>

#include "counting_element.h"
#include "kxc_auto_ptr.h"
#include "kxc_collection.h"

namespace {

using Log = CountingElement::Log;
using Owning = CKxcCompositeDuplicator<CountingElement>;
using Referring = CKxcDefaultDuplicator<CountingElement>;
using Collection = CKxcAutoPtr<IKxcCollection<CountingElement>>;

template <class D>
Collection make_collection(Log& log, std::initializer_list<const char*> names) {
  Collection c(kxc_create_vector_collection<CountingElement, D>());
  for (const char* name : names) c->add(CountingElement::make(log, name));
  return c;
}

TEST(Collection, IndexesInTheOrderAdded) {
  Log log;
  Collection c = make_collection<Owning>(log, {});
  EXPECT_TRUE(c->is_empty());
  EXPECT_EQ(c->get_first(), nullptr);
  EXPECT_EQ(c->get_at(0), nullptr);
  c->add(CountingElement::make(log, "a"));
  c->add(CountingElement::make(log, "b"));
  // A null element is ignored and takes no index, so the count stays at 2.
  c->add(nullptr);
  EXPECT_FALSE(c->is_empty());
  EXPECT_EQ(c->get_count(), 2u);
  EXPECT_EQ(c->get_first()->name(), "a");
  EXPECT_EQ(c->get_at(1)->name(), "b");
  EXPECT_EQ(c->get_at(2), nullptr);
  EXPECT_EQ(c->get_at(0xFFFFFFFF), nullptr);
}

TEST(Collection, OwningCollectionsEndLastToFirst) {
  Log log;
  Collection c = make_collection<Owning>(log, {"a", "b", "c", "d"});
  c->remove_last();
  EXPECT_EQ(log, Log({"d"}));
  c->remove_all();
  EXPECT_EQ(log, Log({"d", "c", "b", "a"}));
  // Removing from an empty collection does nothing.
  c->remove_last();
  EXPECT_TRUE(c->is_empty());

  Log released;
  make_collection<Owning>(released, {"a", "b", "c"}).reset();
  EXPECT_EQ(released, Log({"c", "b", "a"}));
}

TEST(Collection, ReferringCollectionsEndNothing) {
  Log log;
  CountingElement* a = CountingElement::make(log, "a");
  Collection c(kxc_create_vector_collection<CountingElement, Referring>());
  c->add(a);
  c->remove_all();
  c->add(a);
  c.reset();
  EXPECT_TRUE(log.empty());
  a->release();
}

TEST(Collection, AnElementThatCannotBeStoredIsNotLeft) {
  Log log;
  Collection owning = make_collection<Owning>(log, {"a"});
  CountingElement* b = CountingElement::make(log, "b");
  // Armed only after b is made, because making it allocates too. The owning collection then
  // releases the element it could not store.
  kxc_fail_allocation(1);  // the array's growth
  owning->add(b);
  EXPECT_EQ(owning->get_count(), 1u);
  EXPECT_EQ(log, Log({"b"}));

  Log kept;
  CountingElement* x = CountingElement::make(kept, "x");
  Collection referring = make_collection<Referring>(kept, {});
  kxc_fail_allocation(1);
  referring->add(x);
  EXPECT_TRUE(referring->is_empty());
  EXPECT_TRUE(kept.empty());
  // The referring collection did not release the refused element, so it still belongs to the test.
  x->release();

  int err = 0;
  kxc_fail_allocation(1);
  EXPECT_EQ((kxc_create_vector_collection<CountingElement, Owning>(&err)), nullptr);
  EXPECT_EQ(err, KXC_E_OUT_OF_MEMORY);
}

}  // namespace
