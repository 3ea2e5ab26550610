// What the allocation-failure hook costs: kxc_alloc against the bare
// allocation it wraps.
#include <benchmark/benchmark.h>

#include <new>

#include "kxc_alloc.h"
#include "kxc_string.h"

namespace {

void BM_OperatorNew(benchmark::State& state) {
  for (auto _ : state) {
    void* block = ::operator new(32, std::nothrow);
    benchmark::DoNotOptimize(block);
    ::operator delete(block);
  }
}
BENCHMARK(BM_OperatorNew);

void BM_KxcAlloc(benchmark::State& state) {
  for (auto _ : state) {
    void* block = kxc_alloc(32);
    benchmark::DoNotOptimize(block);
    kxc_free(block);
  }
}
BENCHMARK(BM_KxcAlloc);

// An object-identifier text built one sub-identifier at a time.
void BM_StringAppend(benchmark::State& state) {
  for (auto _ : state) {
    CKxcString s("1.3.6.1.4.1");
    for (int i = 0; i < 16; ++i) s += ".32473";
    benchmark::DoNotOptimize(s.get_text());
  }
}
BENCHMARK(BM_StringAppend);

}  // namespace
