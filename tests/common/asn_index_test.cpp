// Values as table indexes: the index form of every class, implied and not,
// read back out of an instance identifier, with its errors.
#include <gtest/gtest.h>

#include <string>

#include "asn_support.h"
#include "kxc_asn_object_id.h"
#include "support/alloc_failure.h"

namespace {

using namespace asn_test;

// One case of the table below: a value of class tag, given as text, and the dotted index it must
// turn into. A single row drives writing and reading in both directions, so adding a row covers
// appending, writing alone, parsing from text, taking and reading.
struct IndexRow {
  int tag;
  const char* value;
  bool implied;
  const char* index;
};

const IndexRow kIndexRows[] = {
    {0x02, "7", false, "7"},
    {0x02, "7", true, "7"},
    {0x02, "-1", false, "4294967295"},
    {0x42, "4294967295", false, "4294967295"},
    {0x41, "9", true, "9"},
    {0x43, "100", false, "100"},
    {0x04, "ab", false, "2.97.98"},
    {0x04, "ab", true, "97.98"},
    {0x04, "", false, "0"},
    {0x04, "", true, ""},
    {0x44, "ab", false, "2.97.98"},
    {0x40, "10.1.2.3", false, "4.10.1.2.3"},
    {0x40, "10.1.2.3", true, "10.1.2.3"},
    {0x48, "fe80:0:0:0:0:0:0:1", false, "16.254.128.0.0.0.0.0.0.0.0.0.0.0.0.0.1"},
    {0x48, "fe80:0:0:0:0:0:0:1", true, "254.128.0.0.0.0.0.0.0.0.0.0.0.0.0.1"},
    {0xFF02, "10.1.2.3/161", false, "1.6.10.1.2.3.0.161"},
    {0xFF02, "10.1.2.3/161", true, "1.10.1.2.3.0.161"},
    {0xFF03, "00000001:0a0b0c0d0e0f/4008", false, "5.12.0.0.0.1.10.11.12.13.14.15.64.8"},
    {0xFF03, "00000001:0a0b0c0d0e0f/4008", true, "5.0.0.0.1.10.11.12.13.14.15.64.8"},
    {0x06, "1.3.6", false, "3.1.3.6"},
    {0x06, "1.3.6", true, "1.3.6"},
    {0x06, "", false, "0"},
};

// Puts a dot between the parts only when both have text, so an empty index adds no stray dot: "9"
// with "" stays "9", and "" with "77" is "77".
std::string joined(const char* head, const char* tail) {
  std::string text = head;
  if (*tail != 0) text += std::string(text.empty() ? "" : ".") + tail;
  return text;
}

TEST(AsnIndex, EveryClassWritesAndReadsItsForm) {
  for (const IndexRow& r : kIndexRows) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << r.tag << " " << r.value << " implied " << r.implied);
    Value value = make_value(r.tag, r.value);
    // The expected length comes from parsing the index text, so the table needs no separate count
    // that could drift from it.
    int length = make_oid(r.index)->get_length();
    EXPECT_EQ(value->get_index_length(r.implied), length);

    // Appended after a column, written alone, and through the identifier.
    Oid column = make_oid("1.3.6.1.4.1");
    EXPECT_EQ(value->append_index_to(column.get(), r.implied), KXC_OK);
    EXPECT_EQ(oid_text(column.get()), joined("1.3.6.1.4.1", r.index));
    EXPECT_EQ(column->get_length(), recount(column.get()));
    // Starts from 9.9 so that a write that appended instead of replacing would show up in the
    // text.
    Oid alone = make_oid("9.9");
    EXPECT_EQ(value->write_index_to(alone.get(), r.implied), KXC_OK);
    EXPECT_EQ(oid_text(alone.get()), r.index);
    Oid set = make_oid("9.9");
    EXPECT_EQ(set->set_index(value.get(), r.implied), KXC_OK);
    EXPECT_EQ(oid_text(set.get()), r.index);
    Oid by_text = make_oid("9");
    EXPECT_EQ(by_text->append_index_text(r.value, r.tag, r.implied), KXC_OK);
    EXPECT_EQ(oid_text(by_text.get()), joined("9", r.index));

