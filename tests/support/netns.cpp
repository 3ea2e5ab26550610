/*
 * Compares this process's network namespace link with the parent's, taken from the environment, so
 * a flag of "1" alone does not count as private; a missing variable or failed readlink gives
 * false.
 */
#include "support/netns.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace testsupport {

bool in_private_netns() {
  const char* flag = std::getenv("GANLET_NETNS");
  const char* parent = std::getenv("GANLET_PARENT_NETNS");
  if (flag == nullptr || std::strcmp(flag, "1") != 0 || parent == nullptr) return false;
  char buf[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/ns/net", buf, sizeof buf - 1);
  if (n <= 0) return false;
  return std::string(buf, static_cast<std::size_t>(n)) != parent;
}

bool running_in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace testsupport
