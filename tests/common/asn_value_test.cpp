// The value model: factories, scalar values, equality and copies within one
// tag, unsupported operations, query_interface and the visitor.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "asn_support.h"
#include "kxc_asn_object_id.h"
#include "kxc_asn_octet_string.h"
#include "kxc_asn_scalar.h"
#include "support/alloc_failure.h"

namespace {

using namespace asn_test;

// The tags the factory is expected to build, shared by the loops below. A new tag also needs a
// look at has_text_form() and sample(): both fall back to a default that may not fit it.
constexpr int kAllTags[] = {0x02, 0x04, 0x05, 0x06, 0x40, 0x41, 0x42,   0x43,
                            0x44, 0x46, 0x48, 0x80, 0x81, 0x82, 0xFF02, 0xFF03};

// NULL and the exception values have none.
bool has_text_form(int tag) { return tag != 0x05 && (tag < 0x80 || tag > 0x82); }

TEST(AsnFactory, EveryTagGivesItsClassInTheInitialState) {
  struct Row {
    int tag;
    const char* text;  // "<-5>": no text form
    // Numbers report length 1 whatever their width, strings and object IDs start at 0, and the
    // addresses have their full size from the start. For 0xFF02 that is 4 address octets plus 2
    // for the port, for 0xFF03 4 + 6 + 2 = 12.
    int length;
  };
  const Row rows[] = {
      {0x02, "0", 1},
      {0x04, "", 0},
      {0x05, "<-5>", 0},
      {0x06, "", 0},
      {0x40, "0.0.0.0", 4},
      {0x41, "0", 1},
      {0x42, "0", 1},
      {0x43, "0", 1},
      {0x44, "", 0},
      {0x46, "0", 1},
      {0x48, "0:0:0:0:0:0:0:0", 16},
      {0x80, "<-5>", 0},
      {0x81, "<-5>", 0},
      {0x82, "<-5>", 0},
      {0xFF02, "0.0.0.0/0", 6},
      {0xFF03, "00000000:000000000000/0", 12},
  };
  for (const Row& r : rows) {
    Value v = make_value(r.tag);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->get_type(), r.tag);
    EXPECT_EQ(text_of(v.get()), r.text) << std::hex << r.tag;
    EXPECT_EQ(v->get_length(), r.length) << std::hex << r.tag;
    EXPECT_TRUE(v->is_valid());
    // Only the object ID class hands out an object ID interface; for the other tags the pointer
    // must be null.
    EXPECT_EQ(v->get_object_id() != nullptr, r.tag == 0x06);
  }
}

TEST(AsnFactory, UnknownTagsAreRefused) {
  // Many of these sit right beside accepted tags, such as 0x45 and 0x47 around 0x46 or 0xFF01 and
  // 0xFF04 around the 0xFF02 to 0xFF03 pair, so a range check that is one too wide shows up here.
  for (int tag : {0x00, 0x01, 0x03, 0x07, 0x45, 0x47, 0x83, 0xFF00, 0xFF01, 0xFF04, -1}) {
    int err = 0;
    EXPECT_EQ(kxc_create_asn_value(tag, &err), nullptr) << std::hex << tag;
    EXPECT_EQ(err, KXC_E_INVALID_ARG) << std::hex << tag;
  }
  EXPECT_EQ(kxc_create_asn_value(0x03), nullptr);  // err is optional
}

