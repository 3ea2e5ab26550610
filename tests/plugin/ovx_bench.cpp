// A status monitor reading every table of a lab printer once through the
// built library as the C client calls it (OvxRefreshOptions, the six
// counts with their rows, the status pair, the character sets and the
// jobs), and in the same run snmpwalk -v2c of the same subtrees, one
// process per subtree, as a script would read them. The lab needs a
// namespace of its own:
//   tests/support/in_netns.sh build/bin/plugin_tests_bench --benchmark_filter=Monitor
// Wall time is what counts: the agent's work is in both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ovx_client.h"
#include "ovx_lab_printer.h"
#include "support/netns.h"

namespace {

using namespace ovxtest;

// What the monitor reads, as the subtrees a walk covers.
const char* const kSubtrees[] = {
    "1.3.6.1.2.1.1",                   // system (options)
    "1.3.6.1.2.1.25.2",                // hrMemorySize, hrStorageTable
    "1.3.6.1.2.1.25.3.2",              // hrDeviceTable
    "1.3.6.1.2.1.25.3.5",              // hrPrinterTable
    "1.3.6.1.2.1.43.5.1.1.2",          // prtGeneralCurrentLocalization
    "1.3.6.1.2.1.43.7",                // prtLocalizationTable
    "1.3.6.1.2.1.43.8",                // prtInputTable
    "1.3.6.1.2.1.43.9",                // prtOutputTable
    "1.3.6.1.2.1.43.11",               // prtMarkerSuppliesTable
    "1.3.6.1.2.1.43.13",               // prtMediaPathTable
    "1.3.6.1.2.1.43.18",               // prtAlertTable
    "1.3.6.1.4.1.32473.8.51",          // job character sets and texts
    "1.3.6.1.4.1.32473.8.59",          // jobs
    "1.3.6.1.4.1.32473.8.64.4.2.1.7",  // NetWare name
};

Lab& lab() {
  static Lab* made = [] {
    if (!testsupport::in_private_netns()) {
      std::fprintf(stderr, "run inside tests/support/in_netns.sh: the lab needs namespaces\n");
      std::exit(1);
    }
    auto* l = new Lab;
    std::string error;
    if (!l->start({{office()}}, &error)) {
      std::fprintf(stderr, "lab: %s\n", error.c_str());
      std::exit(1);
    }
    return l;
  }();
  return *made;
}

void BM_MonitorReadsThePrinterThroughTheLibrary(benchmark::State& state) {
  Lab& l = lab();
  InLab in(l);
  OvxClient c;
  char error[256];
  if (!in.ok() || ovx_client_load(&c, NORVOTEKAS3_LIBRARY, error, sizeof error) != 0) {
    state.SkipWithError("no lab or no library");
    return;
  }
  TekaHandle h = nullptr;
  c.Init(&h);
  c.CommandString(h, OVX_CMD_COMMUNITY_GET_OPTION, "lab-ro");
  if (c.InitDevice(h, l.address(0).ipv4.c_str(), TEKA_TRANSPORT_UDP_IPV4, 3000, 1) != TEKA_OK) {
    state.SkipWithError("opening failed");
  }
  auto view = std::make_unique<OvxPrinterView>();
  for (auto _ : state) {
    ApiResult options = c.RefreshOptions(h);
    ovx_view_printer(&c, h, OVX_JOBS_ALL, view.get());
    if (options != TEKA_OK || view->jobRead != TEKA_OK || view->jobCount != 3 ||
        view->tonerCount != 2 || view->rowFetch != TEKA_OK) {
      state.SkipWithError("a read failed");
      break;
    }
  }
  c.UnInit(h);
  ovx_client_unload(&c);
}
BENCHMARK(BM_MonitorReadsThePrinterThroughTheLibrary)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MonitorReadsThePrinterWithSnmpwalk(benchmark::State& state) {
  Lab& l = lab();
  const std::string address = l.address(0).ipv4;
  for (auto _ : state) {
    for (const char* subtree : kSubtrees) {
      std::string out;
      if (l.run_tool({"snmpwalk", "-v2c", "-c", "lab-ro", "-t", "3", "-r", "1", address, subtree},
                     &out) != 0) {
        state.SkipWithError(("snmpwalk failed: " + out).c_str());
        return;
      }
    }
  }
}
BENCHMARK(BM_MonitorReadsThePrinterWithSnmpwalk)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
