// The engine bracket: nothing of one version 3 operation is left to the
// next, the engine touches none of its files, the process keeps its
// locale, a failing random source stops the operation, a thousand
// operations leave descriptors and memory as they were, and threads take
// turns.
#include <gtest/gtest.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// clang-format off
#include "snmpv3/engine_support.h"
#include <net-snmp/library/lcd_time.h>
#include <net-snmp/library/snmpusm.h>
// clang-format on
#include "support/command.h"
#include "support/temp_dir.h"

namespace {

using namespace v3_test;

std::string peer() { return "127.0.0.1:" + std::to_string(v3_agent()->port()); }

// The agent's engine id, as a probe of a bracket of its own finds it.
std::string agent_engine_id() {
  CKxsEngineBracket bracket;
  UserRecord record(user("v3md5"), peer());
  Session session;
  if (session.open(record.get()) != KXC_OK) return "";
  Answer answer;
  kxs_engine_synch_response(session.get(), get_request({testsupport::kSysDescr}), &answer.pdu);
  netsnmp_session* s = session.record();
  return std::string(reinterpret_cast<const char*>(s->securityEngineID), s->securityEngineIDLen);
}

TEST(EngineBracket, NothingOfAnOperationIsLeftToTheNext) {
  ASSERT_NE(v3_agent(), nullptr);
  std::string id = agent_engine_id();
  ASSERT_FALSE(id.empty());
  CKxsEngineBracket bracket;
  ASSERT_EQ(bracket.status(), KXC_OK);
  // No user of the last operation, no session, no agent time.
  EXPECT_EQ(
      usm_get_user(reinterpret_cast<u_char*>(id.data()), id.size(), const_cast<char*>("v3md5")),
      nullptr);
  u_int boots = 0, time = 0;
  EXPECT_NE(get_enginetime(reinterpret_cast<u_char*>(id.data()), id.size(), &boots, &time, FALSE),
            SNMPERR_SUCCESS);
  // A target that brings the engine id needs no probe: the user is made at once.
  UserRecord record(user("v3md5"), peer(), with_engine_id(id));
  Session session;
  ASSERT_EQ(session.open(record.get()), KXC_OK);
  EXPECT_NE(
      usm_get_user(reinterpret_cast<u_char*>(id.data()), id.size(), const_cast<char*>("v3md5")),
      nullptr);
  Answer answer;
  EXPECT_EQ(
      kxs_engine_synch_response(session.get(), get_request({testsupport::kSysDescr}), &answer.pdu),
      STAT_SUCCESS);
  EXPECT_EQ(answer.first_text(), "ganlet test agent");
}

TEST(EngineBracket, ABracketInsideAnotherUsesTheEngineOfTheOuterOne) {
  ASSERT_NE(v3_agent(), nullptr);
  CKxsEngineBracket outer;
  UserRecord record(user("v3none"), peer());
  Session session;
  ASSERT_EQ(session.open(record.get()), KXC_OK);
  { CKxsEngineBracket inner; }
  Answer answer;
  EXPECT_EQ(
      kxs_engine_synch_response(session.get(), get_request({testsupport::kSysDescr}), &answer.pdu),
      STAT_SUCCESS);
}

TEST(EngineBracket, TheProcessKeepsItsCharacterLocale) {
  // The engine's start sets the character locale from the environment.
  setenv("LC_ALL", "C.UTF-8", 1);
  ASSERT_NE(std::setlocale(LC_CTYPE, ""), nullptr) << "C.UTF-8 is missing";
  ASSERT_STREQ(std::setlocale(LC_CTYPE, "C"), "C");
  { CKxsEngineBracket bracket; }
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  unsetenv("LC_ALL");
}

int failing_bytes(unsigned char*, int) { return 0; }
int failing_status() { return 0; }

TEST(EngineBracket, AFailingRandomSourceStopsTheOperationAndIsReported) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  static const RAND_METHOD failing = {nullptr, failing_bytes, nullptr,
                                      nullptr, failing_bytes, failing_status};
  const RAND_METHOD* saved = RAND_get_rand_method();
  ASSERT_EQ(RAND_set_rand_method(&failing), 1);
  {
    CKxsEngineBracket bracket;
    EXPECT_EQ(bracket.status(), KXC_E_SECURITY);
  }
  EXPECT_FALSE(kxs_random_source_works());
  RAND_set_rand_method(saved);
#pragma GCC diagnostic pop
  EXPECT_TRUE(kxs_random_source_works());
  CKxsEngineBracket bracket;
  EXPECT_EQ(bracket.status(), KXC_OK);
}

