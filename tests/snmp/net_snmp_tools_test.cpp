// Messages of net-snmp's own tools (snmpget, snmpset, snmpbulkget,
// snmptrap), received on a UDP socket of the test on loopback: each decodes
// and encodes again to the same bytes, and the tools accept our answers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "snmp_support.h"
#include "support/command.h"
#include "support/temp_dir.h"

namespace {

using namespace snmp_test;

// A datagram socket on 127.0.0.1 and a port the system chose.
class Listener {
 public:
  // When socket or bind fails, port_ stays 0, which no bound socket reports, so the tests check
  // the port before they start a tool. Binding with port 0 lets the system choose a free one, and
  // getsockname then reads back which it was.
  Listener() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
  }
  // 0 means that the socket could not be set up.
  unsigned short port() const { return port_; }

  // The next datagram within the time, with its sender; empty when none came.
  Bytes receive(int timeout_ms) {
    // poll gives 0 on a timeout and -1 on an error; both end as an empty result.
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1) return {};
    // Larger than the biggest UDP datagram, so recvfrom cannot cut a message short. The buffer
    // shrinks to the received length afterwards, and a failed recvfrom leaves it empty as well.
    Bytes buffer(65536);
    socklen_t length = sizeof sender_;
    ssize_t n = recvfrom(fd_, buffer.data(), buffer.size(), 0,
                         reinterpret_cast<sockaddr*>(&sender_), &length);
    buffer.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return buffer;
  }
  // Sends to whoever sent the last received datagram, so receive must have succeeded before.
  void reply(const Bytes& bytes) {
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&sender_),
           sizeof sender_);
  }

 private:
  int fd_ = -1;
  unsigned short port_ = 0;
  sockaddr_in sender_{};
};

