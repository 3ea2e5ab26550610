/*
 * Finds keys in the scrambled configuration file and turns their values into start-up settings. A
 * lookup loads the file, unscrambles a copy, scans it for the key's line and frees its blocks
 * before it returns, so nothing is shared between calls. The port and model readers go through the
 * fixed-buffer form and show a box for a bad value; the timeout reader takes the whole string and
 * falls back silently. The path these readers take is the byte form that BuildIniPath produces.
 */
#include "updater/engine/config_file.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"
#include "platform/current_dir.h"
#include "updater/engine/file_bytes.h"
#include "updater/engine/heap.h"
#include "updater/engine/ports.h"
#include "updater/engine/res_string.h"
#include "updater/engine/result_messages.h"
#include "updater/engine/scramble.h"

namespace {

constexpr PortMask kAllPorts = PORT_MASK_NETWORK | PORT_MASK_USB | PORT_MASK_PARALLEL;

// Independent of the locale, and defined for negative char values, which std::tolower is not.
// Bytes outside A to Z pass unchanged.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

// Every byte below 0x20 read as a signed byte (control characters, and all
// bytes from 0x80 up) makes the next byte a line start. A key matches only at
// a line start, followed by "=" or a blank.
bool FindKeyLine(std::string_view text, std::string_view key, std::size_t* at) {
  // An empty key would otherwise match a line that begins with "=" or a blank.
  if (key.empty()) return false;
  bool lineStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<signed char>(text[i]);
    // The strict size comparison guarantees a character after the key, so the read of text[i +
    // key.size()] stays inside the text. Key "PORT" does not match "PORTS=1", because "S" follows
    // it.
    if (lineStart && c >= 0x20 && text.size() - i > key.size() &&
        EqualsIgnoringCase(text.substr(i, key.size()), key)) {
      char after = text[i + key.size()];
      if (after == '=' || after == ' ') {
        *at = i;
        // The first matching line wins; a later line with the same key is not looked at.
        return true;
      }
    }
    // This handles CR LF without a special case: the CR makes the LF a line start, the LF fails
    // the 0x20 test and in turn makes the next byte one.
    lineStart = c < 0x20;
  }
  return false;
}

// The value of the key line at `at`: the text after the line's first "=",
// without blanks around it. False when the line has no "=".
bool ValueOfLine(std::string_view text, std::size_t at, std::string* value) {
  std::string_view line = text.substr(at);
  line = line.substr(0, line.find('\0'));
  line = line.substr(0, line.find('\n'));
  line = line.substr(0, line.find('\r'));
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view v = line.substr(eq + 1);
  std::size_t first = v.find_first_not_of(' ');
  // Nothing but blanks is a found, empty value, not a missing key. ReadOfferedPorts depends on the
  // difference: empty shows its box, missing offers all ports.
  if (first == std::string_view::npos) {
    value->clear();
    return true;
  }
  v = v.substr(first);
  // A character other than a blank exists here, so the search cannot return npos. "MDL = A B "
  // gives "A B"; inner blanks stay.
  v = v.substr(0, v.find_last_not_of(' ') + 1);
  value->assign(v);
  return true;
}

// Copies at most outSize - 1 bytes, terminates the text and returns the count without the NUL.
// With no buffer nothing is written and the result is 0.
int CopyOut(std::string_view text, char* out, int outSize) {
  if (out == nullptr || outSize <= 0) return 0;
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(outSize - 1));
  // An empty view may have a null data pointer, which memcpy must not be given.
  if (n > 0) std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

void StartupBox(unsigned textId) { ShowStartupBox(textId, IDS_CONFIRM_INI_CAPTION); }

}  // namespace

// The transform works in place, so it runs on a copy and the input stays as it was. On success the
// caller owns the block and releases it with HeapFreeSafe; on failure the outputs are not written.
int UnscrambleBuffer(const std::uint8_t* bytes, std::size_t count, std::uint8_t** out,
                     std::size_t* outLength) {
  auto* block = static_cast<std::uint8_t*>(HeapAllocZero(count));
  if (block == nullptr) return 0;
  std::memcpy(block, bytes, count);
  ScrambleInPlace(block, count);
  *out = block;
  *outLength = count;
  return 1;
}

bool LookupScrambledValue(const char* key, const char* path, std::string* value) {
  if (key == nullptr || path == nullptr) return false;
  std::uint8_t* stored = nullptr;
  std::size_t length = 0;
  if (ReadWholeFile(path, &stored, &length) != FileRead::kOk) return false;
  std::uint8_t* plain = nullptr;
  std::size_t plainLength = 0;
  int unscrambled = UnscrambleBuffer(stored, length, &plain, &plainLength);
  // Released before the result is tested, so that the failing path frees it too.
  FreeFileBytes(stored);
  if (!unscrambled) return false;
  auto* text = static_cast<char*>(HeapAllocZero(plainLength + 1));
  if (text == nullptr) {
    HeapFreeSafe(plain);
    return false;
  }
  std::memcpy(text, plain, plainLength);
  HeapFreeSafe(plain);
  // The view carries its length, so a zero byte does not end the key search; it counts as a
  // control character and makes the next byte a line start.
  std::string_view view(text, plainLength);
  std::size_t at = 0;
  bool found = FindKeyLine(view, key, &at) && ValueOfLine(view, at, value);
  HeapFreeSafe(text);
  return found;
}

