/*
 * Fills a table of function pointers from the library by name, then uses it to copy one printer's
 * state into a view. Loading must succeed before any pointer is called. Each read's result is
 * stored in the view instead of being returned, so a table that fails doesn't stop the ones after
 * it.
 */
#include "ovx_client.h"

#include <dlfcn.h>
#include <string.h>

#include "teka_client.h"

int ovx_client_load(OvxClient* client, const char* path, char* error, size_t size) {
  memset(client, 0, sizeof *client);
  /* Each listed name yields its exported name and its slot, such as "OvxInit" with &client->Init. */
  const TekaClientExport exports[] = {
#define OVX_CLIENT_EXPORT(name) {"Ovx" #name, &client->name},
      OVX_CLIENT_FUNCTIONS(OVX_CLIENT_EXPORT)
#undef OVX_CLIENT_EXPORT
  };
  void* library = teka_client_open(path, exports, sizeof exports / sizeof exports[0], error, size);
  if (library == NULL) {
    /* Drops any pointers already filled in, so a null library reliably means nothing is loaded. */
    memset(client, 0, sizeof *client);
    return -1;
  }
  client->library = library;
  return 0;
}

void ovx_client_unload(OvxClient* client) {
  if (client->library != NULL) dlclose(client->library);
  /* Makes a second unload do nothing. */
  memset(client, 0, sizeof *client);
}

/* The count, then each row up to the view's room; the first failed fetch
   is kept. */
#define OVX_VIEW_TABLE(Kind, read, count, rows)                                             \
  do {                                                                                      \
    view->read = client->GetNumberOf##Kind##Info(handle, &view->count);                     \
    for (int i = 0; view->read == TEKA_OK && i < view->count && i < OVX_CLIENT_ROWS; ++i) { \
      ApiResult rc = client->Get##Kind##Info(handle, i, &view->rows[i]);                    \
      if (rc != TEKA_OK && view->rowFetch == TEKA_OK) view->rowFetch = rc;                  \
    }                                                                                       \
  } while (0)

void ovx_view_printer(const OvxClient* client, TekaHandle handle, unsigned jobKind,
                      OvxPrinterView* view) {
  /* Zero also stands for TEKA_OK in rowFetch, which the loops rely on to keep the first error. */
  memset(view, 0, sizeof *view);
  OVX_VIEW_TABLE(Storage, storageRead, storageCount, storage);
  OVX_VIEW_TABLE(Device, deviceRead, deviceCount, devices);
  OVX_VIEW_TABLE(InputTray, inputRead, inputCount, inputTrays);
  OVX_VIEW_TABLE(OutputTray, outputRead, outputCount, outputTrays);
  OVX_VIEW_TABLE(Toner, tonerRead, tonerCount, toners);
  OVX_VIEW_TABLE(Alert, alertRead, alertCount, alerts);
  view->statusRead = client->GetPrinterInfo(handle, &view->status);
  view->printerCharSetRead = client->GetCharSet(handle, OVX_CHARSET_PRINTER, &view->printerCharSet);
  view->jobCharSetRead = client->GetCharSet(handle, OVX_CHARSET_JOBS, &view->jobCharSet);
  /* Written out because this count also takes a kind. jobCount may exceed the stored rows: with 10
     jobs, only jobs[0] to jobs[7] are filled. */
  view->jobRead = client->GetNumberOfJobInfo(handle, jobKind, &view->jobCount);
  for (int i = 0; view->jobRead == TEKA_OK && i < view->jobCount && i < OVX_CLIENT_ROWS; ++i) {
    ApiResult rc = client->GetJobInfo(handle, i, &view->jobs[i]);
    if (rc != TEKA_OK && view->rowFetch == TEKA_OK) view->rowFetch = rc;
  }
}
