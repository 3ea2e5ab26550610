/*
 * Loads the TEKA library at run time and drives it through function pointers alone.
 * teka_client_load hands a table of names and slots to teka_client_open, which fills the slots or
 * closes the library again. The stepping and identifying helpers call through the filled
 * TekaClient, so they need a successful load before them, and the unload comes last.
 */
#include "teka_client.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

void* teka_client_open(const char* path, const TekaClientExport* exports, size_t count, char* error,
                       size_t size) {
  /* RTLD_NOW makes an unresolved symbol fail here instead of at some later call, and RTLD_LOCAL
     keeps the library's symbols out of the lookup of others. */
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    snprintf(error, size, "dlopen: %s", dlerror());
    return NULL;
  }
  for (size_t i = 0; i < count; ++i) {
    /* dlsym hands out an object pointer; a function pointer is copied out of it. */
    void* found = dlsym(library, exports[i].name);
    if (found == NULL) {
      snprintf(error, size, "no export %s", exports[i].name);
      dlclose(library);
      return NULL;
    }
    memcpy(exports[i].slot, &found, sizeof(void (*)(void)));
  }
  return library;
}

int teka_client_load(TekaClient* client, const char* path, char* error, size_t size) {
  memset(client, 0, sizeof *client);
  const TekaClientExport exports[] = {
      {"TEKAInit", &client->Init},
      {"TEKAUnInit", &client->UnInit},
      {"TEKAFindDeviceSNMPEx", &client->FindDeviceSNMPEx},
      {"TEKAFindResetPosition", &client->FindResetPosition},
      {"TEKAGetDeviceNext", &client->GetDeviceNext},
      {"TEKAInitDeviceEx", &client->InitDeviceEx},
      {"TEKAGetDeviceInfo", &client->GetDeviceInfo},
      {"TEKAGetPrtSerialNumberInfo", &client->GetPrtSerialNumberInfo},
  };
  void* library = teka_client_open(path, exports, sizeof exports / sizeof exports[0], error, size);
  if (library == NULL) {
    /* Slots filled before the missing export still point into the library just closed, so they are
       cleared. */
    memset(client, 0, sizeof *client);
    return -1;
  }
  client->library = library;
  return 0;
}

void teka_client_unload(TekaClient* client) {
  /* After a failed load or an earlier unload the pointer is null, so a repeated call does nothing. */
  if (client->library != NULL) dlclose(client->library);
  memset(client, 0, sizeof *client);
}

int teka_step_devices(const TekaClient* client, TekaHandle handle, TekaDevice* devices, int max) {
  int n = 0;
  while (n < max) {
    TekaDevice* d = &devices[n];
    memset(d, 0, sizeof *d);
    /* The record that gets no device is left zeroed and is not counted. */
    if (client->GetDeviceNext(handle, d->address, d->model, d->extra, d->description) != 1) break;
    ++n;
  }
  return n;
}

void teka_identify(const TekaClient* client, TekaHandle handle, const char* address,
                   const char* community, uint32_t timeoutMs, TekaIdentity* out) {
  UsmSettings none;
  memset(&none, 0, sizeof none);
  memset(out, 0, sizeof *out);
  /* Preset to 1 to mark steps never reached: a failed opening leaves both so, a failed description
     only serialRead. */
  out->described = out->serialRead = 1;
  out->opened = client->InitDeviceEx(handle, address, TEKA_SNMP_V1, none, timeoutMs, 0, community);
  if (out->opened != TEKA_OK) return;
  out->described = client->GetDeviceInfo(handle, &out->info);
  if (out->described != TEKA_OK) return;
  out->serialRead = client->GetPrtSerialNumberInfo(handle, out->serial);
}