    // Read back with a further index behind it: an implied variable-length
    // value is told how many elements it takes.
    Oid instance = make_oid(joined(r.index, "77").c_str());
    // An implied octet string or identifier carries no count of its own, so with KXC_ASN_ALL it
    // would swallow the trailing 77 as well. The implied empty string passes 0 here and must leave
    // 77 in place.
    unsigned count = r.implied ? static_cast<unsigned>(value->get_length()) : KXC_ASN_ALL;
    Value read = make_value(r.tag);
    EXPECT_EQ(read->read_index_from(instance.get(), r.implied, count), KXC_OK);
    EXPECT_TRUE(read->equals(value.get())) << text_of(read.get());
    int err = 1;
    Value taken(instance->take_index_value(r.tag, &err, r.implied, count));
    EXPECT_EQ(err, KXC_OK);
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->equals(value.get())) << text_of(taken.get());
    // Taking removes exactly the elements of the index, so the next index of a composite key is
    // now at the front.
    EXPECT_EQ(oid_text(instance.get()), "77");

    // Read alone, all that remains; nothing is removed.
    Oid whole = make_oid(r.index);
    Value all(whole->read_index_value(r.tag, &err, r.implied));
    // An empty identifier is still a valid implied empty octet string, so the 0x04 row with an
    // empty index must read back as KXC_OK.
    EXPECT_EQ(err, r.index[0] == 0 && r.tag != 0x04 && r.tag != 0x06 ? KXC_E_EMPTY : KXC_OK);
    if (all) {
      EXPECT_TRUE(all->equals(value.get())) << text_of(all.get());
    }
    EXPECT_EQ(oid_text(whole.get()), r.index);
  }
}

TEST(AsnIndex, ValuesWithoutAnIndexForm) {
  // These tags are refused in both directions. The identifier must still be 5.6 after the four
  // calls, including set_index, which replaces the content when it succeeds.
  for (int tag : {0x05, 0x46, 0x80, 0x81, 0x82}) {
    Value v = make_value(tag);
    Oid oid = make_oid("5.6");
    EXPECT_EQ(oid->append_index(v.get(), false), KXC_E_NOT_SUPPORTED);
    EXPECT_EQ(oid->set_index(v.get(), true), KXC_E_NOT_SUPPORTED);
    EXPECT_EQ(oid->read_index_into(v.get(), false), KXC_E_NOT_SUPPORTED);
    EXPECT_EQ(oid->take_index_into(v.get(), false, KXC_ASN_ALL), KXC_E_NOT_SUPPORTED);
    EXPECT_EQ(oid_text(oid.get()), "5.6");
    // A length of 1 for 0x46 does not mean that it can be used as an index: the calls above refuse
    // it all the same. The other tags here report 0.
    EXPECT_EQ(v->get_index_length(false), tag == 0x46 ? 1 : 0);
    EXPECT_EQ(v->get_index_length(true), tag == 0x46 ? 1 : 0);
  }
  Oid oid = make_oid("5.6");
  EXPECT_EQ(oid->append_index(nullptr, false), KXC_E_INVALID_ARG);
  EXPECT_EQ(oid->set_index(nullptr, false), KXC_E_INVALID_ARG);
  EXPECT_EQ(oid->take_index_into(nullptr, false, 1), KXC_E_INVALID_ARG);
  EXPECT_EQ(oid->read_index_into(nullptr, false), KXC_E_INVALID_ARG);
  EXPECT_EQ(oid->append_index_text(nullptr, 0x02, false), KXC_E_INVALID_ARG);
  // An unknown tag and a text that its class cannot parse give the same code as a null pointer,
  // and the identifier checked below stays 5.6.
  EXPECT_EQ(oid->append_index_text("1", 0x03, false), KXC_E_INVALID_ARG);
  EXPECT_EQ(oid->append_index_text("1.2", 0x40, false), KXC_E_INVALID_ARG);  // parse refuses
  EXPECT_EQ(oid_text(oid.get()), "5.6");
  for (int tag : {0x02, 0x04, 0x06, 0x40, 0xFF02}) {
    Value v = make_value(tag);
    EXPECT_EQ(v->append_index_to(nullptr, false), KXC_E_INVALID_ARG);
    EXPECT_EQ(v->write_index_to(nullptr, false), KXC_E_INVALID_ARG);
    EXPECT_EQ(v->read_index_from(nullptr, false, KXC_ASN_ALL), KXC_E_INVALID_ARG);
  }
}