TEST(AsnFactory, FromNumberAndFromText) {
  // Starts at something other than the expected code, because success must be written as well: a
  // factory that set err only on failure would fail the KXC_OK check.
  int err = 1;
  Value i(kxc_create_asn_value_int32(-5, 0x02, &err));
  ASSERT_TRUE(i);
  EXPECT_EQ(err, KXC_OK);
  EXPECT_EQ(i->get_int32(), -5);
  err = 0;
  // The two refusals differ. Tag 0x42 has a class, but that class takes no signed number, while
  // 0x03 has no class at all and so counts as a bad argument.
  EXPECT_EQ(kxc_create_asn_value_int32(5, 0x42, &err), nullptr);
  EXPECT_EQ(err, KXC_E_NOT_SUPPORTED);
  EXPECT_EQ(kxc_create_asn_value_int32(5, 0x03, &err), nullptr);
  EXPECT_EQ(err, KXC_E_INVALID_ARG);

  struct Row {
    int tag;
    const char* text;
    int err;
    const char* made;
  };
  // Creation is all or nothing. The integer accepts "-17xyz" because its parse ignores trailing
  // text, but the Counter64 text "12x" yields no value, although parse() alone would leave 12 in
  // an existing one.
  const Row rows[] = {
      {0x02, "-17xyz", KXC_OK, "-17"},
      {0x40, "10.1.2.3", KXC_OK, "10.1.2.3"},
      {0x40, "1.2.3", KXC_E_INVALID_ARG, nullptr},  // parse refuses
      {0x06, "1.3.6.1", KXC_OK, "1.3.6.1"},
      {0x06, "1.3.", KXC_E_INVALID_ARG, nullptr},        // parsed, but not valid
      {0x06, "4294967296", KXC_E_INVALID_ARG, nullptr},  // cannot be encoded
      {0x05, "", KXC_E_NOT_SUPPORTED, nullptr},
      {0x46, "12x", KXC_E_INVALID_ARG, nullptr},
      {0x03, "1", KXC_E_INVALID_ARG, nullptr},
  };
  for (const Row& r : rows) {
    err = 1;
    Value v(kxc_create_asn_value_from_text(r.text, r.tag, &err));
    EXPECT_EQ(err, r.err) << r.text;
    // Comparing the pointer as well as the code catches a value handed out together with an error.
    ASSERT_EQ(bool(v), r.made != nullptr) << r.text;
    if (v) {
      EXPECT_EQ(text_of(v.get()), r.made);
    }
  }
  EXPECT_EQ(kxc_create_asn_value_from_text(nullptr, 0x04, &err), nullptr);
  EXPECT_EQ(err, KXC_E_INVALID_ARG);
}

TEST(AsnFactory, RunningOutOfMemoryHandsOutNothing) {
  for (int tag : kAllTags) {
    unsigned failures =
        testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
          int err = 1;
          // Armed only around the creation, and disarmed before the expectations, so that
          // allocations made by the test framework are neither failed nor counted.
          f.arm();
          IKxcAsnValue* v = kxc_create_asn_value(tag, &err);
          // A true result means an allocation did fail while armed, and then the caller must get
          // null and the out-of-memory code. Otherwise the creation went through and its value is
          // released below.
          if (f.disarm()) {
            EXPECT_EQ(v, nullptr);
            EXPECT_EQ(err, KXC_E_OUT_OF_MEMORY);
          } else {
            EXPECT_EQ(err, KXC_OK);
          }
          if (v != nullptr) v->release();
        });
    // The fixed-size addresses also make their octets.
    bool fixed = tag == 0x40 || tag == 0x48 || tag == 0xFF02 || tag == 0xFF03;
    // The count equals the allocations one creation makes: the object itself, plus the octets for
    // a fixed-size address. Adding an allocation to a constructor changes this number.
    EXPECT_EQ(failures, fixed ? 2u : 1u) << std::hex << tag;
  }
}

// --- Parse and print, per class

