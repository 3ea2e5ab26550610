/*
 * Searches the network for printers through the bound device library, and reads a single printer's
 * serial number. A search runs in stages: broadcasts and probes of listed addresses append devices
 * to g_FoundPrinters, FilterByModel marks those with a wanted model name, the unmarked ones are
 * erased, and MakeRows turns the rest into heap rows for the caller. SearchPrinters empties the
 * shared list after each run, so the next one starts clean. FindNetworkPrinters wraps it and adds
 * the narrow texts. The serial query uses the same library handle but does not touch the list.
 */
#include "updater/engine/printer_search.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/codepage.h"
#include "updater/engine/device_library.h"

// No lock guards this list, so two searches must not run at the same time. Each stage of a search
// reads what the earlier ones left here.
std::vector<PrinterData> g_FoundPrinters;

namespace {

constexpr std::size_t kCommunityChars = 32;
constexpr std::size_t kModelMatchBytes = 511;
// Later listed addresses wait at most this many times the caller's time-out.
constexpr std::uint64_t kTimeoutGrowthLimit = 8;

// The handle and all six functions must be there, even for a caller that uses only one or two of
// them. Each entry point that calls the library checks this first, because the calls themselves go
// through the pointers without a test.
bool LibraryBound() {
  return g_DeviceHandle != nullptr && g_pfnTEKAFindDeviceSNMPEx && g_pfnTEKAFindResetPosition &&
         g_pfnTEKAGetDeviceNext && g_pfnTEKAInitDeviceEx && g_pfnTEKAGetDeviceInfo &&
         g_pfnTEKAGetPrtSerialNumberInfo;
}

// The library's results as the search reports them.
PortResult SearchResult(ApiResult result) {
  // A receive error counts as no answer, like a time-out. The difference from a communication
  // failure matters to ListedAddresses, which lengthens its time-out for silence but not for a
  // failure.
  switch (result) {
    case TEKA_OK:
      return PORT_OK;
    case TEKA_E_TIMEOUT:
    case TEKA_E_RECEIVE:
      return PORT_NO_ANSWER;
    case TEKA_NO_PLUGIN_MEMORY:
      return PORT_OUT_OF_MEMORY;
    default:
      return PORT_COMM_FAILURE;
  }
}

// The community handed to the library: "public" for none, at most 32 characters.
struct Community {
  explicit Community(const char* given) {
    const char* from = given != nullptr && given[0] != '\0' ? given : "public";
    // The length is bounded before the copy, so a given text of 40 characters is cut to its first
    // 32 and the terminator still fits in the 33rd place.
    std::size_t n = strnlen(from, kCommunityChars);
    std::memcpy(text, from, n);
    text[n] = '\0';
  }
  char text[kCommunityChars + 1];
};

// Zero for SNMPv1, the tool's SNMPv3 settings for v3; false for any other version.
bool SettingsFor(int version, UsmSettings* usm) {
  if (version == TEKA_SNMP_V1) {
    // The library call takes a settings record for either version, so for SNMPv1 it is cleared
    // rather than left with undefined contents.
    std::memset(usm, 0, sizeof *usm);
    return true;
  }
  if (version == TEKA_SNMP_V3) {
    SetDefaultUsmSettings(usm);
    return true;
  }
  return false;
}

// A device as the library reported it, in the system code page.
PortResult AddNarrow(const char* address, const char* description) {
  // The two conversions allocate and can throw; AddPrinterData catches its own failures. Running
  // out of memory thus leaves here as a result code, like the other outcomes.
  try {
    std::u16string a = platform::system_cp_to_utf16(address);
    std::u16string d = platform::system_cp_to_utf16(description);
    return AddPrinterData(a.c_str(), d.c_str());
  } catch (const std::bad_alloc&) {
    return PORT_OUT_OF_MEMORY;
  }
}

std::u16string ReplaceAll(std::u16string text, std::u16string_view from, std::u16string_view to) {
  // The search resumes behind the inserted text, so a replacement is not scanned again and the
  // loop ends even if `to` should contain `from`.
  for (std::size_t at = text.find(from); at != std::u16string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::u16string ComponentWords(std::u16string text) {
  text = ReplaceAll(std::move(text), u"NIC", u"Net");
  text = ReplaceAll(std::move(text), u"ESS", u"Controller");
  return ReplaceAll(std::move(text), u"IOT", u"Engine");
}

// Returns a view into the caller's text, not a copy, so that text must outlive the result.
std::u16string_view TrimBlanks(std::u16string_view text) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The word before a module kind's version in a description; null for kinds
// whose version the printer does not report there.
const char16_t* ComponentWord(int moduleIndex) {
  // These are the words as RewriteVersionText leaves them, not NIC, ESS and IOT. The two sets must
  // be changed together, or the version is no longer found.
  switch (moduleIndex) {
    case 0:
      return u"Controller";
    case 1:
      return u"Engine";
    case 4:
      return u"Net";
    default:
      return nullptr;
  }
}

// The next listed address's time-out after one that did not answer.
std::uint32_t DoubledTimeout(std::uint32_t current, std::uint32_t callers) {
  // The product is formed in 64 bits: a caller's time-out of 1,000,000,000 gives 8,000,000,000,
  // which would wrap in 32 bits, and is then held to UINT32_MAX.
  std::uint64_t limit = std::min<std::uint64_t>(callers * kTimeoutGrowthLimit, UINT32_MAX);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{current} * 2, limit));
}

PortResult Broadcasts(const char* community, std::uint32_t timeoutMs) {
  // Devices are only appended during the broadcasts, so comparing the size with this count at the
  // end shows whether any of them added one.
  const std::size_t before = g_FoundPrinters.size();
  PortResult a = PORT_OK;
  PortResult b = PORT_OK;
  const struct {
    int stackBit;
    int transport;
  } stacks[] = {{2, TEKA_TRANSPORT_UDP_IPV4}, {1, TEKA_TRANSPORT_UDP_IPV6}};
  for (const auto& stack : stacks) {
    // A stack for which no datagram socket could be made at start-up is passed over, and its
    // results stay PORT_OK.
    if ((g_IPStackMask & stack.stackBit) == 0) continue;
    a = FindPrintersSnmp(stack.transport, TEKA_SNMP_V1, timeoutMs, 0, community);
    if (a == PORT_OUT_OF_MEMORY) return a;
    b = FindPrintersSnmp(stack.transport, TEKA_SNMP_V3, timeoutMs, 0, community);
    if (b == PORT_OUT_OF_MEMORY) return b;
  }
  // Printers found over one stack are kept when the other one fails.
  if (a == PORT_COMM_FAILURE && b == PORT_COMM_FAILURE && g_FoundPrinters.size() == before)
    return PORT_COMM_FAILURE;
  return PORT_OK;
}

PortResult ListedAddresses(const char* community, const char* const* addresses, int count,
                           std::uint32_t timeoutMs) {
  // The raised time-out stays in force for the addresses that follow. With 500 from the caller,
  // silent addresses lead to 1000, 2000 and 4000, and then it stays at 4000.
  std::uint32_t t = timeoutMs;
  for (int i = 0; i < count; ++i) {
    // SNMPv1 is tried after any SNMPv3 result but success or lack of memory, so a printer that
    // refuses v3 is still reached. Only the SNMPv1 result decides whether the time-out grows.
    PortResult r = ProbePrinter(addresses[i], TEKA_SNMP_V3, t, 0, community);
    if (r == PORT_OUT_OF_MEMORY) return r;
    if (r == PORT_OK) continue;
    r = ProbePrinter(addresses[i], TEKA_SNMP_V1, t, 0, community);
    if (r == PORT_OUT_OF_MEMORY) return r;
    // An address that fails outright is skipped; the others are still asked.
    if (r == PORT_OK || r == PORT_COMM_FAILURE) continue;
    t = DoubledTimeout(t, timeoutMs);
  }
  return PORT_OK;
}

// The rows of the matched devices, wide texts only; null when memory ran out.
PrinterRow* MakeRows(int moduleIndex) {
  const int n = static_cast<int>(g_FoundPrinters.size());
  // The zeroed block matters for the failure path below: FreePrinterRows walks all n rows, and
  // those not yet filled must hold null pointers, not leftover bytes.
  auto* rows = static_cast<PrinterRow*>(HeapAllocZero(sizeof(PrinterRow) * g_FoundPrinters.size()));
  if (rows == nullptr) return nullptr;
  std::u16string name;
  std::u16string version;
  for (int i = 0; i < n; ++i) {
    const PrinterData& d = g_FoundPrinters[static_cast<std::size_t>(i)];
    // `name` and `version` are reused for each device, which works because GetComponentVersion
    // sets both every time, the version to empty when it finds none.
    GetComponentVersion(d.m_strDescription, moduleIndex, &name, &version);
    rows[i].pwszName = HeapDupStringW(name.c_str());
    rows[i].pwszAddress = HeapDupStringW(d.m_strAddress.c_str());
    rows[i].pwszExtra = HeapDupStringW(version.c_str());
    if (!rows[i].pwszName || !rows[i].pwszAddress || !rows[i].pwszExtra) {
      FreePrinterRows(rows, n);
      return nullptr;
    }
  }
  return rows;
}

PortResult RunSearch(const ModelNameNode* models, const char* community, int flags,
                     const char* const* addresses, int addressCount, int moduleIndex,
                     std::uint32_t timeoutMs, PrinterRow** rows, int* count) {
  // Both flags may be set; the probes then add to what the broadcasts found, and AddPrinterData
  // drops repeated addresses. A broadcast stage that does not return PORT_OK ends the search
  // before the listed addresses are asked.
  if (flags & SEARCH_BROADCAST) {
    PortResult r = Broadcasts(community, timeoutMs);
    if (r != PORT_OK) return r;
  }
  if (flags & SEARCH_LISTED) {
    PortResult r = ListedAddresses(community, addresses, addressCount, timeoutMs);
    if (r != PORT_OK) return r;
  }
  if (FilterByModel(models) != PORT_OK) return PORT_OUT_OF_MEMORY;
  // After this only wanted devices remain, so the list's size is both the number of rows MakeRows
  // builds and the count reported to the caller.
  std::erase_if(g_FoundPrinters, [](const PrinterData& d) { return d.m_bMatched == 0; });
  // Finding nothing is a success with null rows. It is settled here so that MakeRows, whose null
  // means lack of memory, is not asked for zero rows.
  if (g_FoundPrinters.empty()) {
    *rows = nullptr;
    *count = 0;
    return PORT_OK;
  }
  PrinterRow* made = MakeRows(moduleIndex);
  if (made == nullptr) return PORT_OUT_OF_MEMORY;
  *rows = made;
  *count = static_cast<int>(g_FoundPrinters.size());
  return PORT_OK;
}

}  // namespace