TEST(AsnIndex, ReadErrorsLeaveTheIdentifierUnchanged) {
  struct Row {
    int tag;
    bool implied;
    const char* oid;
    unsigned count;
    int rc;
  };
  const Row rows[] = {
      {0x02, false, "", KXC_ASN_ALL, KXC_E_EMPTY},
      {0x42, true, "", KXC_ASN_ALL, KXC_E_EMPTY},
      {0x04, false, "", KXC_ASN_ALL, KXC_E_EMPTY},
      {0x04, false, "3.97.98", KXC_ASN_ALL, KXC_E_VALUE_RANGE},  // longer than what follows
      {0x04, false, "5.97.98", KXC_ASN_ALL, KXC_E_VALUE_RANGE},
      {0x04, false, "2.97.300", KXC_ASN_ALL, KXC_E_VALUE_RANGE},
      {0x04, true, "97.256", KXC_ASN_ALL, KXC_E_VALUE_RANGE},
      {0x44, false, "4294967295.1", KXC_ASN_ALL, KXC_E_VALUE_RANGE},
      {0x40, false, "", KXC_ASN_ALL, KXC_E_VALUE_RANGE},  // its length read fails as a range
      {0x40, false, "5.10.1.2.3", KXC_ASN_ALL, KXC_E_VALUE_RANGE},
      {0x40, false, "4.10.1.2", KXC_ASN_ALL, KXC_E_OUT_OF_RANGE},
      {0x40, false, "4.10.1.2.256", KXC_ASN_ALL, KXC_E_VALUE_RANGE},
      {0x40, true, "", KXC_ASN_ALL, KXC_E_EMPTY},
      {0x40, true, "10.1.2", KXC_ASN_ALL, KXC_E_OUT_OF_RANGE},
      {0x48, false, "", KXC_ASN_ALL, KXC_E_VALUE_RANGE},
      {0x48, false, "4.1.2.3.4", KXC_ASN_ALL, KXC_E_VALUE_RANGE},
      {0x48, true, "1.2.3", KXC_ASN_ALL, KXC_E_OUT_OF_RANGE},
      {0xFF02, false, "", KXC_ASN_ALL, KXC_E_EMPTY},
      {0xFF02, false, "2.6.10.1.2.3.0.161", KXC_ASN_ALL, KXC_E_VALUE_RANGE},  // wrong domain
      {0xFF02, false, "1", KXC_ASN_ALL, KXC_E_OUT_OF_RANGE},
      {0xFF02, false, "1.4.10.1.2.3", KXC_ASN_ALL, KXC_E_VALUE_RANGE},
      {0xFF02, true, "1.10.1.2.3.0", KXC_ASN_ALL, KXC_E_OUT_OF_RANGE},
      {0xFF02, true, "1.10.1.2.3.0.300", KXC_ASN_ALL, KXC_E_VALUE_RANGE},
      {0xFF03, false, "1.12.0.0.0.1.10.11.12.13.14.15.64.8", KXC_ASN_ALL, KXC_E_VALUE_RANGE},
      {0xFF03, false, "5.6.0.0.0.1.10.11.12.13.14.15.64.8", KXC_ASN_ALL, KXC_E_VALUE_RANGE},
      {0xFF03, true, "5.0.0.0.1", KXC_ASN_ALL, KXC_E_OUT_OF_RANGE},
      {0x06, false, "", KXC_ASN_ALL, KXC_E_EMPTY},
      {0x06, false, "5.1.2", KXC_ASN_ALL, KXC_E_VALUE_RANGE},
      {0x06, true, "1.2", 5, KXC_E_OUT_OF_RANGE},  // an implied count is not cut down
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << r.tag << " implied " << r.implied << " '" << r.oid << "'");
    Oid oid = make_oid(r.oid);
    Value v = make_value(r.tag);
    EXPECT_EQ(oid->take_index_into(v.get(), r.implied, r.count), r.rc);
    // A take that fails must remove nothing, not even a count or domain number it has already
    // read, so a caller can try another class on the same identifier.
    EXPECT_EQ(oid_text(oid.get()), r.oid);
    int err = 1;
    EXPECT_EQ(oid->take_index_value(r.tag, &err, r.implied, r.count), nullptr);
    EXPECT_EQ(err, r.rc);
    // read_index_value is called without a count here, so it is comparable only with rows that ask
    // for all elements.
    if (r.count == KXC_ASN_ALL) {
      EXPECT_EQ(oid->read_index_value(r.tag, &err, r.implied), nullptr);
      EXPECT_EQ(err, r.rc);
    }
    EXPECT_EQ(oid_text(oid.get()), r.oid);
  }
  // An Integer read from nothing is left at all ones.
  Value i = make_value(0x02, "5");
  // The promise to leave things unchanged covers the identifier and not the target: this value
  // held 5 before the failed read.
  EXPECT_EQ(i->read_index_from(make_oid("").get(), false, KXC_ASN_ALL), KXC_E_EMPTY);
  EXPECT_EQ(i->get_int32(), -1);
}

