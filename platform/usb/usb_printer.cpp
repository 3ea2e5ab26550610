// Printers of the kernel's USB printer class. Devices are found under
// /sys/class/usbmisc/lpN (their IEEE 1284 id names maker and model) and
// written through /dev/usb/lpN. A root folder from norvotekausb.conf beside
// this library moves both trees, so that tests can use a fake sysfs and FIFOs.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/device_io.h"
#include "platform/library.h"
#include "platform/settings.h"
#include "platform/usb/norvotekausb.h"

namespace {

// These numbers are part of the library's interface: a changed one would mislead callers built
// against the header.
constexpr int kOk = 0, kCancelled = 2, kBadArgument = 3, kFailed = 4, kNoMemory = 5;

// What the opaque handle points to, from nUsbOpenDevice to nUsbCloseDevice. It is made with calloc
// and ended with free, so members that need a constructor or destructor cannot go in here.
struct UsbDevice {
  int fd;
  int cancel_event;
  // 0 until nUsbCancelUpdateDevice, perhaps on another thread, stores 1 through an atomic_ref; the
  // struct itself stays plain.
  int cancelled;
};

struct Found {
  unsigned number;
  std::string device_name;  // "/dev/usb/lpN"
  std::string model;
  // Empty when the id names no maker; the caller then gets a null pointer.
  std::string maker;
};

// Read afresh by each enumeration and each open. Empty stands for the real tree, so that root +
// "/dev/usb/lp0" works in both cases; a relative root is ignored.
std::string root_folder() {
  platform::Settings s;
  std::string dir = platform::own_module_directory();
  if (!dir.empty()) platform::read_settings_file(dir + "/norvotekausb.conf", s);
  auto it = s.find("root");
  if (it == s.end() || it->second.empty() || it->second[0] != '/') return {};
  std::string root = it->second;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // "/" is the real tree as well and must come back empty, since a non-empty root also lets FIFOs
  // pass as devices.
  return root == "/" ? std::string{} : root;
}

// A single read takes at most 1024 bytes. A failure and an empty file both give an empty string,
// which leaves the device without a model, and enumerate then skips it.
std::string read_small_file(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  char buf[1024];
  ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string{};
}

std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "MFG:maker;MDL:model;..." with the long key forms allowed.
void parse_device_id(const std::string& id, std::string& maker, std::string& model) {
  std::size_t pos = 0;
  while (pos < id.size()) {
    std::size_t end = id.find(';', pos);
    // The last field may lack its ";". pos then becomes size + 1, which ends the loop.
    if (end == std::string::npos) end = id.size();
    std::string field = id.substr(pos, end - pos);
    pos = end + 1;
    std::size_t colon = field.find(':');
    if (colon == std::string::npos) continue;
    std::string key = upper(trim(field.substr(0, colon)));
    std::string value = trim(field.substr(colon + 1));
    // The first non-empty value wins: "MFG:A;MDL:X1;MODEL:Y2" gives maker "A" and model "X1".
    if ((key == "MFG" || key == "MANUFACTURER") && maker.empty()) maker = value;
    if ((key == "MDL" || key == "MODEL") && model.empty()) model = value;
  }
}

bool is_device_node(const std::string& path, bool allow_fifo) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  return S_ISCHR(st.st_mode) || (allow_fifo && S_ISFIFO(st.st_mode));
}

// Takes "lp" and one to four digits: "lp12" gives 12, while "lp", "lpx" and "lp12345" are refused.
// The length limit keeps the number at 9999 or less, so the sum cannot overflow. *number is set
// only on success.
bool lp_number(const char* name, unsigned* number) {
  if (std::strncmp(name, "lp", 2) != 0 || name[2] == '\0' || std::strlen(name) > 6) return false;
  unsigned n = 0;
  for (const char* p = name + 2; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + static_cast<unsigned>(*p - '0');
  }
  *number = n;
  return true;
}

// Every USB printer with a model in its id and a device node, by number.
std::vector<Found> enumerate(const std::string& root) {
  std::vector<Found> found;
  std::string classdir = root + "/sys/class/usbmisc";
  DIR* dir = opendir(classdir.c_str());
  if (dir == nullptr) return found;
  while (dirent* e = readdir(dir)) {
    unsigned number = 0;
    if (!lp_number(e->d_name, &number)) continue;
    std::string name = e->d_name;
    Found f{number, "/dev/usb/" + name, {}, {}};
    parse_device_id(read_small_file(classdir + "/" + name + "/device/ieee1284_id"), f.maker,
                    f.model);
    // The node is looked for under the root, but device_name stays without it, and that is the
    // name callers see and pass back.
    if (f.model.empty() || !is_device_node(root + f.device_name, !root.empty())) continue;
    found.push_back(std::move(f));
  }
  closedir(dir);
  // readdir has no fixed order. Sorting by number puts lp2 before lp10, which sorting by name
  // would not.
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.number < b.number; });
  return found;
}

// A plain substring test that heeds case: "X1" also matches "X100". An empty chain matches
// nothing, and empty names are passed over, as they would match every model.
bool matches(const std::string& model, const NUsbModelName* models) {
  for (const NUsbModelName* m = models; m != nullptr; m = m->next) {
    // Bounded by the array, so that a name filling all 256 bytes without a terminator is not read
    // past its end.
    std::size_t len = strnlen(m->name, sizeof m->name);
    if (len > 0 && model.find(std::string(m->name, len)) != std::string::npos) return true;
  }
  return false;
}

