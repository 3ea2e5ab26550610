/*
 * Checks the text of a log line and how sessions, streams, interface queries, bounded formatting
 * and trace scopes behave. The line tests make a session, attach a CaptureStream, open the level
 * mask, print, and compare what the stream captured. That order matters, because a new session has
 * mask 0, which drops a line while print still returns KXC_OK. A line starts with 63 characters of
 * prefix: time 23, process id 8, thread id 8 and name 16, each followed by a comma and a blank.
 * The level word, the indent and the message come after it.
 */
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "capture_stream.h"
#include "kxc_auto_ptr.h"
#include "kxc_log.h"
#include "kxc_log_session.h"
#include "kxc_out_stream.h"

namespace {

using SessionPtr = CKxcAutoPtr<CKxcLogSession>;

SessionPtr make_session(const char* name = "Test") {
  return SessionPtr(kxc_new<CKxcLogSession>(name));
}

// A hidden column keeps its width as eight blanks, so the columns after it stay in place. Radix 16
// pads with zeros and radix 10 with blanks: id 4660 gives "00001234" or "    4660".
std::string id_column(bool shown, long id, int radix) {
  if (!shown) return std::string(8, ' ');
  char text[32];
  std::snprintf(text, sizeof text, radix == 16 ? "%08lX" : "%8ld", id);
  return text;
}

// The line that a session named "Test" writes for `flags` and `radix`, but
// for the time column, which can only be matched by its shape.
std::string line_after_time(int flags, int radix, const std::string& rest) {
  // The ids are read in the test's own thread, which matches the line only because the same thread
  // calls print.
  return ", " + id_column(flags & KXC_LOG_PROCESS_ID, getpid(), radix) + ", " +
         id_column(flags & KXC_LOG_THREAD_ID, gettid(), radix) + ", Test            , " + rest;
}

TEST(LogLine, PrefixColumnsFollowFlagsAndRadix) {
  struct Row {
    int flags;
    int radix;
  };
  // Masks 1, 2 and 4 set one bit each, 0 sets none and 7 sets all three, so a column tied to the
  // wrong flag shows text where blanks belong, or the reverse.
  for (Row row : {Row{7, 10}, Row{7, 16}, Row{0, 10}, Row{1, 16}, Row{2, 10}, Row{4, 16}}) {
    SCOPED_TRACE(testing::Message() << "flags " << row.flags << " radix " << row.radix);
    SessionPtr session = make_session();
    CaptureStream capture;
    ASSERT_EQ(session->add_out_stream(&capture), KXC_OK);
    session->set_level_mask(KXC_LOG_ALL);
    EXPECT_EQ(session->set_flags(row.flags), KXC_OK);
    ASSERT_EQ(session->set_radix(row.radix), KXC_OK);
    ASSERT_EQ(session->print(KXC_LOG_INFO, "n=%d", 42), KXC_OK);
    ASSERT_EQ(capture.lines().size(), 1u);
    std::string line = capture.lines()[0];
    // 70 is the prefix of 63 plus 7 for "Info , ", and 4 is the length of "n=42". The check is
    // fatal because the substr calls below rely on the length.
    ASSERT_EQ(line.size(), 70u + 4u) << line;
    EXPECT_TRUE((row.flags & KXC_LOG_TIME_STAMP) ? has_shape(line.substr(0, 23), kTimeShape)
                                                 : line.substr(0, 23) == std::string(23, ' '))
        << line;
    EXPECT_EQ(line.substr(23), line_after_time(row.flags, row.radix, "Info , n=42"));
  }
}

TEST(LogLine, LevelWordsAndFiltering) {
  struct Row {
    int level;
    const char* word;
  };
  // The words are padded to five letters so that messages line up. 3 joins two levels and 32 lies
  // outside them, so neither has a word and the message follows the name column directly.
  const Row rows[] = {{1, "Error, "},  {2, "Warn , "},  {4, "Info , "}, {8, "Debug, "},
                      {16, "Trace, "}, {31, "All  , "}, {3, ""},        {32, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.level);
    SessionPtr session = make_session();
    CaptureStream capture;
    session->add_out_stream(&capture);
    // -1 has every bit set, so level 32 passes as well; with mask 31 it would be dropped, since 32
    // & 31 is 0.
    session->set_level_mask(-1);
    session->set_flags(0);
    ASSERT_EQ(session->print(row.level, "message"), KXC_OK);
    EXPECT_EQ(capture.only_message(63), std::string(row.word) + "message");
  }

  // Level 3 has a bit in mask 1; level 2 has none and nothing is formatted.
  SessionPtr session = make_session();
  CaptureStream capture;
  session->add_out_stream(&capture);
  // A line that the mask drops is no failure: print returns KXC_OK and the stream sees nothing.
  EXPECT_EQ(session->print(KXC_LOG_ERROR, "masked by the default mask 0"), KXC_OK);
  session->set_level_mask(KXC_LOG_ERROR);
  EXPECT_EQ(session->print(KXC_LOG_WARN, "%s", "filtered"), KXC_OK);
  // 3 & 1 is not 0, so one shared bit is enough to pass. Level 3 has no word, which is why the
  // message starts right at column 63.
  EXPECT_EQ(session->print(3, "both"), KXC_OK);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].substr(63), "both");
}

