// Walking a column of 10,000 rows of a local snmpd: with the walk object,
// and in the same run with Debian's `snmpwalk -v1`. The counters give each
// client's wall time and its own CPU time (this process for the walk
// object, the snmpwalk process for snmpwalk), and their ratios.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Snmp/kxc_get_data.h"
#include "kxc_auto_ptr.h"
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

// User and system CPU seconds of this process, or of its ended children.
struct Cpu {
  double user = 0;
  double system = 0;
};

Cpu cpu_of(int who) {
  rusage u{};
  getrusage(who, &u);
  return {static_cast<double>(u.ru_utime.tv_sec) + u.ru_utime.tv_usec / 1e6,
          static_cast<double>(u.ru_stime.tv_sec) + u.ru_stime.tv_usec / 1e6};
}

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

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Walker {
  const char* name;
  bool (*walk)(const testsupport::SnmpdAgent&);
  int rusage_who;  // whose CPU time is the client's
};

const Walker kWalkers[] = {{"object", walk_object, RUSAGE_SELF},
                           {"snmpwalk", walk_snmpwalk, RUSAGE_CHILDREN}};

// Each iteration walks once with each client, one right after the other,
// so that both meet the same load of the machine.
void BM_WalkObjectAndSnmpwalk(benchmark::State& state) {
  testsupport::SnmpdAgent& a = agent();
  walk_object(a);  // the agent's table script starts on first use
  double wall[2] = {0, 0};
  Cpu used[2];
  for (auto _ : state) {
    for (int w = 0; w < 2; ++w) {
      Cpu before = cpu_of(kWalkers[w].rusage_who);
      double start = now();
      bool ok = kWalkers[w].walk(a);
      wall[w] += now() - start;
      Cpu after = cpu_of(kWalkers[w].rusage_who);
      used[w].user += after.user - before.user;
      used[w].system += after.system - before.system;
      if (!ok) {
        state.SkipWithError("a walk did not bring every row");
        return;
      }
    }
  }
  auto avg = benchmark::Counter::kAvgIterations;
  for (int w = 0; w < 2; ++w) {
    std::string n = kWalkers[w].name;
    state.counters[n + "_wall_s"] = benchmark::Counter(wall[w], avg);
    state.counters[n + "_cpu_s"] = benchmark::Counter(used[w].user + used[w].system, avg);
    state.counters[n + "_user_s"] = benchmark::Counter(used[w].user, avg);
    state.counters[n + "_sys_s"] = benchmark::Counter(used[w].system, avg);
  }
  state.counters["wall_ratio"] = wall[0] / wall[1];
  state.counters["cpu_ratio"] = (used[0].user + used[0].system) / (used[1].user + used[1].system);
}

BENCHMARK(BM_WalkObjectAndSnmpwalk)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
