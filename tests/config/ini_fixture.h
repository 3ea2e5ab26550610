// Scrambled configuration files for the tests, made by the independent
// scrambler scramble.py (so that the product's own transformation is not
// what checks itself), and a scoped change of the current folder.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "support/temp_dir.h"
#include "updater/engine/heap.h"
#include "updater/engine/res_string.h"

namespace configtest {

// 200 bytes of comment before the keys, so that they stand beyond byte 160
// where both key tables have wrapped.
inline const std::string kFiller = "; " + std::string(196, 'x') + "\r\n";

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

struct PlainFile {
  std::string path;   // where the scrambled file goes
  std::string plain;  // its unscrambled text
};

// Writes each file scrambled, in one run of the scrambler.
inline void WriteScrambled(const std::vector<PlainFile>& files) {
  std::string command = Quote(PYTHON3) + " " + Quote(SCRAMBLE_PY) + " " + Quote(SCRAMBLE_HEADER);
  for (const PlainFile& file : files) {
    testsupport::write_file(file.path + ".plain", file.plain);
    command += " " + Quote(file.path + ".plain") + " " + Quote(file.path);
  }
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const PlainFile& file : files) std::remove((file.path + ".plain").c_str());
}

inline void WriteScrambled(const std::string& path, const std::string& plain) {
  WriteScrambled(std::vector<PlainFile>{{path, plain}});
}

inline std::u16string Wide(const std::string& s) { return platform::system_cp_to_utf16(s); }

// A temporary folder for configuration and update files; start-up boxes in
// English, as wizard mode has them.
class IniTest : public testing::Test {
 protected:
  void SetUp() override {
    CacheProcessHeap();
    g_StartupLangID = 0x0409;
  }
  void TearDown() override { g_StartupLangID = 0; }

  // NORVOTEKA.INI holding `body` after the filler.
  std::string Ini(const std::string& body) {
    WriteScrambled(dir_.file("NORVOTEKA.INI"), kFiller + body);
    return dir_.file("NORVOTEKA.INI");
  }

  // One scrambled file per text, made in one go; their paths in order.
  std::vector<std::string> Inis(const std::vector<std::string>& texts) {
    std::vector<PlainFile> files;
    std::vector<std::string> paths;
    for (const std::string& text : texts) {
      files.push_back({dir_.file("case" + std::to_string(files.size()) + ".ini"), text});
      paths.push_back(files.back().path);
    }
    WriteScrambled(files);
    return paths;
  }

  // One file per case, holding the case's `body` after the filler.
  template <typename Cases>
  std::vector<std::string> IniPerCase(const Cases& cases) {
    std::vector<std::string> texts;
    for (const auto& c : cases) texts.push_back(kFiller + c.body);
    return Inis(texts);
  }

  testsupport::TempDir dir_;
};

class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& dir) {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) != nullptr) saved_ = buffer;
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~ScopedChdir() {
    if (!saved_.empty()) {
      EXPECT_EQ(chdir(saved_.c_str()), 0);
    }
  }
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string saved_;
};

}  // namespace configtest
