/*
 * Exercises a string that keeps short texts inside the object and longer ones in an allocated
 * block. The address from get_text() and the capacity show where a text lives, so the tests can
 * tell a kept block from a new or freed one. Running out of memory is seen only through the string
 * itself, which becomes empty. Several cases feed a string its own text, where the order of
 * reading and freeing matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kxc_alloc.h"
#include "kxc_string.h"

namespace {

// Takes the stored length and not the terminator, so zero bytes inside the text are compared too.
std::string text(const CKxcString& s) { return std::string(s.get_text(), s.get_length()); }

TEST(String, EmptyAndShortStringsOwnNoBlock) {
  CKxcString a;
  CKxcString b(nullptr);
  CKxcString c("");
  EXPECT_STREQ(a.get_text(), "");
  EXPECT_STREQ(b.get_text(), "");
  EXPECT_TRUE(a.is_empty());
  EXPECT_EQ(c.get_capacity(), CKxcString::kInline);
  // The armed failure stays pending: no block was asked for.
  std::string longest(CKxcString::kInline - 1, 's');
  // Had one of the next calls asked for a block, it would have used up this failure and the
  // pending check below would fail.
  kxc_fail_allocation(1);
  CKxcString d(longest.c_str());
  d.append("", 0);
  d = "1.3.6";
  d += ".1";
  EXPECT_TRUE(kxc_allocation_failure_pending());
  // Disarmed here so that the failure cannot strike a later allocation.
  kxc_fail_allocation(0);
  EXPECT_STREQ(d.get_text(), "1.3.6.1");
  d.assign(longest.data(), CKxcString::kInline - 1);
  EXPECT_EQ(text(d), longest);
}

// The capacity includes the terminator and doubles from 32 up to 1024; beyond that it is exactly
// length + 1. Length 63 needs 64 and gets 64, length 64 needs 65 and gets 128, and length 1024
// gets 1025.
TEST(String, CapacityRule) {
  struct Row {
    unsigned length;
    unsigned capacity;
  };
  const Row rows[] = {{1, 32},     {31, 32},     {32, 64},     {63, 64},    {64, 128},
                      {127, 128},  {128, 256},   {255, 256},   {256, 512},  {511, 512},
                      {512, 1024}, {1023, 1024}, {1024, 1025}, {5000, 5001}};
  for (const Row& r : rows) {
    std::string t(r.length, 'x');
    CKxcString s;
    s.assign(t.data(), r.length);
    EXPECT_EQ(s.get_capacity(), r.capacity) << r.length;
    EXPECT_EQ(text(s), t);
    // Growth by appending follows the same rule for the total.
    CKxcString g;
    g.assign("x", 1);
    // For length 1 this appends nothing, which must leave the capacity alone.
    g.append(t.data(), r.length - 1);
    EXPECT_EQ(g.get_capacity(), r.capacity) << r.length;
    EXPECT_EQ(text(g), t);
  }
}

TEST(String, ShorterTextsKeepTheBlockEmptyOnesFreeIt) {
  CKxcString s;
  // 100 characters and the terminator need 101, so the block has capacity 128.
  s.assign(std::string(100, 'a').data(), 100);
  const char* block = s.get_text();
  s = "short";
  EXPECT_EQ(s.get_text(), block);
  EXPECT_EQ(s.get_capacity(), 128u);
  s.append("er", 2);
  EXPECT_EQ(s.get_text(), block);
  EXPECT_STREQ(s.get_text(), "shorter");
  s.assign("", 0);
  EXPECT_EQ(s.get_capacity(), CKxcString::kInline);
  // A different address shows that the text is back inside the object.
  EXPECT_NE(s.get_text(), block);
  EXPECT_STREQ(s.get_text(), "");
}

// Inline texts are copied across, blocks change hands.
TEST(String, Swap) {
  const std::string long_a(100, 'a');
  const std::string long_b(200, 'b');
  const std::string texts[] = {"", "short", long_a, long_b};
  for (const std::string& x : texts) {
    for (const std::string& y : texts) {
      CKxcString s(x.c_str());
      CKxcString t(y.c_str());
      const char* s_text = s.get_text();
      const char* t_text = t.get_text();
      s.swap(t);
      EXPECT_EQ(text(s), y) << x << " / " << y;
      EXPECT_EQ(text(t), x) << x << " / " << y;
      // From kInline characters up the text is in a block, and the swap must hand over that very
      // address without copying it.
      if (y.size() >= CKxcString::kInline) {
        EXPECT_EQ(s.get_text(), t_text);
      }
      if (x.size() >= CKxcString::kInline) {
        EXPECT_EQ(t.get_text(), s_text);
      }
      // Each still grows and shrinks on its own.
      s.append("!", 1);
      t = "t";
      EXPECT_EQ(text(s), y + "!");
      EXPECT_EQ(text(t), "t");
    }
    CKxcString s(x.c_str());
    // Swapping with itself must neither lose the text nor free the block.
    s.swap(s);
    EXPECT_EQ(text(s), x);
  }
}

TEST(String, OwnTextAsSource) {
  CKxcString s("1.3.6.1");
  const char* before = s.get_text();
  // Assigning its own text must not move it, let alone clear it before it is read.
  s = s.get_text();
  EXPECT_EQ(s.get_text(), before);
  EXPECT_STREQ(s.get_text(), "1.3.6.1");
  s.assign(s);
  s.assign(s.get_text(), s.get_length());
  EXPECT_STREQ(s.get_text(), "1.3.6.1");
  s.assign(s.get_text() + 2, 3);
  EXPECT_STREQ(s.get_text(), "3.6");
  // Growing from its own text reads it before the old block goes.
  std::string big(63, 'y');
  s.assign(big.data(), 63);
  // The total of 126 characters needs 127, more than the 64 held, so the source block is replaced
  // during the call.
  s.append(s.get_text(), s.get_length());
  EXPECT_EQ(text(s), big + big);
}

TEST(String, AppendOperators) {
  CKxcString s;
  s += "1.3";
  s += '.';
  s += static_cast<const char*>(nullptr);
  s += "6";
  EXPECT_STREQ(s.get_text(), "1.3.6");
  CKxcString copy(s);
  EXPECT_TRUE(copy == s);
  EXPECT_NE(copy.get_text(), s.get_text());
  copy += '1';
  EXPECT_FALSE(copy == s);
  // Equality reads up to the terminator only.
  CKxcString zero;
  // All four characters are stored, but the comparison ends at the zero and sees only "ab".
  zero.assign("ab\0c", 4);
  EXPECT_TRUE(zero == CKxcString("ab"));
}

// A count that reaches past the end is cut to what is left, and a start at or beyond the length
// removes nothing. Adding start and count in 32 bits would fail: 2 + 0xFFFFFFFE gives 0, which
// looks like a range within the text.
TEST(String, Erase) {
  struct Row {
    const char* before;
    unsigned start;
    unsigned count;
    const char* after;
  };
  const Row rows[] = {
      {"1.3.6", 2, 1, "1..6"},
      {"1.3.6", 3, 1, "1.36"},
      {"1.3.6", 0, 2, "3.6"},
      {"1.3.6", 4, 1, "1.3."},
      {"1.3.6", 1, 0, "1.3.6"},
      {"1.3.6", 2, 3, "1."},  // exactly to the end
      {"1.3.6", 2, 9, "1."},
      {"1.3.6", 2, 0xFFFFFFFF, "1."},
      {"1.3.6", 2, 0xFFFFFFFE, "1."},  // start + count wraps
      {"1.3.6", 5, 1, "1.3.6"},
      {"1.3.6", 0xFFFFFFFF, 1, "1.3.6"},
      {"1.3.6", 0, 0xFFFFFFFF, ""},
      {"1.3.6", 0, 5, ""},
      {"", 0, 1, ""},
      {"1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1.1.4.1.1", 0, 40, ""},  // a block's text
  };
  for (const Row& r : rows) {
    CKxcString s(r.before);
    s.erase(r.start, r.count);
    EXPECT_STREQ(s.get_text(), r.after) << r.before << " " << r.start << " " << r.count;
    EXPECT_EQ(s.get_length(), std::char_traits<char>::length(r.after));
    if (*r.after == '\0') {
      EXPECT_EQ(s.get_capacity(), CKxcString::kInline) << "any block is freed";
    }
  }
}

// A start at or past the end finds nothing, and neither does a search for the terminator, which is
// not part of the text.
TEST(String, Find) {
  struct Row {
    const char* text;
    char c;
    unsigned start;
    unsigned at;
  };
  const unsigned none = CKxcString::npos;
  const Row rows[] = {
      {"1.3.6", '.', 0, 1},     {"1.3.6", '.', 1, 1},    {"1.3.6", '.', 2, 3},
      {"1.3.6", '.', 4, none},  {"1.3.6", '.', 5, none}, {"1.3.6", '.', 99, none},
      {"1.3.6", '\0', 0, none}, {"1.3.6", '6', 0, 4},    {"", '.', 0, none},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(CKxcString(r.text).find(r.c, r.start), r.at)
        << r.text << " " << r.c << " " << r.start;
  }
}

// The result is exactly -1, 0 or 1, as the rows compare for equality and not for sign. A null text
// counts as empty, and a text sorts after its own leading part.
TEST(String, Compare) {
  struct Row {
    const char* held;
    const char* other;
    int order;
  };
  const Row rows[] = {
      {"abc", "abc", 0},   {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1},
      {"abc", "ab", 1},    {"", "", 0},        {"", "a", -1},     {"a", nullptr, 1},
      {"", nullptr, 0},    {"\x80", "a", 1},  // bytes compare unsigned
      {"1.3", "1.30", -1}, {"1.3", "1.2", 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(CKxcString(r.held).compare(r.other), r.order) << r.held;
  }
}

// Both assign and append empty the string when no block can be had, so the old text is lost and
// not left half changed. The string stays usable, as the refills show.
TEST(String, RunningOutOfMemory) {
  CKxcString s("kept text");
  kxc_fail_allocation(1);
  s.assign(std::string(200, 'z').data(), 200);
  EXPECT_TRUE(s.is_empty());
  EXPECT_STREQ(s.get_text(), "");

  s = "kept text";
  kxc_fail_allocation(1);
  s.append(std::string(200, 'z').data(), 200);
  EXPECT_TRUE(s.is_empty());
  EXPECT_EQ(s.get_capacity(), CKxcString::kInline);

  // A total beyond 32 bits is never allocated nor written.
  s = "abc";
  // 3 + 0xFFFFFFFE wraps to 1 in 32 bits, which would seem to fit. The source holds just one
  // character, so the string must give up before copying.
  s.append("x", 0xFFFFFFFE);
  EXPECT_TRUE(s.is_empty());
}

}  // namespace
