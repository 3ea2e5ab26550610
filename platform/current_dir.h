// The process's current directory.
#pragma once
#include <string>

namespace platform {

// Absolute path of the current directory, or empty when it cannot be read.
std::string current_directory();

// The path separator the platform's file names use.
constexpr char kPathSeparator = '/';

}  // namespace platform
