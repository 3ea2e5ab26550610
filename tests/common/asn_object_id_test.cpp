// Object identifiers: validity, the cached count, sub-identifiers,
// comparison, appends, removal and the take operations.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "asn_support.h"
#include "kxc_asn_object_id.h"
#include "support/alloc_failure.h"

namespace {

using namespace asn_test;

// Checks an object identifier that keeps its value as dotted text beside a cached count of the
// sub-identifiers. The tests build identifiers with make_oid, which stores a text unexamined, run
// one operation and compare the remaining text, the status code and the count. For the count,
// recount builds a second identifier from the resulting text, so a cached number that drifted from
// its text shows up. The tests for missing memory arm a failure around a single call and expect
// the text from before it to survive.
TEST(AsnObjectId, WellFormedTexts) {
  struct Row {
    const char* text;
    bool valid;
  };
  const Row rows[] = {
      {"1.3.6.1.2.1.1.1.0", true},
      {"", true},
      {"0", true},
      {"1.0", true},
      {"0.0.0", true},
      {"4294967295", true},
      {"1.3.4294967295", true},
      {"4294967296", false},  // cannot be encoded
      {"1.3.9999999999", false},
      {"1.3.42949672950", false},
      {"1.3.", false},
      {".1.3", false},
      {".", false},
      {"1..3", false},
      {"01.3", false},
      {"1.00", false},
      {"1.3a", false},
      {"1. 3", false},
      {" 1.3", false},
      {"1.3 ", false},
      {"+1.3", false},
      {"-1", false},
  };
  for (const Row& r : rows) {
    // Two routes must agree on each row: parse stores the text and is_valid judges it afterwards,
    // while creation from a text judges first and hands out null for a bad one.
    EXPECT_EQ(make_oid(r.text)->is_valid(), r.valid) << r.text;
    int err = 1;
    Oid made(kxc_create_asn_object_id_from_text(r.text, &err));
    EXPECT_EQ(bool(made), r.valid) << r.text;
    EXPECT_EQ(err, r.valid ? KXC_OK : KXC_E_INVALID_ARG) << r.text;
  }
  int err = 1;
  // A null text counts as the empty identifier, which is well formed, so this succeeds just as the
  // "" row does.
  Oid empty(kxc_create_asn_object_id_from_text(nullptr, &err));
  ASSERT_TRUE(empty);
  EXPECT_EQ(err, KXC_OK);
  EXPECT_EQ(empty->get_length(), 0);
  // Other operations store their text unexamined.
  Oid odd = make_oid("1..x");
  EXPECT_EQ(oid_text(odd.get()), "1..x");
  // An append joins with one dot and leaves both sides as they are, so the trailing dot of "y."
  // stays at the end.
  EXPECT_EQ(odd->append_text("y."), KXC_OK);
  EXPECT_EQ(oid_text(odd.get()), "1..x.y.");
}

TEST(AsnObjectId, SubIdentifiers) {
  Oid oid = make_oid("1.3.6.1");
  EXPECT_EQ(oid->get_length(), 4);
  EXPECT_EQ(oid->append_sub_id(4294967295u), KXC_OK);
  EXPECT_EQ(oid_text(oid.get()), "1.3.6.1.4294967295");
  int err = 1;
  // 4294967295 is a legal sub-identifier and also the value returned on failure. Index 4 really
  // holds it and index 5 lies past the end, so the error code alone tells the two apart.
  EXPECT_EQ(oid->get_at(4, &err), 4294967295u);
  EXPECT_EQ(err, KXC_OK);
  EXPECT_EQ(oid->get_at(5, &err), 0xFFFFFFFFu);
  EXPECT_EQ(err, KXC_E_OUT_OF_RANGE);
  EXPECT_EQ(make_oid("1.3.6.1")->get_at(4, &err), 0xFFFFFFFFu);
  EXPECT_EQ(err, KXC_E_OUT_OF_RANGE);
  Oid empty = make_oid("");
  EXPECT_EQ(empty->get_length(), 0);
  // An empty identifier has an error code of its own; index 0 is not reported as out of range.
  EXPECT_EQ(empty->get_at(0, &err), 0xFFFFFFFFu);
  EXPECT_EQ(err, KXC_E_EMPTY);
  // A number that is not well formed reads as far as it can, clamped.
  EXPECT_EQ(make_oid("1.99999999999")->get_at(1, &err), 4294967295u);
  // Reading stops at the first character that is no digit, so "7x" gives 7. The dots still bound
  // the sub-identifiers.
  EXPECT_EQ(make_oid("1.7x.3")->get_at(1, &err), 7u);

  // As a number, an identifier is its first sub-identifier. The empty one gives 0 with KXC_OK,
  // unlike get_at(0), which reports an error.
  EXPECT_EQ(make_oid("1.3.6")->get_uint32(&err), 1u);
  EXPECT_EQ(err, KXC_OK);
  EXPECT_EQ(make_oid("")->get_uint32(&err), 0u);
  EXPECT_EQ(err, KXC_OK);
  Value v = make_value(0x06);
  EXPECT_EQ(v->set_uint32(77), KXC_OK);
  EXPECT_EQ(text_of(v.get()), "77");
  // The length counts sub-identifiers, not characters: "77" is one.
  EXPECT_EQ(v->get_length(), 1);
}

TEST(AsnObjectId, SubIdentifiersReadInAnyOrder) {
  // Forward, backward, from the end and jumping: every read agrees with the text.
  std::string text;
  std::vector<std::uint32_t> expected;
  for (std::uint32_t i = 0; i < 60; ++i) {
    // The product wraps at 32 bits and scatters the values. Every third one is cut to a single
    // digit and the others may have ten, so the text starts "0.2654435761.1013904226.7" and no
    // position can be worked out from a fixed width.
    std::uint32_t sub_id = (i * 2654435761u) % (i % 3 == 0 ? 10 : 4000000000u);
    expected.push_back(sub_id);
    text += (i == 0 ? "" : ".") + std::to_string(sub_id);
  }
  Oid oid = make_oid(text.c_str());
  std::vector<unsigned> order;
  for (unsigned i = 0; i < 60; ++i) order.push_back(i);
  // The decrement sits in the condition, so the unsigned index runs from 59 down to 0 and the loop
  // ends before a wrapped value is used.
  for (unsigned i = 60; i-- > 0;) order.push_back(i);
  // Jumps between the two ends, then to the middle and its neighbours, so that a read starts from
  // a place found far away as well as close by.
  for (unsigned i : {59u, 0u, 58u, 1u, 30u, 31u, 29u, 45u, 2u, 57u, 0u, 59u, 40u})
    order.push_back(i);
  for (unsigned i : order) {
    int err = 1;
    EXPECT_EQ(oid->get_at(i, &err), expected[i]) << i;
    EXPECT_EQ(err, KXC_OK);
  }
  // A change of the text forgets the place it had found.
  EXPECT_EQ(oid->get_at(40, nullptr), expected[40]);
  EXPECT_EQ(oid->remove_range(0, 1), KXC_OK);
  // Index 40 now names what was at 41. A place remembered from the read before the removal would
  // point into the old text.
  EXPECT_EQ(oid->get_at(40, nullptr), expected[41]);
  EXPECT_EQ(oid->parse("5.6.7"), KXC_OK);
  EXPECT_EQ(oid->get_at(2, nullptr), 7u);
}

// One identifier goes through all the steps in order, and each step builds on the text the last
// one left. Moving or dropping a step can break a later one: remove_prefix_text("3") succeeds
// because the removals leave "1.3" in front and take_first_sub_id then takes the 1.
TEST(AsnObjectId, TheCachedCountFollowsEveryChange) {
  Oid other = make_oid("8.9");
  Oid oid = make_oid("1.3.6.1");
  Value integer = make_value(0x02, "7");
  Value octets = make_value(0x04, "ab");
  struct Step {
    const char* what;
    std::function<int()> run;
  };
  const Step steps[] = {
      {"get_length", [&] { return oid->get_length() == 4 ? KXC_OK : KXC_E_FAIL; }},
      {"append_sub_id", [&] { return oid->append_sub_id(4); }},
      {"append_text", [&] { return oid->append_text("1.2"); }},
      {"append_oid", [&] { return oid->append_oid(other.get()); }},
      {"append_index integer", [&] { return oid->append_index(integer.get(), false); }},
      {"append_index octets", [&] { return oid->append_index(octets.get(), false); }},
      {"append_index_text", [&] { return oid->append_index_text("10.1.2.3", 0x40, true); }},
      {"remove_range middle", [&] { return oid->remove_range(2, 3); }},
      {"remove_range end", [&] { return oid->remove_range(8, KXC_ASN_ALL); }},
      {"take_first_sub_id",
       [&] {
         // The call returns the number it took, so the step passes on the error code instead.
         int err = 0;
         oid->take_first_sub_id(&err);
         return err;
       }},
      {"remove_prefix_text", [&] { return oid->remove_prefix_text("3"); }},
      {"append_oid itself", [&] { return oid->append_oid(oid.get()); }},
      {"set_index", [&] { return oid->set_index(octets.get(), false); }},
      {"copy_from", [&] { return oid->copy_from(other.get()); }},
      {"parse", [&] { return oid->parse("1.2.3.4.5"); }},
      {"set_uint32", [&] { return oid->set_uint32(12); }},
      {"set_octets",
       [&] { return oid->set_octets(reinterpret_cast<const unsigned char*>("4.5"), 3); }},
      {"clear",
       [&] {
         oid->clear();
         return KXC_OK;
       }},
      {"append to empty", [&] { return oid->append_oid(other.get()); }},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(s.run(), KXC_OK) << s.what;
    // Checked after each step, so a wrong count is blamed on the operation that caused it and not
    // on a later one.
    EXPECT_EQ(oid->get_length(), recount(oid.get())) << s.what << ": " << oid_text(oid.get());
  }
  // The clear left nothing, so the last append gives the other text alone, with no dot in front.
  EXPECT_EQ(oid_text(oid.get()), "8.9");
}

TEST(AsnObjectId, CompareInCharacterOrder) {
  struct Row {
    const char* mine;
    const char* theirs;
    int order;
  };
  // The order comes from the first differing character: "1.3.6.1.10" is before "1.3.6.1.9" because
  // '1' is less than '9'. A prefix relation needs the shorter text to end where a sub-identifier
  // ends, so "1.3.6" is merely before "1.3.61" although its characters begin it.
  const Row rows[] = {
      {"1.3.6.1.2.1", "1.3.6.1", KXC_OID_HAS_PREFIX},
      {"1.3.6.1", "1.3.6.1.2.1", KXC_OID_PREFIX_OF_OTHER},
      {"1.3.6.1", "1.3.6.1", KXC_OID_EQUAL},
      {"1.3.6.1.10", "1.3.6.1.9", KXC_OID_BEFORE},  // characters, not numbers
      {"1.3.6.2", "1.3.6.1.5", KXC_OID_AFTER},
      {"1.3.6", "1.3.61", KXC_OID_BEFORE},  // no prefix relation
      {"1.3.61", "1.3.6", KXC_OID_AFTER},
      {"", "1.3", KXC_OID_BEFORE},  // the empty one is no prefix
      {"1.3", "", KXC_OID_AFTER},
      {"", "", KXC_OID_EQUAL},
  };
  for (const Row& r : rows) {
    int err = 1;
    EXPECT_EQ(make_oid(r.mine)->compare_text(r.theirs, &err), r.order) << r.mine << " " << r.theirs;
    EXPECT_EQ(err, KXC_OK);
    Oid other = make_oid(r.theirs);
    EXPECT_EQ(make_oid(r.mine)->compare(other.get(), &err), r.order) << r.mine << " " << r.theirs;
  }
  int err = 0;
  // Null is refused with -1 and an error code, whereas an empty text is an ordinary operand, as
  // the rows above show.
  EXPECT_EQ(make_oid("1.3")->compare_text(nullptr, &err), -1);
  EXPECT_EQ(err, KXC_E_INVALID_ARG);
  // Cleared again, so that the second check cannot pass on the code left by the first call.
  err = 0;
  EXPECT_EQ(make_oid("1.3")->compare(nullptr, &err), -1);
  EXPECT_EQ(err, KXC_E_INVALID_ARG);

  // Equality is that of the texts: 6 and 06 are the same number but not the same identifier.
  EXPECT_FALSE(make_oid("1.3.6")->equals(make_oid("1.3.06").get()));
  EXPECT_TRUE(make_oid("1.3.6")->equals(make_oid("1.3.6").get()));
}

TEST(AsnObjectId, RemovePrefix) {
  struct Row {
    const char* oid;
    const char* prefix;
    int rc;
    const char* left;
  };
  const Row rows[] = {
      {"1.3.6.1.2", "1.3.6", KXC_OK, "1.2"},
      {"1.3.61.2", "1.3.6", KXC_E_INVALID_ARG, "1.3.61.2"},
      {"1.3.6.1.2.1.25.3.2.1.2.1", "1.3.6.1.2.1.25.3.2.1.2", KXC_OK, "1"},
      {"1.3.6", "1.3.6", KXC_OK, ""},
      {"1.3", "1.3.6", KXC_E_INVALID_ARG, "1.3"},
      {"1.3.6", "1.4", KXC_E_INVALID_ARG, "1.3.6"},
      {"1.3.6", "", KXC_E_INVALID_ARG, "1.3.6"},
  };
  for (const Row& r : rows) {
    Oid oid = make_oid(r.oid);
    EXPECT_EQ(oid->remove_prefix_text(r.prefix), r.rc) << r.oid << " - " << r.prefix;
    EXPECT_EQ(oid_text(oid.get()), r.left);
    // The first identifier may have lost its prefix already, so the overload taking an identifier
    // gets a fresh one.
    Oid again = make_oid(r.oid);
    EXPECT_EQ(again->remove_prefix(make_oid(r.prefix).get()), r.rc);
    EXPECT_EQ(oid_text(again.get()), r.left);
  }
  EXPECT_EQ(make_oid("1.3")->remove_prefix_text(nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(make_oid("1.3")->remove_prefix(nullptr), KXC_E_INVALID_ARG);
}

TEST(AsnObjectId, RemoveRange) {
  struct Row {
    const char* oid;
    unsigned start;
    unsigned count;
    int rc;
    const char* left;
  };
  // The start must name an existing sub-identifier, even when the count is 0, which is why ("", 0,
  // 0) is refused. A count that reaches past the end is cut to what is left. With start 3 and
  // count 0xFFFFFFFE a 32-bit sum would be 1, below the start, so the limit cannot rest on a plain
  // sum.
  const Row rows[] = {
      {"1.3.6.1", 1, 1, KXC_OK, "1.6.1"},
      {"1.3.6.1", 0, 2, KXC_OK, "6.1"},
      {"1.3.6.1", 2, KXC_ASN_ALL, KXC_OK, "1.3"},
      {"1.3.6.1", 3, 1, KXC_OK, "1.3.6"},
      {"1.3.6.1", 2, 2, KXC_OK, "1.3"},  // exactly to the end
      {"1.3.6.1", 2, 9, KXC_OK, "1.3"},
      {"1.3.6.1", 1, 0xFFFFFFFE, KXC_OK, "1"},  // start + count wraps
      {"1.3.6.1", 3, 0xFFFFFFFE, KXC_OK, "1.3.6"},
      {"1.3.6.1", 0, 4, KXC_OK, ""},
      {"1.3.6.1", 0, KXC_ASN_ALL, KXC_OK, ""},
      {"1.3.6.1", 1, 0, KXC_OK, "1.3.6.1"},
      {"1.3.6.1", 4, 1, KXC_E_INVALID_ARG, "1.3.6.1"},
      {"1.3.6.1", 0xFFFFFFFF, 1, KXC_E_INVALID_ARG, "1.3.6.1"},
      {"1.3.6.1", 0xFFFFFFFF, 0xFFFFFFFF, KXC_E_INVALID_ARG, "1.3.6.1"},
      {"", 0, 0, KXC_E_INVALID_ARG, ""},
      {"", 0, 1, KXC_E_INVALID_ARG, ""},
      {"5", 0, 1, KXC_OK, ""},
  };
  for (const Row& r : rows) {
    Oid oid = make_oid(r.oid);
    EXPECT_EQ(oid->remove_range(r.start, r.count), r.rc)
        << r.oid << " " << r.start << "," << r.count;
    EXPECT_EQ(oid_text(oid.get()), r.left) << r.oid << " " << r.start << "," << r.count;
    EXPECT_EQ(oid->get_length(), recount(oid.get()));
  }
}

// Texts stored unchecked may hold empty sub-identifiers. Whatever is removed,
// the count stays the text's, and a sub-identifier past the end is none.
TEST(AsnObjectId, EmptySubIdentifiersCountAsTheTextSays) {
  Oid oid = make_oid("1.");
  // The dot separates "1" from an empty sub-identifier, hence two.
  EXPECT_EQ(oid->get_length(), 2);
  ASSERT_EQ(oid->remove_range(0, 1), KXC_OK);
  EXPECT_EQ(oid_text(oid.get()), "");
  // Removing one of two does not leave one here. What remains is the empty text, which counts as
  // none, so the count goes from 2 to 0.
  EXPECT_EQ(oid->get_length(), 0);
  ASSERT_EQ(oid->append_sub_id(7), KXC_OK);
  // A count left at 1 would have put a dot before the 7.
  EXPECT_EQ(oid_text(oid.get()), "7");
  EXPECT_EQ(oid->get_length(), 1);
  int err = 0;
  EXPECT_EQ(oid->get_at(1, &err), 0xFFFFFFFFu);
  EXPECT_EQ(err, KXC_E_OUT_OF_RANGE);
  Oid prefix(oid->take_prefix(1, &err));
  ASSERT_TRUE(prefix);
  EXPECT_EQ(oid_text(prefix.get()), "7");
  EXPECT_EQ(oid_text(oid.get()), "");

  struct Row {
    const char* oid;
    unsigned start;
    unsigned count;
    const char* left;
  };
  // The expected texts follow from the dots that remain. "..", for instance, holds three empty
  // sub-identifiers, and removing the last leaves ".", which holds two. "1.3." without its first
  // two leaves the empty text, so its count falls from 3 to 0.
  const Row rows[] = {
      {".", 0, 1, ""},    {".", 1, 1, ""},    {".5", 0, 1, "5"},     {".5", 1, 1, ""},
      {"5..", 1, 9, "5"}, {"..", 2, 1, "."},  {"..", 0, 2, ""},      {"1..3", 1, 1, "1.3"},
      {"1.", 1, 1, "1"},  {"1.3.", 0, 2, ""}, {"1.3.", 2, 1, "1.3"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.oid) + " " + std::to_string(r.start) + "," +
                 std::to_string(r.count));
    Oid o = make_oid(r.oid);
    EXPECT_EQ(o->remove_range(r.start, r.count), KXC_OK);
    EXPECT_EQ(oid_text(o.get()), r.left);
    EXPECT_EQ(o->get_length(), recount(o.get()));
    // n is the first index past the end. Asking for n + 1 sub-identifiers below must therefore
    // hand out the whole text and no more.
    auto n = static_cast<unsigned>(o->get_length());
    EXPECT_EQ(o->get_at(n, &err), 0xFFFFFFFFu);
    EXPECT_EQ(err, n == 0 ? KXC_E_EMPTY : KXC_E_OUT_OF_RANGE);
    Buffer text(o->take_prefix_text(n + 1, &err));
    ASSERT_TRUE(text);
    EXPECT_EQ(text_of(text.get()), r.left);
  }
}

TEST(AsnObjectId, TakePrefixes) {
  struct Row {
    unsigned n;
    const char* taken;
    const char* left;
  };
  const Row rows[] = {{2, "1.3", "6.1"},
                      {4, "1.3.6.1", ""},
                      {9, "1.3.6.1", ""},
                      {0, "", "1.3.6.1"},
                      {1, "1", "3.6.1"}};
  for (const Row& r : rows) {
    Oid oid = make_oid("1.3.6.1");
    int err = 1;
    Buffer text(oid->take_prefix_text(r.n, &err));
    ASSERT_TRUE(text);
    EXPECT_EQ(err, KXC_OK);
    EXPECT_EQ(text_of(text.get()), r.taken);
    EXPECT_EQ(oid_text(oid.get()), r.left);

    Oid again = make_oid("1.3.6.1");
    Oid prefix(again->take_prefix(r.n, &err));
    ASSERT_TRUE(prefix);
    EXPECT_EQ(oid_text(prefix.get()), r.taken);
    EXPECT_EQ(prefix->get_length(), recount(prefix.get()));
    EXPECT_EQ(oid_text(again.get()), r.left);

    Oid into = make_oid("1.3.6.1");
    Oid target = make_oid("9.9.9");
    EXPECT_EQ(into->take_prefix_into(target.get(), r.n), KXC_OK);
    EXPECT_EQ(oid_text(target.get()), r.taken);  // replaced, not appended
    EXPECT_EQ(oid_text(into.get()), r.left);
  }
  Oid oid = make_oid("1.3");
  // A null target is refused before anything is removed, so the text is still whole after both
  // calls.
  EXPECT_EQ(oid->take_prefix_into(nullptr, 1), KXC_E_INVALID_ARG);
  EXPECT_EQ(oid->take_prefix_text_into(nullptr, 1), KXC_E_INVALID_ARG);
  EXPECT_EQ(oid_text(oid.get()), "1.3");
  // The empty identifier hands out empty prefixes.
  Oid empty = make_oid("");
  int err = 1;
  Buffer nothing(empty->take_prefix_text(0, &err));
  EXPECT_EQ(err, KXC_OK);

  Oid first = make_oid("5.1");
  EXPECT_EQ(first->take_first_sub_id(&err), 5u);
  EXPECT_EQ(err, KXC_OK);
  EXPECT_EQ(oid_text(first.get()), "1");
  // Taking the last one succeeds and leaves the identifier empty; it is the next call that fails.
  EXPECT_EQ(first->take_first_sub_id(&err), 1u);
  EXPECT_EQ(first->take_first_sub_id(&err), 0xFFFFFFFFu);
  EXPECT_EQ(err, KXC_E_EMPTY);
}

TEST(AsnObjectId, TakingWithoutMemoryRemovesNothing) {
  testsupport::each_allocation_failure([](testsupport::AllocationFailure& f) {
    Oid oid = make_oid("1.3.6.1");
    int err = 1;
    // Armed after the identifier is built and disarmed before the checks, which make strings of
    // their own, so the failure can strike nothing but the call under test. disarm tells whether
    // it did.
    f.arm();
    IKxcAsnObjectID* prefix = oid->take_prefix(2, &err);
    if (f.disarm()) {
      EXPECT_EQ(prefix, nullptr);
      EXPECT_EQ(err, KXC_E_OUT_OF_MEMORY);
      EXPECT_EQ(oid_text(oid.get()), "1.3.6.1");
    } else {
      EXPECT_EQ(oid_text(oid.get()), "6.1");
    }
    // The prefix belongs to the caller, who must release it; on failure there is none.
    if (prefix != nullptr) prefix->release();
  });
  testsupport::each_allocation_failure([](testsupport::AllocationFailure& f) {
    Oid oid = make_oid("1.3.6.1");
    int err = 1;
    f.arm();
    IKxcStringBuffer<char>* prefix = oid->take_prefix_text(2, &err);
    if (f.disarm()) {
      EXPECT_EQ(prefix, nullptr);
      EXPECT_EQ(err, KXC_E_OUT_OF_MEMORY);
      EXPECT_EQ(oid_text(oid.get()), "1.3.6.1");
    }
    if (prefix != nullptr) prefix->release();
  });
}

TEST(AsnObjectId, Appends) {
  Oid oid = make_oid("");
  EXPECT_EQ(oid->append_sub_id(7), KXC_OK);
  EXPECT_EQ(oid_text(oid.get()), "7");
  // A null or empty text appends nothing, not even a dot, and succeeds. A null identifier, below,
  // is an error.
  EXPECT_EQ(oid->append_text(nullptr), KXC_OK);
  EXPECT_EQ(oid->append_text(""), KXC_OK);
  EXPECT_EQ(oid->append_text("4.1"), KXC_OK);
  EXPECT_EQ(oid_text(oid.get()), "7.4.1");
  EXPECT_EQ(oid->append_oid(make_oid("").get()), KXC_OK);
  EXPECT_EQ(oid->append_oid(nullptr), KXC_E_INVALID_ARG);
  // The source here is the very text being extended, so the append must take the old three
  // sub-identifiers and not chase its own growing end.
  EXPECT_EQ(oid->append_oid(oid.get()), KXC_OK);
  EXPECT_EQ(oid_text(oid.get()), "7.4.1.7.4.1");
  EXPECT_EQ(oid->get_length(), 6);
  EXPECT_EQ(oid->append_text(oid_text(oid.get()).c_str()), KXC_OK);
  EXPECT_EQ(oid->get_length(), 12);
}

// Texts of 63 and 1023 characters fill their blocks, so the next append grows.
TEST(AsnObjectId, AnAppendThatCannotGrowChangesNothing) {
  for (unsigned length : {63u, 1023u, 1500u}) {
    std::string text = "1";
    while (text.size() + 2 <= length) text += ".1";
    // The pairs give odd lengths: 63 is 1 + 31 * 2. For 1500 they stop at 1499 and this digit
    // turns the last sub-identifier into 11.
    if (text.size() < length) text += "1";
    ASSERT_EQ(text.size(), length);
    Oid tail = make_oid("2.3");
    Value octets = make_value(0x04, "abcdefgh");
    const struct {
      const char* what;
      std::function<int(IKxcAsnObjectID*)> run;
    } appends[] = {
        {"append_sub_id", [](IKxcAsnObjectID* o) { return o->append_sub_id(4294967295u); }},
        {"append_text", [](IKxcAsnObjectID* o) { return o->append_text("5.6.7"); }},
        {"append_oid", [&](IKxcAsnObjectID* o) { return o->append_oid(tail.get()); }},
        {"append_index", [&](IKxcAsnObjectID* o) { return o->append_index(octets.get(), false); }},
        {"set_uint32", [](IKxcAsnObjectID* o) { return o->set_uint32(4294967295u); }},
    };
    for (const auto& a : appends) {
      // The number of failures met is kept, because a run in which no allocation failed would not
      // have tested the recovery at all.
      unsigned failures =
          testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
            Oid oid = make_oid(text.c_str());
            // set_uint32 replaces the text, so it starts from an empty identifier rather than a
            // full one.
            if (std::string(a.what) == "set_uint32") oid->clear();
            const std::string before = oid_text(oid.get());
            // Read before the call, so that a failed append has a known count to preserve.
            int count = oid->get_length();
            f.arm();
            int rc = a.run(oid.get());
            if (f.disarm()) {
              EXPECT_EQ(rc, KXC_E_OUT_OF_MEMORY) << a.what << " " << length;
              EXPECT_EQ(oid_text(oid.get()), before) << a.what << " " << length;
              EXPECT_EQ(oid->get_length(), count) << a.what;
            } else {
              EXPECT_EQ(rc, KXC_OK) << a.what;
              EXPECT_EQ(oid->get_length(), recount(oid.get())) << a.what;
            }
          });
      // The number's text lives in the identifier itself: nothing to fail.
      EXPECT_EQ(failures > 0, std::string(a.what) != "set_uint32") << a.what << " " << length;
    }
  }
}

