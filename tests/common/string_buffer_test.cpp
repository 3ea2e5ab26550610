/*
 * Checks the counted byte buffer behind IKxcStringBuffer: assigning, appending, comparing, cloning
 * and running out of memory. The tests hold buffers in an auto pointer and read them back through
 * a helper that copes with the null block of an empty buffer. Contents may include zero bytes, so
 * the length decides where they end, and a terminator follows them. A failed allocation must leave
 * the old content in place, which is why failures are armed only after a buffer has been filled.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kxc_auto_ptr.h"
#include "kxc_result.h"
#include "kxc_string_buffer.h"
#include "support/alloc_failure.h"

namespace {

using Buffer = CKxcAutoPtr<IKxcStringBuffer<char>>;

// Uses EXPECT because ASSERT needs a function that returns void; a failed assign is reported and
// the buffer is still returned.
Buffer make(const char* bytes, unsigned count) {
  Buffer b(kxc_create_string_buffer());
  EXPECT_EQ(b->assign(bytes, count), KXC_OK);
  return b;
}

// An empty buffer has a null block, so the length is tested first and no null pointer reaches
// std::string.
std::string content(const IKxcStringBuffer<char>& b) {
  return b.get_length() == 0 ? std::string() : std::string(b.get_buffer(), b.get_length());
}

TEST(StringBuffer, EmptyingFreesTheBlock) {
  Buffer b = make("abc", 3);
  ASSERT_NE(b->get_buffer(), nullptr);
  EXPECT_EQ(b->get_buffer()[3], '\0');
  // Each round refills the buffer, then empties it by a count of 0 or by a null text. Both must
  // give back the block and not keep an empty string in it.
  for (int way = 0; way < 2; ++way) {
    ASSERT_EQ(b->assign("xyz"), KXC_OK);
    EXPECT_EQ(way == 0 ? b->assign("ignored", 0) : b->assign(nullptr), KXC_OK);
    EXPECT_EQ(b->get_length(), 0u);
    EXPECT_EQ(b->get_buffer(), nullptr);
  }
}

TEST(StringBuffer, BytesMayHoldZeros) {
  const char bytes[] = {'A', '\0', 'B'};
  Buffer b = make(bytes, 3);
  EXPECT_EQ(b->get_length(), 3u);
  EXPECT_EQ(b->get_buffer()[3], '\0');
  EXPECT_TRUE(b->equals(bytes, 3));
  // As NUL-terminated text the probe has length 1 and the buffer 3, so a comparison that stopped
  // at the first zero would wrongly find them equal.
  EXPECT_FALSE(b->equals("A"));
  ASSERT_EQ(b->append(bytes, 3), KXC_OK);
  // The explicit 6 is needed, since std::string would otherwise end the literal at its first zero.
  EXPECT_EQ(content(*b), std::string("A\0BA\0B", 6));
}

// The content grows from "ab" to "abcd" to "abcde", as only one byte of "ef" is taken. A count of
// 0 and null sources succeed and add nothing.
TEST(StringBuffer, AppendForms) {
  Buffer b(kxc_create_string_buffer());
  Buffer other = make("cd", 2);
  EXPECT_EQ(b->append("ab"), KXC_OK);
  EXPECT_EQ(b->append(other.get()), KXC_OK);
  EXPECT_EQ(b->append("ef", 1), KXC_OK);
  EXPECT_EQ(b->append("zz", 0), KXC_OK);
  // A bare nullptr would fit both pointer overloads, so the casts choose one each.
  EXPECT_EQ(b->append(static_cast<const char*>(nullptr)), KXC_OK);
  EXPECT_EQ(b->append(static_cast<const IKxcStringBuffer<char>*>(nullptr)), KXC_OK);
  EXPECT_EQ(content(*b), "abcde");
  // Its own bytes: read before the old block goes.
  EXPECT_EQ(b->append(b.get()), KXC_OK);
  EXPECT_EQ(content(*b), "abcdeabcde");
  // The source lies inside the buffer's own block: three bytes from offset 2 of "abcdeabcde" are
  // "cde".
  EXPECT_EQ(b->assign(b->get_buffer() + 2, 3), KXC_OK);
  EXPECT_EQ(content(*b), "cde");
}

// Compares by length first and content second in effect: "abcd" with count 3 equals "abc", while
// "abc" with count 4 does not. A null probe equals an empty buffer only when a count of 0 is
// given.
TEST(StringBuffer, Equality) {
  struct Row {
    const char* held;  // null: empty buffer
    const char* probe;
    int count;  // -1: probe as NUL-terminated text
    bool equal;
  };
  const Row rows[] = {
      {nullptr, nullptr, -1, false},                           // a null text never equals
      {nullptr, "", -1, true},       {nullptr, "x", 0, true},  // count 0 asks for emptiness
      {"a", "a", 0, false},          {nullptr, nullptr, 0, true}, {"abc", "abc", -1, true},
      {"abc", "abd", -1, false},     {"abc", "ab", -1, false},    {"abc", "abcd", 3, true},
      {"abc", nullptr, 3, false},    {"abc", "abc", 4, false},
  };
  for (const Row& r : rows) {
    Buffer b(kxc_create_string_buffer());
    if (r.held != nullptr) {
      ASSERT_EQ(b->assign(r.held), KXC_OK);
    }
    bool got =
        r.count < 0 ? b->equals(r.probe) : b->equals(r.probe, static_cast<unsigned>(r.count));
    EXPECT_EQ(got, r.equal) << (r.held ? r.held : "(empty)") << " / "
                            << (r.probe ? r.probe : "(null)") << " / " << r.count;
    // Rows with real text are tried again through the overload that takes a buffer, which must
    // agree.
    if (r.count < 0 && r.probe != nullptr) {
      Buffer other = make(r.probe, static_cast<unsigned>(std::strlen(r.probe)));
      EXPECT_EQ(b->equals(other.get()), r.equal);
    }
  }
  Buffer b(kxc_create_string_buffer());
  EXPECT_FALSE(b->equals(static_cast<const IKxcStringBuffer<char>*>(nullptr)));
}

TEST(StringBuffer, CloneIsAnIndependentCopy) {
  for (const char* text : {"", "some text"}) {
    Buffer b = make(text, static_cast<unsigned>(std::strlen(text)));
    IKxcStringBuffer<char>* raw = nullptr;
    ASSERT_EQ(b->clone(&raw), KXC_OK);
    Buffer copy(raw);
    EXPECT_TRUE(copy->equals(b.get()));
    // Changing the source after cloning shows that the copy does not share its bytes.
    ASSERT_EQ(b->assign("changed"), KXC_OK);
    EXPECT_EQ(content(*copy), text);
  }
  Buffer b(kxc_create_string_buffer());
  EXPECT_EQ(b->clone(nullptr), KXC_E_INVALID_ARG);
}

TEST(StringBuffer, FailedAllocationKeepsTheContent) {
  enum Op { kAssign, kAppend, kClone };
  for (Op op : {kAssign, kAppend, kClone}) {
    unsigned failures =
        testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
          Buffer b = make("kept", 4);
          IKxcStringBuffer<char>* copy = b.get();  // must be overwritten
          f.arm();
          int rc = op == kAssign   ? b->assign("replacement")
                   : op == kAppend ? b->append("tail")
                                   : b->clone(&copy);
          bool failed = f.disarm();
          EXPECT_EQ(rc, failed ? KXC_E_OUT_OF_MEMORY : KXC_OK) << op;
          if (op == kClone && failed) {
            EXPECT_EQ(copy, nullptr);
          }
          // Only a successful clone leaves a new object in copy. For the other operations it still
          // points to b, which the auto pointer releases.
          if (op == kClone && !failed) copy->release();
          if (failed) {
            EXPECT_EQ(content(*b), "kept") << op;
          }
        });
    // The count of failing runs equals the allocations made: two for a clone, one for assign or
    // append.
    EXPECT_EQ(failures, op == kClone ? 2u : 1u) << op;
  }

  // Starts as a value other than the expected code, so the creator has to write it.
  int err = 1;
  kxc_fail_allocation(1);
  EXPECT_EQ(kxc_create_string_buffer(&err), nullptr);
  EXPECT_EQ(err, KXC_E_OUT_OF_MEMORY);
}

}  // namespace
