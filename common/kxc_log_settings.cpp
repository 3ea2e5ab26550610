/*
 * Reads a settings file and sends log sessions to one stream, either standard output or a file
 * with an absolute path. The entry points locate and read the file, then hand the key map to
 * apply_settings, which checks the values before it touches the manager. A missing file or an
 * empty "stream" value leaves the manager as it was and counts as success. Exceptions from string
 * and container work are turned into result codes at the two entry points.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "kxc_log_manager.h"
#include "platform/library.h"
#include "platform/log_file.h"
#include "platform/settings.h"

namespace {

// A whole decimal or 0x hexadecimal number within [0, max].
bool parse_number(const std::string& text, unsigned long max, unsigned long& value) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  // strtoull sets errno on overflow but does not clear it, so an old value would look like a
  // failure.
  errno = 0;
  char* end = nullptr;
  // Base 0 lets the prefix choose: "31" and "0x1F" both give 31, while "010" is octal and gives 8.
  unsigned long long n = std::strtoull(text.c_str(), &end, 0);
  // The check of *end refuses text without digits and trailing characters, as in "4M".
  if (errno != 0 || *end != '\0' || n > max) return false;
  value = static_cast<unsigned long>(n);
  return true;
}

// Splits at spaces, tabs and commas: "a, b" gives "a" and "b", and separators alone give an empty
// list.
std::vector<std::string> session_names(const std::string& text) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(" \t,", at)) != std::string::npos) {
    std::size_t end = text.find_first_of(" \t,", at);
    names.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    // After the last name this is npos, where the next search finds nothing and ends the loop.
    at = end;
  }
  return names;
}

// The fallback covers a missing key; a key with an empty value yields the empty string.
std::string setting(const platform::Settings& settings, const char* key, const char* fallback) {
  auto found = settings.find(key);
  return found == settings.end() ? std::string(fallback) : found->second;
}

int apply_settings(IKxcLogManager* manager, const platform::Settings& settings) {
  std::string target = setting(settings, "stream", "");
  if (target.empty()) return KXC_OK;  // logging stays off
  unsigned long levels = KXC_LOG_ALL;
  unsigned long size_limit = CKxcFileOutStream::kDefaultSizeLimit;
  // The upper bounds let the later casts to int and unsigned keep the value.
  if (!parse_number(setting(settings, "levels", "31"), 0x7FFFFFFF, levels) ||
      !parse_number(setting(settings, "size_limit", "4194304"), 0xFFFFFFFF, size_limit)) {
    return KXC_E_INVALID_ARG;
  }
  std::vector<std::string> names = session_names(setting(settings, "sessions", "All"));
  // A relative path would depend on whatever folder the process runs in.
  if (names.empty() || (target != "stdout" && target[0] != '/')) return KXC_E_INVALID_ARG;

  IKxcOutStream* stream = nullptr;
  if (target == "stdout") {
    stream = manager->open_out_stream("stdout", "stdout");
  } else {
    stream = manager->open_out_stream("file", target.c_str());
    void* file = nullptr;
    if (stream == nullptr || stream->query_interface(KXC_IID_FILE_OUT_STREAM, &file) != KXC_OK) {
      return KXC_E_LOAD_FAILED;
    }
    auto* file_stream = static_cast<IKxcFileOutStream*>(file);
    file_stream->set_size_limit(static_cast<unsigned>(size_limit));
    int rc = file_stream->set_file_path(target.c_str());
    if (rc != KXC_OK) return rc;
  }
  if (stream == nullptr) return KXC_E_LOAD_FAILED;
  // The sessions share one stream. A failure stops the loop, and sessions handled before it keep
  // their changes.
  for (const std::string& name : names) {
    int rc = KXC_OK;
    IKxcLogSession* session = manager->open_session_default(name.c_str(), &rc);
    if (rc != KXC_OK) return rc;
    session->set_level_mask(static_cast<int>(levels));
    rc = session->add_out_stream(stream);
    if (rc != KXC_OK) return rc;
  }
  return KXC_OK;
}

}  // namespace

int kxc_apply_log_settings(IKxcLogManager* manager, const char* path) noexcept {
  if (manager == nullptr || path == nullptr) return KXC_E_INVALID_ARG;
  try {
    if (!platform::path_exists(path)) return KXC_OK;
    platform::Settings settings;
    if (!platform::read_settings_file(path, settings)) return KXC_E_LOAD_FAILED;
    return apply_settings(manager, settings);
  } catch (const std::exception&) {
    return KXC_E_OUT_OF_MEMORY;
  }
}

int kxc_apply_library_log_settings(IKxcLogManager* manager) noexcept {
  try {
    std::string folder = platform::own_module_directory();
    if (folder.empty()) return KXC_E_LOAD_FAILED;
    // The root folder already ends in a slash; other folders get one before the file name.
    if (folder != "/") folder += '/';
    return kxc_apply_log_settings(manager, (folder + KXC_LOG_SETTINGS_FILE).c_str());
  } catch (const std::exception&) {
    return KXC_E_OUT_OF_MEMORY;
  }
}
