// The tool's search of 20 listed printers of the lab (FindNetworkPrinters
// through the device library, as the network page runs it). Its time is
// the network's: reported are the process's CPU time per printer
// identified and the wall time against the sum of the time-outs the
// search may wait (two tries of each address). With printers that answer
// the wall time is a small part of that sum; with printers that do not,
// the doubled time-outs are waited in full. Run inside a namespace:
//   tests/support/in_netns.sh build/bin/engine_tests_bench --benchmark_filter=Search
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/library.h"
#include "support/lab/lab.h"
#include "updater/engine/device_library.h"
#include "updater/engine/heap.h"
#include "updater/engine/printer_search.h"

namespace {

using namespace testsupport::lab;

constexpr int kPrinters = 20;

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The time-outs the search may wait for `count` listed addresses that do
// not answer: both tries of each, doubled after each address, at most 8
// times the first.
double timeout_sum_ms(std::uint32_t first, int count, bool answering) {
  double sum = 0;
  std::uint64_t t = first;
  for (int i = 0; i < count; ++i) {
    sum += 2.0 * static_cast<double>(t);
    if (!answering) t = std::min<std::uint64_t>(t * 2, std::uint64_t{first} * 8);
  }
  return sum;
}

void search(benchmark::State& state, bool answering, std::uint32_t timeout) {
  LabSpec spec;
  spec.printers.resize(kPrinters);
  for (PrinterSpec& p : spec.printers) p.faults.silent = !answering;
  Lab lab;
  std::string error;
  if (!lab.start(spec, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  InLab in(lab);
  CacheProcessHeap();
  if (!in.ok() || BindDeviceLibrary(platform::Library::load_path(DEVICE_LIBRARY)) != 1) {
    state.SkipWithError("no lab network or no device library");
    return;
  }
  std::vector<const char*> listed;
  for (std::size_t i = 0; i < lab.size(); ++i) listed.push_back(lab.address(i).ipv4.c_str());
  ModelNameNode model{};
  std::snprintf(model.name, sizeof model.name, "%s", "Vask 4410");

  double cpu = 0;
  double wall = 0;
  long found = 0;
  for (auto _ : state) {
    PrinterRow* rows = nullptr;
    int count = 0;
    const double cpu0 = process_cpu_seconds();
    const auto wall0 = std::chrono::steady_clock::now();
    PortResult r = FindNetworkPrinters(2, 1, &model, "public", SEARCH_LISTED, listed.data(),
                                       kPrinters, 0, timeout, &rows, &count);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    cpu += process_cpu_seconds() - cpu0;
    if (r != PORT_OK) {
      state.SkipWithError("the search failed");
      break;
    }
    if (answering && count != kPrinters) {
      state.SkipWithError("not every printer was identified");
      break;
    }
    found += count;
    if (count > 0) FreePrinterRows(rows, count);
  }
  UnloadDeviceLibrary();
  const double n = static_cast<double>(state.iterations());
  if (n == 0) return;
  const double sum = timeout_sum_ms(timeout, kPrinters, answering);
  state.counters["identified"] = static_cast<double>(found) / n;
  if (found > 0) state.counters["cpu_us_per_printer"] = cpu * 1e6 / static_cast<double>(found);
  state.counters["cpu_ms"] = cpu * 1e3 / n;
  state.counters["wall_ms"] = wall * 1e3 / n;
  state.counters["timeouts_ms"] = sum;
  state.counters["wall_per_timeouts"] = wall * 1e3 / n / sum;
}

void BM_Search20AnsweringPrinters(benchmark::State& state) { search(state, true, 1000); }
BENCHMARK(BM_Search20AnsweringPrinters)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Search20SilentPrinters(benchmark::State& state) { search(state, false, 50); }
BENCHMARK(BM_Search20SilentPrinters)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
