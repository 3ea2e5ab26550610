#include "updater/ui/network_send.h"

#include <algorithm>
#include <cstdint>

#include "updater/engine/file_bytes.h"
#include "updater/engine/heap.h"
#include "updater/engine/ports.h"
#include "updater/engine/result_messages.h"

namespace {

constexpr unsigned kBlockSize = 0x20000;

struct Outcome {
  PortResult result;
  int portOpen;
};

// Opens, writes the whole file in blocks, closes.
Outcome SendOne(int portIndex, const SendTarget& target, const std::uint8_t* data,
                std::size_t length) {
  PrinterRow row{};
  row.pwszName = HeapDupStringW(target.szName);
  row.pwszAddress = HeapDupStringW(target.szAddress);
  Outcome out{PORT_OUT_OF_MEMORY, 0};
  PortHandle handle = nullptr;
  if (row.pwszName != nullptr && row.pwszAddress != nullptr)
    out.result = PortOpen(portIndex, &row, &handle);
  HeapFreeSafe(row.pwszName);
  HeapFreeSafe(row.pwszAddress);
  if (out.result != PORT_OK) return out;
  out.portOpen = 1;
  for (std::size_t sent = 0; sent < length && out.result == PORT_OK;) {
    const auto block = static_cast<unsigned>(std::min<std::size_t>(kBlockSize, length - sent));
    unsigned written = 0;
    out.result = PortWrite(handle, data + sent, block, &written);
    if (out.result == PORT_OK && (written == 0 || written > block)) out.result = PORT_COMM_FAILURE;
    sent += written;
  }
  const PortResult closed = PortClose(handle);
  // The close tells whether the printer took everything.
  if (out.result == PORT_OK) out.result = closed;
  return out;
}

}  // namespace

int SendOnGuiThread(const SendRequest& request) {
  std::uint8_t* data = nullptr;
  std::size_t length = 0;
  const FileRead read = request.file != nullptr
                            ? ReadWholeFile(request.file->szPathBytes, &data, &length)
                            : FileRead::kCannotOpen;
  if (read != FileRead::kOk) {
    if (read == FileRead::kNoMemory) {
      ShowOutOfMemory();
    } else {
      ShowBadUpdateFile();
    }
    return 0;
  }
  for (SendTarget* t = request.targets; t != nullptr; t = t->pNext) t->bDone = 0;
  int goOn = 1;
  for (SendTarget* t = request.targets; t != nullptr; t = t->pNext) {
    const Outcome out = SendOne(request.portIndex, *t, data, length);
    if (out.result == PORT_OK) {
      t->bDone = 1;
      continue;
    }
    const int more = t->pNext != nullptr ? 1 : 0;
    int ok = 0;
    // A result without a box of its own is reported as a communication error.
    const PortResult shown = out.result == PORT_CANCELLED || out.result == PORT_OUT_OF_MEMORY
                                 ? out.result
                                 : PORT_COMM_FAILURE;
    if (ShowResultMessage(shown, out.portOpen, t->szAddress, more, &ok) == 0) {
      goOn = 0;
      break;
    }
    if (ok == 0) {
      if (request.portIndex == PORT_INDEX_PARALLEL) goOn = 0;
      break;
    }
  }
  FreeFileBytes(data);
  return goOn;
}