PortResult AddPrinterData(const char16_t* address, const char16_t* description) {
  if (address == nullptr) return PORT_OK;
  try {
    std::u16string_view a(address);
    // The first entry for an address wins: a printer that answers both SNMP versions keeps the
    // description it gave first.
    for (const PrinterData& d : g_FoundPrinters) {
      if (d.m_strAddress == a) return PORT_OK;
    }
    PrinterData d;
    d.m_strAddress = a;
    d.m_strDescription = description != nullptr ? description : u"";
    g_FoundPrinters.push_back(std::move(d));
    return PORT_OK;
  } catch (const std::bad_alloc&) {
    return PORT_OUT_OF_MEMORY;
  }
}

PortResult FilterByModel(const ModelNameNode* models) {
  try {
    // A null chain marks nothing, so a search without model names ends with no rows.
    for (const ModelNameNode* m = models; m != nullptr; m = m->next) {
      std::string_view name(m->name, strnlen(m->name, sizeof m->name));
      // An empty name would be found in every description and mark all devices.
      if (name.empty()) continue;
      for (PrinterData& d : g_FoundPrinters) {
        // One matching name is enough; skipping marked devices also saves converting their
        // descriptions again.
        if (d.m_bMatched) continue;
        std::string narrow = platform::utf16_to_system_cp(d.m_strDescription);
        if (narrow.size() > kModelMatchBytes) narrow.resize(kModelMatchBytes);
        if (narrow.find(name) != std::string::npos) d.m_bMatched = 1;
      }
    }
    return PORT_OK;
  } catch (const std::bad_alloc&) {
    return PORT_OUT_OF_MEMORY;
  }
}