TEST(AsnScalar, ParseAndPrint) {
  // The return code and the text are checked separately, because a refused text can still change
  // the value: Counter64 takes digits up to the first bad character, so "12x" is an error that
  // leaves 12.
  struct Row {
    int tag;
    const char* text;
    int rc;
    const char* printed;
  };
  // The order of clamping and negating matters for unsigned texts. "-4294967295" fits in 32 bits
  // and is then negated modulo 4294967296, giving 1. "-4294967296" is already out of range, so it
  // gives the limit 4294967295. Numbers are read in base 10, hence "0x10" stops at the x and gives
  // 0.
  const Row rows[] = {
      // strtol of a 32-bit long: no error, limits clamp, trailing text ignored
      {0x02, "-17xyz", KXC_OK, "-17"},
      {0x02, "abc", KXC_OK, "0"},
      {0x02, "", KXC_OK, "0"},
      {0x02, " \t\n+42", KXC_OK, "42"},
      {0x02, "-", KXC_OK, "0"},
      {0x02, "0x10", KXC_OK, "0"},
      {0x02, "2147483647", KXC_OK, "2147483647"},
      {0x02, "2147483648", KXC_OK, "2147483647"},
      {0x02, "99999999999999999999999", KXC_OK, "2147483647"},
      {0x02, "-2147483648", KXC_OK, "-2147483648"},
      {0x02, "-2147483649", KXC_OK, "-2147483648"},
      {0x02, "-100", KXC_OK, "-100"},
      {0x02, "007", KXC_OK, "7"},
      // strtoul of a 32-bit long
      {0x42, "4294967295", KXC_OK, "4294967295"},
      {0x42, "4294967296", KXC_OK, "4294967295"},
      {0x42, "99999999999999999999999", KXC_OK, "4294967295"},
      {0x42, "-1", KXC_OK, "4294967295"},
      {0x42, "-4294967295", KXC_OK, "1"},
      {0x42, "-4294967296", KXC_OK, "4294967295"},
      {0x42, " +5x", KXC_OK, "5"},
      {0x41, "12", KXC_OK, "12"},
      {0x43, "8640000", KXC_OK, "8640000"},  // a plain number, no time formatting
      // Counter64: digits only, wrapping
      {0x46, "", KXC_OK, "0"},
      {0x46, "4294967296", KXC_OK, "4294967296"},
      {0x46, "18446744073709551615", KXC_OK, "18446744073709551615"},
      {0x46, "18446744073709551616", KXC_OK, "0"},
      {0x46, "12x", KXC_E_INVALID_ARG, "12"},
      {0x46, " 5", KXC_E_INVALID_ARG, "0"},
      {0x46, "+5", KXC_E_INVALID_ARG, "0"},
      {0x46, "5 ", KXC_E_INVALID_ARG, "5"},
      {0x05, "1", KXC_E_NOT_SUPPORTED, "<-5>"},
      {0x81, "1", KXC_E_NOT_SUPPORTED, "<-5>"},
  };
  for (const Row& r : rows) {
    Value v = make_value(r.tag);
    EXPECT_EQ(v->parse(r.text), r.rc) << std::hex << r.tag << " '" << r.text << "'";
    EXPECT_EQ(text_of(v.get()), r.printed) << std::hex << r.tag << " '" << r.text << "'";
  }
}

