/*
 * Sends one update file, held whole in memory, to a chain of printers one after another. Start
 * loads the file and resets the shared block; OnTick then starts a worker thread for the current
 * target or, once that worker has ended, takes its result and steps along the chain. The worker
 * reports through the block's atomics, while g_SendLock guards the port handle that a Cancel on
 * the GUI thread may use. A run finishes through EndRun, and ReleaseRun must follow to free the
 * buffer and the lock.
 */
#include "updater/engine/sending.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <system_error>

#include "updater/engine/file_bytes.h"
#include "updater/engine/heap.h"
#include "updater/engine/res_string.h"
#include "updater/engine/result_messages.h"

platform::CriticalSection* g_SendLock = nullptr;
SendThread* g_SendThread = nullptr;

namespace {

class SendLockHold {
 public:
  SendLockHold() { g_SendLock->enter(); }
  ~SendLockHold() { g_SendLock->leave(); }
  SendLockHold(const SendLockHold&) = delete;
  SendLockHold& operator=(const SendLockHold&) = delete;
};

bool HasNext(const SendTarget* target) { return target != nullptr && target->pNext != nullptr; }

}  // namespace

// The release store comes after SendThreadProc has returned, so a HasEnded that sees true also
// sees what the worker wrote, the non-atomic hPort included.
SendThread::SendThread(SendThreadParam* param)
    : m_thread([this, param] {
        SendThreadProc(param);
        m_bEnded.store(true, std::memory_order_release);
      }) {}

SendThread::~SendThread() { Join(); }

void SendThread::Join() {
  // A second Join does nothing: HandleWorkerEnd joins, then the destructor joins again.
  if (m_thread.joinable()) m_thread.join();
}

int SendThreadProc(SendThreadParam* param) {
  PrinterRow row{};
  row.pwszName = param->pTarget->szName;
  row.pwszAddress = param->pTarget->szAddress;
  PortResult result;
  {
    // A Cancel pressed during the open waits for this lock, then finds either a complete handle or
    // none.
    SendLockHold hold;
    result = PortOpen(param->nPortIndex, &row, &param->hPort);
  }
  param->nResult.store(result);
  if (result != PORT_OK) return 1;  // bWorkerActive stays 1: a Cancel now does nothing
  param->bPortOpen.store(1);
  unsigned at = 0;
  while (at < param->nLength) {
    // With full writes, 0x50000 bytes go out as 0x20000, 0x20000 and 0x10000. A short write
    // advances `at` only by what was written, so the next block starts there.
    const unsigned block = std::min(kSendBlock, param->nLength - at);
    unsigned written = 0;
    result = PortWrite(param->hPort, param->pData + at, block, &written);
    if (result != PORT_OK) {
      param->nResult.store(result);
      break;
    }
    at += written;
    param->nSent.store(at);
  }
  // Cleared ahead of the close, so a Cancel that gets the lock from now on is kept as a request
  // instead of going to PortCancel.
  param->bWorkerActive.store(0);
  SendLockHold hold;
  if (param->hPort != nullptr) {
    // The close tells whether the printer took the last bytes: a send whose
    // close failed did not arrive.
    result = PortClose(param->hPort);
    param->hPort = nullptr;
    // Only a PORT_OK is replaced; an earlier write error stays the reported result.
    if (result != PORT_OK && param->nResult.load() == PORT_OK) param->nResult.store(result);
  }
  return 1;
}

// ReleaseRun calls none of the virtual hooks, so it needs nothing from the derived window, which
// is already destroyed here.
SendRun::~SendRun() { ReleaseRun(); }

void SendRun::SetUpdateFile(const UpdateFileRecord& file) {
  std::copy(std::begin(file.szPath), std::end(file.szPath), m_szFile);
  m_szFile[std::size(m_szFile) - 1] = u'\0';
  std::copy(std::begin(file.szPathBytes), std::end(file.szPathBytes), m_szFileBytes);
  m_szFileBytes[std::size(m_szFileBytes) - 1] = '\0';
}

