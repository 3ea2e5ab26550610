// The corpus of the identifier and value texts' fuzz target through its
// program in every build: each keeps every rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/asn_text_program.h"
#include "support/temp_dir.h"

namespace {

TEST(AsnTextCorpus, EveryProgramKeepsEveryRule) {
  std::vector<std::string> files = testsupport::files_in(ASN_TEXT_FUZZ_CORPUS);
  ASSERT_GE(files.size(), 10u);
  for (const auto& path : files) {
    SCOPED_TRACE(path);
    std::string data = testsupport::read_file(path);
    asn_text::CProgram program([](const char* what) { ADD_FAILURE() << what; });
    program.run(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  }
}

}  // namespace
