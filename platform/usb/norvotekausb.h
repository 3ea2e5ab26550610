// The USB transfer library's interface: printers of the kernel's USB printer
// class, enumerated by their IEEE 1284 device id and written through their
// /dev/usb/lpN node. Results: 0 success, 2 cancelled, 3 bad argument,
// 4 communication failure, 5 out of memory.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define NORVOTEKAUSB_EXPORT __attribute__((visibility("default")))

// One model name of the caller's chain.
typedef struct NUsbModelName {
  char name[256];
  struct NUsbModelName* next;
} NUsbModelName;

// One printer found. The array and its strings come from malloc; the caller
// frees them with free().
typedef struct NUsbDeviceRow {
  char* printerName;  // the model from the device id
  char* deviceName;   // "/dev/usb/lpN"
  char* maker;        // the manufacturer from the device id, or null
} NUsbDeviceRow;

// What to open: the device name is one that enumeration reported.
typedef struct NUsbOpenTarget {
  const char* printerName;
  const char* deviceName;
  const char* reserved;
} NUsbOpenTarget;

// The two ints are accepted for compatibility and not used. Lists the
// printers whose model contains one of the (non-empty) model names; with
// no rows, *rows is null.
NORVOTEKAUSB_EXPORT int nUsbEnumDeviceName(int kind, int flags, const NUsbModelName* models,
                                           NUsbDeviceRow** rows, int* count);
// Port index 1 only.
NORVOTEKAUSB_EXPORT int nUsbOpenDevice(int port_index, const NUsbOpenTarget* target, void** handle);
NORVOTEKAUSB_EXPORT int nUsbWriteUpdateDevice(void* handle, const unsigned char* data,
                                              unsigned length, unsigned* written);
// May be called from another thread while a write runs: that write ends with 2.
NORVOTEKAUSB_EXPORT int nUsbCancelUpdateDevice(void* handle);
NORVOTEKAUSB_EXPORT int nUsbCloseDevice(void* handle);

typedef int (*PFN_nUsbEnumDeviceName)(int, int, const NUsbModelName*, NUsbDeviceRow**, int*);
typedef int (*PFN_nUsbOpenDevice)(int, const NUsbOpenTarget*, void**);
typedef int (*PFN_nUsbWriteUpdateDevice)(void*, const unsigned char*, unsigned, unsigned*);
typedef int (*PFN_nUsbCancelUpdateDevice)(void*);
typedef int (*PFN_nUsbCloseDevice)(void*);

#ifdef __cplusplus
}
#endif
