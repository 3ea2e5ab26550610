// How long a lab takes to start and stop: many tests start labs, so this
// is the time each of them pays. Run inside a namespace:
//   tests/support/in_netns.sh build/bin/support_tests_bench --benchmark_filter=Lab
#include <benchmark/benchmark.h>

#include "support/lab/lab.h"

namespace {

using testsupport::lab::Lab;
using testsupport::lab::LabSpec;
using testsupport::lab::PrinterSpec;

void BM_LabStartAndStop(benchmark::State& state) {
  LabSpec spec;
  spec.printers.resize(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Lab lab;
    std::string error;
    if (!lab.start(spec, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    lab.stop();
  }
}
BENCHMARK(BM_LabStartAndStop)
    ->Arg(1)
    ->Arg(3)
    ->Arg(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The start alone (until every printer answers), the stop left out.
void BM_LabStart(benchmark::State& state) {
  LabSpec spec;
  spec.printers.resize(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Lab lab;
    std::string error;
    if (!lab.start(spec, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.PauseTiming();
    lab.stop();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LabStart)->Arg(1)->Arg(3)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