PortResult FindPrintersSnmp(int transport, int version, std::uint32_t timeoutMs,
                            std::uint32_t retries, const char* community) {
  if (!LibraryBound()) return PORT_BAD_ARGUMENT;
  UsmSettings usm;
  if (!SettingsFor(version, &usm)) return PORT_COMM_FAILURE;
  Community c(community);
  int found = 0;
  ApiResult result = g_pfnTEKAFindDeviceSNMPEx(g_DeviceHandle, nullptr, transport, version, usm,
                                               timeoutMs, retries, c.text, &found);
  if (result != TEKA_OK) return SearchResult(result);
  if (found <= 0) return PORT_OK;
  // The library walks its own list of results, so the position is set to the start before the
  // first GetDeviceNext.
  g_pfnTEKAFindResetPosition(g_DeviceHandle);
  for (;;) {
    // The buffers are made anew and zeroed for each device, so nothing of a previous one can
    // remain in a text. The model and extra texts are received but not used; models are matched on
    // the description.
    char address[128] = {};
    char model[256] = {};
    char extra[256] = {};
    char description[512] = {};
    if (g_pfnTEKAGetDeviceNext(g_DeviceHandle, address, model, extra, description) != 1) break;
    // Whatever the library wrote, the texts end inside their buffers.
    address[sizeof address - 1] = '\0';
    description[sizeof description - 1] = '\0';
    PortResult added = AddNarrow(address, description);
    if (added != PORT_OK) return added;
  }
  return PORT_OK;
}

