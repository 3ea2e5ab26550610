/*
 * Turns the FILE entries of the scrambled INI section into records and checks the files they name.
 * An entry is split into path and options, then its file is loaded whole and must yield both a
 * module kind and a download identifier from its PJL header. The first bad entry stops the reading
 * with a box and a 0 return. CheckDownloadIds is a later pass that relies on the bIdCheck and
 * szDownloadId stored in those records.
 */
#include "updater/engine/update_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "updater/engine/config_file.h"
#include "updater/engine/file_bytes.h"
#include "updater/engine/res_string.h"
#include "updater/engine/result_messages.h"

// `index` must equal the row's position, since nModule is stored from it and used as a row number.
// kNoModuleKind, 11, is one past the last row.
const ModuleKind ModuleKindTable[kModuleKindCount] = {
    {"RELEASE", 0, 1, 1},  {"MCUFIRM", 1, 1, 1},  {"MCUNVM", 2, 0, 1},   {"NICBOOT", 3, 0, 0},
    {"NICAPPL", 4, 1, 0},  {"FEEDER", 5, 0, 1},   {"BOOT", 6, 0, 1},     {"DUPLEXER", 7, 0, 1},
    {"AIOCMAIN", 8, 0, 1}, {"FINISHER", 9, 0, 0}, {"AIOCPNL", 10, 0, 1},
};

namespace {

constexpr std::string_view kVersionPrefix = "@PJL COMMENT VERSION:";
constexpr std::string_view kDownloadLine = "@PJL ENTER LANGUAGE=DOWNLOAD";
// The version may be up to 64 bytes long: its CR within the next 65.
constexpr std::size_t kVersionSpan = 65;

std::string_view Header(const std::uint8_t* bytes, std::size_t length) {
  std::string_view all(reinterpret_cast<const char*>(bytes), length);
  // Without a NUL, find gives npos and the whole file counts as header.
  return all.substr(0, all.find('\0'));
}

// Ends an identifier at a space, a control byte, NUL or DEL; bytes from 0x80 up are accepted,
// which is why the parameter is unsigned.
bool IsIdByte(unsigned char c) { return c > 0x20 && c != 0x7F; }

}  // namespace

int ParseVersionLine(const std::uint8_t* bytes, std::size_t length, UpdateFileRecord* record) {
  std::string_view header = Header(bytes, length);
  std::string_view all(reinterpret_cast<const char*>(bytes), length);
  for (const ModuleKind& kind : ModuleKindTable) {
    // Prefix and "=" fix the key at both ends, so the needle for BOOT does not match a NICBOOT
    // line.
    std::string needle = std::string(kVersionPrefix) + kind.key + "=";
    std::size_t at = header.find(needle);
    if (at == std::string_view::npos) continue;
    std::size_t start = at + needle.size();
    std::string_view span = all.substr(start, kVersionSpan);
    std::size_t cr = span.find('\r');
    // A missing CR or an oversized version leaves this empty string, yet the module kind still
    // counts as found and the result is 1.
    record->szVersion[0] = u'\0';
    if (cr != std::string_view::npos) {
      std::string_view version = span.substr(0, cr);
      version = version.substr(0, version.find('\0'));
      std::u16string wide = platform::system_cp_to_utf16(version);
      // A version that does not fit counts as none, so no cut text is ever
      // compared with a printer's version.
      if (wide.size() < std::size(record->szVersion)) {
        std::copy(wide.begin(), wide.end(), record->szVersion);
        record->szVersion[wide.size()] = u'\0';
      }
    }
    record->nModule = kind.index;
    record->bPollable = kind.versionPollable;
    record->bIdCheck = kind.idCheck;
    return 1;
  }
  return 0;
}

int ParseDownloadId(const std::uint8_t* bytes, std::size_t length, UpdateFileRecord* record) {
  std::string_view header = Header(bytes, length);
  std::size_t at = header.find(kDownloadLine);
  if (at == std::string_view::npos) return 0;
  std::string_view rest(reinterpret_cast<const char*>(bytes) + at + kDownloadLine.size(),
                        length - at - kDownloadLine.size());
  // The identifier begins on the next line, whichever line end the file uses.
  if (rest.starts_with("\r\n")) {
    rest.remove_prefix(2);
  } else if (rest.starts_with('\n')) {
    rest.remove_prefix(1);
  }
  std::size_t n = 0;
  // Takes at most 15 bytes, leaving room for the terminator. `rest` runs to the end of the file,
  // but IsIdByte stops at a NUL; an empty identifier still returns 1.
  while (n < rest.size() && n < std::size(record->szDownloadId) - 1 &&
         IsIdByte(static_cast<unsigned char>(rest[n]))) {
    record->szDownloadId[n] = rest[n];
    ++n;
  }
  record->szDownloadId[n] = '\0';
  return 1;
}

