// What tracing costs: a filtered message (the normal case, logging off), a
// line built and handed to a stream, and a line appended to a log file.
#include <benchmark/benchmark.h>

#include <string>

#include "kxc_auto_ptr.h"
#include "kxc_log.h"
#include "kxc_log_manager.h"
#include "kxc_out_stream.h"
#include "support/temp_dir.h"

namespace {

using SessionPtr = CKxcAutoPtr<CKxcLogSession>;

void BM_FilteredPrint(benchmark::State& state) {
  SessionPtr session(kxc_new<CKxcLogSession>("bench"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(session->print(KXC_LOG_DEBUG, "value %d of %s", 42, "x"));
  }
}
BENCHMARK(BM_FilteredPrint);

void BM_FilteredTraceScopeThroughHolder(benchmark::State& state) {
  for (auto _ : state) {
    CKxcTraceScope scope("Bench::run", kxc_snmp_log_holder);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FilteredTraceScopeThroughHolder);

void BM_FilteredKxcLog(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kxc_log("Ovx", KXC_LOG_ERROR, "pGetData->get_data()"));
  }
}
BENCHMARK(BM_FilteredKxcLog);

// A stream that drops what it is given: only the line is built.
class DropStream final : public IKxcOutStream {
 public:
  int query_interface(const char*, void**) noexcept override { return KXC_E_NO_INTERFACE; }
  int query_interface(const char*, void**) const noexcept override { return KXC_E_NO_INTERFACE; }
  int reserved_op(void*, void*) noexcept override { return KXC_E_NOT_SUPPORTED; }
  void release() noexcept override {}
  const char* get_creator_name() const noexcept override { return "drop"; }
  const char* get_name() const noexcept override { return "drop"; }
  int write_line(const char* line) noexcept override {
    benchmark::DoNotOptimize(line);
    return KXC_OK;
  }
};

void BM_LineBuilt(benchmark::State& state) {
  SessionPtr session(kxc_new<CKxcLogSession>("bench"));
  DropStream drop;
  session->add_out_stream(&drop);
  session->set_level_mask(KXC_LOG_ALL);
  for (auto _ : state) {
    benchmark::DoNotOptimize(session->print(KXC_LOG_DEBUG, "value %d of %s", 42, "x"));
  }
}
BENCHMARK(BM_LineBuilt);

void BM_FileLineAppended(benchmark::State& state) {
  testsupport::TempDir dir;
  std::string path = dir.file("bench.log");
  CKxcAutoPtr<CKxcFileOutStream> stream(CKxcFileOutStreamCreator().make("bench"));
  stream->set_file_path(path.c_str());
  stream->set_size_limit(1 << 20);  // rotates now and then, as a real log does
  const std::string line(100, 'x');
  for (auto _ : state) {
    benchmark::DoNotOptimize(stream->write_line(line.c_str()));
  }
}
BENCHMARK(BM_FileLineAppended);

}  // namespace