// Run by the next test under strace, in a process of its own.
TEST(EngineFiles, DISABLED_OneOperationOfEachKind) {
  const char* peer = std::getenv("GANLET_V3_PEER");
  ASSERT_NE(peer, nullptr);
  for (const char* name : {"v3none", "v3md5des", "v3shaaes"}) {
    Outcome got = get_sys_descr(user(name), peer);
    EXPECT_EQ(got.status, STAT_SUCCESS) << name << " error " << got.error;
  }
}

TEST(EngineFiles, AnOperationOpensNoFileOfTheEngineNorOfTheHomeFolder) {
  ASSERT_NE(v3_agent(), nullptr);
  std::string strace = testsupport::find_program("strace");
  ASSERT_FALSE(strace.empty()) << "strace is missing (Debian package strace)";
  testsupport::TempDir dir;
  std::string trace = dir.path() + "/trace";
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string output;
  int rc = testsupport::run_command(
      {strace, "-f", "-qq", "-e", "trace=file", "-o", trace, self,
       "--gtest_also_run_disabled_tests", "--gtest_filter=EngineFiles.DISABLED_*"},
      // The leak check of the address sanitizer cannot run under a tracer.
      &output, {"GANLET_V3_PEER=" + peer(), "ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_EQ(rc, 0) << output;
  std::ifstream in(trace);
  std::stringstream text;
  text << in.rdbuf();
  ASSERT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  // The engine looks into the folders it was given, which cannot exist.
  ASSERT_NE(text.str().find("/dev/null/ganlet"), std::string::npos) << "the engine was not traced";
  const char* home = std::getenv("HOME");
  std::vector<std::string> forbidden = {"\"/etc/snmp", "\"/usr/share/snmp", "\"/var/lib/snmp",
                                        "\"/var/net-snmp", "\"/usr/share/mibs"};
  if (home != nullptr && *home != '\0' && std::string(home) != "/") {
    forbidden.push_back("\"" + std::string(home));
  }
  std::string line;
  std::istringstream lines(text.str());
  while (std::getline(lines, line)) {
    for (const std::string& prefix : forbidden) {
      EXPECT_EQ(line.find(prefix), std::string::npos) << line;
    }
  }
}

// One v3 operation as the session does it: a probe, a request, all closed.
bool one_operation() { return get_sys_descr(user("v3shaaes"), peer()).status == STAT_SUCCESS; }

TEST(EngineBracket, AThousandOperationsLeaveDescriptorsAndMemoryFlat) {
  ASSERT_NE(v3_agent(), nullptr);
  expect_flat(GANLET_SANITIZED ? 100 : 1000, one_operation);
}

TEST(EngineThreads, FourThreadsDoingOperationsAtOnceAllSucceed) {
  ASSERT_NE(v3_agent(), nullptr);
  const std::string at = peer();
  std::atomic<int> done{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (const char* name : {"v3none", "v3md5des", "v3shaaes", "v3shortsha"}) {
    threads.emplace_back([&, name] {
      for (int i = 0; i < 10; ++i) {
        Outcome got = get_sys_descr(user(name), at);
        if (got.status == STAT_SUCCESS && got.text == "ganlet test agent") {
          ++done;
        } else {
          ++failures;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(done.load(), 40);
}

}  // namespace
