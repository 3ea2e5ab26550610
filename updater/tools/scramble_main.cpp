// ganlet-scramble: scrambles a plain configuration file into the form the
// tool reads, or unscrambles one again (the transformation is its own
// inverse).
//   ganlet-scramble INPUT OUTPUT      ("-" for standard input or output)
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "updater/engine/scramble.h"

namespace {

// Appends the whole input to data in chunks of up to 64 KiB, without clearing what data already
// holds. On failure errno is left for the caller's message.
bool ReadAll(const char* name, std::vector<std::uint8_t>* data) {
  bool standard = std::strcmp(name, "-") == 0;
  std::FILE* in = standard ? stdin : std::fopen(name, "rb");
  if (in == nullptr) return false;
  std::uint8_t chunk[65536];
  std::size_t n;
  // fread gives 0 both at the end of the input and on an error, so the loop alone cannot tell them
  // apart; ferror does, and it must be asked before fclose ends the stream.
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
    data->insert(data->end(), chunk, chunk + n);
  bool ok = !std::ferror(in);
  if (!standard) std::fclose(in);
  return ok;
}

bool WriteAll(const char* name, const std::vector<std::uint8_t>& data) {
  bool standard = std::strcmp(name, "-") == 0;
  std::FILE* out = standard ? stdout : std::fopen(name, "wb");
  if (out == nullptr) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), out) == data.size();
  // The flush or close stands left of the && so that it runs even after a short write. Buffered
  // bytes may reach the disk only here, so its result counts as well.
  ok = (standard ? std::fflush(out) : std::fclose(out)) == 0 && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs(
        "usage: ganlet-scramble INPUT OUTPUT\n"
        "Scrambles a plain NORVOTEKA.INI, or unscrambles a scrambled one; \"-\" is\n"
        "standard input or output.\n",
        stderr);
    return 2;
  }
  std::vector<std::uint8_t> data;
  if (!ReadAll(argv[1], &data)) {
    std::fprintf(stderr, "ganlet-scramble: cannot read %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  // The input is fully in memory before WriteAll opens, and so empties, the output; INPUT and
  // OUTPUT may therefore name the same file.
  ScrambleInPlace(data.data(), data.size());
  if (!WriteAll(argv[2], data)) {
    std::fprintf(stderr, "ganlet-scramble: cannot write %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  return 0;
}
