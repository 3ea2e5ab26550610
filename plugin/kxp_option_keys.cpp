// The option keys: the data of the last refresh by name, in four types.
// A key matches only its exact text; per-tray keys take the tray's row.
#include <cstring>

#include "plugin/kxp_option.h"

namespace {

// Answers get_option from the members the last refresh filled, without any request to the device.
// Each overload checks its pointers, tries a small table of whole-device values built for the
// call, and for texts and long numbers then falls back to a constant table of per-tray getters.
// The text, once found, is a pointer into the option object, not a copy.
constexpr int kScannerDevice = 102;
constexpr int kCopierDevice = 103;
constexpr int kFaxDevice = 104;

bool is(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

// Holds the value itself, so such a table has to be built anew in each call to show the current
// data.
template <class T>
struct SKey {
  const char* name;
  T value;
};

// The value of `key` among `keys`; false when it is none of them.
template <class T, std::size_t N>
bool lookup(const SKey<T> (&keys)[N], const char* key, T* out) {
  // A linear search that leaves *out alone when the key is not found, so the caller can go on to
  // the tray keys.
  for (const SKey<T>& k : keys) {
    if (!is(key, k.name)) continue;
    *out = k.value;
    return true;
  }
  return false;
}

// Holds a function rather than a value, since the row is known only at the call. That lets one
// constant table serve every object and row; the lambdas capture nothing and so convert to plain
// pointers.
template <class T>
struct STrayKey {
  const char* name;
  T (*value)(const OptionInputTrayRow&);
};

const STrayKey<long> kTrayNumbers[] = {
    {"InputTrayIndex", [](const OptionInputTrayRow& r) -> long { return r.index; }},
    {"InputTrayType", [](const OptionInputTrayRow& r) -> long { return r.type; }},
    {"InputTrayMaxCapacityInSheets",
     [](const OptionInputTrayRow& r) -> long { return r.maxCapacityInSheets; }},
    {"InputTrayCurrentLevelInPercent",
     [](const OptionInputTrayRow& r) -> long { return r.currentLevelInPercent; }},
    {"InputTrayMediaSize", [](const OptionInputTrayRow& r) -> long { return r.mediaSize; }},
    {"InputTrayMediaDirection",
     [](const OptionInputTrayRow& r) -> long { return r.mediaDirection; }},
    {"InputTrayMediaDimFeedDirChosen",
     [](const OptionInputTrayRow& r) -> long { return r.dimFeedDirChosen; }},
    {"InputTrayMediaDimXFeedDirChosen",
     [](const OptionInputTrayRow& r) -> long { return r.dimXFeedDirChosen; }},
};

const STrayKey<const char*> kTrayTexts[] = {
    {"InputTrayName", [](const OptionInputTrayRow& r) -> const char* { return r.name; }},
    {"InputTrayModelName", [](const OptionInputTrayRow& r) -> const char* { return r.modelName; }},
    {"InputTrayDescription",
     [](const OptionInputTrayRow& r) -> const char* { return r.description; }},
    {"InputTrayMediaType", [](const OptionInputTrayRow& r) -> const char* { return r.mediaType; }},
};

// A per-tray key's value; KXC_E_NOT_SUPPORTED when `key` is none of `keys`.
template <class T, std::size_t N>
long tray_value(const STrayKey<T> (&keys)[N], const char* key, const OptionInputTrayRow* rows,
                int count, int index, T* out) {
  for (const STrayKey<T>& k : keys) {
    if (!is(key, k.name)) continue;
    // Tested after the key matches, so an unknown key gives KXC_E_NOT_SUPPORTED whatever the
    // index. Rows count from 0, while the InputTrayIndex value counts from 1: index 0 reports 1.
    if (index < 0 || index >= count) return KXP_E_ROW_INDEX;
    *out = k.value(rows[index]);
    return KXC_OK;
  }
  return KXC_E_NOT_SUPPORTED;
}

}  // namespace

long COvxDevCommOption::get_option(const char* key, const char** out, int index) const {
  if (key == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  const SKey<const char*> texts[] = {
      {"PrinterRomVersion", m_romVersion},
      {"SysName", m_sysName},
      {"NetWareSAPUnitName", m_netWareSapUnitName},
  };
  // The index is ignored for these keys, and the pointer handed out shows new content after the
  // next refresh.
  if (lookup(texts, key, out)) return KXC_OK;
  return tray_value(kTrayTexts, key, m_inputTrays, m_inputTrayCount, index, out);
}

long COvxDevCommOption::get_option(const char* key, unsigned long* out, int) const {
  // No key has this type.
  return key == nullptr || out == nullptr ? KXC_E_INVALID_ARG : KXC_E_NOT_SUPPORTED;
}

long COvxDevCommOption::get_option(const char* key, long* out, int index) const {
  if (key == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  // The division drops the remainder: 131072 KB gives 128 MB, but 1536 KB gives 1.
  const SKey<long> numbers[] = {
      {"MemorySizeInKByte", m_memorySizeKByte},
      {"MemorySizeInMByte", m_memorySizeKByte / 1024},
      {"NumberOfInputTray", m_inputTrayCount},
  };
  if (lookup(numbers, key, out)) return KXC_OK;
  return tray_value(kTrayNumbers, key, m_inputTrays, m_inputTrayCount, index, out);
}

long COvxDevCommOption::get_option(const char* key, bool* out, int) const {
  if (key == nullptr || out == nullptr) return KXC_E_INVALID_ARG;
  // All six values are worked out before the search, including the three device lookups, whichever
  // key is asked.
  const SKey<bool> flags[] = {
      {"Scanner", has_device_index(kScannerDevice)},
      {"Copier", has_device_index(kCopierDevice)},
      {"FAXUnit", has_device_index(kFaxDevice)},
      {"RamDisk", m_ramDisk},
      {"DuplexModule", m_duplexModule},
      {"InTrayMSI", m_inTrayMsi},
  };
  return lookup(flags, key, out) ? KXC_OK : KXC_E_NOT_SUPPORTED;
}
