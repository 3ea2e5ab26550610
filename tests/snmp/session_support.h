// Helpers of the request-session, get-object and walk tests: targets on
// loopback, requests, what came back, and scripts for the UDP responder.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Snmp/kxs_request_session.h"
#include "kxc_network_address.h"
#include "snmp/snmp_support.h"
#include "support/snmp_wire.h"
#include "support/snmpd_fixture.h"
#include "support/udp_responder.h"

namespace snmp_test {

using Session = CKxcAutoPtr<IKxsSnmpRequestSession>;
using Address = CKxcAutoPtr<IKxcNetworkAddress>;
using Reply = testsupport::UdpResponder::Reply;
using Replies = std::vector<Reply>;
namespace wire = testsupport::wire;

inline Session dispatcher() {
  int err = 1;
  Session made(kxs_create_request_session(&err));
  EXPECT_EQ(err, KXC_OK);
  return made;
}

inline Address address(const std::string& host, unsigned short port) {
  int err = 1;
  Address made(kxc_create_network_address_from_text(host.c_str(), port, &err));
  EXPECT_EQ(err, KXC_OK) << host;
  return made;
}

// A community target of that version with its address.
inline CTarget target_at(const std::string& host, unsigned short port,
                         const char* community = "public", int version = 0, int timeout = 1000,
                         unsigned retries = 0, unsigned max_size = 1400) {
  CTarget made = community_target(community, version, max_size);
  made->set_timeout(timeout);
  made->set_retries(retries);
  EXPECT_EQ(made->set_address(address(host, port).get()), KXC_OK);
  return made;
}

// A request of that type with a NULL value for each identifier.
inline Pdu request(const std::vector<std::string>& oids, int type = IKxsPdu::TYPE_GET) {
  Pdu made = pdu(type);
  for (const std::string& o : oids) add(made.get(), o.c_str());
  return made;
}

// The text of each binding's identifier, or of its value.
inline std::vector<std::string> texts_of(const IKxsPdu* p, bool values) {
  std::vector<std::string> texts;
  IKxsVarBindList* list = p->get_var_bind_list();
  for (unsigned i = 0; list != nullptr && i < list->count(); ++i) {
    IKxsVarBind* b = list->get_at(i);
    texts.push_back(values ? text_of(b->get_value()) : text_of(b->get_oid()));
  }
  return texts;
}

inline std::vector<std::string> oids_of(const IKxsPdu* p) { return texts_of(p, false); }
inline std::vector<std::string> values_of(const IKxsPdu* p) { return texts_of(p, true); }

// The identifiers of a table column, rows first to last.
inline std::vector<std::string> column(int col, int first, int last) {
  std::vector<std::string> oids;
  for (int row = first; row <= last; ++row) oids.push_back(testsupport::agent_cell(col, row));
  return oids;
}

// The requests the responder received, decoded.
inline std::vector<wire::Message> requests_of(const testsupport::UdpResponder& responder) {
  std::vector<wire::Message> out;
  for (const auto& r : responder.received()) {
    auto m = wire::decode(r.bytes);
    EXPECT_TRUE(m) << "undecodable request";
    if (m) out.push_back(*m);
  }
  return out;
}

// The usual answer to a request's bytes, changed by `edit` before encoding.
template <class Edit>
std::string answer_to(const std::string& request_bytes, Edit edit) {
  auto m = wire::decode(request_bytes);
  if (!m) return "";
  wire::Message a = wire::answer(*m);
  edit(a);
  return wire::encode(a);
}

inline std::string answer_to(const std::string& request_bytes) {
  return answer_to(request_bytes, [](wire::Message&) {});
}

}  // namespace snmp_test
