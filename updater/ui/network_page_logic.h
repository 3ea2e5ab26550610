// What the network pages decide, without a window: the model names of the
// configuration, the merge of a search's sightings into one record per
// printer, the printers added by address, the statuses after sending, the
// version follow-up and the carry-over to the next update file. CPageNetwork
// (page_network.h) shows the boxes and ends the wizard where these report
// PORT_OUT_OF_MEMORY.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "updater/engine/ports.h"
#include "updater/engine/printer_search.h"
#include "updater/ui/printer_nodes.h"

// The engine's search and serial query as the pages call them; tests may
// put others in.
struct NetworkQueries {
  PortResult (*find)(int, int, const ModelNameNode*, const char*, int, const char* const*, int, int,
                     std::uint32_t, PrinterRow**, int*) = FindNetworkPrinters;
  PortResult (*serial)(const char*, const char*, std::uint32_t, char*,
                       std::size_t) = QueryPrinterSerial;
};

// Every search and serial query of the pages waits this long for an answer.
inline constexpr std::uint32_t kQueryTimeoutMs = 1000;
// Module index of NICAPPL: its printers may never report the new version.
inline constexpr int kModuleNicAppl = 4;

// Address families as the pages name them.
enum : int { FAMILY_IPV4 = 2, FAMILY_IPV6 = 23 };
// The family of a numeric address text (never resolved): 1 with *family,
// 0 when the text is no address.
int GetAddressFamily(const char* address, int* family);

// "MDL" split at "," with blanks removed at both ends of each entry (blanks
// only give an empty name, which matches nothing) into a new chain of
// process-heap nodes. PORT_OK, or PORT_OUT_OF_MEMORY with *chain null.
PortResult MakeModelNames(const char* models, ModelNameNode** chain);
void FreeModelNames(ModelNameNode** chain);

// The narrow send addresses of a chain's nodes, in chain order, at most
// `limit` of them (negative: all); pointers into the nodes, in a heap block
// freed with HeapFreeSafe. PORT_OK (null and 0 for none) or
// PORT_OUT_OF_MEMORY.
PortResult SendAddressList(const NetworkPrinterNode* chain, int limit, const char*** list,
                           int* count);
// The same for the narrow addresses of the printers added by address.
PortResult ManualAddressList(const ManualPrinterNode* chain, const char*** list, int* count);

// What the merge needs besides the rows.
struct MergeContext {
  ManualPrinterNode* manual = nullptr;  // the sheet's; serials read here are kept there
  const char* community = nullptr;
  bool carriedOver = false;  // the page of a second or later update file
  NetworkQueries queries{};
};
// Replaces *chain by one node per printer of the rows, merged by serial
// number (a printer without one is left out), followed by the printers
// added by address that the rows did not show (grey rows: not found by the
// search). Each address column holds only texts of its own family, and an
// address too long for its column is never cut: its row is left out.
// PORT_OK, PORT_BAD_ARGUMENT without a place, PORT_OUT_OF_MEMORY (the
// nodes made so far are kept in *chain).
PortResult MergeFoundPrinters(NetworkPrinterNode** chain, const PrinterRow* rows, int count,
                              const MergeContext& context);

// The operator added `address` (the dotted text in IPv4 mode, the typed
// text in IPv6 mode) to the sheet's chain: an address some printer has
// already changes nothing (IPv6 mode: it becomes that printer's address);
// an address of a printer already added by its serial number joins it;
// else a new printer is appended and *count grows. PORT_OK or
// PORT_OUT_OF_MEMORY.
PortResult AddManualPrinter(ManualPrinterNode** chain, int* count, std::u16string_view address,
                            bool ipv4Mode, const char* community, const NetworkQueries& queries);

// After a search that Refresh ran: the first node of each target's serial
// number is selected again.
void ReselectBySerial(NetworkPrinterNode* chain, const SendTarget* targets);

// After the sending dialog: each target's first node by send address is
// selected and becomes Updating (done, `followed`), Sent (done) or Failed;
// then every node's version is "-". True when somebody was updated (a
// status other than Not complete and Failed).
bool ApplySendResults(NetworkPrinterNode* chain, const SendTarget* targets, bool followed);

// 0 when two version texts count as equal: equal texts, or texts of
// different lengths equal after their leading "0"s.
int CompareVersionText(std::u16string_view a, std::u16string_view b);

// One follow-up poll's rows applied to the printers sent to.
struct PollContext {
  const SendTarget* targets = nullptr;  // the send's chain: who was sent to
  int module = 0;                       // the update file's module index
  int pollCount = 0;                    // polls finished before this one
  std::u16string_view fileVersion;
};
// Names and versions from the rows; an Updating printer that was sent to is
// decided by its version (NICAPPL only from the fifth poll on: a different
// one then means Sent without a version). A row reporting "00.00.00" (the
// printer does not know its version yet) changes nothing. Returns the
// number of printers decided.
int ApplyPolledVersions(NetworkPrinterNode* chain, const PrinterRow* rows, int count,
                        const PollContext& context);
// The follow-up's time is over: every printer still Updating is decided
// (NICAPPL: Sent without a version; others Failed). Their number.
int DecideAtTimeout(NetworkPrinterNode* chain, int module);
// The number of nodes with `status`.
int CountStatus(const NetworkPrinterNode* chain, int status);
// Every node's version becomes "-".
void ForgetVersions(NetworkPrinterNode* chain);

// The follow-up's clock, on the wrapping 32-bit tick counter.
class FollowUpClock {
 public:
  static constexpr std::uint32_t kQuietMs = 5000;
  void Start(std::uint32_t now) { m_start = now; }
  std::uint32_t StartTick() const { return m_start; }
  // The first 5 s after the start no poll runs.
  bool TooEarly(std::uint32_t now) const { return now - m_start < kQuietMs; }
  // After a poll: more than `timeoutSeconds` since the start. A counter
  // that wrapped (now below the start) restarts the measure at 0, so the
  // wrap never ends the follow-up.
  bool TimedOut(std::uint32_t now, int timeoutSeconds);

 private:
  std::uint32_t m_start = 0;
};

// Copies of the nodes that are Completed or Sent, with their carried-over
// flag set, into a new chain (*carried, null when none) and their number.
// PORT_OK or PORT_OUT_OF_MEMORY (nothing handed out).
PortResult CarryOverSucceededPrinters(const NetworkPrinterNode* chain, NetworkPrinterNode** carried,
                                      int* count);

// In place of the search on the send pages of later update files: asks
// only the carried-over printers' addresses and lists those that answer,
// each a copy (still selected and carried over, so checked and locked) with
// the version read now and status Not complete. *rows / *rowCount are the
// page's search rows (freed first, then filled by the search). Returns the
// search's PortResult (PORT_BAD_ARGUMENT without a place,
// PORT_OUT_OF_MEMORY); on anything but PORT_OK nothing is listed.
struct RebuildContext {
  const NetworkPrinterNode* carried = nullptr;
  int carriedCount = 0;
  const ModelNameNode* models = nullptr;
  int module = 0;
  NetworkQueries queries{};
};
PortResult RebuildFromCarriedOver(const char* community, NetworkPrinterNode** chain,
                                  PrinterRow** rows, int* rowCount, const RebuildContext& context);

// Frees the page's search rows (none: nothing to do) and clears the places.
void FreeSearchRows(PrinterRow** rows, int* count);
