// Reading a whole file into a zero-filled block from the process heap, as the
// configuration reader and the update-file check do.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/input_file.h"

enum class FileRead { kOk, kCannotOpen, kNotRegular, kBadLength, kNoMemory, kReadFailed };

// Reads the file at `path` (its bytes; relative to the current directory).
// Only a regular file is read: a FIFO or a device is refused without
// waiting for it. Its length must be at least 1 and below 4 GiB. On kOk the
// caller owns *bytes (free with FreeFileBytes) of *length bytes.
FileRead ReadWholeFile(const std::string& path, std::uint8_t** bytes, std::size_t* length);
void FreeFileBytes(std::uint8_t* bytes);

// Reads `length` bytes from `file` into `into`; the count read, less only
// when the file ended early or a read failed.
std::size_t ReadFully(platform::InputFile& file, std::uint8_t* into, std::size_t length);
