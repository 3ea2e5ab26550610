/*
 * Talks to the CUPS server through functions looked up at run time. PrintServer::connect creates
 * an object only after the library was bound, so the other methods use the function table without
 * a null check. Each operation sets the thread's password callback, builds one IPP request, sends
 * it over the object's connection and turns the last status into a QueueStatus. The free functions
 * at the end judge device URIs without contacting the server.
 */
#include "platform/print_queues.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <new>

namespace platform {
namespace {

// The CUPS library's entry points: bound at run time, so that the tool (its
// command-line mode above all) runs where no CUPS library is installed.
struct CupsLibrary {
  // The types come from the CUPS header, so calls through these pointers are checked like direct
  // ones. decltype does not evaluate its operand and so creates no link-time need for the library.
  decltype(&::httpConnect2) httpConnect2;
  decltype(&::httpClose) httpClose;
  decltype(&::httpAssembleURIf) httpAssembleURIf;
  decltype(&::cupsSetServer) cupsSetServer;
  decltype(&::cupsServer) cupsServer;
  decltype(&::ippPort) ippPort;
  decltype(&::cupsEncryption) cupsEncryption;
  decltype(&::cupsSetPasswordCB2) cupsSetPasswordCB2;
  decltype(&::cupsUser) cupsUser;
  decltype(&::ippNewRequest) ippNewRequest;
  decltype(&::ippAddString) ippAddString;
  decltype(&::ippAddStrings) ippAddStrings;
  decltype(&::cupsDoRequest) cupsDoRequest;
  decltype(&::cupsLastError) cupsLastError;
  decltype(&::ippDelete) ippDelete;
  decltype(&::ippFirstAttribute) ippFirstAttribute;
  decltype(&::ippNextAttribute) ippNextAttribute;
  decltype(&::ippGetGroupTag) ippGetGroupTag;
  decltype(&::ippGetName) ippGetName;
  decltype(&::ippGetString) ippGetString;
  decltype(&::ippGetInteger) ippGetInteger;
};

constexpr int kConnectTimeoutMs = 5000;

template <typename Fn>
bool bind(void* handle, const char* name, Fn& into) {
  into = reinterpret_cast<Fn>(dlsym(handle, name));
  return into != nullptr;
}

// One word gives both the symbol's name and the member it is stored in, so the two cannot drift
// apart.
#define GANLET_CUPS_BIND(name) bind(handle, #name, cups.name)

// Loaded once and kept to the end of the process: the library starts
// helpers (TLS, name services) that are not made to be unloaded.
const CupsLibrary* cups_library() {
  static std::once_flag once;
  static CupsLibrary cups{};
  static bool bound = false;
  // Other threads wait here until the first has finished. A failure is final too: a library
  // installed later is not noticed by this process.
  std::call_once(once, [] {
    void* handle = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) return;
    // The chain stops at the first missing symbol and leaves bound false, so a partly filled table
    // is never handed out. A new member of CupsLibrary must be added here as well, or it stays
    // null.
    bound = GANLET_CUPS_BIND(httpConnect2) && GANLET_CUPS_BIND(httpClose) &&
            GANLET_CUPS_BIND(httpAssembleURIf) && GANLET_CUPS_BIND(cupsSetServer) &&
            GANLET_CUPS_BIND(cupsServer) && GANLET_CUPS_BIND(ippPort) &&
            GANLET_CUPS_BIND(cupsEncryption) && GANLET_CUPS_BIND(cupsSetPasswordCB2) &&
            GANLET_CUPS_BIND(cupsUser) && GANLET_CUPS_BIND(ippNewRequest) &&
            GANLET_CUPS_BIND(ippAddString) && GANLET_CUPS_BIND(ippAddStrings) &&
            GANLET_CUPS_BIND(cupsDoRequest) && GANLET_CUPS_BIND(cupsLastError) &&
            GANLET_CUPS_BIND(ippDelete) && GANLET_CUPS_BIND(ippFirstAttribute) &&
            GANLET_CUPS_BIND(ippNextAttribute) && GANLET_CUPS_BIND(ippGetGroupTag) &&
            GANLET_CUPS_BIND(ippGetName) && GANLET_CUPS_BIND(ippGetString) &&
            GANLET_CUPS_BIND(ippGetInteger);
  });
  return bound ? &cups : nullptr;
}

#undef GANLET_CUPS_BIND

// No window can ask, and a terminal prompt would hang the wizard.
const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// The library keeps its settings per thread: each call states its own.
void prepare_thread(const CupsLibrary& cups) { cups.cupsSetPasswordCB2(no_password, nullptr); }

// IPP numbers its success codes below its error codes, so one comparison covers them.
bool succeeded(ipp_status_t status) { return status <= IPP_STATUS_OK_EVENTS_COMPLETE; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The URI's local path, decoded; empty when it has none.
std::string local_path(std::string_view uri) {
  std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string_view rest = uri.substr(colon + 1);
  // The query is cut off before decoding, so an encoded "%3F" stays part of the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    std::size_t slash = rest.find('/', 2);
    std::string_view host = rest.substr(2, slash == std::string_view::npos ? rest.npos : slash - 2);
    if (!host.empty() && host != "localhost") return {};
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  if (!rest.starts_with('/')) return {};
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // "%2F" gives 2 and 15, so 2 * 16 + 15 = 47, a slash. An escape cut short by the end of the
    // text gets -1 and voids the whole path.
    int hi = i + 2 < rest.size() ? hex_value(rest[i + 1]) : -1;
    int lo = i + 2 < rest.size() ? hex_value(rest[i + 2]) : -1;
    // A broken escape or a NUL names no file.
    if (hi < 0 || lo < 0 || hi + lo == 0) return {};
    path += static_cast<char>(hi * 16 + lo);
    // Skips the two digits; the loop's own step passes the percent sign.
    i += 2;
  }
  return path;
}

// Compares device and inode after following symbolic links, so two names of one file match. False
// when either cannot be examined.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

std::unique_ptr<PrintServer> PrintServer::connect() {
  const CupsLibrary* cups = cups_library();
  if (cups == nullptr) return nullptr;
  prepare_thread(*cups);
  // The defaults afresh: the environment and client.conf as they are now.
  cups->cupsSetServer(nullptr);
  // The server name is read in this call, so the reset above has to come first. Connecting gives
  // up after kConnectTimeoutMs, 5 seconds.
  http_t* http = cups->httpConnect2(cups->cupsServer(), cups->ippPort(), nullptr, AF_UNSPEC,
                                    cups->cupsEncryption(), 1, kConnectTimeoutMs, nullptr);
  if (http == nullptr) return nullptr;
  try {
    return std::unique_ptr<PrintServer>(new PrintServer(http));
  } catch (const std::bad_alloc&) {
    // No object owns the connection yet, so no destructor would close it.
    cups->httpClose(http);
    return nullptr;
  }
}

PrintServer::~PrintServer() { cups_library()->httpClose(static_cast<http_t*>(http_)); }

QueueStatus PrintServer::list_queues(std::vector<PrintQueue>* out) {
  const CupsLibrary& cups = *cups_library();
  prepare_thread(cups);
  out->clear();
  static const char* const kWanted[] = {"printer-name", "device-uri", "printer-state"};
  ipp_t* request = cups.ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  if (request == nullptr) return QueueStatus::out_of_memory;
  cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                     static_cast<int>(std::size(kWanted)), nullptr, kWanted);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                    cups.cupsUser());
  // cupsDoRequest frees the request whatever the outcome; only the response is left to delete.
  ipp_t* response = cups.cupsDoRequest(static_cast<http_t*>(http_), request, "/");
  // CUPS keeps only the latest status, so it is read before another request can replace it.
  ipp_status_t status = cups.cupsLastError();
  QueueStatus result = QueueStatus::ok;
  // The result stays ok with an empty list, which lets the caller tell "no printers" from a
  // failure.
  if (status == IPP_STATUS_ERROR_NOT_FOUND) {
    // The server's way of saying it has no printer.
  } else if (response == nullptr || !succeeded(status)) {
    result = QueueStatus::failed;
  } else {
    try {
      PrintQueue queue;
      // The response is one flat run of attributes, and a queue is complete when its group ends.
      // Queues without a name are dropped, so leading operation attributes and repeated separators
      // add nothing. The reset keeps one printer's values from reaching the next.
      auto flush = [&] {
        if (!queue.name.empty()) out->push_back(std::move(queue));
        queue = PrintQueue{};
      };
      for (ipp_attribute_t* a = cups.ippFirstAttribute(response); a != nullptr;
           a = cups.ippNextAttribute(response)) {
        const char* name = cups.ippGetName(a);
        // An attribute of another group, or one without a name, separates two printers.
        if (cups.ippGetGroupTag(a) != IPP_TAG_PRINTER || name == nullptr) {
          flush();
          continue;
        }
        std::string_view key = name;
        if (key == "printer-name") {
          const char* text = cups.ippGetString(a, 0, nullptr);
          queue.name = text != nullptr ? text : "";
        } else if (key == "device-uri") {
          const char* text = cups.ippGetString(a, 0, nullptr);
          queue.device_uri = text != nullptr ? text : "";
        } else if (key == "printer-state") {
          queue.stopped = cups.ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
        }
      }
      // The last printer may have no separator after it and would otherwise be lost.
      flush();
    } catch (const std::bad_alloc&) {
      // A partial list is not handed out. Control still reaches the ippDelete below, so the
      // response is freed on this way too.
      out->clear();
      result = QueueStatus::out_of_memory;
    }
  }
  cups.ippDelete(response);
  return result;
}

