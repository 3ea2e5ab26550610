// One authPriv GET (SHA-1 and AES) of a local snmpd with the get object,
// and in the same run with Debian's `snmpget -v3` of the same object and
// user, which derives its keys from the phrases on every run too. The
// counters give each client's wall time and its own CPU time per request
// (this process for the get object, the snmpget process for snmpget), and
// the share of the get object's time that the two keys' derivation takes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Snmp/kxc_get_data.h"
#include "Snmp/kxs_engine_keys.h"
#include "kxc_auto_ptr.h"
#include "support/client_bench.h"
#include "support/snmpd_fixture.h"

namespace {

const testsupport::SnmpdV3User& bench_user() { return *testsupport::snmpd_v3_user("v3shaaes"); }

// Stopped, and its folder removed, when the program ends.
testsupport::SnmpdAgent& agent() {
  static testsupport::SnmpdAgent made([] {
    testsupport::SnmpdOptions options;
    options.v3_users = true;
    return options;
  }());
  static const bool started = [] {
    std::string error;
    if (made.start(&error)) return true;
    std::fprintf(stderr, "snmpd: %s\n", error.c_str());
    std::exit(1);
  }();
  (void)started;
  return made;
}

bool get_object(const testsupport::SnmpdAgent& a) {
  const testsupport::SnmpdV3User& u = bench_user();
  CKxcAutoPtr<IKxcGetData> get(kxc_create_get_data());
  get->init("127.0.0.1", IKxcNetworkAddress::PROTOCOL_UDP, a.port(), 2, u.name, 2, 2, 2,
            u.auth_phrase, u.priv_phrase, "", 2000, 1, 0);
  get->add_oid_string(testsupport::kSysDescr, false);
  CKxcString text;
  return get->get_data(&text) == KXC_OK && std::strcmp(text.get_text(), "ganlet test agent") == 0;
}

bool get_snmpget(const testsupport::SnmpdAgent& a) {
  const testsupport::SnmpdV3User& u = bench_user();
  std::string out;
  int rc = a.run_tool({"snmpget",
                       "-v3",
                       "-l",
                       "authPriv",
                       "-u",
                       u.name,
                       "-a",
                       "SHA",
                       "-A",
                       u.auth_phrase,
                       "-x",
                       "AES",
                       "-X",
                       u.priv_phrase,
                       "-r",
                       "1",
                       "-t",
                       "2",
                       "-On",
                       "-Oqv",
                       a.endpoint_v4(),
                       testsupport::kSysDescr},
                      &out);
  return rc == 0 && out.find("ganlet test agent") != std::string::npos;
}

// The two keys a request derives (authentication and privacy, both SHA-1).
bool derive_keys() {
  const testsupport::SnmpdV3User& u = bench_user();
  unsigned char key[KXS_MAX_KEY_LENGTH];
  bool ok = true;
  for (const char* phrase : {u.auth_phrase, u.priv_phrase}) {
    std::size_t length = sizeof key;
    ok = ok && kxs_password_to_key(EKxsKeyHash::sha1, phrase, std::strlen(phrase), key, &length) ==
                   KXC_OK;
  }
  benchmark::DoNotOptimize(key);
  return ok;
}

bool derive(const testsupport::SnmpdAgent&) { return derive_keys(); }

// Each iteration asks once with each client, then derives the two keys
// once more by themselves: their share of the get object's time.
void BM_AuthPrivGetObjectAndSnmpget(benchmark::State& state) {
  testsupport::SnmpdAgent& a = agent();
  get_object(a);
  std::vector<double> wall =
      testsupport::run_clients<testsupport::SnmpdAgent>(state, a,
                                                        {{"object", get_object, RUSAGE_SELF},
                                                         {"snmpget", get_snmpget, RUSAGE_CHILDREN},
                                                         {"keys", derive, RUSAGE_SELF}},
                                                        1000, "_ms");
  state.counters["keys_share"] = wall[2] / wall[0];
}

BENCHMARK(BM_AuthPrivGetObjectAndSnmpget)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

}  // namespace
