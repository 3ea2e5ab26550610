/*
 * Reads settings files into a map and layers them: the shipped file goes in first and the user's
 * own second, so that the later insert wins key by key. The tool's own settings are loaded by the
 * first lookup and then shared under one mutex until use_tool_settings_file replaces them.
 */
#include "platform/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>

#include "platform/current_dir.h"
#include "platform/library.h"

namespace platform {
namespace {

// The result is a view into the text of `s` and lives no longer than that text.
std::string_view trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  std::size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// Guards g_tool, its first load included. The lookups return copies, so that no caller refers into
// the map after the lock is released.
std::mutex g_lock;
std::optional<Settings> g_tool;

}  // namespace

Settings layered_settings(const std::string& dir, std::string_view name) {
  Settings s;
  if (!dir.empty()) read_settings_file(dir + "/" + std::string(name), s);
  std::string user = user_settings_path(name);
  if (!user.empty()) read_settings_file(user, s, true);
  return s;
}

void parse_settings(std::string_view text, Settings& out) {
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // Without a line end the rest was the last line. npos + 1 would wrap to 0 and the same text
    // would be parsed forever.
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, eq));
    if (key.empty()) continue;
    // Only the first "=" splits: "a = b=c" stores "b=c" under "a", and "a =" stores an empty
    // value.
    out.insert_or_assign(std::string(key), std::string(trim(line.substr(eq + 1))));
  }
}

bool read_settings_file(const std::string& path, Settings& out, bool private_only) {
  // A private file is the user's own: a link may lead to anybody's.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (private_only ? O_NOFOLLOW : 0));
  if (fd < 0) return false;
  struct stat st {};
  // Tested on the open descriptor, so that the file checked is the one read even if the path
  // changes meanwhile.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            (!private_only || (st.st_uid == geteuid() && (st.st_mode & (S_IRGRP | S_IROTH)) == 0));
  std::string text;
  char buf[4096];
  // A settings file is small; anything past 1 MiB is not one.
  while (ok && text.size() < (1u << 20)) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  // Parsed only after reading has ended, so that an error half-way adds nothing to `out`.
  if (ok) parse_settings(text, out);
  return ok;
}

std::string user_settings_path(std::string_view name) {
  std::string home = home_directory();
  return home.empty() ? home : home + "/.config/ganlet/" + std::string(name);
}

Settings tool_settings() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_tool) g_tool = layered_settings(own_module_directory(), "ganlet.conf");
  return *g_tool;
}

std::string tool_setting(std::string_view key, std::string_view fallback) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_tool) g_tool = layered_settings(own_module_directory(), "ganlet.conf");
  auto it = g_tool->find(key);
  return it == g_tool->end() ? std::string(fallback) : it->second;
}

void use_tool_settings_file(const std::string& path) {
  Settings s;
  read_settings_file(path, s);
  std::lock_guard<std::mutex> hold(g_lock);
  // A file that could not be read leaves the tool with no settings, not with the earlier ones.
  g_tool = std::move(s);
}

}  // namespace platform
