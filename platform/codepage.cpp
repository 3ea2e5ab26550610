/*
 * Converts between a named character set and UTF-16 in the machine's byte order, using iconv. Both
 * directions share run(), which converts in portions and asks a callback what to write, and how
 * much input to skip, where iconv stops. If iconv does not know the character set, each direction
 * falls back to an ASCII loop. The system variants look up the locale's character set anew on each
 * call.
 */
#include "platform/codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Naming the byte order keeps iconv from putting a byte order mark in front of the output.
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr char16_t kReplacement = 0xFFFD;

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Runs the conversion over `in`, calling `on_bad` to emit a replacement and
// to tell how many input bytes to skip when the input cannot be converted.
template <typename OnBad>
std::string run(iconv_t cd, const char* in, std::size_t in_left, OnBad on_bad) {
  std::string out;
  char buf[1024];
  while (in_left > 0) {
    char* src = const_cast<char*>(in);
    char* dst = buf;
    std::size_t dst_left = sizeof buf;
    std::size_t rc = iconv(cd, &src, &in_left, &dst, &dst_left);
    // iconv has already advanced src and lowered in_left, so whatever it converted before stopping
    // is kept, and after E2BIG the loop resumes at the first unconverted byte.
    out.append(buf, sizeof buf - dst_left);
    in = src;
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ, or EINVAL for a sequence cut off at the end.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // The callback must return at least 1 and at most in_left: 0 would loop forever, and more
    // would wrap the unsigned count.
    std::size_t skip = on_bad(out, in, in_left);
    in += skip;
    in_left -= skip;
  }
  // Flush any shift state.
  char* dst = buf;
  std::size_t dst_left = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &dst_left);
  out.append(buf, sizeof buf - dst_left);
  return out;
}

// "de_DE.ISO-8859-15@euro" gives "ISO-8859-15"; a name without a dot, such as "C", gives an empty
// string.
std::string codeset_of_locale_name(const char* name) {
  const char* dot = std::strchr(name, '.');
  if (dot == nullptr) return {};
  std::string set(dot + 1);
  std::size_t at = set.find('@');
  if (at != std::string::npos) set.resize(at);
  return set;
}

}  // namespace

std::string system_code_page() {
  locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc != static_cast<locale_t>(0)) {
    // Copied into a string before freelocale, because the returned text may belong to the locale
    // object.
    std::string set = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    if (!set.empty()) return set;
  }
  // A locale that is named but not installed still names its character set.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && *value != '\0') {
      std::string set = codeset_of_locale_name(value);
      if (!set.empty() && Iconv(kUtf16, set.c_str()).ok()) return set;
      // The first variable that is set decides, even if its character set is missing or unknown to
      // iconv; the later ones are not consulted.
      break;
    }
  }
  return "ANSI_X3.4-1968";
}

std::u16string to_utf16(std::string_view text, const std::string& charset) {
  Iconv cd(kUtf16, charset.c_str());
  std::u16string result;
  if (!cd.ok()) {
    result.reserve(text.size());
    for (unsigned char c : text) result.push_back(c < 0x80 ? c : kReplacement);
    return result;
  }
  std::string bytes =
      run(cd.get(), text.data(), text.size(), [](std::string& out, const char*, std::size_t) {
        // One replacement stands for one skipped byte, so a three-byte UTF-8 character cut off
        // after two bytes yields two U+FFFD.
        out.append(reinterpret_cast<const char*>(&kReplacement), 2);
        return std::size_t{1};
      });
  result.resize(bytes.size() / 2);
  std::memcpy(result.data(), bytes.data(), result.size() * 2);
  return result;
}

std::string from_utf16(std::u16string_view text, const std::string& charset) {
  Iconv cd(charset.c_str(), kUtf16);
  if (!cd.ok()) {
    std::string result;
    result.reserve(text.size());
    for (char16_t c : text) result.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return result;
  }
  return run(cd.get(), reinterpret_cast<const char*>(text.data()), text.size() * 2,
             [](std::string& out, const char* in, std::size_t left) {
               out.push_back('?');
               if (left < 2) return left;
               // A surrogate pair that cannot be written is one character.
               char16_t unit;
               std::memcpy(&unit, in, 2);
               if (unit >= 0xD800 && unit < 0xDC00 && left >= 4) {
                 char16_t low;
                 std::memcpy(&low, in + 2, 2);
                 // The pair D83D DE00 is skipped as 4 bytes and gives one '?'; a high surrogate
                 // without its low half skips only 2.
                 if (low >= 0xDC00 && low < 0xE000) return std::size_t{4};
               }
               return std::size_t{2};
             });
}

std::u16string system_cp_to_utf16(std::string_view text) {
  return to_utf16(text, system_code_page());
}

std::string utf16_to_system_cp(std::u16string_view text) {
  return from_utf16(text, system_code_page());
}

}  // namespace platform