TEST(LogLine, NameIndentNullFormatAndTheCut) {
  // The name has 20 characters and its column 16, so the line shows "a-session-name-o".
  SessionPtr session = make_session("a-session-name-of-20");
  CaptureStream capture;
  session->add_out_stream(&capture);
  session->set_level_mask(KXC_LOG_ALL);
  session->set_flags(0);

  // One step of indent is four blanks: 2 gives the eight blanks expected in lines[0].
  session->set_indent(2);
  EXPECT_EQ(session->get_indent(), 2);
  // A null format still produces a line, with a fixed text in place of the message.
  const char* no_format = nullptr;
  session->print(KXC_LOG_ERROR, no_format);
  // A negative indent adds no blanks and takes nothing away from the prefix.
  session->set_indent(-3);
  // A line is cut at 1024 characters. The prefix with "Error, " takes 70, so 954 of the 2000
  // letters remain.
  session->print(KXC_LOG_ERROR, "%s", std::string(2000, 'x').c_str());
  // More indent than a line holds: the line is all blanks after the prefix.
  session->set_indent(1 << 29);
  // At four blanks a step, 1 << 29 steps make 2147483648 blanks, one more than a 32-bit int can
  // hold. The blanks must still stop at the end of the line, and the message finds no room.
  session->print(KXC_LOG_ERROR, "lost");

  std::vector<std::string> lines = capture.lines();
  ASSERT_EQ(lines.size(), 3u);
  const std::string prefix = std::string(23, ' ') + ", " + std::string(8, ' ') + ", " +
                             std::string(8, ' ') + ", a-session-name-o, Error, ";
  EXPECT_EQ(lines[0], prefix + "        (client was about to output null message...)");
  EXPECT_EQ(lines[1].size(), 1024u);
  EXPECT_EQ(lines[1], prefix + std::string(1024 - prefix.size(), 'x'));
  EXPECT_EQ(lines[2], prefix + std::string(1024 - prefix.size(), ' '));
}

