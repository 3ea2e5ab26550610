// Sending one update file to a chain of printers, one printer at a time:
// the worker thread that opens the transport, writes the file and closes
// it, and the run that watches it from the GUI thread's 100 ms timer. No
// window here: the sending dialog (updater/ui/sending_dialog.h) derives from
// SendRun, drives OnTick / OnCancelPressed and draws what it exposes.
//
// Contracts:
// - At most one worker runs at a time, and one is started only for a
//   target. A worker's end is learnt by polling (SendThread::HasEnded), never
//   from a message; its results are read only after it has ended.
// - g_SendLock serialises PortOpen, PortClose and PortCancel; PortWrite runs
//   outside it so that a cancel reaches it. Each open handle is closed exactly
//   once, by the worker.
// - The lock and the file's buffer outlive every worker: ReleaseRun (the
//   dialog's OnOK) and the destructor join a worker still running first.
// - A Cancel that comes after the worker's last write is kept for the next
//   tick that finds no worker: a printer that got the whole file is done,
//   never reported as cancelled; the request then stops before the next
//   printer (or is void when none follows).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/critical_section.h"
#include "updater/engine/ports.h"
#include "updater/engine/send_target.h"
#include "updater/engine/update_file.h"

// The block the run shares with its worker. The worker writes hPort (under
// g_SendLock), nSent, nResult, bPortOpen and bWorkerActive; the GUI thread
// reads nSent and bWorkerActive while it runs, the rest once it has ended.
struct SendThreadParam {
  PortHandle hPort = nullptr;            // null while nothing is open
  SendTarget* pTarget = nullptr;         // the printer being served; null when the chain is done
  int nPortIndex = 0;                    // the PortOps row, set by the page
  const unsigned char* pData = nullptr;  // the file's bytes
  unsigned nLength = 0;
  std::atomic<unsigned> nSent{0};     // bytes written to the current printer
  std::atomic<int> nResult{0};        // PortResult of the worker
  std::atomic<int> bPortOpen{0};      // 1 once the worker's open succeeded
  std::atomic<int> bWorkerActive{0};  // 1 from a worker's start until its writes end
};

// Writes in blocks of this size; the progress bar counts in them.
inline constexpr unsigned kSendBlock = 0x20000;

// A worker thread, polled for its end.
class SendThread {
 public:
  explicit SendThread(SendThreadParam* param);
  ~SendThread();  // joins
  SendThread(const SendThread&) = delete;
  SendThread& operator=(const SendThread&) = delete;
  // The thread's function has returned (a wait with time-out 0).
  bool HasEnded() const { return m_bEnded.load(std::memory_order_acquire); }
  void Join();

 private:
  std::atomic<bool> m_bEnded{false};
  std::thread m_thread;
};

// Exists from a run's Start to its ReleaseRun.
extern platform::CriticalSection* g_SendLock;
// The running worker; null when there is none.
extern SendThread* g_SendThread;

// Opens the transport for param->pTarget, writes the whole file and closes.
// Returns the thread's exit code, 1.
int SendThreadProc(SendThreadParam* param);

class SendRun {
 public:
  SendRun() = default;
  virtual ~SendRun();  // joins a worker still running and frees the buffer
  SendRun(const SendRun&) = delete;
  SendRun& operator=(const SendRun&) = delete;

  // Set by the page before the run: the file (the path's bytes are what is
  // opened; the wide path is for display and used only when there are no
  // bytes), the targets and the row in m_param.nPortIndex.
  void SetUpdateFile(const UpdateFileRecord& file);

  int m_bGoOn = 1;  // 0 when the wizard is to stop
  SendThreadParam m_param;
  SendTarget* m_pTargets = nullptr;
  char16_t m_szFile[256] = {};
  char m_szFileBytes[256] = {};
  std::u16string m_strPrompt;  // the text above the bar
  int m_bCancelRequest = 0;    // Cancel was pressed while no worker was writing

  // The steps of the dialog's OnInitDialog before its window texts: reads
  // the file, clears the done flags, resets the block. false when the run
  // ends at once (its box shown, m_bGoOn 0); then ReleaseRun still follows.
  bool Start();
  // One tick of the 100 ms timer. May end the run (OnRunEnd).
  void OnTick();
  // The Cancel button, Esc or the close box; never ends the run itself.
  void OnCancelPressed();
  // The dialog's OnOK: joins a worker, frees the buffer and the lock.
  void ReleaseRun();

  // The progress bar: its range (1 to the file's length rounded down to
  // whole blocks, at least one block) and its position now.
  unsigned ProgressUpper() const;
  unsigned ProgressPosition() const;

 protected:
  // What the window does for the run.
  virtual void StopTimer() {}
  virtual void StartTimer() {}
  virtual void PromptChanged() {}
  virtual void OnRunEnd() {}

 private:
  // Step to the next target; its prompt, or the end when there is none.
  // false when the run ended.
  bool MoveToNextTarget();
  void HandleWorkerEnd();
  void HandleCancelRequest();
  void StartWorker();
  void EndRun();
  void SetPromptFor(const SendTarget* target);

  std::uint8_t* m_pBuffer = nullptr;
  bool m_bEnded = false;
  bool m_bStarted = false;
};
