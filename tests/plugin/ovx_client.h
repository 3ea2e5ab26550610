/* A status-monitoring client of libnorvotekas3.so written as a third party
   would write it, in C: the library loaded by its path, the Ovx functions
   looked up by name, and nothing but the records of the public header. */
#ifndef TESTS_PLUGIN_OVX_CLIENT_H
#define TESTS_PLUGIN_OVX_CLIENT_H

#include <stddef.h>

#include "plugin/teka_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every Ovx function, by its name without "Ovx". */
/* clang-format off */
#define OVX_CLIENT_FUNCTIONS(X)                                                           \
  X(Init) X(UnInit) X(CommandString) X(CommandInteger) X(FindAddFilter) X(FindClearFilter) \
  X(FindDeviceSNMPEx) X(FindDeviceSNMP) X(FindResetPosition) X(GetDeviceNext)              \
  X(InitDeviceEx) X(InitDevice) X(IsSupportedOID) X(RefreshOptions)                        \
  X(GetOptionValueBoolean) X(GetOptionValueInteger) X(GetOptionValueUInteger)              \
  X(GetOptionValueString) X(TransportAvailable) X(GetNumberOfStorageInfo)                  \
  X(GetStorageInfo) X(GetNumberOfDeviceInfo) X(GetDeviceInfo) X(GetPrinterInfo)            \
  X(GetNumberOfInputTrayInfo) X(GetInputTrayInfo) X(GetNumberOfOutputTrayInfo)             \
  X(GetOutputTrayInfo) X(GetNumberOfTonerInfo) X(GetTonerInfo) X(GetNumberOfAlertInfo)     \
  X(GetAlertInfo) X(GetNumberOfJobInfo) X(GetJobInfo) X(CancelJob) X(GetCharSet)
/* clang-format on */

typedef struct OvxClient {
  void* library;
#define OVX_CLIENT_SLOT(name) __typeof__(Ovx##name)* name;
  OVX_CLIENT_FUNCTIONS(OVX_CLIENT_SLOT)
#undef OVX_CLIENT_SLOT
} OvxClient;

/* 0 when the library loaded and every function was found; otherwise -1
   with the reason in error (of size bytes) and nothing held. */
int ovx_client_load(OvxClient* client, const char* path, char* error, size_t size);
void ovx_client_unload(OvxClient* client);

/* What a monitor shows of one printer: each table's count (or the count's
   error) and its rows, at most OVX_CLIENT_ROWS of each. */
#define OVX_CLIENT_ROWS 8
typedef struct OvxPrinterView {
  ApiResult storageRead, deviceRead, inputRead, outputRead, tonerRead, alertRead, jobRead;
  ApiResult statusRead, printerCharSetRead, jobCharSetRead;
  int storageCount, deviceCount, inputCount, outputCount, tonerCount, alertCount, jobCount;
  StorageInfoRecord storage[OVX_CLIENT_ROWS];
  DeviceInfoRecord devices[OVX_CLIENT_ROWS];
  InputTrayInfoRecord inputTrays[OVX_CLIENT_ROWS];
  OutputTrayInfoRecord outputTrays[OVX_CLIENT_ROWS];
  TonerInfoRecord toners[OVX_CLIENT_ROWS];
  AlertInfoRecord alerts[OVX_CLIENT_ROWS];
  JobInfoRecord jobs[OVX_CLIENT_ROWS];
  PrinterInfo status;
  int printerCharSet, jobCharSet;
  /* The first row fetch that failed (0 when none did). */
  ApiResult rowFetch;
} OvxPrinterView;

/* Counts every table of the opened device and fetches its rows, reads the
   status pair, the jobs of jobKind and both character sets. */
void ovx_view_printer(const OvxClient* client, TekaHandle handle, unsigned jobKind,
                      OvxPrinterView* view);

#ifdef __cplusplus
}
#endif

#endif