// One run of a tool of Debian's snmp package, without configuration, MIBs
// or persistent files of the user or the system.
class Tool {
 public:
  explicit Tool(const std::vector<std::string>& args) {
    // A constructor cannot use the ASSERT macros, so the failure is recorded and pid_ stays -1.
    // finish then returns -1 at once, without waiting.
    if (testsupport::find_program(args[0]).empty()) {
      ADD_FAILURE() << args[0] << " is missing (Debian package snmp)";
      return;
    }
    int out = open(dir_.file("output").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = testsupport::spawn(args,
                              {"MIBS=", "SNMPCONFPATH=" + dir_.path(), "HOME=" + dir_.path(),
                               "SNMP_PERSISTENT_DIR=" + dir_.path()},
                              out);
    // Closes this process's descriptor only; output() reads the file by its name.
    if (out >= 0) close(out);
  }
  // Stops a tool that a failed assertion left running. The body runs before dir_ is destroyed, so
  // the directory outlives the process that writes into it.
  ~Tool() { finish(0); }

  // Waits up to wait_ms for the tool to end (then ends it): its exit status,
  // or -1 when it had to be stopped.
  int finish(int wait_ms) {
    // No child was started, or an earlier call has already collected it. The stored status is
    // returned, so a second call and the destructor never wait for a process id that is no longer
    // ours.
    if (pid_ <= 0) return status_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    // With a wait of 0 the deadline has already passed, so the loop is skipped and the tool is
    // stopped directly, even if it has just ended by itself.
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // A tool killed by a signal has no exit status and counts as -1, like one that had to be
        // stopped.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    testsupport::stop_child(pid_);
    pid_ = -1;
    return status_ = -1;
  }
  std::string output() const { return testsupport::read_file(dir_.file("output")); }

 private:
  testsupport::TempDir dir_;
  pid_t pid_ = -1;
  int status_ = -1;
};

std::string agent(const Listener& l) { return "127.0.0.1:" + std::to_string(l.port()); }

// Decodes the bytes into a new packet and encodes that again.
Packet decode_and_check_reencoding(const Bytes& bytes) {
  Packet packet = new_packet();
  EXPECT_EQ(decode(bytes, packet.get()), KXC_OK) << hex_of(bytes);
  if (packet->get_target() == nullptr) return packet;
  // 65507 is the largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of UDP
  // header. With it the target's size limit does not stand in the way of a message that arrived in
  // one datagram.
  packet->get_target()->set_max_msg_size(65507);
  Raw raw(kxs_create_raw_packet());
  EXPECT_EQ(kxs_get_translator()->encode(packet.get(), raw.get(), nullptr), KXC_OK);
  // Compared as hex text, so that a mismatch prints both messages readably.
  EXPECT_EQ(hex_of(message_of(raw.get())), hex_of(bytes));
  return packet;
}

std::string community_of(IKxsSnmpPacket* packet) {
  void* part = nullptr;
  packet->get_target()->query_interface(KXS_IID_SNMP_C_TARGET, &part);
  const char* c = part == nullptr ? nullptr : static_cast<IKxsSnmpCTarget*>(part)->get_community();
  return c == nullptr ? "<none>" : c;
}

// A PDU without a list gives an empty vector, so a comparison with expected identifiers fails
// instead of crashing.
std::vector<std::string> oids_of(IKxsPdu* pdu) {
  std::vector<std::string> texts;
  IKxsVarBindList* list = pdu->get_var_bind_list();
  for (unsigned i = 0; list != nullptr && i < list->count(); ++i) {
    texts.push_back(text_of(list->get_at(i)->get_oid()));
  }
  return texts;
}

// The answer to a request: its bindings with these values.
Bytes answer(IKxsSnmpPacket* request, std::vector<Value> values) {
  IKxsPdu* pdu = request->get_pdu();
  pdu->set_type(IKxsPdu::TYPE_RESPONSE);
  for (unsigned i = 0; i < values.size(); ++i)
    pdu->get_var_bind_list()->get_at(i)->set_value(values[i].detach());
  Raw raw(kxs_create_raw_packet());
  EXPECT_EQ(kxs_get_translator()->encode(request, raw.get(), nullptr), KXC_OK);
  return message_of(raw.get());
}

TEST(NetSnmpTools, SnmpgetRequestsAndOurAnswer) {
  Listener listener;
  ASSERT_NE(listener.port(), 0);
  // "-r 0" forbids retries, so exactly one request arrives, and "-t 5" gives us five seconds to
  // answer. "-On" prints identifiers as numbers with a leading dot, the form searched for in the
  // output below.
  Tool get({"snmpget", "-v1", "-c", "public", "-r", "0", "-t", "5", "-On", agent(listener),
            "1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.5.0"});
  Bytes request = listener.receive(10000);
  ASSERT_FALSE(request.empty());
  Packet packet = decode_and_check_reencoding(request);
  ASSERT_NE(packet->get_pdu(), nullptr);
  EXPECT_EQ(packet->get_pdu()->get_type(), IKxsPdu::TYPE_GET);
  // The version field on the wire is one less than the name suggests: 0 for version 1, and 1 for
  // version 2c.
  EXPECT_EQ(packet->get_target()->get_version(), 0);
  EXPECT_EQ(community_of(packet.get()), "public");
  EXPECT_EQ(oids_of(packet->get_pdu()),
            (std::vector<std::string>{"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.5.0"}));

  std::vector<Value> values;
  values.push_back(octets(KXC_ASN_OCTET_STRING, "Norvoteka laser printer"));
  values.push_back(octets(KXC_ASN_OCTET_STRING, "lp-7"));
  listener.reply(answer(packet.get(), std::move(values)));
  // Waiting for the end comes first, since the output file is complete only then. The exit status
  // 0 shows that the tool accepted the answer.
  EXPECT_EQ(get.finish(10000), 0) << get.output();
  std::string out = get.output();
  EXPECT_NE(out.find(".1.3.6.1.2.1.1.1.0 = STRING: \"Norvoteka laser printer\""), std::string::npos)
      << out;
  EXPECT_NE(out.find(".1.3.6.1.2.1.1.5.0 = STRING: \"lp-7\""), std::string::npos) << out;
}

TEST(NetSnmpTools, SnmpsetOfEveryTypeAndOurEcho) {
  Listener listener;
  ASSERT_NE(listener.port(), 0);
  // After the agent come eight triples of identifier, type letter and value. The letters "s" and
  // "x" both give octet strings, one from text and one from hex digits, while "U" is a 64-bit
  // number that the tool wraps in an Opaque.
  Tool set({"snmpset",
            "-v2c",
            "-c",
            "private",
            "-r",
            "0",
            "-t",
            "5",
            "-On",
            agent(listener),
            "1.3.6.1.4.1.32473.1.1.0",
            "i",
            "-70000",
            "1.3.6.1.4.1.32473.1.2.0",
            "s",
            "tray 2",
            "1.3.6.1.4.1.32473.1.3.0",
            "o",
            "1.3.6.1.4.1.32473.99.1",
            "1.3.6.1.4.1.32473.1.4.0",
            "a",
            "192.0.2.7",
            "1.3.6.1.4.1.32473.1.5.0",
            "u",
            "4294967295",
            "1.3.6.1.4.1.32473.1.6.0",
            "t",
            "123456",
            "1.3.6.1.4.1.32473.1.7.0",
            "x",
            "00FF10",
            "1.3.6.1.4.1.32473.1.8.0",
            "U",
            "18446744073709551615"});
  Bytes request = listener.receive(10000);
  ASSERT_FALSE(request.empty());
  Packet packet = decode_and_check_reencoding(request);
  ASSERT_NE(packet->get_pdu(), nullptr);
  IKxsPdu* pdu = packet->get_pdu();
  EXPECT_EQ(pdu->get_type(), IKxsPdu::TYPE_SET);
  EXPECT_EQ(packet->get_target()->get_version(), 1);
  EXPECT_EQ(community_of(packet.get()), "private");
  IKxsVarBindList* list = pdu->get_var_bind_list();
  ASSERT_EQ(list->count(), 8u);
  // In the order of the triples on the command line.
  const int types[] = {KXC_ASN_INTEGER,      KXC_ASN_OCTET_STRING, KXC_ASN_OBJECT_ID,
                       KXC_ASN_IP_ADDRESS,   KXC_ASN_UNSIGNED,     KXC_ASN_TIME_TICKS,
                       KXC_ASN_OCTET_STRING, KXC_ASN_OPAQUE};
  for (unsigned i = 0; i < 8; ++i)
    EXPECT_EQ(list->get_at(i)->get_value()->get_type(), types[i]) << i;
  // -70000 does not fit in 16 bits, so its encoding needs three content bytes.
  EXPECT_EQ(list->get_at(0)->get_value()->get_int32(), -70000);
  EXPECT_EQ(bytes_of(list->get_at(1)->get_value()), "tray 2");
  EXPECT_EQ(text_of(list->get_at(2)->get_value()), "1.3.6.1.4.1.32473.99.1");
  EXPECT_EQ(text_of(list->get_at(3)->get_value()), "192.0.2.7");
  // The largest 32-bit value has its top bit set, so BER puts a zero byte in front to keep it from
  // reading as negative.
  EXPECT_EQ(list->get_at(4)->get_value()->get_uint32(), 4294967295u);
  EXPECT_EQ(list->get_at(5)->get_value()->get_uint32(), 123456u);
  // The length is given because the first byte is zero and would otherwise end the string.
  EXPECT_EQ(bytes_of(list->get_at(6)->get_value()), std::string("\x00\xFF\x10", 3));

  // Only the type changes, so the answer repeats every binding and the error fields of the
  // request.
  pdu->set_type(IKxsPdu::TYPE_RESPONSE);
  Raw raw(kxs_create_raw_packet());
  ASSERT_EQ(kxs_get_translator()->encode(packet.get(), raw.get(), nullptr), KXC_OK);
  listener.reply(message_of(raw.get()));
  EXPECT_EQ(set.finish(10000), 0) << set.output();
  std::string out = set.output();
  EXPECT_NE(out.find(".1.3.6.1.4.1.32473.1.1.0 = INTEGER: -70000"), std::string::npos) << out;
  EXPECT_NE(out.find(".1.3.6.1.4.1.32473.1.4.0 = IpAddress: 192.0.2.7"), std::string::npos) << out;
  // Unsigned32 and Gauge32 share one tag, so the tool prints the "u" value as Gauge32.
  EXPECT_NE(out.find(".1.3.6.1.4.1.32473.1.5.0 = Gauge32: 4294967295"), std::string::npos) << out;
}

TEST(NetSnmpTools, SnmpbulkgetCarriesRepetitionsInTheHeader) {
  Listener listener;
  ASSERT_NE(listener.port(), 0);
  Tool bulk({"snmpbulkget", "-v2c", "-c", "public", "-r", "0", "-t", "1", "-Cn1", "-Cr12", "-On",
             agent(listener), "1.3.6.1.2.1.1.3", "1.3.6.1.2.1.2.2.1.2"});
  Bytes request = listener.receive(10000);
  ASSERT_FALSE(request.empty());
  Packet packet = decode_and_check_reencoding(request);
  ASSERT_NE(packet->get_pdu(), nullptr);
  EXPECT_EQ(packet->get_pdu()->get_type(), IKxsPdu::TYPE_GET_BULK);
  EXPECT_EQ(packet->get_pdu()->get_error_status(), 1);  // non-repeaters
  EXPECT_EQ(packet->get_pdu()->get_error_index(), 12);  // max-repetitions
  // No answer was sent, so the tool is still waiting or has given up; its exit status says nothing
  // and is not checked.
  bulk.finish(0);
}

TEST(NetSnmpTools, SnmptrapVersionOneTrapsAndVersionTwoRefusal) {
  struct Row {
    // In the order snmptrap expects: enterprise, agent address, generic trap, specific trap,
    // uptime, then the binding. The time stamp check below reads the uptime as args[4].
    std::vector<std::string> args;  // after the agent
    const char* trap_oid;
  };
  // In the first row the generic number 6 means an enterprise-specific trap, so the identifier is
  // the enterprise, a 0 and the specific number: 1.3.6.1.4.1.9 with 17 gives 1.3.6.1.4.1.9.0.17.
  const Row rows[] = {
      {{"1.3.6.1.4.1.9", "0.0.0.0", "6", "17", "1234", "1.3.6.1.4.1.9.2.1", "i", "42"},
       "1.3.6.1.4.1.9.0.17"},
      {{"1.3.6.1.6.3.1.1.5", "0.0.0.0", "2", "0", "99", "1.3.6.1.2.1.2.2.1.1.3", "i", "3"},
       "1.3.6.1.6.3.1.1.5.0.3"},
  };
  for (const Row& row : rows) {
    // A new socket for each row, so that no datagram of the row before can be taken for this
    // one's.
    Listener listener;
    ASSERT_NE(listener.port(), 0);
    std::vector<std::string> args = {"snmptrap", "-v", "1", "-c", "public", agent(listener)};
    args.insert(args.end(), row.args.begin(), row.args.end());
    Tool trap(args);
    Bytes message = listener.receive(10000);
    ASSERT_FALSE(message.empty()) << row.trap_oid;
    Packet packet = decode_and_check_reencoding(message);
    ASSERT_NE(packet->get_pdu(), nullptr);
    IKxsPdu* pdu = packet->get_pdu();
    EXPECT_EQ(pdu->get_type(), IKxsPdu::TYPE_TRAP);
    ASSERT_NE(pdu->get_trap_oid(), nullptr);
    EXPECT_EQ(text_of(pdu->get_trap_oid()), row.trap_oid);
    EXPECT_EQ(pdu->get_time_stamp()->get_uint32(), static_cast<unsigned>(std::stoul(row.args[4])));
    // A version 1 trap carries time and trap numbers in fields of its own, so only the row's
    // binding is in the list.
    EXPECT_EQ(oids_of(pdu).size(), 1u);
    // Nothing answers a trap, so the tool ends without a reply.
    EXPECT_EQ(trap.finish(10000), 0) << trap.output();
  }

  Listener listener;
  Tool v2({"snmptrap", "-v", "2c", "-c", "public", agent(listener), "55", "1.3.6.1.6.3.1.1.5.1"});
  Bytes message = listener.receive(10000);
  ASSERT_FALSE(message.empty());
  // 0x30 is the BER tag of a SEQUENCE, with which an SNMP message begins; what the decoder refuses
  // next is thus a real message.
  ASSERT_EQ(message[0], 0x30);
  Packet packet = new_packet();
  EXPECT_EQ(decode(message, packet.get()), KXC_E_NOT_SUPPORTED);
  // The target is filled in although the PDU is refused, so a caller can still see which version
  // was sent.
  EXPECT_EQ(packet->get_target()->get_version(), 1);
  EXPECT_EQ(v2.finish(10000), 0) << v2.output();
}

}  // namespace