TEST(LogSession, SettingsStreamsAndTheirResults) {
  SessionPtr session = make_session();
  EXPECT_STREQ(session->get_name(), "Test");
  EXPECT_EQ(session->get_level_mask(), 0);
  EXPECT_EQ(session->get_flags(), KXC_LOG_DEFAULT_FLAGS);
  EXPECT_EQ(session->get_radix(), 10);
  // A refused radix leaves the old one in force.
  EXPECT_EQ(session->set_radix(8), KXC_E_INVALID_ARG);
  EXPECT_EQ(session->get_radix(), 10);
  // Removing from a session without streams reports that nothing was found, even for null names;
  // adding a null stream is an invalid argument.
  EXPECT_EQ(session->remove_out_stream(nullptr, nullptr), KXC_E_NOT_FOUND);
  EXPECT_EQ(session->add_out_stream(nullptr), KXC_E_INVALID_ARG);

  // Every stream is called; the last failure is the result.
  CaptureStream first("one", KXC_E_FAIL);
  CaptureStream twin("one");
  CaptureStream second("two", KXC_E_LOAD_FAILED);
  CaptureStream third("three");
  EXPECT_EQ(session->add_out_stream(&first), KXC_OK);
  // The result is KXC_OK although the stream was dropped, so a caller can't tell from it that the
  // name was taken.
  EXPECT_EQ(session->add_out_stream(&twin), KXC_OK);  // same name: not attached
  EXPECT_EQ(session->add_out_stream(&second), KXC_OK);
  EXPECT_EQ(session->add_out_stream(&third), KXC_OK);
  session->set_level_mask(KXC_LOG_DEBUG);
  // "one" fails with KXC_E_FAIL, "two" with KXC_E_LOAD_FAILED, and "three" succeeds. The later
  // success does not wipe out the failure, and a failing stream does not keep the line from those
  // after it.
  EXPECT_EQ(session->print(KXC_LOG_DEBUG, "x"), KXC_E_LOAD_FAILED);
  EXPECT_EQ(first.lines().size(), 1u);
  EXPECT_TRUE(twin.lines().empty());
  EXPECT_EQ(third.lines().size(), 1u);

  // clear detaches every stream and puts the settings back.
  session->set_indent(3);
  // Flags, radix and indent are moved off their defaults first, otherwise the checks after clear
  // would prove nothing.
  session->set_flags(0);
  session->set_radix(16);
  session->clear();
  EXPECT_EQ(session->get_level_mask(), 0);
  EXPECT_EQ(session->get_indent(), 0);
  EXPECT_EQ(session->get_flags(), KXC_LOG_DEFAULT_FLAGS);
  EXPECT_EQ(session->get_radix(), 10);
  session->set_level_mask(KXC_LOG_ALL);
  // With no stream attached print has nothing to do and succeeds; the count of "three" stays at 1.
  EXPECT_EQ(session->print(KXC_LOG_ERROR, "after clear"), KXC_OK);
  EXPECT_EQ(third.lines().size(), 1u);
}

TEST(LogSession, AStreamThatCannotBeAttachedIsRefused) {
  SessionPtr session = make_session();
  CaptureStream capture;
  // Armed only after the session exists, so that the allocation that fails belongs to
  // add_out_stream. It is switched off again before print.
  kxc_fail_allocation(1);
  EXPECT_EQ(session->add_out_stream(&capture), KXC_E_OUT_OF_MEMORY);
  kxc_fail_allocation(0);
  session->set_level_mask(KXC_LOG_ALL);
  session->print(KXC_LOG_ERROR, "x");
  EXPECT_TRUE(capture.lines().empty());
}

