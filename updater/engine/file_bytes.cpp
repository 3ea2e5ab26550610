/*
 * Loads a whole regular file into one heap block, which the caller gives back through
 * FreeFileBytes, and tells the reasons for failure apart.
 */
#include "updater/engine/file_bytes.h"

#include "updater/engine/heap.h"

namespace {

constexpr std::uint64_t kFourGiB = 0x100000000ULL;

}  // namespace

// A single read may deliver less than asked, so it repeats until the length is reached. A smaller
// result means end of file or an error, which are not told apart.
std::size_t ReadFully(platform::InputFile& file, std::uint8_t* into, std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    long n = file.read(into + got, length - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

FileRead ReadWholeFile(const std::string& path, std::uint8_t** bytes, std::size_t* length) {
  *bytes = nullptr;
  *length = 0;
  platform::InputFile file;
  switch (file.open(path.c_str())) {
    case platform::InputFile::Open::ok:
      break;
    case platform::InputFile::Open::not_regular:
      return FileRead::kNotRegular;
    default:
      return FileRead::kCannotOpen;
  }
  std::uint64_t size = file.size();
  // Empty files are refused, and a length that passes fits in 32 bits.
  if (size < 1 || size >= kFourGiB) return FileRead::kBadLength;
  auto* block = static_cast<std::uint8_t*>(HeapAllocZero(static_cast<std::size_t>(size)));
  if (block == nullptr) return FileRead::kNoMemory;
  // A file that shrank meanwhile counts with what it still holds.
  std::size_t got = ReadFully(file, block, static_cast<std::size_t>(size));
  // The size was at least 1, so the file could not be read or was emptied meanwhile.
  if (got == 0) {
    HeapFreeSafe(block);
    return FileRead::kReadFailed;
  }
  *bytes = block;
  *length = got;
  return FileRead::kOk;
}

void FreeFileBytes(std::uint8_t* bytes) { HeapFreeSafe(bytes); }
