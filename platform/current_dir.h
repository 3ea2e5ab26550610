// The process's current directory, and the user's home folder.
#pragma once
#include <string>

namespace platform {

// Absolute path of the current directory, or empty when it cannot be read.
std::string current_directory();

// The home folder of the user the process runs as, from the password
// database (not $HOME); empty when it has none that is absolute.
std::string home_directory();

// The path separator the platform's file names use.
constexpr char kPathSeparator = '/';

}  // namespace platform
