/*
 * Checks the process-wide log manager and what it hands out: sessions, groups that pass settings
 * and streams on to their members, streams registered by name, and null objects for when there is
 * nothing real to give. A line goes from print, or from kxc_log by session name, past the level
 * mask to the attached streams, where a capture stream, a file or standard output shows it.
 * Because tests share the manager, the fixture resets it around each one; tests that end it, or
 * need a process without one, run in child processes. Groups and the null session are also tested
 * without the manager.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "capture_stream.h"
#include "kxc_auto_ptr.h"
#include "kxc_log.h"
#include "kxc_log_manager.h"
#include "support/alloc_failure.h"
#include "support/temp_dir.h"

namespace {

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

// The manager exists once per process: every test starts and ends with a
// reset one.
class LogManager : public testing::Test {
 protected:
  void SetUp() override {
    manager_ = kxc_get_log_manager(&err_);
    ASSERT_NE(manager_, nullptr);
    EXPECT_EQ(err_, KXC_OK);
    manager_->reset();
  }
  void TearDown() override { manager_->reset(); }

  // Looks the group up at each call, so the fixture never carries a group pointer over a reset.
  IKxcLogSessionGroup* all() { return manager_->find_group("All"); }
  // For openings that must succeed; tests that expect a failure call the manager directly.
  IKxcLogSession* open(const char* name, IKxcOutStream* stream = nullptr) {
    IKxcLogSession* session = manager_->open_session(name, stream, &err_);
    EXPECT_EQ(err_, KXC_OK) << name;
    return session;
  }

  IKxcLogManager* manager_ = nullptr;
  int err_ = KXC_OK;
};

TEST_F(LogManager, HandsOutOneSessionPerName) {
  CaptureStream first("first");
  CaptureStream second("second");
  IKxcLogSession* socket = open("socket", &first);
  EXPECT_STREQ(socket->get_name(), "socket");
  EXPECT_EQ(open("socket", &second), socket);  // the stream given now is not attached
  EXPECT_NE(open("Socket"), socket);           // names are compared exactly
  EXPECT_EQ(manager_->open_session_default("socket"), socket);

  // A new session takes its mask from "All", which is 0 after a reset, so nothing would be written
  // without this.
  socket->set_level_mask(KXC_LOG_ALL);
  socket->print(KXC_LOG_ERROR, "x");
  EXPECT_EQ(first.lines().size(), 1u);
  EXPECT_TRUE(second.lines().empty());

  // A failed opening still gives a usable session, so callers can print without checking the
  // pointer; only the error code tells them.
  IKxcLogSession* null_session = manager_->open_session(nullptr, &first, &err_);
  EXPECT_EQ(err_, KXC_E_INVALID_ARG);
  EXPECT_STREQ(null_session->get_name(), "null_session");
  EXPECT_EQ(null_session->print(KXC_LOG_ERROR, "x"), KXC_OK);
}

TEST_F(LogManager, FindsGroupsOnly) {
  open("plain");
  IKxcLogSessionGroup* group = manager_->find_group("All", &err_);
  EXPECT_EQ(err_, KXC_OK);
  ASSERT_NE(group, nullptr);
  EXPECT_STREQ(group->get_name(), "All");
  // Opening "All" gives the group itself.
  EXPECT_EQ(open("All"), static_cast<IKxcLogSession*>(group));

  struct Row {
    const char* name;
    int err;
    bool null_session;
  };
  for (Row row : {Row{"plain", KXC_E_FAIL, false}, Row{"unknown", KXC_E_NOT_FOUND, false},
                  Row{nullptr, KXC_E_INVALID_ARG, true}}) {
    SCOPED_TRACE(row.name ? row.name : "(null)");
    for (bool alias : {false, true}) {
      IKxcLogSessionGroup* found = alias ? manager_->find_group_alias(row.name, &err_)
                                         : manager_->find_group(row.name, &err_);
      EXPECT_EQ(err_, row.err);
      if (row.null_session) {
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->get_name(), "null_session");
        EXPECT_EQ(found->remove_member(nullptr), nullptr);
      } else {
        EXPECT_EQ(found, nullptr);
      }
    }
  }
}

TEST_F(LogManager, AllReachesEverySessionBeforeAndAfter) {
  // Opened before "All" is given any settings, so it must receive them as they are set, while the
  // session opened afterwards must receive them on joining.
  IKxcLogSession* before = open("before");
  CaptureStream capture;
  all()->set_level_mask(KXC_LOG_ERROR | KXC_LOG_WARN);
  all()->set_flags(0);
  EXPECT_EQ(all()->add_out_stream(&capture), KXC_OK);
  IKxcLogSession* after = open("after");

  for (IKxcLogSession* session : {before, after}) {
    EXPECT_EQ(session->get_level_mask(), KXC_LOG_ERROR | KXC_LOG_WARN);
    EXPECT_EQ(session->get_flags(), 0);
    EXPECT_EQ(session->print(KXC_LOG_WARN, "from %s", session->get_name()), KXC_OK);
    // A filtered message is not an error: print answers KXC_OK and the stream gets nothing. The
    // two sessions therefore leave two lines, not four.
    EXPECT_EQ(session->print(KXC_LOG_INFO, "filtered"), KXC_OK);
  }
  // The group itself writes no line.
  EXPECT_EQ(all()->print(KXC_LOG_ERROR, "x"), KXC_E_NOT_FOUND);
  std::vector<std::string> lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  // The first 45 characters are left unchecked. After them come the session name padded to 16, a
  // comma and a space, the level padded to 5, another comma and space, and the message.
  EXPECT_EQ(lines[0].substr(45), "before          , Warn , from before");
  EXPECT_EQ(lines[1].substr(45), "after           , Warn , from after");

  // kxc_log writes through the session of that name, made on first use.
  EXPECT_EQ(kxc_log("Ovx", KXC_LOG_ERROR, "step %s()", "pGetData->init"), KXC_OK);
  EXPECT_EQ(kxc_log("Ovx", KXC_LOG_DEBUG, "filtered"), KXC_OK);
  EXPECT_EQ(kxc_log(nullptr, KXC_LOG_ERROR, "no session"), KXC_E_INVALID_ARG);
  lines = capture.lines();
  // Only the error adds a line; the debug message is filtered and the call without a name is
  // refused.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].substr(45), "Ovx             , Error, step pGetData->init()");
}

TEST_F(LogManager, RegistersStreamsByNameAndCreator) {
  IKxcOutStream* file = manager_->open_out_stream("file", "trace");
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->get_creator_name(), "file");
  // The second call finds the stream already registered under this name and creates nothing.
  EXPECT_EQ(manager_->open_out_stream("file", "trace"), file);
  EXPECT_EQ(manager_->find_out_stream("trace", &err_), file);
  EXPECT_EQ(err_, KXC_OK);

  struct Row {
    const char* creator;
    const char* name;
    const char* expected;  // null: no stream
  };
  // A known creator with a null name gives that creator's null stream. A null creator, or a name
  // held by another creator's stream, gives the standard one. An unknown creator gives a null
  // pointer whatever the name.
  const Row rows[] = {
      {"stdout", "trace", "null_standard"},  // the name is taken by another creator's stream
      {"file", nullptr, "null_file"},       {nullptr, "trace", "null_standard"},
      {"syslog", "trace", nullptr},         {"syslog", nullptr, nullptr},
  };
  for (const Row& row : rows) {
    IKxcOutStream* stream = manager_->open_out_stream(row.creator, row.name);
    if (row.expected == nullptr) {
      EXPECT_EQ(stream, nullptr);
    } else {
      ASSERT_NE(stream, nullptr);
      EXPECT_STREQ(stream->get_name(), row.expected);
    }
  }
  // An unknown name gives the null stream with KXC_OK, so neither the pointer nor the error code
  // tells a caller that nothing was found.
  EXPECT_STREQ(manager_->find_out_stream("never", &err_)->get_name(), "null_standard");
  EXPECT_EQ(err_, KXC_OK);
  EXPECT_STREQ(manager_->find_out_stream(nullptr, &err_)->get_name(), "null_standard");
  EXPECT_EQ(err_, KXC_E_INVALID_ARG);

  // An added creator serves names the built-in ones do not have. The manager
  // keeps it, and what it made, to the end of the process.
  struct Creator final : IKxcOutStreamCreator {
    CaptureStream made{"made"};
    const char* seen = nullptr;
    // Records the name asked for and hands out its one member stream, so the test can check both
    // what reached the creator and what came back.
    IKxcOutStream* create(const char* name, IKxcProperties*) noexcept override {
      seen = name;
      return &made;
    }
    const char* get_name() const noexcept override { return "capture"; }
  };
  // Allocated and never freed, because a local creator would leave the manager holding a dangling
  // pointer after this test.
  static Creator& creator = *new Creator;
  EXPECT_EQ(manager_->add_out_stream_creator(nullptr), KXC_E_INVALID_ARG);
  EXPECT_EQ(manager_->add_out_stream_creator(&creator), KXC_OK);
  EXPECT_EQ(manager_->open_out_stream("capture", "mine"), &creator.made);
  EXPECT_STREQ(creator.seen, "mine");
}

// What the manager owns stays alive through a caller's release; only the
// manager ends it.
TEST_F(LogManager, ACallersReleaseOfWhatTheManagerOwnsDoesNothing) {
  TempDir dir;
  IKxcOutStream* stream = manager_->open_out_stream("file", "owned");
  void* file = nullptr;
  // The manager hands out the general stream interface; the file path can only be set through the
  // file interface asked for here.
  ASSERT_EQ(stream->query_interface(KXC_IID_FILE_OUT_STREAM, &file), KXC_OK);
  std::string path = dir.file("owned.log");
  ASSERT_EQ(static_cast<IKxcFileOutStream*>(file)->set_file_path(path.c_str()), KXC_OK);
  IKxcLogSession* session = open("owned", stream);
  session->set_level_mask(KXC_LOG_ALL);
  session->set_flags(0);
  session->release();
  stream->release();
  all()->release();
  EXPECT_EQ(session->print(KXC_LOG_ERROR, "still here"), KXC_OK);
  // 63 is the 45 characters at the front plus the name padded to 16 and the two characters after
  // it.
  EXPECT_EQ(read_file(path).substr(63), "Error, still here\n");
  EXPECT_EQ(manager_->find_out_stream("owned"), stream);
  EXPECT_EQ(manager_->open_session_default("owned"), session);
}

TEST_F(LogManager, ResetLeavesNoFreedObjectBehind) {
  CaptureStream capture;
  IKxcLogSession* old_session = open("socket");
  // This stream belongs to the manager and goes with the reset, while the capture stream belongs
  // to the test. Attaching both puts a pointer to a freed stream within reach if the reset forgets
  // to detach it.
  IKxcOutStream* registered = manager_->open_out_stream("stdout", "out");
  all()->add_out_stream(registered);
  all()->add_out_stream(&capture);
  all()->set_level_mask(KXC_LOG_ALL);
  // Makes the holder fetch its session before the reset, so that it has an old pointer to give up
  // afterwards.
  IKxcLogSession* held = kxc_socket_log_holder.get_session();
  EXPECT_EQ(held, old_session);

  manager_->reset();
  IKxcLogSessionGroup* group = all();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->get_level_mask(), 0);
  // The old session is no longer a member, so settings given to the new "All" cannot reach it.
  EXPECT_EQ(group->remove_member(old_session), nullptr);
  EXPECT_STREQ(manager_->find_out_stream("out")->get_name(), "null_standard");
  // A pointer from before the reset writes nothing and reaches no freed stream.
  EXPECT_EQ(old_session->get_level_mask(), 0);
  // The old session must still be callable: its mask is 0, so the message is filtered and print
  // reports KXC_OK.
  EXPECT_EQ(old_session->print(KXC_LOG_ERROR, "after reset"), KXC_OK);
  EXPECT_TRUE(capture.lines().empty());

  // The holder asks again and gets the session that "All" reaches now.
  group->set_level_mask(KXC_LOG_ERROR);
  group->add_out_stream(&capture);
  IKxcLogSession* fresh = kxc_socket_log_holder.get_session();
  EXPECT_EQ(fresh, manager_->open_session_default("socket"));
  // The mask was set on the group before this session was made, so it can only have come from
  // joining "All".
  EXPECT_EQ(fresh->get_level_mask(), KXC_LOG_ERROR);
  EXPECT_EQ(fresh->print(KXC_LOG_ERROR, "seen"), KXC_OK);
  EXPECT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(kxc_snmp_log_holder.get_session(), manager_->open_session_default("snmp"));
}

TEST_F(LogManager, RunningOutOfMemoryLeavesNothingHalfMade) {
  CaptureStream capture;
  all()->add_out_stream(&capture);
  all()->set_level_mask(KXC_LOG_ALL);
  CaptureStream own("own");
  std::string name;
  unsigned failures = testsupport::each_allocation_failure([&](testsupport::AllocationFailure& f) {
    // A name already registered would give back its session without making anything, and the round
    // would test no allocation.
    name += "s";  // a new name each time
    f.arm();
    int err = KXC_OK;
    IKxcLogSession* session = manager_->open_session(name.c_str(), &own, &err);
    f.disarm();
    if (err != KXC_OK) {
      EXPECT_EQ(err, KXC_E_OUT_OF_MEMORY);
      EXPECT_STREQ(session->get_name(), "null_session");
      // A plain session left behind under this name would give KXC_E_FAIL here. KXC_E_NOT_FOUND
      // shows that the name was not registered at all.
      EXPECT_EQ(manager_->find_group(name.c_str(), &err), nullptr);
      EXPECT_EQ(err, KXC_E_NOT_FOUND);
    } else {
      EXPECT_STREQ(session->get_name(), name.c_str());
    }
  });
  EXPECT_GT(failures, 0u);
  // Every session that was made is whole: in "All" and with its own stream.
  EXPECT_EQ(capture.lines().size(), 0u);
  // The name is still that of the last round, so this finds the session made there. One print must
  // reach the capture stream through "All" and its own stream once each.
  manager_->open_session_default(name.c_str())->print(KXC_LOG_ERROR, "x");
  EXPECT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(own.lines().size(), 1u);
}

using SessionGroup = CKxcAutoPtr<CKxcLogSessionGroup>;
using Session = CKxcAutoPtr<CKxcLogSession>;

TEST(LogSessionGroup, PassesSettingsAndStreamsToItsMembers) {
  SessionGroup group(kxc_new<CKxcLogSessionGroup>("group"));
  Session early(kxc_new<CKxcLogSession>("early"));
  Session late(kxc_new<CKxcLogSession>("late"));
  CaptureStream capture;
  ASSERT_EQ(group->add_member(early.get()), KXC_OK);
  EXPECT_EQ(group->add_member(early.get()), KXC_OK);  // a member already
  group->set_level_mask(KXC_LOG_TRACE);
  group->set_indent(1);
  // The group reports its own result, not its members'. The valid 16 set next is what both members
  // end up with.
  EXPECT_EQ(group->set_radix(7), KXC_OK);  // stored, but no member takes it
  EXPECT_EQ(group->get_radix(), 7);
  EXPECT_EQ(group->set_radix(16), KXC_OK);
  group->set_flags(KXC_LOG_THREAD_ID);
  EXPECT_EQ(group->add_out_stream(&capture), KXC_OK);
  EXPECT_EQ(group->add_out_stream(nullptr), KXC_E_INVALID_ARG);
  // Joins after everything is set, so add_member has to hand over the mask, indent, radix, flags
  // and stream in one go.
  ASSERT_EQ(group->add_member(late.get()), KXC_OK);

  for (CKxcLogSession* member : {early.get(), late.get()}) {
    SCOPED_TRACE(member->get_name());
    EXPECT_EQ(member->get_level_mask(), KXC_LOG_TRACE);
    EXPECT_EQ(member->get_indent(), 1);
    EXPECT_EQ(member->get_radix(), 16);
    EXPECT_EQ(member->get_flags(), KXC_LOG_THREAD_ID);
    member->print(KXC_LOG_TRACE, "m");
  }
  ASSERT_EQ(capture.lines().size(), 2u);
  // An indent of 1 puts four spaces before the message, after the single space that follows the
  // comma.
  EXPECT_EQ(capture.lines()[1].substr(45), "late            , Trace,     m");

  // A member that leaves keeps what it has, and hears of the group no more.
  EXPECT_EQ(group->remove_member(late.get()), late.get());
  EXPECT_EQ(group->remove_member(late.get()), nullptr);
  group->set_level_mask(0);
  EXPECT_EQ(late->get_level_mask(), KXC_LOG_TRACE);
  EXPECT_EQ(early->get_level_mask(), 0);
  EXPECT_EQ(group->add_member(nullptr), KXC_E_INVALID_ARG);
}

TEST(LogSessionGroup, RefusesCycles) {
  SessionGroup a(kxc_new<CKxcLogSessionGroup>("a"));
  SessionGroup b(kxc_new<CKxcLogSessionGroup>("b"));
  SessionGroup c(kxc_new<CKxcLogSessionGroup>("c"));
  // With a holding b and b holding c, every link back up would close a ring, including the
  // indirect one from c to a. Passing a setting down a ring would never end.
  EXPECT_EQ(a->add_member(a.get()), KXC_E_INVALID_ARG);
  ASSERT_EQ(a->add_member(b.get()), KXC_OK);
  ASSERT_EQ(b->add_member(c.get()), KXC_OK);
  EXPECT_EQ(b->add_member(a.get()), KXC_E_INVALID_ARG);
  EXPECT_EQ(c->add_member(a.get()), KXC_E_INVALID_ARG);
  EXPECT_EQ(c->add_member(b.get()), KXC_E_INVALID_ARG);
  // Settings still flow down the chain, which ends.
  a->set_level_mask(KXC_LOG_INFO);
  EXPECT_EQ(c->get_level_mask(), KXC_LOG_INFO);
  // A diamond is no cycle.
  ASSERT_EQ(a->add_member(c.get()), KXC_OK);
  // Here c is reached twice, through b and directly; it merely gets the same value two times.
  a->set_indent(2);
  EXPECT_EQ(c->get_indent(), 2);
}

TEST(LogSessionGroup, AMemberThatCannotTakeAStreamIsNotAdded) {
  SessionGroup group(kxc_new<CKxcLogSessionGroup>("group"));
  Session session(kxc_new<CKxcLogSession>("s"));
  CaptureStream capture;
  group->add_out_stream(&capture);
  // Fails the first allocation inside add_member. The armed failure is then switched off, so that
  // it cannot strike a later call.
  kxc_fail_allocation(1);
  EXPECT_EQ(group->add_member(session.get()), KXC_E_OUT_OF_MEMORY);
  kxc_fail_allocation(0);
  // Null shows that the failed addition was undone and the session is not left as a member without
  // its stream.
  EXPECT_EQ(group->remove_member(session.get()), nullptr);
}

TEST(LogNullSession, DoesNothing) {
  IKxcLogSessionGroup* null_session = CKxcNullSession::instance();
  Session member(kxc_new<CKxcLogSession>("m"));
  // Adding reports success but keeps nothing: the mask set next stays 0 on the null session and
  // does not reach the member.
  EXPECT_EQ(null_session->add_member(member.get()), KXC_OK);
  null_session->set_level_mask(KXC_LOG_ALL);
  EXPECT_EQ(null_session->get_level_mask(), 0);
  EXPECT_EQ(member->get_level_mask(), 0);
  EXPECT_EQ(null_session->get_radix(), 10);
  EXPECT_EQ(null_session->remove_member(member.get()), nullptr);
  void* out = nullptr;
  EXPECT_EQ(null_session->query_interface(KXC_IID_LOG_SESSION_GROUP, &out), KXC_OK);
  EXPECT_EQ(out, null_session);
  // A refused query also clears the out pointer, which still held the instance from the query
  // before.
  EXPECT_EQ(null_session->query_interface(KXC_CLSID_LOG_SESSION, &out), KXC_E_NO_INTERFACE);
  EXPECT_EQ(out, nullptr);
  // The instance is shared, so a caller's release must leave it usable, as the name read
  // afterwards shows.
  null_session->release();
  EXPECT_STREQ(null_session->get_name(), "null_session");
}

TEST_F(LogManager, SettingsFileSwitchesLoggingOn) {
  TempDir dir;
  std::string conf = dir.file("log.conf");
  std::string log = dir.file("library.log");
  write_file(conf, "# only the socket layer's errors\nstream = " + log +
                       "\nsessions = socket, snmp\nlevels = 0x1\nsize_limit = 200\n");
  ASSERT_EQ(kxc_apply_log_settings(manager_, conf.c_str()), KXC_OK);
  // The settings name two sessions, so only those are switched on and "All" keeps its mask of 0.
  EXPECT_EQ(all()->get_level_mask(), 0);
  EXPECT_EQ(kxc_socket_log_holder.get_session()->get_level_mask(), KXC_LOG_ERROR);
  kxc_socket_log_holder.get_session()->print(KXC_LOG_ERROR, "%s", std::string(120, 'e').c_str());
  kxc_snmp_log_holder.get_session()->print(KXC_LOG_INFO, "filtered");
  kxc_log("Ovx", KXC_LOG_ERROR, "not configured");
  std::string text = read_file(log);
  // One line only: 45 + 16 + 2 + 5 + 2 = 70 characters before the message, 120 of message and the
  // line end make 191. The snmp message is filtered by its level, and "Ovx" is not among the
  // configured sessions.
  EXPECT_EQ(text.size(), 70u + 120u + 1u);
  EXPECT_EQ(text.substr(45, 16), "socket          ");
  // The file holds 191 bytes and this line needs 70 + 7 + 1 = 78, which would make 269 against the
  // limit of 200. The old text therefore moves to the .bak file first.
  kxc_snmp_log_holder.get_session()->print(KXC_LOG_ERROR, "rotates");
  EXPECT_EQ(read_file(log + ".bak"), text);
}

TEST_F(LogManager, SettingsFileForStandardOutputAndItsErrors) {
  TempDir dir;
  std::string conf = dir.file("log.conf");
  // A missing settings file is no error.
  EXPECT_EQ(kxc_apply_log_settings(manager_, dir.file("missing.conf").c_str()), KXC_OK);
  EXPECT_EQ(kxc_apply_log_settings(nullptr, conf.c_str()), KXC_E_INVALID_ARG);

  // One fault each: a relative path, a level that is not a number, a negative one, a size one
  // above the largest 32-bit value, and a session list without names.
  const char* const bad[] = {
      "stream = relative.log\n",         "stream = stdout\nlevels = all\n",
      "stream = stdout\nlevels = -1\n",  "stream = stdout\nsize_limit = 0x100000000\n",
      "stream = stdout\nsessions = ,\n",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    write_file(conf, text);
    EXPECT_EQ(kxc_apply_log_settings(manager_, conf.c_str()), KXC_E_INVALID_ARG);
    // Nothing may be applied from a file with a fault. In four of the cases a good stream line
    // comes before the bad one, yet neither the mask nor the registered streams have changed.
    EXPECT_EQ(all()->get_level_mask(), 0);
    EXPECT_STREQ(manager_->find_out_stream("stdout")->get_name(), "null_standard");
  }
  write_file(conf, "levels = 31\n");  // no stream: logging stays off
  EXPECT_EQ(kxc_apply_log_settings(manager_, conf.c_str()), KXC_OK);
  EXPECT_EQ(all()->get_level_mask(), 0);

  write_file(conf, "stream = stdout\n");  // every session, every level
  ASSERT_EQ(kxc_apply_log_settings(manager_, conf.c_str()), KXC_OK);
  EXPECT_EQ(all()->get_level_mask(), KXC_LOG_ALL);
  testing::internal::CaptureStdout();
  kxc_log("Ovx", KXC_LOG_TRACE, "to standard output");
  std::string out = testing::internal::GetCapturedStdout();
  // Standard output receives the line end as well, which the lines kept by a capture stream do not
  // include.
  EXPECT_EQ(out.substr(45), "Ovx             , Trace, to standard output\n");
}

// After the manager has ended (the library unloads), tracing from what is
// still running, as other global objects' destructors, reaches nothing freed.
// In a process of its own, so that no manager exists yet.
TEST(LogManagerDeathTest, AManagerThatCannotBeMadeIsMadeLater) {
  // This style runs the test program anew for the child, which then starts without a manager. A
  // plain fork would inherit the one made by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int made_at = 0;
        for (unsigned n = 1; n < 100 && made_at == 0; ++n) {
          // Fails the first allocation, then the second, and so on, until a manager is made. Each
          // failure must report KXC_E_OUT_OF_MEMORY and leave the next attempt possible; made_at
          // above 1 proves that at least one attempt did fail.
          kxc_fail_allocation(n);
          int err = KXC_OK;
          IKxcLogManager* manager = kxc_get_log_manager(&err);
          kxc_fail_allocation(0);
          if (manager != nullptr)
            made_at = static_cast<int>(n);
          else if (err != KXC_E_OUT_OF_MEMORY)
            std::exit(1);
        }
        std::fprintf(stderr, "%d\n", made_at > 1);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^1\n$");
}

// The three digits expected on the error stream say that the manager is refused with KXC_E_FAIL,
// that the holder gives the null session instead of the one it fetched earlier, and that kxc_log
// fails. The trace scope has only to pass without a crash. The line printed before the end goes to
// standard output, which the match does not look at.
TEST(LogManagerDeathTest, WhatLogsAfterTheEndGetsTheNullSession) {
  EXPECT_EXIT(
      {
        IKxcLogManager* manager = kxc_get_log_manager();
        manager->find_group("All")->set_level_mask(KXC_LOG_ALL);
        manager->find_group("All")->add_out_stream(manager->open_out_stream("stdout", "out"));
        kxc_socket_log_holder.get_session()->print(KXC_LOG_ERROR, "before the end");
        kxc_end_log_manager();
        int err = KXC_OK;
        bool ended = kxc_get_log_manager(&err) == nullptr && err == KXC_E_FAIL;
        IKxcLogSession* after = kxc_socket_log_holder.get_session();
        bool null_session = std::string(after->get_name()) == "null_session";
        bool refused = kxc_log("Ovx", KXC_LOG_ERROR, "after the end") == KXC_E_FAIL;
        { CKxcTraceScope scope("after", kxc_snmp_log_holder); }
        std::fprintf(stderr, "%d%d%d\n", ended, null_session, refused);
        std::exit(0);  // the library's own end comes once more
      },
      testing::ExitedWithCode(0), "^111\n$");
}

}  // namespace
