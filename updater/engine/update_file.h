// The update files the configuration names: their "FILE" keys, header
// checks and module kinds, and the "ID" key they are checked against.
#pragma once
#include <cstddef>
#include <cstdint>

struct UpdateFileRecord {
  char16_t szPath[256];    // as configured; relative to the current directory
  int nModule;             // row of ModuleKindTable; kNoModuleKind when none was found
  char16_t szVersion[64];  // from the header; empty when not found
  char szDownloadId[16];   // the download job's model identifier
  int bOn;                 // the entry carries ",ON"
  int bPollable;           // the module kind reports its version
  int bIdCheck;            // the download id must begin with the configured "ID"
  int nWaitSeconds;        // ",UTM=": 1 to 600, default 240
  // The path's bytes as configured: what is opened and sent. szPath is its
  // wide form, for display; it may not hold every name.
  char szPathBytes[256];
};

struct ModuleKind {
  const char* key;
  int index;
  int versionPollable;
  int idCheck;
};

inline constexpr int kModuleKindCount = 11;
inline constexpr int kNoModuleKind = 11;
inline constexpr int kMaxUpdateFiles = 10;
inline constexpr int kDefaultWaitSeconds = 240;

// The wizard names module kind i by string IDS_MODULE_RELEASE + i.
extern const ModuleKind ModuleKindTable[kModuleKindCount];

// The header lies before the file's first NUL byte. Both parsers read only
// inside `length`.
// Finds the first module kind (in table order) whose version line
// "@PJL COMMENT VERSION:<key>=" the header holds; 1 when one was found.
int ParseVersionLine(const std::uint8_t* bytes, std::size_t length, UpdateFileRecord* record);
// Finds "@PJL ENTER LANGUAGE=DOWNLOAD" and takes the model identifier from
// the start of the next line; 1 when the line was found.
int ParseDownloadId(const std::uint8_t* bytes, std::size_t length, UpdateFileRecord* record);

// Reads "FILE1" ... "FILE10" until the first missing one and checks each
// file. On failure shows "Please check File key in INI file." (or the
// out-of-memory box when a file's buffer cannot be had) and returns 0.
// *count receives the entries read successfully.
int ReadUpdateFiles(const char* iniPath, UpdateFileRecord (&files)[kMaxUpdateFiles], int* count);

// The "ID" key must be present; every file whose module kind requires it
// must carry a download id that begins with it. Else its box and 0.
int CheckDownloadIds(const char* iniPath, const UpdateFileRecord* files, int count);