int GetScrambledProfileString(const char* /*section*/, const char* key, const char* missing,
                              char* out, int outSize, const char* path) {
  std::string value;
  if (!LookupScrambledValue(key, path, &value))
    return CopyOut(missing != nullptr ? missing : "", out, outSize);
  // A 256-byte buffer takes 255 characters; a value of 256 is too long because the NUL needs a
  // place. A negative size counts as 0.
  if (value.size() >= static_cast<std::size_t>(std::max(outSize, 0))) {
    CopyOut({}, out, outSize);
    return kProfileValueTooLong;
  }
  return CopyOut(value, out, outSize);
}

// With "NO_PORT" as the missing text, "NO" counts as missing and "LAN" does not. The length test
// keeps memcmp inside both texts.
bool IsMissingValue(const char* value, const char* missing) {
  std::size_t n = std::strlen(value);
  return n <= std::strlen(missing) && std::memcmp(value, missing, n) == 0;
}

long long ParseConfigInteger(std::string_view text) {
  constexpr long long kLimit = 1000000000000LL;
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Limiting at every digit keeps the next multiplication small: from at most 10^12 it reaches
    // about 10^13, far inside long long.
    value = std::min(value * 10 + (text[i] - '0'), kLimit);
  }
  return negative ? -value : value;
}

int CheckIniFileExists() {
  // A FIFO or a device of that name is no configuration file, and opening
  // it must not wait for a writer.
  platform::InputFile file;
  if (file.open(kIniFileName) != platform::InputFile::Open::ok) {
    StartupBox(IDS_INI_NOT_FOUND);
    return 0;
  }
  return 1;
}

int BuildIniPath(char16_t (&path)[512], std::string* bytes) {
  std::string dir = platform::current_directory();
  std::u16string full;
  bytes->clear();
  if (!dir.empty()) {
    *bytes = dir + platform::kPathSeparator + kIniFileName;
    full = platform::system_cp_to_utf16(*bytes);
  }
  // The longest path that fits has 511 units plus the NUL. An empty text here means that there is
  // no current directory or that the conversion gave nothing. On failure the path array is left
  // unwritten, though the byte form may already be filled.
  if (full.empty() || full.size() >= std::size(path)) {
    StartupBox(IDS_INI_NOT_FOUND);
    return 0;
  }
  std::copy(full.begin(), full.end(), path);
  path[full.size()] = u'\0';
  return 1;
}

int ReadOfferedPorts(const char* path) {
  char value[256];
  int n = GetScrambledProfileString(kIniSection, "PORT", "NO_PORT", value, sizeof value, path);
  // Tested before IsMissingValue, which accepts an empty value too and would turn it into an offer
  // of all ports.
  if (n == kProfileValueTooLong || value[0] == '\0') {
    StartupBox(IDS_CHECK_PORT_KEY);
    return 0;
  }
  if (IsMissingValue(value, "NO_PORT")) return kAllPorts;

  PortMask offered = 0;
  bool bad = false;
  std::string_view rest(value);
  // "LAN/USB/" gives 1 | 2 = 3 without a box. "LAN//USB" also gives 3, but its empty middle word
  // shows the box. Blanks around a slash belong to the word, so "LAN /USB" offers USB alone and
  // shows the box.
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view word = rest.substr(0, slash);
    if (EqualsIgnoringCase(word, "LPT1")) {
      offered |= PORT_MASK_PARALLEL;
    } else if (EqualsIgnoringCase(word, "LAN")) {
      offered |= PORT_MASK_NETWORK;
    } else if (EqualsIgnoringCase(word, "USB")) {
      offered |= PORT_MASK_USB;
    } else {
      bad = true;  // also an empty word
    }
    // A "/" at the very end closes the value without an empty word.
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }
  if (bad) StartupBox(IDS_CHECK_PORT_KEY);
  return offered;
}

// The array is meaningful only when the result is 1; after a failure it holds an empty text, or
// the missing-key text or a leading part of it.
int ReadModelNames(const char* path, char (&models)[256]) {
  int n = GetScrambledProfileString(kIniSection, "MDL", "NO_MDL", models, sizeof models, path);
  if (n == kProfileValueTooLong || models[0] == '\0' || IsMissingValue(models, "NO_MDL")) {
    StartupBox(IDS_CHECK_MDL_KEY);
    return 0;
  }
  return 1;
}

int ReadTimeoutSeconds(const char* path) {
  // The whole value is read, so a long one is never cut before it is parsed.
  std::string value;
  if (!LookupScrambledValue("TIMEOUT", path, &value)) return kDefaultTimeoutSeconds;
  long long seconds = ParseConfigInteger(value);
  if (seconds < 1) return kDefaultTimeoutSeconds;
  // The limit is applied in long long, before the cast: the parser can return 10^12, which an int
  // cannot hold.
  return static_cast<int>(std::min<long long>(seconds, kMaxTimeoutSeconds));
}