TEST(AsnScalar, NullTextsAndNullBuffers) {
  for (int tag : kAllTags) {
    Value v = make_value(tag);
    bool has_text = has_text_form(tag);
    // The two string tags and the object ID have an empty state, so a null text simply empties
    // them. The other classes with a text form must refuse it, and those without one report the
    // operation as unsupported.
    bool empties = tag == 0x04 || tag == 0x44 || tag == 0x06;
    EXPECT_EQ(v->parse(nullptr), empties    ? KXC_OK
                                 : has_text ? KXC_E_INVALID_ARG
                                            : KXC_E_NOT_SUPPORTED)
        << std::hex << tag;
    EXPECT_EQ(v->format_to(nullptr), has_text ? KXC_E_INVALID_ARG : KXC_E_NOT_SUPPORTED)
        << std::hex << tag;
    // A null buffer is a bad argument for all tags, even those that have no octets: the pointer is
    // checked before support is. With parse() and format_to() above it is the other way round.
    EXPECT_EQ(v->parse_buffer(nullptr), KXC_E_INVALID_ARG);
    EXPECT_EQ(v->set_octets_buffer(nullptr), KXC_E_INVALID_ARG);
    EXPECT_EQ(v->octets_to(nullptr), KXC_E_INVALID_ARG);
  }
  // A refused null text leaves the number.
  Value i = make_value(0x02, "12");
  EXPECT_EQ(i->parse(nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(i->get_int32(), 12);
}

TEST(AsnScalar, NumbersAndWords) {
  Value gauge = make_value(0x42);
  EXPECT_EQ(gauge->set_uint32(4294967295u), KXC_OK);
  // Round trip at the upper limit. Going through a signed number anywhere would print -1 or clamp
  // to 2147483647.
  Value back = make_value(0x42, text_of(gauge.get()).c_str());
  EXPECT_EQ(back->get_uint32(), 4294967295u);

  Value c64 = make_value(0x46);
  // The words combine as 1 * 4294967296 + 7 = 4294967303. get_uint32() gives only the low word and
  // reports no error for the part it leaves out.
  EXPECT_EQ(c64->set_high32(1), KXC_OK);
  EXPECT_EQ(c64->set_low32(7), KXC_OK);
  int err = 1;
  EXPECT_EQ(c64->get_uint32(&err), 7u);
  EXPECT_EQ(err, KXC_OK);
  EXPECT_EQ(text_of(c64.get()), "4294967303");
  EXPECT_EQ(c64->set_uint32(9), KXC_OK);  // clears the high word
  EXPECT_EQ(c64->get_high32(), 0u);
  // Parsing replaces both words: the 9 left in the low word becomes 0 and the high word becomes 1.
  EXPECT_EQ(c64->parse("4294967296"), KXC_OK);
  EXPECT_EQ(c64->get_high32(), 1u);
  EXPECT_EQ(c64->get_low32(), 0u);
  c64->clear();
  EXPECT_EQ(text_of(c64.get()), "0");

  Value i = make_value(0x02);
  // The smallest number has no positive counterpart in 32 bits, so printing it by negating an
  // int32 would overflow.
  EXPECT_EQ(i->set_int32(INT32_MIN), KXC_OK);
  EXPECT_EQ(text_of(i.get()), "-2147483648");
  i->clear();
  EXPECT_EQ(i->get_int32(), 0);
}

// --- Equality and copies within one tag only

// A value of each tag whose content differs from the initial state.
Value sample(int tag) {
  switch (tag) {
    case 0x02:
      return make_value(tag, "5");
    case 0x04:
    case 0x44:
      return make_value(tag, "ab");
    case 0x06:
      return make_value(tag, "1.3.6");
    case 0x40:
      return make_value(tag, "10.1.2.3");
    case 0x41:
    case 0x42:
    case 0x43:
    case 0x46:
      return make_value(tag, "5");
    case 0x48:
      return make_value(tag, "fe80:0:0:0:0:0:0:1");
    case 0xFF02:
      return make_value(tag, "10.1.2.3/161");
    case 0xFF03:
      return make_value(tag, "00000001:0a0b0c0d0e0f/4008");
    // NULL and the exception values carry no content, so their initial state is the only one they
    // have.
    default:
      return make_value(tag);
  }
}

TEST(AsnValue, EqualityAndCopyOnlyWithinOneTag) {
  for (int a : kAllTags) {
    for (int b : kAllTags) {
      // The target is in its initial state while the source holds other content where its class
      // has any, so a copy made by mistake is visible in the text.
      Value target = make_value(a);
      Value source = sample(b);
      EXPECT_EQ(target->copy_from(source.get()), a == b ? KXC_OK : KXC_E_INVALID_ARG)
          << std::hex << a << " from " << b;
      EXPECT_EQ(target->equals(source.get()), a == b) << std::hex << a << " vs " << b;
      // A refused copy must leave the target as it was, which is why it is compared with a fresh
      // value of the same tag.
      if (a != b) {
        EXPECT_EQ(text_of(target.get()), text_of(make_value(a).get()));
      }
    }
    Value v = sample(a);
    EXPECT_FALSE(v->equals(nullptr));
    EXPECT_EQ(v->copy_from(nullptr), KXC_E_INVALID_ARG);
    // Copying a value onto itself must keep its content. The comparison with a fresh sample below
    // would catch a copy that clears the target before reading the source.
    EXPECT_EQ(v->copy_from(v.get()), KXC_OK);  // itself
    EXPECT_TRUE(v->equals(sample(a).get()));
  }
  // Equal contents do not matter across tags.
  EXPECT_FALSE(make_value(0x02, "5")->equals(make_value(0x42, "5").get()));
  EXPECT_FALSE(make_value(0x04, "ab")->equals(make_value(0x44, "ab").get()));
  // Being related is not enough: 0x41 also answers to the interface id of 0x42, as the
  // query_interface test shows, yet the two never compare equal.
  EXPECT_FALSE(make_value(0x41, "5")->equals(make_value(0x42, "5").get()));
  // Same tag, other content.
  EXPECT_FALSE(make_value(0x46, "4294967296")->equals(make_value(0x46, "0").get()));
  // One text is the start of the other, so comparing only the octets they share would wrongly find
  // them equal.
  EXPECT_FALSE(make_value(0x04, "ab")->equals(make_value(0x04, "abc").get()));
}

TEST(AsnValue, CloneIsAnEqualValueOfTheSameClass) {
  for (int tag : kAllTags) {
    Value v = sample(tag);
    int err = 99;
    Value copy(v->clone(&err));
    ASSERT_TRUE(copy);
    EXPECT_EQ(err, KXC_OK);
    EXPECT_NE(copy.get(), v.get());
    EXPECT_EQ(copy->get_type(), tag);
    EXPECT_TRUE(copy->equals(v.get())) << std::hex << tag;
    EXPECT_EQ(text_of(copy.get()), text_of(v.get()));
    v->clear();  // the copy owns its own content
    // Without a text form both sides print "<-5>" before and after clear(), so there is no
    // difference to look for.
    if (has_text_form(tag)) {
      EXPECT_NE(text_of(copy.get()), text_of(v.get()));
    }

    // Clones the copy rather than v, which was cleared just above, so the failing clone still has
    // content to carry over. The number of failures is not fixed here, only that each one yields
    // null and the right code.
    testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
      err = 1;
      f.arm();
      IKxcAsnValue* c = copy->clone(&err);
      if (f.disarm()) {
        EXPECT_EQ(c, nullptr);
        EXPECT_EQ(err, KXC_E_OUT_OF_MEMORY);
      }
      if (c != nullptr) c->release();
    });
  }
}

