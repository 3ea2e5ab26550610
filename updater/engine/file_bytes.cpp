#include "updater/engine/file_bytes.h"

#include <cstdio>
#include <memory>

#include "updater/engine/heap.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

constexpr long long kFourGiB = 0x100000000LL;

}  // namespace

FileRead ReadWholeFile(const std::string& path, std::uint8_t** bytes, std::size_t* length) {
  *bytes = nullptr;
  *length = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return FileRead::kCannotOpen;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return FileRead::kReadFailed;
  long long size = std::ftell(file.get());
  if (size < 1 || size >= kFourGiB) return FileRead::kBadLength;
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return FileRead::kReadFailed;
  auto* block = static_cast<std::uint8_t*>(HeapAllocZero(static_cast<std::size_t>(size)));
  if (block == nullptr) return FileRead::kNoMemory;
  // A file that shrank meanwhile counts with what it still holds.
  std::size_t got = std::fread(block, 1, static_cast<std::size_t>(size), file.get());
  if (got == 0) {
    HeapFreeSafe(block);
    return FileRead::kReadFailed;
  }
  *bytes = block;
  *length = got;
  return FileRead::kOk;
}

void FreeFileBytes(std::uint8_t* bytes) { HeapFreeSafe(bytes); }
