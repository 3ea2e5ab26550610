// Walking a column of 10,000 rows of a local snmpd: with the walk object,
// and in the same run with Debian's `snmpwalk -v1`. The counters give each
// client's wall time and its own CPU time (this process for the walk
// object, the snmpwalk process for snmpwalk), and their ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Snmp/kxc_get_data.h"
#include "kxc_auto_ptr.h"
#include "support/client_bench.h"
#include "support/snmpd_fixture.h"

namespace {

constexpr int kRows = 10000;

// Stopped, and its folder removed, when the program ends.
testsupport::SnmpdAgent& agent() {
  static testsupport::SnmpdAgent made(testsupport::SnmpdOptions{.rows = kRows});
  static const bool started = [] {
    std::string error;
    if (made.start(&error)) return true;
    std::fprintf(stderr, "snmpd: %s\n", error.c_str());
    std::exit(1);
  }();
  (void)started;
  return made;
}

const std::string kColumn = std::string(testsupport::kAgentTable) + ".2";

// One walk of the column with the walk object; false when rows are missing.
bool walk_object(const testsupport::SnmpdAgent& a) {
  CKxcAutoPtr<IKxcGetData> get(kxc_create_get_data());
  get->init("127.0.0.1", IKxcNetworkAddress::PROTOCOL_UDP, a.port(), 0, "", 0, 0, 0, "", "", "",
            2000, 1, 0);
  get->add_oid_string(kColumn.c_str(), false);
  CKxcAutoPtr<IKxcPtrList<IKxsPdu>> list(kxc_create_pdu_list());
  return get->get_data(list.get(), kColumn.c_str()) == KXC_OK && list->get_count() == kRows;
}

// The same with snmpwalk, its output read by this process.
bool walk_snmpwalk(const testsupport::SnmpdAgent& a) {
  std::string out;
  int rc =
      a.run_tool({"snmpwalk", "-v1", "-c", "public", "-On", "-Oq", a.endpoint_v4(), kColumn}, &out);
  std::size_t lines = 0;
  for (char c : out) lines += c == '\n' ? 1 : 0;
  return rc == 0 && lines == kRows;
}

// Each iteration walks once with each client.
void BM_WalkObjectAndSnmpwalk(benchmark::State& state) {
  testsupport::SnmpdAgent& a = agent();
  walk_object(a);  // the agent's table script starts on first use
  testsupport::run_clients<testsupport::SnmpdAgent>(
      state, a,
      {{"object", walk_object, RUSAGE_SELF}, {"snmpwalk", walk_snmpwalk, RUSAGE_CHILDREN}});
}

BENCHMARK(BM_WalkObjectAndSnmpwalk)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
