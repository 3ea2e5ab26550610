#include "platform/current_dir.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {

std::string current_directory() {
  std::vector<char> buf(512);
  for (;;) {
    if (getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    if (errno != ERANGE || buf.size() > (1u << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

}  // namespace platform