TEST(AsnValue, TextAndOctetBuffersAreHandedOutEvenWithoutContent) {
  int err = 0;
  // An unsupported operation still hands out an empty buffer, so a caller has to release the
  // result even when err reports a failure. Null is reserved for running out of memory, as checked
  // at the end.
  Buffer b(make_value(0x05)->to_string(&err));
  ASSERT_TRUE(b);
  EXPECT_EQ(err, KXC_E_NOT_SUPPORTED);
  EXPECT_EQ(b->get_length(), 0u);
  Buffer o(make_value(0x02, "5")->to_octets(&err));
  ASSERT_TRUE(o);
  EXPECT_EQ(err, KXC_E_NOT_SUPPORTED);
  Buffer s(make_value(0x04, "ab")->to_octets(&err));
  EXPECT_EQ(err, KXC_OK);
  EXPECT_EQ(text_of(s.get()), "ab");

  // No memory for the buffer: nothing handed out.
  testsupport::AllocationFailure f(1);
  // Made before arming, so that the failure can only hit the buffer that to_string() allocates.
  Value v = make_value(0x02, "5");
  f.arm();
  err = 0;
  EXPECT_EQ(v->to_string(&err), nullptr);
  EXPECT_TRUE(f.disarm());
  EXPECT_EQ(err, KXC_E_OUT_OF_MEMORY);
}

// --- Unsupported operations: -5 with all ones or null, nothing changed