TEST(AsnIndex, ImpliedCountsOfVariableLengthValues) {
  Oid oid = make_oid("97.98.99.100");
  int err = 1;
  Value two(oid->take_index_value(0x04, &err, true, 2));
  EXPECT_EQ(bytes_of(two.get()), "ab");
  EXPECT_EQ(oid_text(oid.get()), "99.100");
  Value rest(oid->take_index_value(0x04, &err, true, 9));  // cut down to what remains
  EXPECT_EQ(bytes_of(rest.get()), "cd");
  EXPECT_EQ(oid_text(oid.get()), "");
  // A count of 0 is a valid request for an empty string, not an error, even though an element is
  // available.
  Value nothing(make_oid("5")->take_index_value(0x04, &err, true, 0));
  EXPECT_EQ(err, KXC_OK);
  EXPECT_EQ(nothing->get_length(), 0);
  // Implied empty string taken from the empty identifier: nothing to remove.
  EXPECT_EQ(make_oid("")->take_index_into(make_value(0x04).get(), true, KXC_ASN_ALL),
            KXC_E_INVALID_ARG);

  Oid sub_ids = make_oid("1.3.6.9");
  // The count is in sub-identifiers, so 3 takes 1.3.6 and leaves 9. Asking for more than remain is
  // an error for this class, while the octet string above is cut down.
  Value three(sub_ids->take_index_value(0x06, &err, true, 3));
  EXPECT_EQ(text_of(three.get()), "1.3.6");
  EXPECT_EQ(oid_text(sub_ids.get()), "9");
}

// What is removed is what the value read, not the count the caller gave.
TEST(AsnIndex, TakingRemovesWhatTheValueRead) {
  struct Row {
    int tag;
    const char* oid;
    unsigned count;
    const char* left;
  };
  // Fixed-size classes ignore the count: 0x40 takes four elements whether told 2 or 9, 0x02 takes
  // one, and 0xFF02 takes seven (domain, four address bytes, two port bytes) although told 3. The
  // octet string does follow its count, so 2 removes 97.98.
  const Row rows[] = {
      {0x40, "10.1.2.3.7", 2, "7"}, {0x40, "10.1.2.3.7", 9, "7"},
      {0x02, "5.6.7", 2, "6.7"},    {0xFF02, "1.10.1.2.3.0.161.7", 3, "7"},
      {0x04, "97.98.7", 2, "7"},
  };
  for (const Row& r : rows) {
    Oid oid = make_oid(r.oid);
    Value v = make_value(r.tag);
    EXPECT_EQ(oid->take_index_into(v.get(), true, r.count), KXC_OK) << r.oid;
    EXPECT_EQ(oid_text(oid.get()), r.left) << r.oid;
  }
}

