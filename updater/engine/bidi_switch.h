// The switch that keeps the workstation's printer queues on a port from
// talking to the printer while firmware goes to it: before the first send
// the queues on that kind of port that are switched on (not stopped) are
// stopped and remembered; the switch back resumes exactly those. Queues
// that were stopped already are never touched. Runs on the GUI thread
// (the driver-setup dialog).
//
// The list of queues switched off is kept also in a private file of the
// user (written before each change), so that a run killed between the two
// steps leaves nothing stopped for good: the next start resumes what it
// lists (ResumeQueuesOfEarlierRun).
#pragma once
#include <string>
#include <vector>

// Port kinds: 1 the USB queues (device URI "usb:..."), 2 the queues on the
// parallel port "LPT1" (device URI naming the device of the setting
// "parallel.device").
enum : int {
  BIDI_PORT_USB = 1,
  BIDI_PORT_PARALLEL = 2,
};

// One remembered queue: its name as the print server has it (a heap copy).
class NameDataBase {
 public:
  explicit NameDataBase(char* heapName) noexcept : m_pszName(heapName) {}
  ~NameDataBase();
  NameDataBase(NameDataBase&& other) noexcept : m_pszName(other.m_pszName) {
    other.m_pszName = nullptr;
  }
  NameDataBase& operator=(NameDataBase&&) = delete;
  NameDataBase(const NameDataBase&) = delete;

  char* m_pszName;
};

// The queues this run switched off, in the order they were found.
extern std::vector<NameDataBase> g_BidiPrinterNames;

// Stops every queue of `kind` that is switched on, remembering each before
// its change, so that one whose change fails is remembered too. 1 success
// (no print server, or none of its queues on that port, included), 0
// failure: the scan ends at the first queue that cannot be stopped; those
// before it stay stopped. When memory ran out the thread's last error is
// platform::ERROR_INSUFFICIENT_BUFFER.
int DisableBidiForPort(int kind);

// Resumes the remembered queues, in order, that the server still has and
// that are stopped, then forgets them all, also after a failure (which ends
// the loop and gives 0; the last-error rule as above). The state file then
// keeps only the queues that could not be resumed (the server did not
// answer, or refused), for the next start; it is removed when none is left.
int RestoreBidi();

// 1, or 0 (the list unchanged) when memory ran out.
int AddBidiPrinterName(const char* name);
void ClearBidiPrinterNames();

// Called at start by the instance that holds the single-instance guard:
// resumes the queues that the state file lists (an earlier run stopped them
// and did not live to resume them) and removes the file. Where the print
// server cannot be reached now, the names stay in the file and become this
// run's remembered queues, resumed by its RestoreBidi. 1, or 0 as
// RestoreBidi.
int ResumeQueuesOfEarlierRun();

// The state file: in the user's state folder (platform/state_file.h)
// unless a test names another; empty when there is no place for one (the
// switch then works without it).
std::string BidiStateFilePath();
void SetBidiStateFilePath(const std::string& path);