enum : unsigned {
  // One bit per operation, so that a row can list what its tag supports. kIndex stands for
  // append_index_to(), write_index_to() and read_index_from() together.
  kGetInt = 1 << 0,
  kGetUint = 1 << 1,
  kGetPort = 1 << 2,
  kGetHigh = 1 << 3,
  kGetLow = 1 << 4,
  kSetInt = 1 << 5,
  kSetUint = 1 << 6,
  kSetPort = 1 << 7,
  kSetHigh = 1 << 8,
  kSetLow = 1 << 9,
  kOctets = 1 << 10,
  kGetAt = 1 << 11,
  kIndex = 1 << 12,
};

TEST(AsnValue, UnsupportedOperations) {
  struct Row {
    int tag;
    unsigned supported;
  };
  const unsigned octets = kOctets | kGetAt | kIndex;
  const Row rows[] = {
      {0x02, kGetInt | kSetInt | kIndex},
      {0x41, kGetUint | kSetUint | kIndex},
      {0x42, kGetUint | kSetUint | kIndex},
      {0x43, kGetUint | kSetUint | kIndex},
      {0x46, kGetUint | kSetUint | kGetHigh | kGetLow | kSetHigh | kSetLow},
      {0x05, 0},
      {0x80, 0},
      {0x04, octets},
      {0x44, octets},
      {0x40, octets | kGetUint | kSetUint},
      {0x48, octets},
      {0xFF02, octets | kGetUint | kSetUint | kGetPort | kSetPort},
      {0xFF03, octets | kGetPort | kSetPort},
      {0x06, kGetUint | kSetUint | kOctets | kGetAt | kIndex},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.tag);
    Value v = sample(r.tag);
    const std::string before = text_of(v.get());
    // Results are widened to 64 bits so that one check serves getters of 16 and 32 bits, each with
    // its own all-ones value. For a supported getter only the code is checked, since the result
    // depends on the sample.
    auto expect_getter = [&](unsigned flag, std::uint64_t result, std::uint64_t all_ones, int err) {
      if (r.supported & flag) {
        EXPECT_EQ(err, KXC_OK);
      } else {
        EXPECT_EQ(err, KXC_E_NOT_SUPPORTED);
        EXPECT_EQ(result, all_ones);
      }
    };
    int err = 1;
    std::int32_t i = v->get_int32(&err);
    // The cast to 32 bits unsigned comes first, because widening -1 directly would extend the sign
    // to 64 bits and never match 0xFFFFFFFF.
    expect_getter(kGetInt, static_cast<std::uint32_t>(i), 0xFFFFFFFF, err);
    std::uint32_t u = v->get_uint32(&err);
    expect_getter(kGetUint, u, 0xFFFFFFFF, err);
    std::uint16_t p = v->get_port(&err);
    expect_getter(kGetPort, p, 0xFFFF, err);
    std::uint32_t h = v->get_high32(&err);
    expect_getter(kGetHigh, h, 0xFFFFFFFF, err);
    std::uint32_t l = v->get_low32(&err);
    expect_getter(kGetLow, l, 0xFFFFFFFF, err);
    int length = 0;
    const unsigned char* bytes = v->get_octets(&length, &err);
    if (!(r.supported & kOctets)) {
      EXPECT_EQ(err, KXC_E_NOT_SUPPORTED);
      EXPECT_EQ(bytes, nullptr);
    }
    std::uint32_t at = v->get_at(0, &err);
    if (!(r.supported & kGetAt)) {
      EXPECT_EQ(err, KXC_E_NOT_SUPPORTED);
      EXPECT_EQ(at, 0xFFFFFFFFu);
    }

    // The setters run on a copy: the supported ones change it.
    Value w(v->clone());
    auto expect_setter = [&](unsigned flag, int rc) {
      EXPECT_EQ(rc, (r.supported & flag) ? KXC_OK : KXC_E_NOT_SUPPORTED) << flag;
    };
    expect_setter(kSetInt, w->set_int32(1));
    expect_setter(kSetUint, w->set_uint32(1));
    expect_setter(kSetPort, w->set_port(1));
    expect_setter(kSetHigh, w->set_high32(1));
    expect_setter(kSetLow, w->set_low32(1));
    Value untouched(v->clone());
    untouched->set_int32(1);
    untouched->set_uint32(1);
    untouched->set_port(1);
    untouched->set_high32(1);
    untouched->set_low32(1);
    // Only tags without a single supported setter can be compared, such as 0x04 or 0x48. For the
    // others one of the five calls above is meant to change the value.
    if ((r.supported & (kSetInt | kSetUint | kSetPort | kSetHigh | kSetLow)) == 0) {
      EXPECT_EQ(text_of(untouched.get()), before);
    }

    // Starts with a known content, so that an unsupported index operation that appends to it or
    // overwrites it is noticed below.
    Oid oid = make_oid("9");
    int index_rc = v->append_index_to(oid.get(), false);
    if (r.supported & kIndex) {
      EXPECT_EQ(index_rc, KXC_OK);
    } else {
      EXPECT_EQ(index_rc, KXC_E_NOT_SUPPORTED);
      EXPECT_EQ(v->write_index_to(oid.get(), false), KXC_E_NOT_SUPPORTED);
      EXPECT_EQ(w->read_index_from(oid.get(), false, KXC_ASN_ALL), KXC_E_NOT_SUPPORTED);
      EXPECT_EQ(oid_text(oid.get()), "9");
    }
  }
}

