// Benchmarks that set our code against another client of the same peer
// (net-snmp's tools): each iteration runs every client once, one right
// after the other, so that all meet the same load of the machine; the
// counters give each client's wall and CPU time per iteration (its own
// CPU: this process's, or its ended children's for a tool it runs) and the
// first client's ratios to the second.
#pragma once
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

struct BenchCpu {
  double user = 0;
  double system = 0;
  double total() const { return user + system; }
};

// User and system CPU seconds of RUSAGE_SELF or RUSAGE_CHILDREN.
inline BenchCpu bench_cpu(int who) {
  rusage u{};
  getrusage(who, &u);
  return {static_cast<double>(u.ru_utime.tv_sec) + u.ru_utime.tv_usec / 1e6,
          static_cast<double>(u.ru_stime.tv_sec) + u.ru_stime.tv_usec / 1e6};
}

inline double bench_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <class Peer>
struct BenchClient {
  const char* name;
  bool (*run)(const Peer&);  // false when the client did not get what it asked
  int rusage_who;            // whose CPU time is the client's
};

// Runs the clients in every iteration. `unit` scales the time counters
// ("_s" with 1, "_ms" with 1000). Returns each client's wall seconds.
template <class Peer>
std::vector<double> run_clients(benchmark::State& state, const Peer& peer,
                                const std::vector<BenchClient<Peer>>& clients, double unit = 1,
                                const char* suffix = "_s") {
  std::vector<double> wall(clients.size(), 0);
  std::vector<BenchCpu> used(clients.size());
  for (auto _ : state) {
    for (std::size_t c = 0; c < clients.size(); ++c) {
      BenchCpu before = bench_cpu(clients[c].rusage_who);
      double start = bench_now();
      bool ok = clients[c].run(peer);
      wall[c] += bench_now() - start;
      BenchCpu after = bench_cpu(clients[c].rusage_who);
      used[c].user += after.user - before.user;
      used[c].system += after.system - before.system;
      if (!ok) {
        state.SkipWithError((std::string(clients[c].name) + " did not get its answer").c_str());
        return wall;
      }
    }
  }
  auto avg = benchmark::Counter::kAvgIterations;
  for (std::size_t c = 0; c < clients.size(); ++c) {
    std::string n = clients[c].name;
    state.counters[n + "_wall" + suffix] = benchmark::Counter(wall[c] * unit, avg);
    state.counters[n + "_cpu" + suffix] = benchmark::Counter(used[c].total() * unit, avg);
    state.counters[n + "_user" + suffix] = benchmark::Counter(used[c].user * unit, avg);
    state.counters[n + "_sys" + suffix] = benchmark::Counter(used[c].system * unit, avg);
  }
  if (clients.size() >= 2) {
    state.counters["wall_ratio"] = wall[0] / wall[1];
    state.counters["cpu_ratio"] = used[0].total() / used[1].total();
  }
  return wall;
}

}  // namespace testsupport
