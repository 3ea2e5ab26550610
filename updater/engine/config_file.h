// The scrambled configuration file "NORVOTEKA.INI" and its keys "PORT",
// "MDL" and "TIMEOUT". The file is read and unscrambled anew for every key.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char kIniFileName[] = "NORVOTEKA.INI";
inline constexpr char kIniSection[] = "UPDATE";

// Result of GetScrambledProfileString when the value does not fit the buffer
// with its NUL; the buffer then holds an empty text. A cut value is never
// handed out.
inline constexpr int kProfileValueTooLong = -1;

// Paths are the bytes the file system knows the file by; a wide form of
// them may not hold every name (see platform/codepage.h).

// Looks `key` up in the scrambled file at `path` and copies its value into
// `out` (`outSize` bytes). A missing key, or a file that cannot be read,
// gives `missing`. Returns the number of characters copied; an empty value
// gives an empty text and 0. `section` is not looked for.
int GetScrambledProfileString(const char* section, const char* key, const char* missing, char* out,
                              int outSize, const char* path);

// Writes the transformed copy of `count` bytes into a new process-heap block
// (*out, *outLength). Returns 0 when the block cannot be allocated.
int UnscrambleBuffer(const std::uint8_t* bytes, std::size_t count, std::uint8_t** out,
                     std::size_t* outLength);

// The same lookup with the whole value (no buffer); false when the key is
// missing or the file cannot be read.
bool LookupScrambledValue(const char* key, const char* path, std::string* value);

// True when `value` counts as the missing-key text: it equals `missing` or a
// leading part of it (an empty value included).
bool IsMissingValue(const char* value, const char* missing);

// A decimal integer as the configuration writes it: leading blanks, an
// optional sign, digits, the rest ignored; 0 without digits. Values beyond
// ±10^12 come back as ±10^12, so that no caller's arithmetic overflows.
long long ParseConfigInteger(std::string_view text);

// The keys of the application's start-up. Boxes are shown in
// g_StartupLangID.

// Opens the configuration file in the current directory; on failure shows
// "Cannot find INI file." and returns 0.
int CheckIniFileExists();

// Current directory, separator and file name into `path` (wide, for
// display) and `bytes` (what is opened); on a path too long for `path`
// shows the same box as a missing file and returns 0.
int BuildIniPath(char16_t (&path)[512], std::string* bytes);

// The ports the "PORT" key offers (PortMask bits: 1 network, 2 USB, 4
// parallel port); a missing key offers all three. A bad value shows its box;
// the valid words still count.
int ReadOfferedPorts(const char* path);

// "MDL" into `models`; 0 with its box when missing, empty or too long.
int ReadModelNames(const char* path, char (&models)[256]);

// "TIMEOUT" in seconds: missing, empty, 0 or below become 300; values whose
// milliseconds would not fit 32 bits are clamped. Never fails.
int ReadTimeoutSeconds(const char* path);
inline constexpr int kDefaultTimeoutSeconds = 300;
inline constexpr int kMaxTimeoutSeconds = 2147483;  // 2^31 ms, rounded down