// --- query_interface

TEST(AsnValue, QueryInterfaceAnswersExactlyTheListedIds) {
  // Each tag is asked for all of these, so an id missing from its row must be refused. The last
  // one belongs to no row.
  const unsigned ids[] = {0x0000FF00, 0xF000FF00, 0xF0000002, 0xF0000042, 0xF0000041, 0xF0000043,
                          0xF0000046, 0xF0000005, 0xF000FF01, 0xF0000004, 0xF0000040, 0xF0000044,
                          0xF0000048, 0xF000FF02, 0xF000FF03, 0xF0000006, 6,          0x12345};
  struct Row {
    int tag;
    std::vector<unsigned> own;  // besides the two base ids
  };
  const Row rows[] = {
      {0x02, {0xF0000002}},
      {0x42, {0xF0000042}},
      {0x41, {0xF0000041, 0xF0000042}},
      {0x43, {0xF0000043, 0xF0000042}},
      {0x46, {0xF0000046}},
      {0x05, {0xF0000005}},
      {0x80, {0xF000FF01}},
      {0x82, {0xF000FF01}},
      {0x04, {0xF0000004}},
      {0x44, {0xF0000044, 0xF0000004}},
      {0x40, {0xF0000040, 0xF0000004}},
      {0x48, {0xF0000048, 0xF0000004}},
      {0xFF02, {0xF000FF02, 0xF0000004}},  // not the IpAddress id it derives from
      {0xFF03, {0xF000FF03, 0xF0000004}},
      {0x06, {0xF0000006, 6}},
  };
  for (const Row& r : rows) {
    Value v = make_value(r.tag);
    for (unsigned id : ids) {
      bool expected = id == 0x0000FF00 || id == 0xF000FF00;
      for (unsigned own : r.own) expected = expected || id == own;
      // A non-null start value that is never dereferenced: a refusal has to write null itself, not
      // just leave the pointer alone.
      void* out = reinterpret_cast<void*>(1);
      v->query_interface(id, &out);
      EXPECT_EQ(out != nullptr, expected) << std::hex << r.tag << " id " << id;
    }
    void* out = nullptr;
    v->query_interface(KXC_IID_ASN_VALUE, &out);
    EXPECT_EQ(out, static_cast<void*>(v.get()));
    v->query_interface(KXC_IID_ASN_VALUE_BASE, &out);
    // A void pointer must first go back to the class it was made from. Only then can the compiler
    // adjust it to the interface part, which may lie at another address.
    EXPECT_EQ(static_cast<IKxcAsnValue*>(static_cast<CKxcAsnValue*>(out)), v.get());
    v->query_interface(KXC_IID_ASN_VALUE, nullptr);  // does nothing
  }
  // The parts handed out are the objects' own.
  Value counter = make_value(0x41, "7");
  void* out = nullptr;
  counter->query_interface(KXC_IID_ASN_UNSIGNED, &out);
  EXPECT_EQ(static_cast<CKxcAsnUnsignedInteger*>(out)->get_uint32(nullptr), 7u);
  Value oid = make_value(0x06, "1.3");
  oid->query_interface(6, &out);
  EXPECT_STREQ(static_cast<CKxcAsnObjectID*>(out)->get_text(), "1.3");
  EXPECT_EQ(static_cast<IKxcAsnObjectID*>(static_cast<CKxcAsnObjectID*>(out)),
            oid->get_object_id());
}