bool SendRun::Start() {
  // EndRun does nothing while m_bEnded is set, and ReleaseRun nothing unless m_bStarted is, so
  // both are set before the first step that can fail.
  m_bEnded = false;
  m_bStarted = true;
  if (g_SendLock == nullptr) g_SendLock = new (std::nothrow) platform::CriticalSection;
  m_param.bWorkerActive.store(0);
  m_bCancelRequest = 0;
  m_param.pData = nullptr;
  m_param.nLength = 0;
  if (g_SendLock == nullptr) {
    ShowOutOfMemory();
    m_bGoOn = 0;
    EndRun();
    return false;
  }

  std::string path(m_szFileBytes);
  if (path.empty()) {
    // If the narrow copy fails too, path stays empty, the read counts as kCannotOpen and the
    // bad-file box is shown.
    char* narrow = HeapNarrowCopy(m_szFile);
    if (narrow != nullptr) path = narrow;
    HeapFreeSafe(narrow);
  }
  std::size_t length = 0;
  const FileRead read =
      path.empty() ? FileRead::kCannotOpen : ReadWholeFile(path, &m_pBuffer, &length);
  if (read != FileRead::kOk) {
    if (read == FileRead::kNoMemory) {
      ShowOutOfMemory();
    } else {
      ShowBadUpdateFile();
    }
    m_bGoOn = 0;
    EndRun();
    return false;
  }
  m_param.pData = m_pBuffer;
  m_param.nLength = static_cast<unsigned>(length);

  for (SendTarget* t = m_pTargets; t != nullptr; t = t->pNext) t->bDone = 0;
  m_param.hPort = nullptr;
  m_param.nSent.store(0);
  m_param.pTarget = m_pTargets;
  m_param.bPortOpen.store(0);
  g_SendThread = nullptr;
  return true;
}

void SendRun::OnTick() {
  if (m_bEnded) return;
  // A worker is accounted for before a pending Cancel, so that a printer
  // that got the whole file is done; the Cancel waits for the worker's end.
  if (g_SendThread != nullptr) {
    if (!g_SendThread->HasEnded()) return;
    HandleWorkerEnd();
    // A failure that ended the run leaves pTarget on the failed printer; going on would reach
    // StartWorker and send to it again.
    if (m_bEnded) return;
  }
  if (m_bCancelRequest) {
    HandleCancelRequest();
    if (m_bEnded) return;
  }
  if (g_SendThread == nullptr) StartWorker();
}

void SendRun::HandleWorkerEnd() {
  g_SendThread->Join();
  delete g_SendThread;
  g_SendThread = nullptr;
  SendTarget* target = m_param.pTarget;
  const int result = m_param.nResult.load();
  if (result == PORT_OK) {
    target->bDone = 1;
    // The timer is still running here, and OnTick goes on in the same tick to a pending Cancel or
    // the next worker.
    MoveToNextTarget();
    return;
  }
  // The box answers this printer; a Cancel pressed meanwhile asked the same.
  m_bCancelRequest = 0;
  const int more = HasNext(target) ? 1 : 0;
  // g_SendThread is already null and pTarget still names this printer, so a tick during the box
  // would start another send to it.
  StopTimer();
  int okPressed = 0;
  if (result == PORT_CANCELLED || result == PORT_COMM_FAILURE || result == PORT_OUT_OF_MEMORY) {
    m_bGoOn =
        ShowResultMessage(result, m_param.bPortOpen.load(), target->szAddress, more, &okPressed);
  } else {
    // No box of its own (a bad argument, a USB library's code): the run
    // cannot be trusted to go on.
    ShowCommError(m_param.bPortOpen.load(), target->szAddress, 0);
  }
  // For the last printer no Cancel is offered, so okPressed stays 0 and the run ends here, with
  // m_bGoOn still 1 unless memory ran out or the port is the parallel one.
  if (m_bGoOn == 0 || okPressed == 0) {
    if (m_param.nPortIndex == PORT_INDEX_PARALLEL) m_bGoOn = 0;
    EndRun();
    return;
  }
  if (MoveToNextTarget()) StartTimer();
}

