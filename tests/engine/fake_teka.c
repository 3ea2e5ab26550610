/* A device library that only counts: TEKAInit gives what the test set. */
#include "plugin/teka_api.h"

static int g_init_result;
static int g_uninit_calls;
static int g_token;

NORVOTEKA_EXPORT void fake_teka_set_init_result(int result) { g_init_result = result; }
NORVOTEKA_EXPORT int fake_teka_uninit_calls(void) { return g_uninit_calls; }

ApiResult TEKAInit(TekaHandle* handle) {
  *handle = g_init_result == 0 ? &g_token : 0;
  return g_init_result;
}
void TEKAUnInit(TekaHandle handle) {
  if (handle == &g_token) ++g_uninit_calls;
}
ApiResult TEKAFindDeviceSNMPEx(TekaHandle h, const char* t, TransportCode tc, SnmpVersion v,
                               UsmSettings u, uint32_t to, uint32_t r, const char* c, int* n) {
  (void)h, (void)t, (void)tc, (void)v, (void)u, (void)to, (void)r, (void)c;
  *n = 0;
  return 0;
}
void TEKAFindResetPosition(TekaHandle h) { (void)h; }
int16_t TEKAGetDeviceNext(TekaHandle h, char a[64], char m[64], char* e, char d[512]) {
  (void)h, (void)a, (void)m, (void)e, (void)d;
  return 0;
}
ApiResult TEKAInitDeviceEx(TekaHandle h, const char* a, SnmpVersion v, UsmSettings u, uint32_t to,
                           uint32_t r, const char* c) {
  (void)h, (void)a, (void)v, (void)u, (void)to, (void)r, (void)c;
  return 0;
}
ApiResult TEKAGetDeviceInfo(TekaHandle h, DeviceInfoRecord* i) {
  (void)h, (void)i;
  return 0;
}
#ifndef FAKE_TEKA_PARTIAL
ApiResult TEKAGetPrtSerialNumberInfo(TekaHandle h, char s[256]) {
  (void)h, (void)s;
  return 0;
}
#endif
