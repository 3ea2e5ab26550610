// Helpers of the tests that drive the SNMP engine directly through the
// bracket and the transport: sessions for the users of the test agent,
// with keys made by the library, and GET requests.
#pragma once
// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// clang-format on
#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include "Snmp/kxs_engine.h"
#include "Snmp/kxs_engine_keys.h"
#include "Snmp/kxs_engine_transport.h"
#include "kxc_result.h"
#include "support/snmpd_fixture.h"

// The sanitizers' allocators keep their own books: heap figures of the
// process tell nothing there, and operations take longer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GANLET_SANITIZED 1
#else
#define GANLET_SANITIZED 0
#endif

namespace v3_test {

using testsupport::SnmpdV3User;

// One agent with the SNMPv3 users per test process.
inline testsupport::SnmpdAgent* v3_agent() {
  static testsupport::SnmpdAgent* agent = [] {
    testsupport::SnmpdOptions options;
    options.v3_users = true;
    auto* made = new testsupport::SnmpdAgent(options);
    std::string error;
    if (!made->start(&error)) {
      ADD_FAILURE() << error;
      delete made;
      return static_cast<testsupport::SnmpdAgent*>(nullptr);
    }
    return made;
  }();
  if (agent == nullptr) ADD_FAILURE() << "no agent with SNMPv3 users";
  return agent;
}

inline const SnmpdV3User& user(const char* name) {
  const SnmpdV3User* found = testsupport::snmpd_v3_user(name);
  EXPECT_NE(found, nullptr) << name;
  return found != nullptr ? *found : testsupport::kSnmpdV3Users[0];
}

struct SessionOptions {
  int retries = 1;
  long timeout_us = 3000000;
  std::string engine_id;  // bytes; empty: probe
};

inline SessionOptions tries(int retries, long timeout_us) {
  SessionOptions options;
  options.retries = retries;
  options.timeout_us = timeout_us;
  return options;
}

inline SessionOptions with_engine_id(const std::string& id) {
  SessionOptions options;
  options.engine_id = id;
  return options;
}

// A session record for the user; its keys come from the phrases.
class UserRecord {
 public:
  UserRecord(const SnmpdV3User& user, const std::string& peer, const SessionOptions& options = {})
      : name_(user.name), peer_(peer), engine_id_(options.engine_id) {
    snmp_sess_init(&record_);
    record_.version = SNMP_VERSION_3;
    record_.retries = options.retries;
    record_.timeout = options.timeout_us;
    record_.peername = peer_.data();
    record_.securityName = name_.data();
    record_.securityNameLen = name_.size();
    record_.securityModel = SNMP_SEC_MODEL_USM;
    if (!engine_id_.empty()) {
      record_.securityEngineID = reinterpret_cast<u_char*>(engine_id_.data());
      record_.securityEngineIDLen = engine_id_.size();
    }
    static const int kLevels[] = {SNMP_SEC_LEVEL_NOAUTH, SNMP_SEC_LEVEL_AUTHNOPRIV,
                                  SNMP_SEC_LEVEL_AUTHPRIV};
    record_.securityLevel = kLevels[user.level];
    if (user.auth == nullptr) return;
    bool sha = std::string(user.auth) == "SHA";
    EKxsKeyHash hash = sha ? EKxsKeyHash::sha1 : EKxsKeyHash::md5;
    record_.securityAuthProto = sha ? usmHMACSHA1AuthProtocol : usmHMACMD5AuthProtocol;
    record_.securityAuthProtoLen = USM_AUTH_PROTO_MD5_LEN;
    record_.securityAuthKeyLen = sizeof record_.securityAuthKey;
    EXPECT_EQ(kxs_password_to_key(hash, user.auth_phrase, std::strlen(user.auth_phrase),
                                  record_.securityAuthKey, &record_.securityAuthKeyLen),
              KXC_OK);
    if (user.priv == nullptr) return;
    bool aes = std::string(user.priv) == "AES";
    record_.securityPrivProto = aes ? usmAESPrivProtocol : usmDESPrivProtocol;
    record_.securityPrivProtoLen = USM_PRIV_PROTO_DES_LEN;
    record_.securityPrivKeyLen = sizeof record_.securityPrivKey;
    EXPECT_EQ(kxs_password_to_key(hash, user.priv_phrase, std::strlen(user.priv_phrase),
                                  record_.securityPrivKey, &record_.securityPrivKeyLen),
              KXC_OK);
  }
  UserRecord(const UserRecord&) = delete;
  UserRecord& operator=(const UserRecord&) = delete;