PortResult ProbePrinter(const char* address, int version, std::uint32_t timeoutMs,
                        std::uint32_t retries, const char* community) {
  if (address == nullptr) return PORT_COMM_FAILURE;
  if (!LibraryBound()) return PORT_BAD_ARGUMENT;
  UsmSettings usm;
  if (!SettingsFor(version, &usm)) return PORT_COMM_FAILURE;
  Community c(community);
  ApiResult result =
      g_pfnTEKAInitDeviceEx(g_DeviceHandle, address, version, usm, timeoutMs, retries, c.text);
  // Setting up the device reports only lack of memory or a plain failure. PORT_NO_ANSWER can come
  // only from the information query that follows.
  if (result != TEKA_OK)
    return result == TEKA_NO_PLUGIN_MEMORY ? PORT_OUT_OF_MEMORY : PORT_COMM_FAILURE;
  DeviceInfoRecord info{};
  result = g_pfnTEKAGetDeviceInfo(g_DeviceHandle, &info);
  if (result != TEKA_OK) return SearchResult(result);
  info.description[sizeof info.description - 1] = '\0';
  return AddNarrow(address, info.description);
}

PortResult GetPrinterSerial(const char* address, const char* community, std::uint32_t timeoutMs,
                            char* out, std::size_t size) {
  if (address == nullptr || out == nullptr || size == 0) return PORT_COMM_FAILURE;
  // Cleared before the library is asked, so `out` holds an empty string on every failure from here
  // on.
  std::memset(out, 0, size);
  if (!LibraryBound()) return PORT_COMM_FAILURE;
  Community c(community);
  UsmSettings usm;
  SetDefaultUsmSettings(&usm);
  // The handle is set up again for each version, since the serial-number call names neither
  // address nor version and works on what the handle was last set up for.
  for (int version : {TEKA_SNMP_V3, TEKA_SNMP_V1}) {
    ApiResult r =
        g_pfnTEKAInitDeviceEx(g_DeviceHandle, address, version, usm, timeoutMs, 0, c.text);
    if (r != TEKA_OK) return r == TEKA_NO_PLUGIN_MEMORY ? PORT_OUT_OF_MEMORY : PORT_COMM_FAILURE;
    char serial[256] = {};
    r = g_pfnTEKAGetPrtSerialNumberInfo(g_DeviceHandle, serial);
    if (r == TEKA_OK) {
      // One byte is kept for the terminator: a serial number of 10 characters with `size` 8 is cut
      // to 7. With `size` 1 nothing fits, and the result is a failure.
      std::size_t n = std::min(strnlen(serial, sizeof serial - 1), size - 1);
      std::memcpy(out, serial, n);
      out[n] = '\0';
      return n > 0 ? PORT_OK : PORT_COMM_FAILURE;
    }
    if (r == TEKA_NO_PLUGIN_MEMORY) return PORT_OUT_OF_MEMORY;
    // No answer, or another failure: the next version may still answer.
  }
  return PORT_COMM_FAILURE;
}

PortResult QueryPrinterSerial(const char* address, const char* community, std::uint32_t timeoutMs,
                              char* out, std::size_t size) {
  return GetPrinterSerial(address, community, timeoutMs, out, size);
}

int RewriteVersionText(std::u16string& text) {
  // "(" takes precedence over ";". Only the text behind the mark is rewritten, so a model name
  // that holds one of the short words keeps it.
  std::size_t open = text.find(u'(');
  if (open != std::u16string::npos) {
    text = text.substr(0, open + 1) + ComponentWords(text.substr(open + 1));
    return 1;
  }
  std::size_t semicolon = text.find(u';');
  if (semicolon != std::u16string::npos) {
    // For example, "ABC 100;NIC 1.2,ESS 3.4" becomes "ABC 100(Net 1.2,Controller 3.4)".
    text = text.substr(0, semicolon) + u"(" + ComponentWords(text.substr(semicolon + 1)) + u")";
    return 1;
  }
  return 0;
}

