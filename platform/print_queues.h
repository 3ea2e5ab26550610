// The printer queues of this workstation: those of the print server (CUPS)
// the user's settings name, listed, stopped and resumed. A stopped queue
// still takes jobs but sends none to its printer; the other queues go on.
// The CUPS library is loaded when first needed: without it, as without a
// server that answers, there are no queues.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct PrintQueue {
  std::string name;        // as the server has it
  std::string device_uri;  // where it prints to ("usb://...", "parallel:/dev/lp0")
  bool stopped = false;    // the queue sends no job to its printer
};

enum class QueueStatus {
  ok,
  not_found,  // the server knows no queue of that name
  failed,     // refused (not allowed, for one) or the connection broke
  out_of_memory,
};

class PrintServer {
 public:
  // Connects to the server that CUPS_SERVER or the user's client.conf
  // names, else the local one. Null when the CUPS library is missing or no
  // server answers within a few seconds. Never asks for a password: a
  // server that wants one refuses the changes instead.
  [[nodiscard]] static std::unique_ptr<PrintServer> connect();

  ~PrintServer();
  PrintServer(const PrintServer&) = delete;
  PrintServer& operator=(const PrintServer&) = delete;

  // The printers (not classes) in the server's order into *out.
  QueueStatus list_queues(std::vector<PrintQueue>* out);
  // Stops, or resumes, the queue `name`. A job that is printing on it when
  // it stops goes back to its queue.
  QueueStatus stop_queue(const std::string& name);
  QueueStatus resume_queue(const std::string& name);

 private:
  explicit PrintServer(void* http) : http_(http) {}
  QueueStatus change(int operation, const std::string& name);
  void* http_;
};

// Whether a device URI is a USB printer's ("usb:" URIs).
bool device_uri_is_usb(std::string_view uri);

// Whether a device URI names the local device file `path` ("parallel:/dev/lp0",
// "file:///dev/lp0"): its path, taken from a URI without a host (or with
// "localhost") and decoded, is `path` or the same file.
bool device_uri_names_path(std::string_view uri, const std::string& path);

}  // namespace platform