// Which ids each class answers, and with which of its interfaces.
TEST(LogComponent, QueryInterface) {
  SessionPtr session = make_session();
  IKxcOutStream* file = CKxcFileOutStreamCreator().create("f", nullptr);
  // The holder releases the stream at the end of the test; the creator was a temporary and is
  // already gone.
  CKxcAutoPtr<IKxcOutStream> file_holder(file);
  IKxcOutStream* standard = CKxcStandardOutStreamCreator().create("s", nullptr);
  CKxcAutoPtr<IKxcOutStream> standard_holder(standard);

  struct Row {
    const IKxcComponent* object;
    const char* id;
    void* expected;  // null: not answered
  };
  CKxcLogSession* s = session.get();
  // The static type of file does not lead to IKxcFileOutStream, so the pointer expected in the
  // table is fetched by a query first.
  void* file_interface = nullptr;
  ASSERT_EQ(file->query_interface(KXC_IID_FILE_OUT_STREAM, &file_interface), KXC_OK);
  // The casts matter: the bases of one object may lie at different addresses, and once stored as
  // void* the pointers are compared as they are.
  const Row rows[] = {
      {s, KXC_IID_COMPONENT, static_cast<IKxcComponent*>(s)},
      {s, KXC_IID_LOG_SESSION, static_cast<IKxcLogSession*>(s)},
      {s, KXC_CLSID_LOG_SESSION, s},
      {s, KXC_IID_LOG_SESSION_GROUP, nullptr},
      {s, KXC_IID_OUT_STREAM, nullptr},
      {standard, KXC_IID_COMPONENT, static_cast<IKxcComponent*>(standard)},
      {standard, KXC_IID_OUT_STREAM, standard},
      {standard, KXC_IID_FILE_OUT_STREAM, nullptr},
      {file, KXC_IID_COMPONENT, static_cast<IKxcComponent*>(file)},
      {file, KXC_IID_OUT_STREAM, file},
      {file, KXC_IID_FILE_OUT_STREAM, file_interface},
      {file, KXC_IID_LOG_SESSION, nullptr},
      // A shorter or longer text is another id.
      {s, "9eb64319-1555-4d5a-93ad-5e6802919f8", nullptr},
      {s, "9eb64319-1555-4d5a-93ad-5e6802919f88 ", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // The query exists for const and for non-const objects, and both must give the same answer.
    for (bool second_slot : {false, true}) {
      // Starting from 1 shows that an unanswered id sets the result to null and does not just
      // leave it alone.
      void* out = reinterpret_cast<void*>(1);
      IKxcComponent* object = const_cast<IKxcComponent*>(row.object);
      int rc = second_slot ? row.object->query_interface(row.id, &out)
                           : object->query_interface(row.id, &out);
      EXPECT_EQ(rc, row.expected ? KXC_OK : KXC_E_NO_INTERFACE);
      EXPECT_EQ(out, row.expected);
    }
  }

  for (IKxcComponent* object :
       {static_cast<IKxcComponent*>(s), static_cast<IKxcComponent*>(file)}) {
    void* out = reinterpret_cast<void*>(1);
    // A null id is refused before the result is touched, so out keeps its 1, unlike with an
    // unknown id.
    EXPECT_EQ(object->query_interface(nullptr, &out), KXC_E_INVALID_ARG);
    EXPECT_EQ(out, reinterpret_cast<void*>(1));
    EXPECT_EQ(object->query_interface(KXC_IID_COMPONENT, nullptr), KXC_E_INVALID_ARG);
    EXPECT_EQ(object->reserved_op(nullptr, nullptr), KXC_E_NOT_SUPPORTED);
  }
  EXPECT_TRUE(file_interface != nullptr);
  // A call through the pointer shows that it really addresses the file stream interface.
  EXPECT_EQ(static_cast<IKxcFileOutStream*>(file_interface)->set_size_limit(10), true);
}

TEST(FormatInto, NeverRunsPastTheBuffer) {
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  char* cursor = buffer;
  const char* end = buffer + 6;  // the last two bytes are not the buffer's
  // The result counts the characters stored without the terminator, and the cursor moves by the
  // same number.
  EXPECT_EQ(kxc_format_into(&cursor, end, "%d.", 12), 3);
  EXPECT_EQ(cursor, buffer + 3);
  // Cut: only what fits is stored and the cursor stays before the terminator.
  EXPECT_EQ(kxc_format_into(&cursor, end, "%s", "abcdef"), 2);
  EXPECT_EQ(cursor, buffer + 5);
  EXPECT_STREQ(buffer, "12.ab");
  // The one byte left is needed for the terminator, so nothing is added.
  EXPECT_EQ(kxc_format_into(&cursor, end, "more"), 0);
  EXPECT_EQ(cursor, buffer + 5);
  EXPECT_EQ(buffer[6], '#');
  EXPECT_EQ(buffer[7], '#');

  char* at_end = buffer + 6;
  // With the cursor at end there is no room even for a terminator, and the byte there must stay
  // '#'.
  EXPECT_EQ(kxc_format_into(&at_end, end, "x"), 0);
  EXPECT_EQ(at_end, buffer + 6);
  EXPECT_EQ(buffer[6], '#');
  EXPECT_EQ(kxc_format_into(nullptr, end, "x"), 0);
  char* none = nullptr;
  EXPECT_EQ(kxc_format_into(&none, end, "x"), 0);
}

TEST(TraceScope, WritesEnterAndExitOnEveryWayOut) {
  SessionPtr session = make_session();
  CaptureStream capture;
  session->add_out_stream(&capture);
  session->set_flags(0);
  auto traced = [&](bool early) {
    // The scope writes "enter" when it is made and "exit" when it is destroyed, so an early return
    // is covered as well.
    CKxcTraceScope scope("Traced::run", session.get());
    if (early) return 1;
    session->print(KXC_LOG_TRACE, "body");
    return 0;
  };
  traced(false);
  EXPECT_TRUE(capture.lines().empty());  // mask 0
  session->set_level_mask(KXC_LOG_TRACE);
  traced(true);
  traced(false);
  std::vector<std::string> messages;
  for (const std::string& line : capture.lines()) messages.push_back(line.substr(63));
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Trace, [Traced::run] enter.", "Trace, [Traced::run] exit.",
                                      "Trace, [Traced::run] enter.", "Trace, body",
                                      "Trace, [Traced::run] exit."}));
  { CKxcTraceScope nothing(nullptr, static_cast<IKxcLogSession*>(nullptr)); }
}

}  // namespace