TEST(AsnObjectId, ReplacingTheTextWithoutMemoryKeepsTheOldOne) {
  // A single number of 100 digits is not well formed, but these operations store it unexamined,
  // and it is long enough to need memory.
  std::string longer(100, '7');
  Oid source = make_oid(longer.c_str());
  const struct {
    const char* what;
    std::function<int(IKxcAsnObjectID*)> run;
  } replaces[] = {
      {"parse", [&](IKxcAsnObjectID* o) { return o->parse(longer.c_str()); }},
      {"copy_from", [&](IKxcAsnObjectID* o) { return o->copy_from(source.get()); }},
      {"set_octets",
       [&](IKxcAsnObjectID* o) {
         return o->set_octets(reinterpret_cast<const unsigned char*>(longer.data()), 100);
       }},
  };
  for (const auto& r : replaces) {
    Oid oid = make_oid("1.3.6");
    testsupport::AllocationFailure f(1);
    f.arm();
    EXPECT_EQ(r.run(oid.get()), KXC_E_OUT_OF_MEMORY) << r.what;
    // Shows that the failure really struck; otherwise the old text might have survived for some
    // other reason.
    EXPECT_TRUE(f.disarm());
    EXPECT_EQ(oid_text(oid.get()), "1.3.6") << r.what;
    EXPECT_EQ(oid->get_length(), 3);
  }
}

