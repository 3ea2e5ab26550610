#include "updater/engine/bidi_switch.h"

#include <memory>
#include <new>
#include <string_view>

#include "platform/device_io.h"
#include "platform/last_error.h"
#include "platform/print_queues.h"
#include "platform/state_file.h"
#include "updater/engine/heap.h"

std::vector<NameDataBase> g_BidiPrinterNames;

namespace {

using platform::PrintQueue;
using platform::PrintServer;
using platform::QueueStatus;

constexpr char kStateFileName[] = "/stopped-queues";

bool g_stateOverridden = false;
std::string g_stateOverride;

int OutOfMemory() {
  platform::SetLastError(platform::ERROR_INSUFFICIENT_BUFFER);
  return 0;
}

int Failure(QueueStatus status) { return status == QueueStatus::out_of_memory ? OutOfMemory() : 0; }

bool OnPort(int kind, const PrintQueue& queue, const std::string& parallelDevice) {
  if (kind == BIDI_PORT_USB) return platform::device_uri_is_usb(queue.device_uri);
  if (kind == BIDI_PORT_PARALLEL) {
    return platform::device_uri_names_path(queue.device_uri, parallelDevice);
  }
  return false;
}

// The state file holds one queue name a line; queue names hold no line
// breaks. No names: no file.
void KeepInStateFile(const std::vector<std::string>& names) {
  std::string path = BidiStateFilePath();
  if (path.empty()) return;
  if (names.empty()) {
    platform::remove_private_file(path);
    return;
  }
  try {
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    // Without the file the switch still works; only a kill would then leave
    // the queues stopped.
    platform::replace_private_file(path, text);
  } catch (const std::bad_alloc&) {
  }
}

std::vector<std::string> RememberedNames() {
  std::vector<std::string> names;
  for (const NameDataBase& n : g_BidiPrinterNames) names.emplace_back(n.m_pszName);
  return names;
}

const PrintQueue* FindQueue(const std::vector<PrintQueue>& queues, const std::string& name) {
  for (const PrintQueue& q : queues) {
    if (q.name == name) return &q;
  }
  return nullptr;
}

// Resumes the queues of `names`, in order, that the server has and that are
// stopped. *left receives the names not dealt with: all of them when no
// server answers (which is success: there are no queues), else from the one
// that failed on.
int ResumeNames(const std::vector<std::string>& names, std::vector<std::string>* left) {
  *left = names;
  std::unique_ptr<PrintServer> server = PrintServer::connect();
  if (!server) return 1;
  std::vector<PrintQueue> queues;
  QueueStatus listed = server->list_queues(&queues);
  if (listed != QueueStatus::ok) return Failure(listed);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const PrintQueue* queue = FindQueue(queues, names[i]);
    // Removed or renamed meanwhile, or running again: nothing to do.
    if (queue == nullptr || !queue->stopped) continue;
    QueueStatus resumed = server->resume_queue(names[i]);
    if (resumed == QueueStatus::ok || resumed == QueueStatus::not_found) continue;
    left->erase(left->begin(), left->begin() + static_cast<std::ptrdiff_t>(i));
    return Failure(resumed);
  }
  left->clear();
  return 1;
}

}  // namespace

NameDataBase::~NameDataBase() { HeapFreeSafe(m_pszName); }

int AddBidiPrinterName(const char* name) {
  char* copy = HeapDupStringA(name);
  if (copy == nullptr) return 0;
  try {
    g_BidiPrinterNames.emplace_back(copy);
  } catch (const std::bad_alloc&) {
    HeapFreeSafe(copy);
    return 0;
  }
  return 1;
}

void ClearBidiPrinterNames() { g_BidiPrinterNames.clear(); }

int DisableBidiForPort(int kind) {
  try {
    std::unique_ptr<PrintServer> server = PrintServer::connect();
    if (!server) return 1;
    std::vector<PrintQueue> queues;
    QueueStatus listed = server->list_queues(&queues);
    if (listed != QueueStatus::ok) return Failure(listed);
    const std::string device = kind == BIDI_PORT_PARALLEL ? platform::parallel_port_path() : "";
    for (const PrintQueue& queue : queues) {
      if (queue.stopped || !OnPort(kind, queue, device)) continue;
      // Remembered, here and on disk, before the change is tried.
      if (!AddBidiPrinterName(queue.name.c_str())) return OutOfMemory();
      KeepInStateFile(RememberedNames());
      QueueStatus stopped = server->stop_queue(queue.name);
      if (stopped != QueueStatus::ok) return Failure(stopped);
    }
    return 1;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

int RestoreBidi() {
  try {
    std::vector<std::string> names = RememberedNames();
    ClearBidiPrinterNames();
    if (names.empty()) return 1;
    std::vector<std::string> left;
    int result = ResumeNames(names, &left);
    KeepInStateFile(left);
    return result;
  } catch (const std::bad_alloc&) {
    // The state file still lists them all.
    ClearBidiPrinterNames();
    return OutOfMemory();
  }
}

int ResumeQueuesOfEarlierRun() {
  try {
    std::string path = BidiStateFilePath();
    std::string text;
    if (path.empty() || !platform::read_private_file(path, &text)) return 1;
    std::vector<std::string> names;
    for (std::string_view rest = text; !rest.empty();) {
      std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      if (!line.empty()) names.emplace_back(line);
    }
    std::vector<std::string> left;
    int result = ResumeNames(names, &left);
    // What could not be resumed now is this run's to resume.
    for (const std::string& name : left) {
      if (!AddBidiPrinterName(name.c_str())) return OutOfMemory();
    }
    KeepInStateFile(left);
    return result;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

std::string BidiStateFilePath() {
  if (g_stateOverridden) return g_stateOverride;
  std::string dir = platform::user_state_dir();
  return dir.empty() ? dir : dir + kStateFileName;
}

void SetBidiStateFilePath(const std::string& path) {
  g_stateOverridden = true;
  g_stateOverride = path;
}