void SendRun::HandleCancelRequest() {
  m_bCancelRequest = 0;
  SendTarget* target = m_param.pTarget;
  const int more = HasNext(target) ? 1 : 0;
  if (target != nullptr) target->bDone = 0;
  StopTimer();
  const int ok = ShowCancelled(target != nullptr ? target->szAddress : u"", more);
  // ok is 1 only when the box offered to go on, which needs a following target, so target is not
  // null here. With A, B, C and a Cancel before B, OK leads to C.
  if (ok) {
    m_param.pTarget = target->pNext;
  } else {
    m_param.pTarget = nullptr;
    if (m_param.nPortIndex == PORT_INDEX_PARALLEL) m_bGoOn = 0;
  }
  if (m_param.pTarget == nullptr) {
    EndRun();
    return;
  }
  m_param.nSent.store(0);
  SetPromptFor(m_param.pTarget);
  StartTimer();
}

bool SendRun::MoveToNextTarget() {
  m_param.pTarget = m_param.pTarget->pNext;
  if (m_param.pTarget == nullptr) {
    EndRun();
    return false;
  }
  m_param.nSent.store(0);
  SetPromptFor(m_param.pTarget);
  return true;
}

void SendRun::StartWorker() {
  if (m_param.pTarget == nullptr) {
    EndRun();
    return;
  }
  m_param.nResult.store(PORT_OK);
  m_param.bPortOpen.store(0);
  m_param.hPort = nullptr;
  // Set before the thread exists; set afterwards, it could overwrite the 0 of a worker that had
  // already finished.
  m_param.bWorkerActive.store(1);
  try {
    g_SendThread = new SendThread(&m_param);
  } catch (const std::bad_alloc&) {
    g_SendThread = nullptr;
  } catch (const std::system_error&) {
    g_SendThread = nullptr;
  }
  if (g_SendThread == nullptr) {
    m_param.bWorkerActive.store(0);
    StopTimer();
    ShowOutOfMemory();
    m_bGoOn = 0;
    EndRun();
  }
}

void SendRun::OnCancelPressed() {
  if (m_bEnded || g_SendLock == nullptr) return;
  SendLockHold hold;
  // The flag and the handle are read under the lock, so the worker cannot close the port between
  // the test and PortCancel. The outcome comes back later as the worker's nResult.
  if (m_param.bWorkerActive.load()) {
    if (m_param.hPort != nullptr) PortCancel(m_param.hPort);
    return;
  }
  m_bCancelRequest = 1;
}

void SendRun::EndRun() {
  if (m_bEnded) return;
  // Set before the hooks run, so a nested EndRun returns at once and OnRunEnd is called once per
  // run.
  m_bEnded = true;
  StopTimer();
  OnRunEnd();
}

void SendRun::ReleaseRun() {
  if (!m_bStarted) return;  // the globals belong to the run that started
  m_bStarted = false;
  if (g_SendThread != nullptr) {
    // The worker reads the buffer and takes the lock for its close, so both are freed only after
    // this. The join does not cancel: it waits until the remaining writes are over.
    g_SendThread->Join();
    delete g_SendThread;
    g_SendThread = nullptr;
  }
  FreeFileBytes(m_pBuffer);
  m_pBuffer = nullptr;
  m_param.pData = nullptr;
  m_param.nLength = 0;
  delete g_SendLock;
  g_SendLock = nullptr;
}

void SendRun::SetPromptFor(const SendTarget* target) {
  m_strPrompt = LoadResText(g_UILangID, IDS_SENDING_TO_PRINTER);
  m_strPrompt += std::u16string_view(target->szAddress);
  PromptChanged();
}

unsigned SendRun::ProgressUpper() const {
  // The mask rounds down because kSendBlock is a power of two: 0x50000 gives 0x40000, while 0x5000
  // gives 0 and is raised to 0x20000.
  return std::max(m_param.nLength & ~(kSendBlock - 1), kSendBlock);
}

unsigned SendRun::ProgressPosition() const {
  const unsigned sent = m_param.nSent.load();
  // A file shorter than a block would hardly move the bar: 0x5000 bytes sent show as 0x20000, the
  // full range. Zero stays zero.
  return sent > 0 && sent < kSendBlock ? kSendBlock : sent;
}
