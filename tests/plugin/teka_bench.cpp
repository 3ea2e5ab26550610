// Identifying one printer (TEKAInitDeviceEx, TEKAGetDeviceInfo,
// TEKAGetPrtSerialNumberInfo) through the built library as the C client
// calls it, and in the same run the same requests through net-snmp's C API
// in-process (snmp_sess_synch_response): two walks of get-next requests,
// each over a session of its own, as the library makes them. The agent is a
// snmpd on port 161 of this namespace's loopback, so the program runs
// inside a namespace of its own:
//   tests/support/in_netns.sh build/bin/plugin_tests_bench
// CPU is this process's own; the agent's is not counted.
#include <benchmark/benchmark.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/netns.h"
#include "support/snmpd_fixture.h"
#include "teka_client.h"

namespace {

constexpr char kSerialColumn[] = "1.3.6.1.2.1.43.5.1.1.17";
constexpr char kSysDescr[] = "1.3.6.1.2.1.1.1";

const testsupport::SnmpdAgent& agent() {
  static testsupport::SnmpdAgent* made = [] {
    if (!testsupport::in_private_netns()) {
      std::fprintf(stderr, "run inside tests/support/in_netns.sh: the agent needs port 161\n");
      std::exit(1);
    }
    testsupport::SnmpdOptions o;
    o.sys_descr = "Vask 4410qe MFP;NIC 1.2,ESS 3.4,IOT 5.6";
    o.netns_holder = getpid();
    o.extra_config = std::string("view public included .1.3.6.1.2.1.43\noverride .") +
                     kSerialColumn + ".1 octet_str \"A1\"\noverride ." + kSerialColumn +
                     ".2 octet_str \"B2\"\n";
    auto* a = new testsupport::SnmpdAgent(o);
    std::string error;
    if (!a->start(&error)) {
      std::fprintf(stderr, "snmpd: %s\n", error.c_str());
      std::exit(1);
    }
    return a;
  }();
  return *made;
}

void BM_IdentifyThroughTheLibrary(benchmark::State& state) {
  agent();
  TekaClient c;
  char error[256];
  if (teka_client_load(&c, NORVOTEKAS3_LIBRARY, error, sizeof error) != 0) {
    state.SkipWithError(error);
    return;
  }
  TekaHandle h = nullptr;
  c.Init(&h);
  for (auto _ : state) {
    TekaIdentity id;
    teka_identify(&c, h, "127.0.0.1", "public", 2000, &id);
    if (id.serialRead != TEKA_OK || std::strcmp(id.serial, "B2") != 0) {
      state.SkipWithError("identification failed");
      break;
    }
  }
  c.UnInit(h);
  teka_client_unload(&c);
}
BENCHMARK(BM_IdentifyThroughTheLibrary)->UseRealTime();

// One walk of a column over a session of its own; the last value's text
// into out.
bool walk(const char* column, char* out, std::size_t size) {
  snmp_session s;
  snmp_sess_init(&s);
  s.peername = const_cast<char*>("udp:127.0.0.1:161");
  s.version = SNMP_VERSION_1;
  s.community = reinterpret_cast<u_char*>(const_cast<char*>("public"));
  s.community_len = 6;
  s.timeout = 2000000;
  s.retries = 0;
  void* ss = snmp_sess_open(&s);
  if (ss == nullptr) return false;
  oid root[MAX_OID_LEN];
  size_t root_len = MAX_OID_LEN;
  read_objid(column, root, &root_len);
  oid name[MAX_OID_LEN];
  size_t name_len = root_len;
  std::memcpy(name, root, root_len * sizeof(oid));
  bool ok = true;
  for (;;) {
    netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GETNEXT);
    snmp_add_null_var(request, name, name_len);
    netsnmp_pdu* answer = nullptr;
    if (snmp_sess_synch_response(ss, request, &answer) != STAT_SUCCESS || answer == nullptr) {
      ok = false;
      break;
    }
    netsnmp_variable_list* v = answer->variables;
    bool inside = answer->errstat == SNMP_ERR_NOERROR && v != nullptr &&
                  v->name_length > root_len &&
                  snmp_oid_compare(v->name, root_len, root, root_len) == 0;
    if (inside) {
      if (v->type == ASN_OCTET_STR) {
        std::size_t n = v->val_len < size - 1 ? v->val_len : size - 1;
        std::memcpy(out, v->val.string, n);
        out[n] = '\0';
      }
      std::memcpy(name, v->name, v->name_length * sizeof(oid));
      name_len = v->name_length;
    }
    snmp_free_pdu(answer);
    if (!inside) break;
  }
  snmp_sess_close(ss);
  return ok;
}

void BM_IdentifyThroughNetSnmp(benchmark::State& state) {
  const testsupport::SnmpdAgent& a = agent();
  static const bool initialised = [&a] {
    // No MIB files and no persistent state of the machine's own.
    for (const std::string& e : a.environment()) {
      std::size_t eq = e.find('=');
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    init_snmp("plugin_tests_bench");
    return true;
  }();
  (void)initialised;
  for (auto _ : state) {
    char description[512] = {};
    char serial[256] = {};
    if (!walk(kSysDescr, description, sizeof description) ||
        !walk(kSerialColumn, serial, sizeof serial) || std::strcmp(serial, "B2") != 0) {
      state.SkipWithError("identification failed");
      break;
    }
  }
}
BENCHMARK(BM_IdentifyThroughNetSnmp)->UseRealTime();

}  // namespace
