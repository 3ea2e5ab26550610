/* A device library for the engine tests. TEKAInit gives what the test set;
   the other seven functions answer from a script the test writes (see
   fake_teka.h) and note every call, with the values the tool passed, in a
   log of one line per call. */
#include "fake_teka.h"

#include <stdio.h>
#include <string.h>

#include "plugin/teka_api.h"

/* Tables and log have fixed sizes: an answer, device or log line that no longer fits is dropped,
   and what is already stored stays. */
enum { MAX_RULES = 128, MAX_DEVICES = 64, LOG_SIZE = 1 << 16 };

/* One scripted answer. A negative version matches every version, and the text counts only when the
   result is 0. */
struct rule {
  char kind;
  char key[64];
  int version;
  int result;
  char text[600];
};

struct device {
  int transport;
  int version;
  char address[64];
  char description[512];
};

static int g_init_result;
static int g_uninit_calls;
/* Only its address matters: it is the handle that TEKAInit gives out, and the other calls compare
   theirs with it. */
static int g_token;

static struct rule g_rules[MAX_RULES];
static int g_rule_count;
static struct device g_devices[MAX_DEVICES];
static int g_device_count;

/* The found list of the last search: its transport, version and position. */
static int g_found_transport = -1;
static int g_found_version = -1;
/* How many matching devices have been handed out, not an index into `g_devices`. */
static int g_position;

/* The opened device. */
static char g_opened[64];
/* -1 means that no device is open; the two device reads test this and not the address. */
static int g_opened_version = -1;

static char g_log[LOG_SIZE];
static size_t g_log_used;

/* Copies at most size - 1 characters and always ends the field, so a field of 64 keeps 63. A null
   text gives an empty field. */
static void copy_text(char* field, size_t size, const char* text) {
  size_t n = text ? strlen(text) : 0;
  if (n > size - 1) n = size - 1;
  if (n) memcpy(field, text, n);
  field[n] = '\0';
}

static void note(const char* line) {
  size_t n = strlen(line);
  /* The 2 is for the newline and the closing null. A line goes in whole or not at all. */
  if (g_log_used + n + 2 > LOG_SIZE) return;
  memcpy(g_log + g_log_used, line, n);
  g_log_used += n;
  g_log[g_log_used++] = '\n';
  g_log[g_log_used] = '\0';
}

/* The last rule of this kind for this key and version, or null. */
static const struct rule* find_rule(char kind, const char* key, int version) {
  /* Runs backwards, so that a later answer overrides an earlier one without replacing it in the
     table. */
  for (int i = g_rule_count - 1; i >= 0; --i) {
    const struct rule* r = &g_rules[i];
    if (r->kind == kind && strcmp(r->key, key) == 0 && (r->version < 0 || r->version == version))
      return r;
  }
  return 0;
}

static int community_refused(SnmpVersion version, const char* community) {
  return version == TEKA_SNMP_V1 && (community == 0 || community[0] == '\0');
}

NORVOTEKA_EXPORT void fake_teka_set_init_result(int result) { g_init_result = result; }
NORVOTEKA_EXPORT int fake_teka_uninit_calls(void) { return g_uninit_calls; }

/* Clears the script, the search, the opened device and the log. The result set for TEKAInit and
   the count of TEKAUnInit calls stay as they are. */
NORVOTEKA_EXPORT void fake_teka_reset(void) {
  g_rule_count = 0;
  g_device_count = 0;
  g_found_transport = g_found_version = -1;
  g_position = 0;
  g_opened[0] = '\0';
  g_opened_version = -1;
  g_log_used = 0;
  g_log[0] = '\0';
}

NORVOTEKA_EXPORT void fake_teka_answer(char kind, const char* key, int version, int result,
                                       const char* text) {
  if (g_rule_count == MAX_RULES) return;
  struct rule* r = &g_rules[g_rule_count++];
  r->kind = kind;
  copy_text(r->key, sizeof r->key, key);
  r->version = version;
  r->result = result;
  copy_text(r->text, sizeof r->text, text);
}

NORVOTEKA_EXPORT void fake_teka_found(int transport, int version, const char* address,
                                      const char* description) {
  if (g_device_count == MAX_DEVICES) return;
  struct device* d = &g_devices[g_device_count++];
  d->transport = transport;
  d->version = version;
  copy_text(d->address, sizeof d->address, address);
  copy_text(d->description, sizeof d->description, description);
}

NORVOTEKA_EXPORT const char* fake_teka_log(void) { return g_log; }

/* A result other than 0 comes with a null handle, which the other calls then refuse or ignore. */
ApiResult TEKAInit(TekaHandle* handle) {
  *handle = g_init_result == 0 ? &g_token : 0;
  return g_init_result;
}

