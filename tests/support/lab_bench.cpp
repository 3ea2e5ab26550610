// How long a lab takes to start (until every printer answers) and to stop:
// many tests start labs, so this is the time each of them pays. Run inside
// a namespace:
//   tests/support/in_netns.sh build/bin/support_tests_bench --benchmark_filter=Lab
#include <benchmark/benchmark.h>

#include "support/lab/lab.h"

namespace {

using testsupport::lab::Lab;
using testsupport::lab::LabSpec;

// Arguments: the number of printers; 1 to time the stop too, 0 the start alone.
void BM_Lab(benchmark::State& state) {
  LabSpec spec;
  spec.printers.resize(static_cast<std::size_t>(state.range(0)));
  bool with_stop = state.range(1) != 0;
  for (auto _ : state) {
    Lab lab;
    std::string error;
    if (!lab.start(spec, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    if (!with_stop) state.PauseTiming();
    lab.stop();
    if (!with_stop) state.ResumeTiming();
  }
}
BENCHMARK(BM_Lab)
    ->ArgNames({"printers", "stop"})
    ->ArgsProduct({{1, 3, 10}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
