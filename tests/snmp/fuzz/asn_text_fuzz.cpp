// libFuzzer target of the object identifier and the value texts: any
// program of operations (tests/support/asn_text_program.h) keeps every
// identifier true to its text, never reads outside a text, never crashes
// and leaks nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "support/asn_text_program.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  asn_text::CProgram program([](const char* what) {
    std::fprintf(stderr, "rule broken: %s\n", what);
    __builtin_trap();
  });
  program.run(data, size);
  return 0;
}