// --- The visitor

class RecordingVisitor : public IKxcAsnVisitor {
 public:
  std::string last;
  // Stored from an IKxcAsnValue pointer in note(), also for object IDs, so it can be compared with
  // the address of the value itself.
  const void* seen = nullptr;

  int visit_object_id(IKxcAsnObjectID* v) noexcept override { return note("object_id", v); }
  int visit_octet_string(IKxcAsnValue* v) noexcept override { return note("octet_string", v); }
  int visit_integer(IKxcAsnValue* v) noexcept override { return note("integer", v); }
  int visit_null(IKxcAsnValue* v) noexcept override { return note("null", v); }
  int visit_counter(IKxcAsnValue* v) noexcept override { return note("counter", v); }
  int visit_unsigned_integer(IKxcAsnValue* v) noexcept override { return note("unsigned", v); }
  int visit_time_ticks(IKxcAsnValue* v) noexcept override { return note("time_ticks", v); }
  int visit_counter64(IKxcAsnValue* v) noexcept override { return note("counter64", v); }
  int visit_ip_address(IKxcAsnValue* v) noexcept override { return note("ip", v); }
  int visit_ipv6_address(IKxcAsnValue* v) noexcept override { return note("ipv6", v); }
  int visit_udp_address(IKxcAsnValue* v) noexcept override { return note("udp", v); }
  int visit_ipx_address(IKxcAsnValue* v) noexcept override { return note("ipx", v); }
  int visit_exception_value(IKxcAsnValue* v) noexcept override { return note("exception", v); }

 private:
  int note(const char* name, const IKxcAsnValue* v) noexcept {
    last = name;
    seen = v;
    // An arbitrary result that accept() has to pass back unchanged.
    return 42;
  }
};

TEST(AsnValue, AcceptCallsTheVisitOfItsClass) {
  struct Row {
    int tag;
    const char* visit;
  };
  const Row rows[] = {
      {0x02, "integer"},    {0x04, "octet_string"}, {0x44, "octet_string"}, {0x05, "null"},
      {0x06, "object_id"},  {0x40, "ip"},           {0x41, "counter"},      {0x42, "unsigned"},
      {0x43, "time_ticks"}, {0x46, "counter64"},    {0x48, "ipv6"},         {0x80, "exception"},
      {0x81, "exception"},  {0x82, "exception"},    {0xFF02, "udp"},        {0xFF03, "ipx"},
  };
  for (const Row& r : rows) {
    Value v = make_value(r.tag);
    // A fresh visitor for each row, so that an accept() that calls nothing leaves an empty name
    // instead of the previous one.
    RecordingVisitor visitor;
    EXPECT_EQ(v->accept(&visitor), 42);
    EXPECT_EQ(visitor.last, r.visit) << std::hex << r.tag;
    EXPECT_EQ(visitor.seen, static_cast<const void*>(v.get()));
    EXPECT_EQ(v->accept(nullptr), KXC_E_INVALID_ARG);
  }
}

}  // namespace
