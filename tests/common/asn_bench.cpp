// What the codecs and the table readers pay per object identifier: reading
// its sub-identifiers in either order, building one, and cutting a table
// instance into its column and index.
#include <benchmark/benchmark.h>

#include <string>

#include "kxc_asn_object_id.h"
#include "kxc_asn_value.h"
#include "kxc_auto_ptr.h"

namespace {

std::string long_oid(int sub_ids) {
  std::string text = "1.3.6.1.4.1.32473";
  for (int i = 7; i < sub_ids; ++i) text += "." + std::to_string(100000 + i * 7919);
  return text;
}

CKxcAutoPtr<IKxcAsnObjectID> make(const std::string& text) {
  return CKxcAutoPtr<IKxcAsnObjectID>(kxc_create_asn_object_id_from_text(text.c_str()));
}

// The encoder's order: the last sub-identifier down to the third, then the first two.
void BM_OidReadBackward(benchmark::State& state) {
  auto oid = make(long_oid(static_cast<int>(state.range(0))));
  unsigned n = static_cast<unsigned>(oid->get_length());
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (unsigned i = n; i-- > 2;) sum += oid->get_at(i, nullptr);
    sum += 40 * oid->get_at(0, nullptr) + oid->get_at(1, nullptr);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_OidReadBackward)->Arg(12)->Arg(128);

void BM_OidReadForward(benchmark::State& state) {
  auto oid = make(long_oid(static_cast<int>(state.range(0))));
  unsigned n = static_cast<unsigned>(oid->get_length());
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (unsigned i = 0; i < n; ++i) sum += oid->get_at(i, nullptr);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_OidReadForward)->Arg(12)->Arg(128);

// The decoder's way: cleared, then one sub-identifier at a time.
void BM_OidBuild(benchmark::State& state) {
  auto oid = make("");
  auto n = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    oid->clear();
    for (std::uint32_t i = 0; i < n; ++i) oid->append_sub_id(100000 + i * 7919);
    benchmark::DoNotOptimize(oid->get_length());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_OidBuild)->Arg(12)->Arg(128);

// A walk answer: column prefix off, then a UDP address index.
void BM_TableInstance(benchmark::State& state) {
  const char* column = "1.3.6.1.2.1.7.5.1.2";
  auto instance = make(std::string(column) + ".1.10.1.2.3.0.161");
  auto work = make("");
  for (auto _ : state) {
    work->copy_from(instance.get());
    work->remove_prefix_text(column);
    CKxcAutoPtr<IKxcAsnValue> index(work->take_index_value(0xFF02, nullptr, true, KXC_ASN_ALL));
    benchmark::DoNotOptimize(index->get_port(nullptr));
  }
}
BENCHMARK(BM_TableInstance);

void BM_ValueNumbers(benchmark::State& state) {
  CKxcAutoPtr<IKxcAsnValue> c64(kxc_create_asn_value(0x46));
  for (auto _ : state) {
    c64->set_high32(1);
    c64->set_low32(2);
    benchmark::DoNotOptimize(c64->get_high32(nullptr) + c64->get_low32(nullptr));
  }
}
BENCHMARK(BM_ValueNumbers);

}  // namespace
