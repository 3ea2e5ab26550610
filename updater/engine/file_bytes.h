// Reading a whole file into a zero-filled block from the process heap, as the
// configuration reader and the update-file check do.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum class FileRead { kOk, kCannotOpen, kBadLength, kNoMemory, kReadFailed };

// Reads the file at `path` (system code page; relative to the current
// directory). Its length must be at least 1 and below 4 GiB. On kOk the
// caller owns *bytes (free with FreeFileBytes) of *length bytes.
FileRead ReadWholeFile(const std::string& path, std::uint8_t** bytes, std::size_t* length);
void FreeFileBytes(std::uint8_t* bytes);
