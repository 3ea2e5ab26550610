/* A client of libnorvotekas3.so written as a third party would write it, in
   C: the library loaded by its path, the eight TEKA functions looked up by
   name, and nothing but the records of the public header. */
#ifndef TESTS_PLUGIN_TEKA_CLIENT_H
#define TESTS_PLUGIN_TEKA_CLIENT_H

#include <stddef.h>

#include "plugin/teka_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TekaClient {
  void* library;
  PFN_TEKAInit Init;
  PFN_TEKAUnInit UnInit;
  PFN_TEKAFindDeviceSNMPEx FindDeviceSNMPEx;
  PFN_TEKAFindResetPosition FindResetPosition;
  PFN_TEKAGetDeviceNext GetDeviceNext;
  PFN_TEKAInitDeviceEx InitDeviceEx;
  PFN_TEKAGetDeviceInfo GetDeviceInfo;
  PFN_TEKAGetPrtSerialNumberInfo GetPrtSerialNumberInfo;
} TekaClient;

/* A function to look up by name and where its address goes. */
typedef struct TekaClientExport {
  const char* name;
  void* slot; /* a function pointer */
} TekaClientExport;

/* The library at path with every export's slot filled; NULL with the reason
   in error (of size bytes) and nothing held when it does not load or an
   export is missing. */
void* teka_client_open(const char* path, const TekaClientExport* exports, size_t count, char* error,
                       size_t size);

/* 0 when the library loaded and all eight functions were found; otherwise -1
   with the reason in error (of size bytes) and nothing held. */
int teka_client_load(TekaClient* client, const char* path, char* error, size_t size);
void teka_client_unload(TekaClient* client);

/* One device as TEKAGetDeviceNext hands it out. */
typedef struct TekaDevice {
  char address[64];
  char model[64];
  char extra[16];
  char description[512];
} TekaDevice;

/* Steps from the current position until TEKAGetDeviceNext gives 0 or max
   devices were copied; the number copied. */
int teka_step_devices(const TekaClient* client, TekaHandle handle, TekaDevice* devices, int max);

/* What one printer told: each step's result and the texts read. */
typedef struct TekaIdentity {
  ApiResult opened;
  ApiResult described;
  ApiResult serialRead;
  DeviceInfoRecord info;
  char serial[256];
} TekaIdentity;

/* TEKAInitDeviceEx with SNMPv1 and the community, then TEKAGetDeviceInfo and
   TEKAGetPrtSerialNumberInfo (each only when the step before succeeded). */
void teka_identify(const TekaClient* client, TekaHandle handle, const char* address,
                   const char* community, uint32_t timeoutMs, TekaIdentity* out);

#ifdef __cplusplus
}
#endif

#endif
