// The codec against net-snmp's own snmp_build and snmp_parse in the same run:
// a GET of 20 bindings encoded, a response of 60 bindings decoded.
#include <benchmark/benchmark.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Snmp/kxs_packet.h"
#include "Snmp/kxs_pdu.h"
#include "Snmp/kxs_snmp_target.h"
#include "Snmp/kxs_translator.h"
#include "kxc_asn_object_id.h"
#include "kxc_auto_ptr.h"

namespace {

// Measures how long the project's translator and net-snmp take to encode the same GET and to
// decode the same response. Both sides build their GET from get_oid, and all the decoding runs
// read bytes that make_response encodes once before timing starts. The net-snmp side shares one
// lazily made NetSnmp instance, whose session has the same version and community as make_target.
// Packets and buffers needed for each message are made inside the timed loops, and the three
// decoding runs of the translator differ in how many objects they can reuse.
constexpr int kGetBindings = 20;
constexpr int kResponseBindings = 60;
constexpr unsigned kMaxMessage = 1472;

// The column runs through 3 to 6 and the last number grows with i, so each binding has its own
// identifier: i = 5 ends in 4.6.
std::string get_oid(int i) {
  return "1.3.6.1.2.1.25.3.2.1." + std::to_string(3 + i % 4) + "." + std::to_string(1 + i);
}

// The caller owns the result and here puts it into a CKxcAutoPtr. No request id is set, so a
// caller that compares bytes must set one.
IKxsPdu* make_request(int bindings) {
  IKxsPdu* pdu = kxs_create_pdu();
  pdu->set_type(IKxsPdu::TYPE_GET);
  for (int i = 0; i < bindings; ++i) {
    pdu->add_var_bind(kxc_create_asn_object_id_from_text(get_oid(i).c_str()), nullptr);
  }
  return pdu;
}

// Version and community must match those of the NetSnmp session, or the two encoders' bytes would
// differ.
CKxsSnmpCTarget* make_target(unsigned max_size) {
  CKxsSnmpCTarget* target = kxs_create_snmp_c_target();
  target->set_community("public");
  target->set_version(IKxsSnmpTarget::VERSION_2C);
  target->set_max_msg_size(max_size);
  return target;
}

// A table walk's answer: descriptions, numbers, counters and identifiers.
IKxcAsnValue* response_value(int i) {
  // Sixty bindings give fifteen of each kind, so the decoding runs meet an even mix.
  switch (i % 4) {
    case 0: {
      IKxcAsnValue* v = kxc_create_asn_value(KXC_ASN_OCTET_STRING);
      std::string text = "Printer tray " + std::to_string(i) + " (A4, 250 sheets)";
      v->set_octets(reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
      return v;
    }
    case 1:
      return kxc_create_asn_value_int32(i * 1000, KXC_ASN_INTEGER);
    case 2: {
      IKxcAsnValue* v = kxc_create_asn_value(KXC_ASN_COUNTER);
      // Above the signed 32-bit range, so BER needs a leading zero byte and the value takes five
      // content bytes.
      v->set_uint32(4000000000u - static_cast<unsigned>(i));
      return v;
    }
    default:
      return kxc_create_asn_value_from_text("1.3.6.1.2.1.25.3.1.5", KXC_ASN_OBJECT_ID);
  }
}

std::vector<unsigned char> make_response() {
  CKxcAutoPtr<IKxsPdu> pdu(kxs_create_pdu());
  pdu->set_type(IKxsPdu::TYPE_RESPONSE);
  pdu->set_request_id(12345);
  for (int i = 0; i < kResponseBindings; ++i) {
    pdu->add_var_bind(kxc_create_asn_object_id_from_text(get_oid(i).c_str()), response_value(i));
  }
  // A larger limit than kMaxMessage, since the bindings alone exceed 1472 bytes: 15 bytes each for
  // wrapper and identifier make 900, and the values add over 800.
  CKxcAutoPtr<CKxsSnmpCTarget> target(make_target(65507));
  CKxcAutoPtr<IKxsRawPacket> raw(kxs_create_raw_packet());
  if (kxs_get_translator()->encode(pdu.get(), target.get(), raw.get(), nullptr) != KXC_OK)
    std::abort();
  // The message is the stretch of get_remaining() bytes from get_position(). It is copied out
  // because raw is destroyed on return.
  return std::vector<unsigned char>(raw->get_position(),
                                    raw->get_position() + raw->get_remaining());
}

// The engine without configuration files or MIBs, as the library runs it.
struct NetSnmp {
  NetSnmp() {
    // This and the three switches below must come before init_snmp, which would otherwise load
    // MIBs and configuration files.
    setenv("MIBS", "", 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    init_snmp("ganlet-bench");
    // Fills the session with defaults, so version and community have to be set after it.
    snmp_sess_init(&session);
    session.version = SNMP_VERSION_2c;
    session.community = reinterpret_cast<u_char*>(const_cast<char*>("public"));
    // The length of "public" without its terminating zero.
    session.community_len = 6;
  }
  netsnmp_session session{};
};

NetSnmp& net_snmp() {
  // Built on first use and only once, as init_snmp sets up state for the whole process.
  static NetSnmp instance;
  return instance;
}

netsnmp_pdu* make_net_snmp_get() {
  // Called only for its effect: the library must be initialised before the PDU is made.
  net_snmp();
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
  // The same id that the translator's request is given, as it is part of the compared bytes.
  pdu->reqid = 12345;
  pdu->version = SNMP_VERSION_2c;  // what snmp_send would copy from the session
  for (int i = 0; i < kGetBindings; ++i) {
    oid name[MAX_OID_LEN];
    // read_objid takes the array's capacity here and returns the number of parts in it, so it is
    // set anew for each name.
    size_t length = MAX_OID_LEN;
    if (read_objid(get_oid(i).c_str(), name, &length) == 0) std::abort();
    snmp_add_null_var(pdu, name, length);
  }
  return pdu;
}

// The two encoders must agree on the bytes, or the race is not fair.
bool same_get_encoding(IKxsPdu* pdu, IKxsSnmpTarget* target) {
  CKxcAutoPtr<IKxsRawPacket> raw(kxs_create_raw_packet());
  if (kxs_get_translator()->encode(pdu, target, raw.get(), nullptr) != KXC_OK) return false;
  netsnmp_pdu* theirs = make_net_snmp_get();
  size_t length = kMaxMessage;
  auto* packet = static_cast<u_char*>(malloc(length));
  size_t offset = 0;
  // snmp_build fills the buffer from its end and counts the bytes in offset, so the message starts
  // at packet + length - offset: with 1472 and an offset of 500, at byte 972. It may also enlarge
  // the buffer, which is why packet and length go in by address.
  bool same = snmp_build(&packet, &length, &offset, &net_snmp().session, theirs) == 0 &&
              offset == raw->get_remaining() &&
              std::memcmp(packet + length - offset, raw->get_position(), offset) == 0;
  free(packet);
  snmp_free_pdu(theirs);
  return same;
}

void BM_EncodeGet20_Ours(benchmark::State& state) {
  CKxcAutoPtr<IKxsPdu> pdu(make_request(kGetBindings));
  pdu->set_request_id(12345);
  CKxcAutoPtr<CKxsSnmpCTarget> target(make_target(kMaxMessage));
  IKxsSnmpTranslator* translator = kxs_get_translator();
  // Checked once before the loop, so the comparison costs no measured time.
  if (!same_get_encoding(pdu.get(), target.get())) {
    state.SkipWithError("net-snmp encodes other bytes");
    return;
  }
  for (auto _ : state) {
    CKxcAutoPtr<IKxsRawPacket> raw(kxs_create_raw_packet());
    int written = 0;
    if (translator->encode(pdu.get(), target.get(), raw.get(), &written) != KXC_OK) {
      state.SkipWithError("encode failed");
      break;
    }
    benchmark::DoNotOptimize(raw->get_position());
  }
}
BENCHMARK(BM_EncodeGet20_Ours);

// Like ours, each message gets a buffer of the maximum size of its own.
void BM_EncodeGet20_NetSnmp(benchmark::State& state) {
  NetSnmp& snmp = net_snmp();
  netsnmp_pdu* pdu = make_net_snmp_get();
  for (auto _ : state) {
    size_t length = kMaxMessage;
    auto* packet = static_cast<u_char*>(malloc(length));
    size_t offset = 0;
    int rc = snmp_build(&packet, &length, &offset, &snmp.session, pdu);
    benchmark::DoNotOptimize(packet);
    // Freed before rc is looked at, so the error path leaves no buffer behind.
    free(packet);
    if (rc != 0) {
      state.SkipWithError(snmp_api_errstring(snmp_errno));
      break;
    }
  }
  snmp_free_pdu(pdu);
}
BENCHMARK(BM_EncodeGet20_NetSnmp);

// Into a new packet, so every object is made anew.
void BM_DecodeResponse60_Ours(benchmark::State& state) {
  std::vector<unsigned char> bytes = make_response();
  IKxsSnmpTranslator* translator = kxs_get_translator();
  for (auto _ : state) {
    CKxcAutoPtr<IKxsRawPacket> raw(kxs_create_raw_packet());
    // The packet only borrows the bytes, so the vector must outlive the loop and one copy serves
    // all iterations.
    raw->attach(bytes.data(), static_cast<unsigned>(bytes.size()), IKxsRawPacket::MODE_NOT_OWNED);
    CKxcAutoPtr<IKxsSnmpPacket> packet(kxs_create_snmp_packet());
    if (translator->decode(raw.get(), packet.get(), IKxsSnmpTarget::KIND_COMMUNITY) != KXC_OK) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(packet->get_pdu());
  }
}
BENCHMARK(BM_DecodeResponse60_Ours);

// As the request session does it: into the request, whose bindings hold
// NULLs. Requests are readied in batches, outside the measured time.
void BM_DecodeResponse60_OursIntoRequest(benchmark::State& state) {
  // Pausing the timer has a cost of its own, and a batch spreads it over 64 decodes.
  constexpr int kBatch = 64;
  std::vector<unsigned char> bytes = make_response();
  IKxsSnmpTranslator* translator = kxs_get_translator();
  std::vector<CKxcAutoPtr<IKxsPdu>> requests;
  for (int i = 0; i < kBatch; ++i) requests.emplace_back(make_request(kResponseBindings));
  CKxcAutoPtr<CKxsSnmpCTarget> target(make_target(kMaxMessage));
  // Starts at the end of a batch, so the first iteration readies the requests.
  int next = kBatch;
  for (auto _ : state) {
    if (next == kBatch) {
      state.PauseTiming();
      // Each decode has put the response's values into the bindings; setting NULLs again gives the
      // next one a request as it was sent.
      for (auto& request : requests) {
        IKxsVarBindList* list = request->get_var_bind_list();
        for (unsigned i = 0; i < list->count(); ++i)
          list->get_at(i)->set_value(kxc_create_asn_value(KXC_ASN_NULL));
      }
      next = 0;
      state.ResumeTiming();
    }
    IKxsPdu* request = requests[next++].get();
    CKxcAutoPtr<IKxsRawPacket> raw(kxs_create_raw_packet());
    raw->attach(bytes.data(), static_cast<unsigned>(bytes.size()), IKxsRawPacket::MODE_NOT_OWNED);
    if (translator->decode(raw.get(), request, target.get(), IKxsSnmpTarget::KIND_NONE) != KXC_OK) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(request);
  }
}
BENCHMARK(BM_DecodeResponse60_OursIntoRequest);

// Into a PDU that holds the objects of the same answer: nothing is made.
void BM_DecodeResponse60_OursReusingAll(benchmark::State& state) {
  std::vector<unsigned char> bytes = make_response();
  IKxsSnmpTranslator* translator = kxs_get_translator();
  // Empty at first, so only the first iteration has to make the objects and the later ones find
  // them in place.
  CKxcAutoPtr<IKxsPdu> pdu(kxs_create_pdu());
  CKxcAutoPtr<CKxsSnmpCTarget> target(make_target(kMaxMessage));
  for (auto _ : state) {
    CKxcAutoPtr<IKxsRawPacket> raw(kxs_create_raw_packet());
    raw->attach(bytes.data(), static_cast<unsigned>(bytes.size()), IKxsRawPacket::MODE_NOT_OWNED);
    if (translator->decode(raw.get(), pdu.get(), target.get(), IKxsSnmpTarget::KIND_NONE) !=
        KXC_OK) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(pdu.get());
  }
}
BENCHMARK(BM_DecodeResponse60_OursReusingAll);

void BM_DecodeResponse60_NetSnmp(benchmark::State& state) {
  NetSnmp& snmp = net_snmp();
  std::vector<unsigned char> bytes = make_response();
  for (auto _ : state) {
    // What the engine does with every datagram it receives.
    auto* pdu = static_cast<netsnmp_pdu*>(calloc(1, sizeof(netsnmp_pdu)));
    if (snmp_parse(nullptr, &snmp.session, pdu, bytes.data(), bytes.size()) != 0) {
      snmp_free_pdu(pdu);
      state.SkipWithError("snmp_parse failed");
      break;
    }
    benchmark::DoNotOptimize(pdu->variables);
    // Freeing belongs to the measured work, just as the translator's packets are destroyed at the
    // end of each iteration.
    snmp_free_pdu(pdu);
  }
}
BENCHMARK(BM_DecodeResponse60_NetSnmp);

}  // namespace
