// Suites named "...Threads" also run in the ThreadSanitizer build of
// scripts/test.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture_stream.h"
#include "kxc_auto_ptr.h"
#include "kxc_log.h"
#include "kxc_log_manager.h"
#include "kxc_out_stream.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::TempDir;

// getline drops the line feed, and a line feed at the end of the text does not yield an extra
// empty line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(FileOutStreamThreads, EightWritersKeepEveryLineWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 400;
  // 83 lines of 49 bytes make 4067 and an 84th would make 4116, so a file holds 83 lines. The 3200
  // lines therefore rotate 38 times and leave 46 in the live file.
  constexpr unsigned kLimit = 4096;
  TempDir dir;
  std::string path = dir.file("shared.log");
  CKxcAutoPtr<CKxcFileOutStream> stream(CKxcFileOutStreamCreator().make("shared"));
  ASSERT_EQ(stream->set_file_path(path.c_str()), KXC_OK);
  stream->set_size_limit(kLimit);

  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        // 48 characters: "t3 00017 " and 39 of the thread's own letter.
        char line[64];
        std::snprintf(line, sizeof line, "t%d %05d %s", t, i,
                      std::string(39, static_cast<char>('a' + t)).c_str());
        // Failures are counted in an atomic and checked once after the join, since all writers
        // share the counter.
        if (stream->write_line(line) != KXC_OK) ++failures;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);

  // Kept across both files, with the older ".bak" read first, so a line that slipped behind the
  // rotation would be noticed.
  std::map<int, int> last_seen;
  for (const std::string& file : {path + ".bak", path}) {
    SCOPED_TRACE(file);
    std::string text = read_file(file);
    EXPECT_LE(text.size(), kLimit);
    // A file is rotated only when the next line would not fit.
    if (file != path) {
      // A full file must be above 4096 - 49 = 4047 bytes; the 83 lines give 4067.
      EXPECT_GT(text.size(), kLimit - 49u);
    }
    // 48 characters and the line feed make 49, so any remainder means a torn or partly lost line.
    EXPECT_EQ(text.size() % 49, 0u);
    EXPECT_EQ(text.back(), '\n');
    for (const std::string& line : lines_of(text)) {
      // The bound on line[1] keeps the letter worked out below between 'a' and 'h'. The check is
      // fatal because stoi needs the digits.
      ASSERT_TRUE(has_shape(line.substr(0, 9), "t9 99999 ") && line[1] <= '7') << line;
      int thread = line[1] - '0';
      ASSERT_EQ(line.substr(9), std::string(39, static_cast<char>('a' + thread))) << line;
      // Each thread's lines keep their order across the rotation.
      int seq = std::stoi(line.substr(3, 5));
      auto seen = last_seen.find(thread);
      if (seen != last_seen.end()) {
        EXPECT_GT(seq, seen->second) << line;
      }
      last_seen[thread] = seq;
    }
  }
  // The newest file ends with some thread's last line.
  std::vector<std::string> newest = lines_of(read_file(path));
  ASSERT_FALSE(newest.empty());
  // The sequence runs from 0 to 399, and whichever thread writes last can only end with its own
  // 399.
  EXPECT_EQ(newest.back().substr(3, 5), "00399");
}

// The first use may come from many threads at once: one manager, one session.
TEST(LogManagerThreads, FirstUseFromManyThreadsMakesOneOfEach) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  IKxcLogManager* managers[kThreads] = {};
  IKxcLogSession* sessions[kThreads] = {};
  std::vector<std::thread> users;
  for (int t = 0; t < kThreads; ++t) {
    users.emplace_back([&, t] {
      // Each thread counts itself in and spins until all eight have arrived, so that the first
      // calls below fall as close together as possible.
      ++ready;
      while (ready.load() < kThreads) {
      }
      // The session is asked for before the manager, so the holder has to cope with the first use
      // by itself. Each thread writes only its own slot, and the joins come before the slots are
      // read.
      sessions[t] = kxc_snmp_log_holder.get_session();
      managers[t] = kxc_get_log_manager();
    });
  }
  for (std::thread& user : users) user.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_NE(managers[t], nullptr);
    EXPECT_EQ(managers[t], managers[0]);
    EXPECT_EQ(sessions[t], sessions[0]);
  }
  EXPECT_STREQ(sessions[0]->get_name(), "snmp");
}

// Resets come while other threads print through the channel holders and
// kxc_log: nobody may reach a session or stream that the reset freed.
TEST(LogManagerThreads, ResetWhilePrinting) {
  TempDir dir;
  std::string path = dir.file("reset.log");
  IKxcLogManager* manager = kxc_get_log_manager();
  ASSERT_NE(manager, nullptr);
  // Starts from a clean manager, whatever earlier tests in the process attached or set.
  manager->reset();

  std::atomic<bool> stop{false};
  std::vector<std::thread> printers;
  for (int t = 0; t < 4; ++t) {
    printers.emplace_back([&, t] {
      for (int i = 0; !stop.load(); ++i) {
        CKxcTraceScope scope("Printer::run", t % 2 ? kxc_socket_log_holder : kxc_snmp_log_holder);
        // The session is fetched anew for each line; a pointer kept from an earlier round could
        // belong to a session that a reset has freed.
        kxc_socket_log_holder.get_session()->print(KXC_LOG_ERROR, "socket %d %d", t, i);
        kxc_log("Ovx", KXC_LOG_WARN, "Ovx %d %d", t, i);
      }
    });
  }
  for (int round = 0; round < 40; ++round) {
    // The reset at the end of a round discards the stream, so each round opens it again and sets
    // its path, and the file collects the lines of all rounds.
    IKxcOutStream* stream = manager->open_out_stream("file", "reset");
    void* file = nullptr;
    ASSERT_EQ(stream->query_interface(KXC_IID_FILE_OUT_STREAM, &file), KXC_OK);
    static_cast<IKxcFileOutStream*>(file)->set_file_path(path.c_str());
    IKxcLogSessionGroup* all = manager->find_group("All");
    all->set_level_mask(KXC_LOG_ALL);
    all->add_out_stream(stream);
    // Gives the printers time to write through the stream before it is taken away.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    manager->reset();
  }
  // The printers run until told to stop, so the flag must be set before the joins, and the file is
  // read only when nobody writes any more.
  stop = true;
  for (std::thread& printer : printers) printer.join();

  std::vector<std::string> lines = lines_of(read_file(path));
  EXPECT_FALSE(lines.empty());
  for (const std::string& text : lines) {
    // Time, ids, name and level word take 70 characters; a shorter line would be a torn one.
    ASSERT_GT(text.size(), 70u) << text;
    EXPECT_TRUE(has_shape(text.substr(0, 23), kTimeShape)) << text;
    // The name column starts at 23 + 2 + 8 + 2 + 8 + 2 = 45 and takes 16 characters and its
    // separator, which leaves the level word at 63.
    std::string name = text.substr(45, 18);
    EXPECT_TRUE(name == "socket          , " || name == "snmp            , " ||
                name == "Ovx             , ")
        << text;
    std::string word = text.substr(63, 7);
    // "Error" comes from the socket line, "Warn" from kxc_log and "Trace" from the scope.
    EXPECT_TRUE(word == "Error, " || word == "Warn , " || word == "Trace, ") << text;
  }
}

}  // namespace