char* dup(const std::string& s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (p != nullptr) std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Takes rows that are only partly filled: free ignores the null pointers that calloc left in them.
void free_rows(NUsbDeviceRow* rows, int count) {
  for (int i = 0; i < count; ++i) {
    std::free(rows[i].printerName);
    std::free(rows[i].deviceName);
    std::free(rows[i].maker);
  }
  std::free(rows);
}

}  // namespace

extern "C" {

int nUsbEnumDeviceName(int, int, const NUsbModelName* models, NUsbDeviceRow** rows, int* count) {
  if (rows == nullptr || count == nullptr) return kBadArgument;
  *rows = nullptr;
  *count = 0;
  std::vector<Found> found = enumerate(root_folder());
  // A null `models` removes every printer, and the call then succeeds with no rows.
  std::erase_if(found, [models](const Found& f) { return !matches(f.model, models); });
  if (found.empty()) return kOk;
  auto* out = static_cast<NUsbDeviceRow*>(std::calloc(found.size(), sizeof(NUsbDeviceRow)));
  if (out == nullptr) return kNoMemory;
  // The caller's pointers stay null and 0 until all rows are complete, so a failure leaves it
  // nothing to free.
  for (std::size_t i = 0; i < found.size(); ++i) {
    out[i].printerName = dup(found[i].model);
    out[i].deviceName = dup(found[i].device_name);
    out[i].maker = found[i].maker.empty() ? nullptr : dup(found[i].maker);
    if (out[i].printerName == nullptr || out[i].deviceName == nullptr ||
        (!found[i].maker.empty() && out[i].maker == nullptr)) {
      // Row i may be half filled and is counted in: a failure at i = 2 frees rows 0 to 2.
      free_rows(out, static_cast<int>(i) + 1);
      return kNoMemory;
    }
  }
  *rows = out;
  *count = static_cast<int>(found.size());
  return kOk;
}

int nUsbOpenDevice(int port_index, const NUsbOpenTarget* target, void** handle) {
  if (handle == nullptr) return kBadArgument;
  *handle = nullptr;
  if (port_index != 1 || target == nullptr || target->deviceName == nullptr) return kBadArgument;
  // Only a name that enumeration reports is opened: the caller's text never
  // becomes a path of its own.
  std::string root = root_folder();
  // Enumerated anew, so a printer unplugged since the caller's listing ends in kFailed.
  std::vector<Found> found = enumerate(root);
  auto it = std::find_if(found.begin(), found.end(),
                         [target](const Found& f) { return f.device_name == target->deviceName; });
  if (it == found.end()) return kFailed;
  auto* dev = static_cast<UsbDevice*>(std::calloc(1, sizeof(UsbDevice)));
  if (dev == nullptr) return kNoMemory;
  dev->cancel_event = platform::create_cancel_event();
  dev->fd = platform::open_device_for_writing((root + it->device_name).c_str(), !root.empty());
  if (dev->fd < 0 || dev->cancel_event < 0) {
    platform::close_descriptor(dev->fd);
    platform::close_descriptor(dev->cancel_event);
    std::free(dev);
    return kFailed;
  }
  *handle = dev;
  return kOk;
}

int nUsbWriteUpdateDevice(void* handle, const unsigned char* data, unsigned length,
                          unsigned* written) {
  // Cleared before the arguments are checked, so that the caller finds 0 even after kBadArgument.
  if (written != nullptr) *written = 0;
  if (handle == nullptr || data == nullptr || written == nullptr) return kBadArgument;
  auto* dev = static_cast<UsbDevice*>(handle);
  std::size_t done = 0;
  // `done` is passed on whatever the result, so a cancelled or failed write still tells how many
  // bytes were counted as written.
  platform::DeviceWrite r = platform::write_device(dev->fd, data, length, &done, dev->cancel_event,
                                                   &dev->cancelled, platform::kStallLimitMs);
  *written = static_cast<unsigned>(done);
  switch (r) {
    case platform::DeviceWrite::done:
      return kOk;
    case platform::DeviceWrite::cancelled:
      return kCancelled;
    default:
      return kFailed;
  }
}

int nUsbCancelUpdateDevice(void* handle) {
  if (handle == nullptr) return kBadArgument;
  auto* dev = static_cast<UsbDevice*>(handle);
  // The flag is set before the event is signalled, so that a writer woken by the event finds it
  // already set.
  std::atomic_ref<int>(dev->cancelled).store(1, std::memory_order_release);
  platform::signal_cancel_event(dev->cancel_event);
  return kOk;
}

// No write or cancel may still be using the handle: its descriptors are closed and its memory is
// freed here. The handle is invalid afterwards and must not be closed twice.
int nUsbCloseDevice(void* handle) {
  if (handle == nullptr) return kBadArgument;
  auto* dev = static_cast<UsbDevice*>(handle);
  platform::close_descriptor(dev->fd);
  platform::close_descriptor(dev->cancel_event);
  std::free(dev);
  return kOk;
}

}  // extern "C"