TEST(AsnObjectId, ValueOperations) {
  Oid oid = make_oid("1.3.6");
  int err = 1;
  int length = 0;
  const unsigned char* chars = oid->get_octets(&length, &err);
  // The octets are the characters of the dotted text, so the length is 5 here while get_length
  // counts 3.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chars), length), "1.3.6");
  EXPECT_EQ(oid->get_octets(nullptr, &err), nullptr);
  EXPECT_EQ(err, KXC_E_INVALID_ARG);
  EXPECT_NE(make_oid("")->get_octets(&length, &err), nullptr);  // never null
  EXPECT_EQ(length, 0);
  // Null octets are refused, whereas a null text given to parse below empties the identifier.
  EXPECT_EQ(oid->set_octets(nullptr, 3), KXC_E_INVALID_ARG);
  // As an index, the three sub-identifiers are preceded by their count, which makes four. Passing
  // true leaves the count out.
  EXPECT_EQ(oid->get_index_length(false), 4);
  EXPECT_EQ(oid->get_index_length(true), 3);
  IKxcAsnValue* as_value = oid.get();
  EXPECT_EQ(as_value->get_object_id(), oid.get());
  EXPECT_EQ(oid->parse(nullptr), KXC_OK);
  EXPECT_EQ(oid->get_length(), 0);
  // The source is a temporary that is gone after this line, so the checks below hold only if the
  // copy has a text of its own.
  Oid copy(make_oid("2.5")->clone(&err));
  EXPECT_EQ(err, KXC_OK);
  EXPECT_EQ(oid_text(copy.get()), "2.5");
  EXPECT_EQ(copy->get_length(), 2);
}

}  // namespace