TEST(AsnIndex, TableInstances) {
  // hrStorageType of storage 7: the column prefix off, then the index.
  Oid instance = make_oid("1.3.6.1.2.1.25.2.3.1.3.7");
  EXPECT_EQ(instance->remove_prefix_text("1.3.6.1.2.1.25.2.3.1.3"), KXC_OK);
  int err = 1;
  Value row(instance->take_index_value(0x02, &err, false, KXC_ASN_ALL));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->get_int32(), 7);
  EXPECT_EQ(instance->get_length(), 0);

  // A composite index: an octet string, then a UDP address declared IMPLIED.
  Oid built = make_oid("1.3.6.1.4.1.32473.1");
  // The octet string keeps its count because another index follows it; that is how the reader
  // below knows to stop after 2.97.98. The IMPLIED part can go without one as it comes last.
  EXPECT_EQ(built->append_index(make_value(0x04, "ab").get(), false), KXC_OK);
  EXPECT_EQ(built->append_index(make_value(0xFF02, "10.1.2.3/161").get(), true), KXC_OK);
  EXPECT_EQ(oid_text(built.get()), "1.3.6.1.4.1.32473.1.2.97.98.1.10.1.2.3.0.161");
  EXPECT_EQ(built->get_length(), recount(built.get()));
  // The column 1.3.6.1.4.1.32473.1 has 8 sub-identifiers. Parts must then be taken in the order
  // they were appended, since each take works from the front.
  Oid column(built->take_prefix(8, &err));
  EXPECT_EQ(oid_text(column.get()), "1.3.6.1.4.1.32473.1");
  Value name(built->take_index_value(0x04, &err, false, KXC_ASN_ALL));
  EXPECT_EQ(bytes_of(name.get()), "ab");
  Value peer(built->take_index_value(0xFF02, &err, true, KXC_ASN_ALL));
  EXPECT_EQ(text_of(peer.get()), "10.1.2.3/161");
  EXPECT_EQ(built->get_length(), 0);

  // An identifier as an index that is not implied, then another index.
  Oid nine = make_oid("9");
  EXPECT_EQ(nine->append_index(make_oid("1.3.6").get(), false), KXC_OK);
  EXPECT_EQ(oid_text(nine.get()), "9.3.1.3.6");
  Oid with_tail = make_oid("3.1.3.6.7");
  Value inner(with_tail->read_index_value(0x06, &err, false));
  EXPECT_EQ(text_of(inner.get()), "1.3.6");
  EXPECT_EQ(oid_text(with_tail.get()), "3.1.3.6.7");
  EXPECT_EQ(with_tail->take_index_into(inner.get(), false, KXC_ASN_ALL), KXC_OK);
  EXPECT_EQ(oid_text(with_tail.get()), "7");

  // The identifier is a temporary that is gone after this statement, so the value must stay usable
  // without its source. It reads the first element and ignores the 1 behind it.
  Value integer(make_oid("7.1")->read_index_value(0x02, &err, false));
  EXPECT_EQ(integer->get_int32(), 7);
  Oid counted = make_oid("1.3");
  // The length is asked for before the append so that a remembered 2 would be caught by the check
  // for 3 below.
  ASSERT_EQ(counted->get_length(), 2);
  EXPECT_EQ(counted->append_index(make_value(0x02, "7").get(), false), KXC_OK);
  EXPECT_EQ(counted->get_length(), 3);
}

// Source and target are the same object here, so the source must be read in full before the target
// is cleared or extended. The first append has to write the old length 2 and the old content 1.3,
// not what it is adding.
TEST(AsnIndex, AnIdentifierAsItsOwnIndex) {
  Oid oid = make_oid("1.3");
  EXPECT_EQ(oid->append_index(oid.get(), false), KXC_OK);
  EXPECT_EQ(oid_text(oid.get()), "1.3.2.1.3");
  EXPECT_EQ(oid->set_index(oid.get(), true), KXC_OK);
  EXPECT_EQ(oid_text(oid.get()), "1.3.2.1.3");
  // The leading 1 of 1.3.2.1.3 is taken as the count, so one sub-identifier follows, and it
  // replaces the whole content.
  EXPECT_EQ(oid->read_index_into(oid.get(), false), KXC_OK);  // reads 1 sub-identifier: 3
  EXPECT_EQ(oid_text(oid.get()), "3");
}

TEST(AsnIndex, AnIndexThatCannotBeAppendedLeavesNoHalf) {
  // All 63 digits form a single sub-identifier with no dots, hence the length of 1 when the append
  // fails.
  std::string text(63, '1');
  Value octets = make_value(0x04, std::string(40, 'a').c_str());
  unsigned failures = testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
    Oid oid = make_oid(text.c_str());
    // Armed after the identifier is built, so that the failure falls in append_index and not in
    // the setup.
    f.arm();
    int rc = oid->append_index(octets.get(), false);
    if (f.disarm()) {
      EXPECT_EQ(rc, KXC_E_OUT_OF_MEMORY);
      // The index is written in several elements, so a failure partway must take back those
      // already added and restore both text and length.
      EXPECT_EQ(oid_text(oid.get()), text);
      EXPECT_EQ(oid->get_length(), 1);
    } else {
      // One sub-identifier from before, one for the count and 40 for the bytes make 42.
      EXPECT_EQ(oid->get_length(), 42);
    }
  });
  // Without at least one failed allocation the rollback checks above would not have run, and the
  // test would pass without proving anything.
  EXPECT_GT(failures, 0u);
}

}  // namespace