QueueStatus PrintServer::change(int operation, const std::string& name) {
  const CupsLibrary& cups = *cups_library();
  prepare_thread(cups);
  char uri[HTTP_MAX_URI];
  // The name is percent-encoded, so "a b" becomes "a%20b" in the URI. A name too long for the
  // buffer gives an error status here and no request is sent.
  if (cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                            "/printers/%s", name.c_str()) != HTTP_URI_STATUS_OK) {
    return QueueStatus::failed;
  }
  ipp_t* request = cups.ippNewRequest(static_cast<ipp_op_t>(operation));
  if (request == nullptr) return QueueStatus::out_of_memory;
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                    cups.cupsUser());
  // Only the status matters, so the reply is freed at once; ippDelete accepts null when there was
  // none.
  cups.ippDelete(cups.cupsDoRequest(static_cast<http_t*>(http_), request, "/admin/"));
  ipp_status_t status = cups.cupsLastError();
  if (status == IPP_STATUS_ERROR_NOT_FOUND) return QueueStatus::not_found;
  return succeeded(status) ? QueueStatus::ok : QueueStatus::failed;
}

QueueStatus PrintServer::stop_queue(const std::string& name) {
  return change(IPP_OP_PAUSE_PRINTER, name);
}

QueueStatus PrintServer::resume_queue(const std::string& name) {
  return change(IPP_OP_RESUME_PRINTER, name);
}

bool device_uri_is_usb(std::string_view uri) {
  if (uri.size() < 4 || uri[3] != ':') return false;
  for (std::size_t i = 0; i < 3; ++i) {
    // Setting bit 0x20 lowers an ASCII letter: "U" is 0x55 and becomes 0x75, "u". "USB:" therefore
    // matches as well.
    if ((uri[i] | 0x20) != "usb"[i]) return false;
  }
  return true;
}

bool device_uri_names_path(std::string_view uri, const std::string& path) {
  if (path.empty()) return false;
  std::string own = local_path(uri);
  // Equal spelling is enough even when no such file exists now. Otherwise the files are compared,
  // so a symbolic link to the device matches its target.
  return !own.empty() && (own == path || same_file(own, path));
}

}  // namespace platform