void GetComponentVersion(const std::u16string& description, int moduleIndex, std::u16string* name,
                         std::u16string* version) {
  // Works on a rewritten copy, so that the original is still there to serve as the name. "ABC
  // 100(NIC 1.2,ESS 3.4,IOT 5.6)" with module 0 gives the name "ABC 100" and the version "3.4".
  std::u16string copy = description;
  RewriteVersionText(copy);
  version->clear();
  std::size_t open = copy.find(u'(');
  std::size_t close = open == std::u16string::npos ? open : copy.find(u')', open + 1);
  // Also taken when "(" has no ")" after it; the name is then the description as it came, neither
  // rewritten nor trimmed.
  if (close == std::u16string::npos) {
    *name = description;
    return;
  }
  *name = TrimBlanks(std::u16string_view(copy).substr(0, open));
  const char16_t* word = ComponentWord(moduleIndex);
  if (word == nullptr) return;
  // The version ends at the next comma or at the closing parenthesis.
  std::u16string_view inside = std::u16string_view(copy).substr(open + 1, close - open - 1);
  std::size_t at = inside.find(word);
  if (at == std::u16string_view::npos) return;
  // Commas right after the word are dropped as well, so "Controller,3.4" gives "3.4" and not an
  // empty version.
  inside.remove_prefix(at + std::char_traits<char16_t>::length(word));
  while (!inside.empty() && inside.front() == u',') inside.remove_prefix(1);
  *version = TrimBlanks(inside.substr(0, inside.find(u',')));
}

PortResult SearchPrinters(int /*ignored1*/, int /*ignored2*/, const ModelNameNode* models,
                          const char* community, int flags, const char* const* addresses,
                          int addressCount, int moduleIndex, std::uint32_t timeoutMs,
                          PrinterRow** rows, int* count) {
  if (rows == nullptr || count == nullptr) return PORT_BAD_ARGUMENT;
  // A null list is accepted when the count is not above 0, because the loop over the addresses
  // then never reads it.
  if ((flags & SEARCH_LISTED) && addresses == nullptr && addressCount > 0) return PORT_BAD_ARGUMENT;
  if (!LibraryBound()) return PORT_BAD_ARGUMENT;
  PortResult result;
  // The steps build strings that can throw when memory runs out. Catching that here lets the
  // clean-up below run on this path too.
  try {
    result = RunSearch(models, community, flags, addresses, addressCount, moduleIndex, timeoutMs,
                       rows, count);
  } catch (const std::bad_alloc&) {
    result = PORT_OUT_OF_MEMORY;
  }
  // Swapping with an empty vector gives back the storage as well, which clear() need not do. The
  // rows stay valid because they hold heap copies of the texts.
  std::vector<PrinterData>().swap(g_FoundPrinters);
  return result;
}

PortResult FindNetworkPrinters(int ignored1, int ignored2, const ModelNameNode* models,
                               const char* community, int flags, const char* const* addresses,
                               int addressCount, int moduleIndex, std::uint32_t timeoutMs,
                               PrinterRow** rows, int* count) {
  if (rows == nullptr || count == nullptr) return PORT_BAD_ARGUMENT;
  // The rows are held locally until every narrow text exists, so a failure halfway frees them all
  // and leaves the caller's places unwritten.
  PrinterRow* found = nullptr;
  int n = 0;
  PortResult result = SearchPrinters(ignored1, ignored2, models, community, flags, addresses,
                                     addressCount, moduleIndex, timeoutMs, &found, &n);
  if (result != PORT_OK) return result;
  for (int i = 0; i < n; ++i) {
    PrinterRow& r = found[i];
    r.pszName = HeapNarrowCopy(r.pwszName);
    r.pszAddress = HeapNarrowCopy(r.pwszAddress);
    r.pszExtra = HeapNarrowCopy(r.pwszExtra);
    if (!r.pszName || !r.pszAddress || !r.pszExtra) {
      FreePrinterRows(found, n);
      return PORT_OUT_OF_MEMORY;
    }
  }
  *rows = found;
  *count = n;
  return PORT_OK;
}