namespace {

enum class EntryCheck { kOk, kBad, kOutOfMemory };

// Options after the path: ",ON" anywhere, ",UTM=" with 1 to 600 seconds.
bool ParseEntryOptions(std::string_view value, UpdateFileRecord* record, std::string_view* path) {
  // The defaults come first because an entry without a comma returns early. "fw.bin,ON,UTM=300"
  // gives path "fw.bin", bOn 1 and 300 seconds.
  record->bOn = 0;
  record->nWaitSeconds = kDefaultWaitSeconds;
  std::size_t comma = value.find(',');
  *path = value.substr(0, comma);
  if (comma == std::string_view::npos) return true;
  record->bOn = value.find(",ON") != std::string_view::npos ? 1 : 0;
  std::size_t utm = value.find(",UTM=");
  if (utm != std::string_view::npos) {
    long long seconds = ParseConfigInteger(value.substr(utm + 5));
    // Checked as long long before the cast, so a huge number is refused rather than cut down to an
    // int that might pass.
    if (seconds < 1 || seconds > 600) return false;
    record->nWaitSeconds = static_cast<int>(seconds);
  }
  return true;
}

EntryCheck CheckEntry(std::string_view value, UpdateFileRecord* record) {
  std::string_view path;
  if (!ParseEntryOptions(value, record, &path)) return EntryCheck::kBad;
  std::u16string wide = platform::system_cp_to_utf16(path);
  // The two forms can differ in length under a multi-byte code page, so each is checked against
  // its own array, with room for the terminator.
  if (wide.size() >= std::size(record->szPath) || path.size() >= std::size(record->szPathBytes))
    return EntryCheck::kBad;
  std::copy(wide.begin(), wide.end(), record->szPath);
  record->szPath[wide.size()] = u'\0';
  std::copy(path.begin(), path.end(), record->szPathBytes);
  record->szPathBytes[path.size()] = '\0';
  record->szDownloadId[0] = '\0';
  record->szVersion[0] = u'\0';
  record->nModule = kNoModuleKind;

  std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
  switch (ReadWholeFile(std::string(path), &bytes, &length)) {
    case FileRead::kOk:
      break;
    case FileRead::kNoMemory:
      return EntryCheck::kOutOfMemory;
    default:
      return EntryCheck::kBad;
  }
  // The buffer serves only these checks and is freed either way; SendRun::Start reads the file
  // again for sending.
  bool good = ParseVersionLine(bytes, length, record) && ParseDownloadId(bytes, length, record);
  FreeFileBytes(bytes);
  return good ? EntryCheck::kOk : EntryCheck::kBad;
}

}  // namespace

int ReadUpdateFiles(const char* iniPath, UpdateFileRecord (&files)[kMaxUpdateFiles], int* count) {
  int read = 0;
  EntryCheck failure = EntryCheck::kOk;
  for (int i = 1; i <= kMaxUpdateFiles; ++i) {
    std::string key = "FILE" + std::to_string(i);
    char value[256];
    int n = GetScrambledProfileString(kIniSection, key.c_str(), "NO_FILE", value, sizeof value,
                                      iniPath);
    if (n == kProfileValueTooLong) {
      failure = EntryCheck::kBad;
      break;
    }
    if (value[0] == '\0' || IsMissingValue(value, "NO_FILE")) {
      // At least one file is required: a missing FILE1 is an error, a missing FILE2 just ends the
      // list. With FILE1 and FILE3 only, FILE3 is not looked at.
      if (i == 1) failure = EntryCheck::kBad;
      break;
    }
    UpdateFileRecord& record = files[i - 1];
    record = UpdateFileRecord{};
    failure = CheckEntry(value, &record);
    // The failed entry's record may be partly filled, but `read` is not raised, so *count leaves
    // it out.
    if (failure != EntryCheck::kOk) break;
    ++read;
  }
  *count = read;
  if (failure == EntryCheck::kOutOfMemory) ShowOutOfMemory();
  if (failure == EntryCheck::kBad) ShowStartupBox(IDS_CHECK_FILE_KEY, IDS_CONFIRM_INI_CAPTION);
  return failure == EntryCheck::kOk ? 1 : 0;
}

int CheckDownloadIds(const char* iniPath, const UpdateFileRecord* files, int count) {
  char id[16];
  int n = GetScrambledProfileString(kIniSection, "ID", "NO_ID", id, sizeof id, iniPath);
  // An empty ID must fail here: strncmp over zero characters would match whatever the files carry.
  bool good = n != kProfileValueTooLong && id[0] != '\0' && !IsMissingValue(id, "NO_ID");
  std::size_t idLength = std::strlen(id);
  for (int i = 0; good && i < count; ++i) {
    // Compares only the ID's own length: "AB1" accepts "AB12" and refuses "AB2". Kinds with
    // idCheck 0 pass unchecked.
    if (files[i].bIdCheck && std::strncmp(files[i].szDownloadId, id, idLength) != 0) good = false;
  }
  if (!good) ShowStartupBox(IDS_CHECK_ID_KEY, IDS_CONFIRM_INI_CAPTION);
  return good ? 1 : 0;
}