  netsnmp_session* get() { return &record_; }

 private:
  std::string name_;
  std::string peer_;
  std::string engine_id_;
  netsnmp_session record_;
};

// An open single session, closed at the end of the scope.
class Session {
 public:
  Session() = default;
  ~Session() { close(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  int open(netsnmp_session* record) {
    close();
    return kxs_engine_open_session(record, &handle_);
  }
  void close() {
    if (handle_ != nullptr) snmp_sess_close(handle_);
    handle_ = nullptr;
  }
  void* get() const { return handle_; }
  netsnmp_session* record() const { return snmp_sess_session(handle_); }
  int error() const { return record()->s_snmp_errno; }

 private:
  void* handle_ = nullptr;
};

inline netsnmp_pdu* get_request(const std::vector<std::string>& oids) {
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
  for (const std::string& text : oids) {
    oid name[MAX_OID_LEN];
    size_t length = MAX_OID_LEN;
    EXPECT_NE(snmp_parse_oid(text.c_str(), name, &length), nullptr) << text;
    snmp_add_null_var(pdu, name, length);
  }
  return pdu;
}

// An answer, freed at the end of the scope.
struct Answer {
  netsnmp_pdu* pdu = nullptr;
  ~Answer() {
    if (pdu != nullptr) snmp_free_pdu(pdu);
  }
  std::string first_text() const {
    if (pdu == nullptr || pdu->variables == nullptr) return "";
    const netsnmp_variable_list* v = pdu->variables;
    return std::string(reinterpret_cast<const char*>(v->val.string), v->val_len);
  }
  std::string sender() const {
    std::size_t length = 0;
    const char* text = kxs_engine_pdu_sender(pdu, &length);
    return text != nullptr ? std::string(text, length) : "";
  }
};

// One GET of sysDescr in a bracket of its own, as a version 3 operation
// does it: 0 and the text, or the engine's status and error.
struct Outcome {
  int status = -1;
  int error = 0;
  std::string text;
  std::string sender;
};

inline Outcome get_sys_descr(const SnmpdV3User& u, const std::string& peer,
                             const SessionOptions& options = {}) {
  Outcome outcome;
  CKxsEngineBracket bracket;
  if (bracket.status() != KXC_OK) {
    outcome.error = bracket.status();
    return outcome;
  }
  UserRecord record(u, peer, options);
  Session session;
  int rc = session.open(record.get());
  if (rc != KXC_OK) {
    outcome.error = rc;
    return outcome;
  }
  Answer answer;
  outcome.status =
      kxs_engine_synch_response(session.get(), get_request({testsupport::kSysDescr}), &answer.pdu);
  outcome.error = session.error();
  outcome.text = answer.first_text();
  outcome.sender = answer.sender();
  return outcome;
}

inline int open_descriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

// Checks that `count` calls of operation (after 200 that fill the caches
// of the heap and of the library) all succeed, leave the open descriptors
// as they were, and grow the heap by no more than the engine's own cost of
// a start and a shutdown each: it never frees a table it makes at every
// start. Prints both figures.
template <class Operation>
void expect_flat(int count, Operation operation) {
  const int kCycles = 200;
  for (int i = 0; i < 20; ++i) CKxsEngineBracket bracket;
  std::size_t before = mallinfo2().uordblks;
  for (int i = 0; i < kCycles; ++i) CKxsEngineBracket bracket;
  double engine_leak = double(mallinfo2().uordblks - before) / kCycles;
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(operation());
  int descriptors = open_descriptors();
  before = mallinfo2().uordblks;
  int failed = 0;
  for (int i = 0; i < count; ++i) failed += operation() ? 0 : 1;
  double per_call = double(mallinfo2().uordblks - before) / count;
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(open_descriptors(), descriptors);
  std::printf("engine leak per start and shutdown: %.0f bytes; per operation: %.0f bytes\n",
              engine_leak, per_call);
  if (GANLET_SANITIZED) return;
  EXPECT_GT(engine_leak, 0.0);
  // What the library adds to an operation is nothing.
  EXPECT_LT(per_call - engine_leak, 24.0);
}

}  // namespace v3_test