void TEKAUnInit(TekaHandle handle) {
  if (handle == &g_token) ++g_uninit_calls;
}

ApiResult TEKAFindDeviceSNMPEx(TekaHandle h, const char* target, TransportCode transport,
                               SnmpVersion version, UsmSettings usm, uint32_t timeoutMs,
                               uint32_t retries, const char* community, int* count) {
  char line[400];
  snprintf(line, sizeof line, "find %d v%d t%u r%u c%s u%s%s%s", transport, version,
           (unsigned)timeoutMs, (unsigned)retries, community ? community : "(null)", usm.userName,
           target ? " target=" : "", target ? target : "");
  /* Noted before the checks, so refused calls appear in the log too. */
  note(line);
  /* This refusal and the next leave `*count` and the last found list untouched. */
  if (h != &g_token || count == 0 || community_refused(version, community)) return -2;
  if (transport != TEKA_TRANSPORT_UDP_IPV4 && transport != TEKA_TRANSPORT_UDP_IPV6) return -5;
  *count = 0;
  /* The old list goes before the script is asked, so a search that is scripted to fail leaves no
     earlier devices to step through. */
  g_found_transport = g_found_version = -1;
  char key[16];
  /* Rules are keyed by text, so transport 1 looks for the key "1". */
  snprintf(key, sizeof key, "%d", transport);
  const struct rule* r = find_rule('F', key, version);
  if (r && r->result != 0) return r->result;
  g_found_transport = transport;
  g_found_version = version;
  g_position = 0;
  for (int i = 0; i < g_device_count; ++i)
    if (g_devices[i].transport == transport && g_devices[i].version == version) ++*count;
  return 0;
}

void TEKAFindResetPosition(TekaHandle h) {
  if (h == &g_token) g_position = 0;
}

int16_t TEKAGetDeviceNext(TekaHandle h, char a[64], char m[64], char* e, char d[512]) {
  if (h != &g_token || !a || !m || !e || !d) return 0;
  int seen = 0;
  for (int i = 0; i < g_device_count; ++i) {
    const struct device* dev = &g_devices[i];
    if (dev->transport != g_found_transport || dev->version != g_found_version) continue;
    /* Walks the table from its start each time and passes over the matches already given. With
       `g_position` at 2, the matches counted 0 and 1 are skipped, the third is returned and the
       position becomes 3. */
    if (seen++ < g_position) continue;
    ++g_position;
    copy_text(a, 64, dev->address);
    m[0] = '\0';
    e[0] = '\0';
    copy_text(d, 512, dev->description);
    return 1;
  }
  return 0;
}

ApiResult TEKAInitDeviceEx(TekaHandle h, const char* address, SnmpVersion version, UsmSettings usm,
                           uint32_t timeoutMs, uint32_t retries, const char* community) {
  char line[400];
  snprintf(line, sizeof line, "init %s v%d t%u r%u c%s u%s", address ? address : "(null)", version,
           (unsigned)timeoutMs, (unsigned)retries, community ? community : "(null)", usm.userName);
  note(line);
  /* The device opened before is forgotten first, so after a failed opening the reads give -8 and
     do not answer for the old device. */
  g_opened[0] = '\0';
  g_opened_version = -1;
  if (h != &g_token || address == 0 || community_refused(version, community)) return -2;
  const struct rule* r = find_rule('I', address, version);
  if (r && r->result != 0) return r->result;
  copy_text(g_opened, sizeof g_opened, address);
  g_opened_version = version;
  return 0;
}

ApiResult TEKAGetDeviceInfo(TekaHandle h, DeviceInfoRecord* info) {
  note("info");
  if (h != &g_token || info == 0) return -2;
  /* -8 means that nothing is open; -203 below means that a device is open but the script has no
     answer for it. */
  if (g_opened_version < 0) return -8;
  const struct rule* r = find_rule('D', g_opened, g_opened_version);
  if (r == 0) return -203;
  /* The caller's buffer is written only on success; with another result it keeps what it held. */
  if (r->result == 0) copy_text(info->description, sizeof info->description, r->text);
  return r->result;
}

#ifndef FAKE_TEKA_PARTIAL
/* Built with FAKE_TEKA_PARTIAL, the library lacks this function altogether, so looking up its name
   fails. Otherwise it follows the same steps as TEKAGetDeviceInfo, with rules of kind 'S'. */
ApiResult TEKAGetPrtSerialNumberInfo(TekaHandle h, char serial[256]) {
  note("serial");
  if (h != &g_token || serial == 0) return -2;
  if (g_opened_version < 0) return -8;
  const struct rule* r = find_rule('S', g_opened, g_opened_version);
  if (r == 0) return -203;
  if (r->result == 0) copy_text(serial, 256, r->text);
  return r->result;
}
#endif
