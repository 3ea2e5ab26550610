// The printer lab on its own network: what its printers answer over SNMP
// (versions 1, 2c and 3), what their 9100 port keeps and how they restart
// after an update file, their faults, that labs do not meet, and that
// nothing of a lab outlives it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "support/lab/lab.h"
#include "support/lab/process.h"
#include "support/netns.h"
#include "support/snmp_wire.h"
#include "support/temp_dir.h"

namespace {

using namespace testsupport::lab;
using Clock = std::chrono::steady_clock;

// Strips newlines and blanks from the end only; those at the front stay. The test for an empty
// string comes first because back() must not be called on one, so output of nothing but newlines
// becomes "".
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// One net-snmp tool run inside the lab; its output without the final newline.
std::string tool(const Lab& lab, std::vector<std::string> args, int* status = nullptr) {
  std::string out;
  // The exit status reaches the caller only on request. get() and the walks leave it out and judge
  // by the text, so a tool that failed shows there as a wrong value.
  int s = lab.run_tool(args, &out);
  if (status != nullptr) *status = s;
  return trim(out);
}

// snmpget of one value, printed bare (-Oqv), identifiers numeric (-On).
std::string get(const Lab& lab, std::vector<std::string> options, const std::string& oid) {
  // The options follow these defaults and end with the printer's address, since snmpget wants the
  // address before the identifier. A -t among them comes later on the command line and so replaces
  // the 3 seconds here: the slow printer in FaultsOnRequest is read with -t 10.
  std::vector<std::string> args = {"snmpget", "-Oqvn", "-t", "3", "-r", "1"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(oid);
  return tool(lab, args);
}

// Whether the printer answers a v2c GET within 300 ms.
bool answers(const Lab& lab, const std::string& address) {
  int status = 0;
  // With no retry a silent printer costs 0.3 s and no more. The community is fixed, so a printer
  // whose read community is no longer "public" counts as not answering; the first test relies on
  // that after its update.
  tool(lab, {"snmpget", "-v2c", "-c", "public", "-t", "0.3", "-r", "0", address, kSysDescr},
       &status);
  return status == 0;
}

// Accepts numeric addresses only, so no name lookup takes place. A scope such as the one in
// fe80::11%lab0 is looked up among the interfaces of the current network, so this has to run
// inside the lab. When it fails, the result is all zero and *len keeps the caller's value, which
// is why connect_9100 starts it at 0.
sockaddr_storage tcp_address(const std::string& host, int port, socklen_t* len) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* ai = nullptr;
  sockaddr_storage out{};
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &ai) == 0) {
    std::memcpy(&out, ai->ai_addr, ai->ai_addrlen);
    *len = ai->ai_addrlen;
    freeaddrinfo(ai);
  }
  return out;
}

// Connects to host:9100 from inside the lab; -1 with errno on failure. A
// nonblocking socket gets a small send buffer: what a printer leaves unread
// soon fills it.
int connect_9100(const Lab& lab, const std::string& host, bool nonblocking = false) {
  // Must cover the address lookup, socket() and connect(). A socket belongs to the network it was
  // created in, so the returned descriptor goes on working for callers that are outside the lab.
  InLab in(lab);
  if (!in.ok()) return -1;
  socklen_t len = 0;
  sockaddr_storage a = tcp_address(host, 9100, &len);
  int fd = socket(a.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Ten seconds bound a blocking send and receive, and on Linux the send time-out bounds connect()
  // as well. A printer that hangs then fails its test instead of blocking the whole run.
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (nonblocking) {
    int size = 65536;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    // close() may overwrite errno, and the tests compare it with ECONNREFUSED.
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  // Set only after connect(), which therefore still blocks and gives a final result. From here on
  // a send into a full buffer returns at once instead of waiting.
  if (nonblocking) fcntl(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

// Sends `bytes` and closes our side; true when all was sent and the printer
// closed its side in turn.
bool send_job(const Lab& lab, const std::string& host, const std::string& bytes) {
  int fd = connect_9100(lab, host);
  if (fd < 0) return false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // send() may take only part of the bytes, so the loop goes on from `at`. MSG_NOSIGNAL turns a
    // connection the printer has reset into an error return; without it SIGPIPE would kill the
    // test program.
    ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  // Closes only our sending half: the printer sees the end of the job while we can still read. The
  // recv() below returns 0 only for an orderly close. A reset or the time-out gives -1 and a byte
  // from the printer gives 1, and each of these makes the result false.
  shutdown(fd, SHUT_WR);
  char c;
  bool closed = recv(fd, &c, 1, 0) == 0;
  close(fd);
  return at == bytes.size() && closed;
}

// Builds a job in the shape of an update file: a PJL header naming the module kind and its
// version, the download line, a binary body and the closing escape sequence. With `download` false
// only that one line is missing, and the printer must then keep the job without restarting.
std::string update_file(const std::string& kind, const std::string& version, bool download = true) {
  std::string f = "\x1b%-12345X@PJL\r\n@PJL COMMENT VERSION:" + kind + "=" + version + "\r\n";
  if (download) f += "@PJL ENTER LANGUAGE=DOWNLOAD\r\nVK4410 \r\n";
  // Added with push_back because appending the literal "\0" would add nothing. The zero byte also
  // shows whether the job is cut short somewhere by being handled as a C string.
  f.push_back('\0');
  // The values run 0, 7, 14 up to 245, then 1, 8 and so on, and repeat after 251 bytes. As 251 is
  // prime, the pattern does not line up with the usual buffer sizes, so a lost, doubled or swapped
  // block changes the bytes and the comparison fails.
  for (int i = 0; i < 300000; ++i) f.push_back(static_cast<char>(i * 7 % 251));
  return f + "\x1b%-12345X";
}

// One printer goes through all the steps, so their order matters: the reads need the name and
// community it started with, the SETs are counted before anything is changed, and the changes to
// the running printer come last.
TEST(Lab, APrinterAnswersEveryVersionWithTheValuesOfItsSpec) {
  REQUIRE_PRIVATE_NETNS();
  PrinterSpec p;
  p.serials = {"A1", "B2"};
  // One user for each security level, and both privacy protocols. Only alice has the final true,
  // which lets her write; bob and dave may read, and carol keeps the defaults, which the reads
  // below use without any pass phrase.
  p.users = {{"carol"},
             {"bob", UsmUser::Level::auth, UsmUser::Auth::md5, "bobs-secret"},
             {"alice", UsmUser::Level::priv, UsmUser::Auth::sha, "alices-key", UsmUser::Priv::aes,
              "alices-priv", true},
             {"dave", UsmUser::Level::priv, UsmUser::Auth::md5, "daves-key", UsmUser::Priv::des,
              "daves-priv"}};
  // The job is here for its cancel object. Its ID becomes the end of that object's identifier: the
  // length 3, then the character codes 65, 66 and 67.
  p.jobs = {JobRow{.index = 1, .id = "ABC"}};
  Lab lab;
  std::string error;
  ASSERT_TRUE(lab.start({{p}}, &error)) << error;
  const PrinterAddresses& a = lab.address(0);
  EXPECT_EQ(a.ipv4, "192.0.2.11");
  EXPECT_EQ(a.ipv6, "fd6c:6162::11");
  EXPECT_EQ(a.link_local, "fe80::11%lab0");
  const std::string descr = "\"Vask 4410qe MFP (NIC 02.10.04, ESS 01.30.00, IOT 01.00.07)\"";

  // The rows vary version, security level and transport together, so IPv4, the global IPv6 address
  // and the link-local one are all tried, and reading with the write community too. snmpget prints
  // bytes that are not text in hex, hence "00 00 " in the last row.
  const struct {
    std::vector<std::string> options;
    std::string oid;
    std::string value;
  } reads[] = {
      {{"-v1", "-c", "public", a.ipv4}, kSysDescr, descr},
      {{"-v2c", "-c", "public", "udp6:[" + a.ipv6 + "]"}, kSysName, "\"lab-printer-1\""},
      {{"-v2c", "-c", "private", "udp6:[" + a.link_local + "]:161"},
       kSysObjectId,
       std::string(".") + kModelObjectId},
      {{"-v3", "-l", "noAuthNoPriv", "-u", "carol", a.ipv4},
       kPrtGeneralSerialNumber + std::string(".2"),
       "\"B2\""},
      {{"-v3", "-l", "authNoPriv", "-u", "bob", "-a", "MD5", "-A", "bobs-secret", a.ipv4},
       kHrMemorySize,
       "262144"},
      {{"-v3", "-l", "authPriv", "-u", "alice", "-a", "SHA", "-A", "alices-key", "-x", "AES", "-X",
        "alices-priv", "udp6:[" + a.ipv6 + "]"},
       kSysDescr,
       descr},
      {{"-v3", "-l", "authPriv", "-u", "dave", "-a", "MD5", "-A", "daves-key", "-x", "DES", "-X",
        "daves-priv", a.ipv4},
       "1.3.6.1.2.1.25.3.5.1.2.1",
       "\"00 00 \""},
  };
  for (const auto& r : reads) EXPECT_EQ(get(lab, r.options, r.oid), r.value) << r.options[0];

  int status = 0;
  // -CI keeps snmpwalk to what lies below the given identifier. Without it the tool tries a GET of
  // that identifier itself when the walk finds nothing, which would spoil the empty result that
  // FaultsOnRequest expects.
  EXPECT_EQ(tool(lab, {"snmpwalk", "-Oqn", "-CI", "-v2c", "-c", "public", a.ipv4,
                       kPrtGeneralSerialNumber}),
            ".1.3.6.1.2.1.43.5.1.1.17.1 \"A1\"\n.1.3.6.1.2.1.43.5.1.1.17.2 \"B2\"");
  tool(lab, {"snmpget", "-v2c", "-c", "wrong", "-t", "0.3", "-r", "0", a.ipv4, kSysDescr}, &status);
  EXPECT_NE(status, 0) << "a wrong community gets no answer";

  // The job cancel: only the write community and a read-write user may set it.
  const std::string cancel = std::string(kJobCancel) + ".101.3.65.66.67";
  // Three rows are accepted, and lab.sets(0) must hold exactly three records below, so a refused
  // SET must leave none. bob proves who he is and is still refused, because he is not a read-write
  // user.
  const struct {
    std::vector<std::string> options;
    bool accepted;
  } sets[] = {
      {{"-v2c", "-c", "public"}, false},
      {{"-v1", "-c", "public"}, false},
      {{"-v2c", "-c", "private"}, true},
      {{"-v1", "-c", "private"}, true},
      {{"-v3", "-l", "authNoPriv", "-u", "bob", "-a", "MD5", "-A", "bobs-secret"}, false},
      {{"-v3", "-l", "authPriv", "-u", "alice", "-a", "SHA", "-A", "alices-key", "-x", "AES", "-X",
        "alices-priv"},
       true},
  };
  for (const auto& s : sets) {
    std::vector<std::string> args = {"snmpset", "-t", "3", "-r", "1"};
    args.insert(args.end(), s.options.begin(), s.options.end());
    args.insert(args.end(), {a.ipv4, cancel, "i", "1414"});
    std::string out = tool(lab, args, &status);
    EXPECT_EQ(status == 0, s.accepted) << s.options[2] << ": " << out;
  }
  // Uses the community that was accepted above, so the refusal can come only from the object. It
  // runs before the records are read, so the count of three covers this attempt as well.
  tool(lab, {"snmpset", "-v2c", "-c", "private", a.ipv4, kSysName, "s", "x"}, &status);
  EXPECT_NE(status, 0) << "only writable objects take a SET";
  std::vector<SetRecord> done = lab.sets(0);
  ASSERT_EQ(done.size(), 3u);
  for (const SetRecord& r : done) {
    EXPECT_EQ(r.oid, cancel);
    EXPECT_EQ(r.value, "integer 1414");
  }

  // Values change while the printer runs.
  ASSERT_TRUE(lab.set(0, {kSysName, Value::octets("renamed")}, &error)) << error;
  EXPECT_EQ(get(lab, {"-v2c", "-c", "public", a.ipv4}, kSysName), "\"renamed\"");
  ASSERT_TRUE(lab.remove(0, kSysName, &error)) << error;
  // In version 2c a missing object is no error: the answer carries a special value, which snmpget
  // prints as this text.
  EXPECT_EQ(get(lab, {"-v2c", "-c", "public", a.ipv4}, kSysName),
            "No Such Instance currently exists at this OID");
  // update() takes a whole spec, not a difference: the serial B2 has to disappear along with A1,
  // and the walk must show C3 alone.
  p.serials = {"C3"};
  p.read_community = "other";
  ASSERT_TRUE(lab.update(0, p, &error)) << error;
  EXPECT_EQ(tool(lab, {"snmpwalk", "-Oqn", "-CI", "-v2c", "-c", "other", a.ipv4,
                       kPrtGeneralSerialNumber}),
            ".1.3.6.1.2.1.43.5.1.1.17.1 \"C3\"");
  EXPECT_FALSE(answers(lab, a.ipv4)) << "the old community is gone";
  p.read_community = "two words";
  EXPECT_FALSE(lab.update(0, p, &error));
  EXPECT_EQ(error, "bad read community");
  // p still has the bad community here, yet the error names the printer, so the index is checked
  // before the spec.
  EXPECT_FALSE(lab.update(1, p, &error));
  EXPECT_EQ(error, "no printer \"1\"");
}

// Printers and cases go together by index: 0 restarts slowly enough to be watched, 1 first comes
// back with a zero version, 2 reports a wrong version, 3 keeps the old one and 4 gets a file that
// is no update. All files are sent before the results are checked, so the restarts overlap instead
// of adding up.
TEST(Lab, AFileSentTo9100IsKeptAndTheReportedVersionChangesAfterTheRestart) {
  REQUIRE_PRIVATE_NETNS();
  std::vector<PrinterSpec> printers(5);
  printers[0].after_update.restart_ms = 2000;
  printers[1].after_update.restart_ms = 200;
  // This phase belongs to the restart: restarts_done stays 0 until it is over, and the check of
  // the zero version below depends on that.
  printers[1].after_update.zero_version_ms = 2000;
  printers[2].after_update.restart_ms = 200;
  printers[2].after_update.report = AfterUpdate::Report::wrong_version;
  printers[3].after_update.restart_ms = 200;
  printers[3].after_update.report = AfterUpdate::Report::old_version;
  printers[4].form = DescriptionForm::semicolon;
  Lab lab;
  std::string error;
  ASSERT_TRUE(lab.start({printers}, &error)) << error;
  const struct {
    std::string file;
    std::string description;  // after the restart
  } cases[] = {
      {update_file("RELEASE", "01.40.00"),
       "\"Vask 4410qe MFP (NIC 02.10.04, ESS 01.40.00, IOT 01.00.07)\""},
      {update_file("MCUFIRM", "01.01.00"),
       "\"Vask 4410qe MFP (NIC 02.10.04, ESS 01.30.00, IOT 01.01.00)\""},
      {update_file("NICAPPL", "02.20.00"),
       "\"Vask 4410qe MFP (NIC 99.99.99, ESS 01.30.00, IOT 01.00.07)\""},
      {update_file("RELEASE", "01.40.00"),
       "\"Vask 4410qe MFP (NIC 02.10.04, ESS 01.30.00, IOT 01.00.07)\""},
      {update_file("RELEASE", "01.40.00", false),  // no download line: not an update
       "\"Vask 4410qe MFP; NIC 02.10.04, ESS 01.30.00, IOT 01.00.07\""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Returns only after the printer has closed its side, so the printer has seen the end of the
    // file by the time its state is looked at.
    ASSERT_TRUE(send_job(lab, lab.address(i).ipv4, cases[i].file)) << i;
    if (i == 0) {
      // Restarting: SNMP is silent and 9100 refuses. (Should the machine be
      // so slow that the restart is over before we looked, we saw nothing.)
      auto s = lab.state(0);
      ASSERT_TRUE(s && s->restarting);
      bool snmp = answers(lab, lab.address(0).ipv4);
      int fd = connect_9100(lab, lab.address(0).ipv4);
      // Taken before close() can change it. It says something only when fd is negative.
      int why = errno;
      if (fd >= 0) close(fd);
      // The state is read again after both attempts. If the printer is still restarting, the
      // restart covered both of them, and only then must they have failed.
      s = lab.state(0);
      if (s && s->restarting) {
        EXPECT_FALSE(snmp);
        EXPECT_LT(fd, 0);
        EXPECT_EQ(why, ECONNREFUSED);
      }
    }
    if (i == 1) {
      // Back first with a version it does not know yet.
      auto deadline = Clock::now() + std::chrono::seconds(10);
      // Needs no sleep in its body, as answers() itself waits up to 0.3 s for a reply.
      while (!answers(lab, lab.address(1).ipv4) && Clock::now() < deadline) {
      }
      std::string first = get(lab, {"-v2c", "-c", "public", lab.address(1).ipv4}, kSysDescr);
      auto s = lab.state(1);
      // Looked at after the answer arrived: if the restart is not done even now, the answer came
      // from the zero-version phase. Otherwise `first` may already hold the new version and proves
      // nothing.
      if (s && s->restarts_done == 0) {
        EXPECT_EQ(first, "\"Vask 4410qe MFP (NIC 02.10.04, ESS 01.30.00, IOT 00.00.00)\"");
      }
    }
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The last file causes no restart, so waiting for one would only run into the time-out.
    bool update = i != 4;
    if (update) {
      EXPECT_TRUE(lab.wait_for_restarts(i, 1, 20000)) << i;
    }
    EXPECT_EQ(get(lab, {"-v2c", "-c", "public", lab.address(i).ipv4}, kSysDescr),
              cases[i].description);
    std::vector<std::string> received = lab.received(i);
    ASSERT_EQ(received.size(), 1u);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not 300,000 bytes of
    // binary.
    EXPECT_TRUE(received[0] == cases[i].file) << i << ": " << received[0].size() << " bytes";
    auto s = lab.state(i);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->connections, 1);
    EXPECT_EQ(s->complete, 1);
    EXPECT_EQ(s->updates, update ? 1 : 0);
    EXPECT_EQ(s->restarts_done, update ? 1 : 0);
  }
  auto after = lab.spec(0);
  ASSERT_TRUE(after);
  // spec() gives the printer as it is now, not as start() was given it: the update has replaced
  // 01.30.00.
  EXPECT_EQ(after->ess, "01.40.00");
  // A second file is a second connection.
  ASSERT_TRUE(send_job(lab, lab.address(0).ipv6, "plain bytes"));
  ASSERT_TRUE(lab.wait_for_connections(0, 2, 10000));
  // Jobs are kept in the order they came, so the update file is still at 0 and this one, sent over
  // IPv6, is at 1.
  EXPECT_EQ(lab.received(0).at(1), "plain bytes");
}

// Each printer has a single fault, so no fault can hide another. The checks follow in the order of
// the printers.
TEST(Lab, FaultsOnRequest) {
  REQUIRE_PRIVATE_NETNS();
  std::vector<PrinterSpec> printers(7);
  printers[0].faults.refuse_connections = true;
  printers[1].faults.reset_after_bytes = 1000;
  printers[2].faults.stall_after_bytes = 5000;
  printers[3].faults.answer_delay_ms = 1000;
  printers[4].faults.silent = true;
  printers[5].faults.no_model = true;
  printers[6].faults.no_serial = true;
  Lab lab;
  std::string error;
  ASSERT_TRUE(lab.start({printers}, &error)) << error;
  auto ip = [&](std::size_t i) { return lab.address(i).ipv4; };
  // 2 MiB has to be more than the socket buffers of both sides hold. A smaller job could vanish
  // into them, and the sender would never notice that the printer had stopped reading.
  const std::string big(2 << 20, 'x');

  EXPECT_LT(connect_9100(lab, ip(0)), 0);
  EXPECT_EQ(errno, ECONNREFUSED);

  EXPECT_FALSE(send_job(lab, ip(1), big));
  ASSERT_TRUE(lab.wait_for_connections(1, 1, 10000));
  ASSERT_EQ(lab.received(1).size(), 1u);
  // Exactly the limit is kept, however much more was already on its way when the printer reset the
  // connection.
  EXPECT_EQ(lab.received(1)[0].size(), 1000u);

  {
    int fd = connect_9100(lab, ip(2), true);
    ASSERT_GE(fd, 0);
    std::size_t sent = 0;
    for (;;) {
      // If every byte went out, the length here would be 0 and so would n; poll() would then find
      // the socket writable and the assertion below would end the test. A stall is accepted only
      // when there has been no room for half a second.
      ssize_t n = send(fd, big.data() + sent, big.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 500) == 0) break;  // the window stays full
      ASSERT_LT(sent, big.size());
    }
    EXPECT_LT(sent, big.size());
    // The record may lag behind the connection, so it is read until it reaches 5000 bytes or ten
    // seconds have passed. The check for equality afterwards also catches a printer that read too
    // much.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (lab.received(2).at(0).size() < 5000 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(lab.received(2).at(0).size(), 5000u);
    close(fd);
  }

  int status = 0;
  tool(lab, {"snmpget", "-v2c", "-c", "public", "-t", "0.3", "-r", "0", ip(3), kSysDescr}, &status);
  EXPECT_NE(status, 0) << "an answer later than the time-out";
  // The same printer answers once the tool waits longer than the delay, which tells a slow printer
  // from a silent one.
  EXPECT_EQ(get(lab, {"-v2c", "-c", "public", "-t", "10", ip(3)}, kSysName), "\"lab-printer-4\"");

  EXPECT_FALSE(answers(lab, ip(4)));
  EXPECT_EQ(get(lab, {"-v2c", "-c", "public", ip(5)}, kSysDescr),
            "\"Printing System (NIC 02.10.04, ESS 01.30.00, IOT 01.00.07)\"");
  EXPECT_EQ(tool(lab, {"snmpwalk", "-Oqn", "-CI", "-v2c", "-c", "public", ip(6),
                       kPrtGeneralSerialNumber}),
            "");

  // Faults change while the printer runs.
  printers[0].faults.refuse_connections = false;
  printers[4].faults.silent = false;
  ASSERT_TRUE(lab.update(0, printers[0], &error)) << error;
  ASSERT_TRUE(lab.update(4, printers[4], &error)) << error;
  // There is no waiting between update() and these checks: when it returns, the port must already
  // listen and SNMP must already answer.
  EXPECT_TRUE(send_job(lab, ip(0), "now it listens"));
  EXPECT_EQ(get(lab, {"-v2c", "-c", "public", ip(4)}, kSysName), "\"lab-printer-5\"");
}

// Every printer that answers one GET of sysDescr to `host` (a broadcast or
// multicast address), sent from inside the lab: sender and sysDescr.
std::set<std::pair<std::string, std::string>> ask_all(const Lab& lab, const char* host) {
  // The question has to leave from the lab's own network. If that cannot be entered the result is
  // empty, which fails the comparisons, since none of them expects an empty set.
  InLab in(lab);
  if (!in.ok()) return {};
  return testsupport::wire::ask_everyone(host, kSysDescr);
}

// Both labs use the same addresses and the same interface name, so only separate networks keep
// them apart. With model_only the sysDescr is the bare model name, and each answer tells which lab
// it came from.
TEST(Lab, TwoLabsRunAtTheSameTimeWithoutMeeting) {
  REQUIRE_PRIVATE_NETNS();
  PrinterSpec alpha, beta;
  alpha.model = "Alpha";
  alpha.form = DescriptionForm::model_only;
  beta.model = "Beta";
  beta.form = DescriptionForm::model_only;
  Lab one, two;
  std::string error;
  ASSERT_TRUE(one.start({{alpha, alpha}}, &error)) << error;
  ASSERT_TRUE(two.start({{beta}}, &error)) << error;

  // The same addresses, other printers.
  EXPECT_EQ(get(one, {"-v2c", "-c", "public", "192.0.2.11"}, kSysDescr), "\"Alpha\"");
  EXPECT_EQ(get(two, {"-v2c", "-c", "public", "192.0.2.11"}, kSysDescr), "\"Beta\"");
  using Answers = std::set<std::pair<std::string, std::string>>;
  // A broadcast reaches whatever shares the network. Comparing the exact set shows two things at
  // once: each printer of the lab answers, and none of the other lab does.
  EXPECT_EQ(ask_all(one, "255.255.255.255"),
            (Answers{{"192.0.2.11", "Alpha"}, {"192.0.2.12", "Alpha"}}));
  EXPECT_EQ(ask_all(two, "255.255.255.255"), (Answers{{"192.0.2.11", "Beta"}}));
  // ff02::1 is the multicast address of all nodes on the link. The printers reply from their
  // link-local addresses, so the sender includes the interface name.
  EXPECT_EQ(ask_all(one, "ff02::1"),
            (Answers{{"fe80::11%lab0", "Alpha"}, {"fe80::12%lab0", "Alpha"}}));
  EXPECT_EQ(ask_all(two, "ff02::1"), (Answers{{"fe80::11%lab0", "Beta"}}));

  ASSERT_TRUE(send_job(one, "192.0.2.11", "for one"));
  ASSERT_TRUE(one.wait_for_connections(0, 1, 10000));
  EXPECT_EQ(one.received(0), std::vector<std::string>{"for one"});
  // Printer 0 of the second lab has the address the job was sent to, so it is the one that would
  // have received it had the labs met.
  EXPECT_TRUE(two.received(0).empty());
  // Nothing of either lab shows in our own namespace or our /tmp.
  EXPECT_FALSE(std::filesystem::exists("/tmp/lab"));
  // The interface exists inside each lab, as the senders above show; out here `ip` must fail to
  // find it.
  EXPECT_NE(run_child({{"ip", "link", "show", "lab0"}}), 0);
}

// The start time of a process, or -1 once it is gone or a zombie: a pid
// with the same start time is the same process.
long long alive_since(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The second field is the program's name in parentheses. It may itself contain blanks or a ')',
  // so the last one in the text marks its end. A process that is gone gives no text at all and so
  // -1.
  std::size_t close_paren = text.rfind(')');
  if (close_paren == std::string::npos) return -1;
  // Skips the parenthesis and the blank after it, which puts the state, field 3, first.
  std::istringstream rest(text.substr(close_paren + 2));
  std::string state, field;
  rest >> state;
  for (int i = 0; i < 18; ++i) rest >> field;  // fields 4 to 21
  long long start = -1;
  rest >> start;
  return state == "Z" ? -1 : start;
}

// The list in /proc is kept per thread, and this reads the one of the main thread: children
// started by another thread would not appear. A process that has ended gives an empty list.
std::vector<pid_t> children_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> out;
  for (pid_t c; in >> c;) out.push_back(c);
  return out;
}

// The link's text is the kind and a number, as in net:[number]. Two processes with the same text
// are in the same namespace. The result is empty when the process is gone or may not be inspected.
std::string ns_of(pid_t pid, const char* kind) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/" + kind, ec);
  return ec ? "" : target.string();
}

// Every namespace of `names` that some process still holds.
std::set<std::string> held(const std::set<std::string>& names) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    std::string name = e.path().filename().string();
    // /proc also has entries such as self and meminfo; only names made of digits are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::stoi(name);
    for (const char* kind : {"net", "mnt"}) {
      std::string ns = ns_of(pid, kind);
      // The pid of the holder is added for the failure message, so these entries are not equal to
      // the names passed in.
      if (names.count(ns) != 0) out.insert(ns + " by " + name);
    }
  }
  return out;
}

// Runs the whole sequence twice: start the lab program, learn its supervisor's pid, note the lab's
// processes and namespaces, kill one side and wait until all of them are gone. SIGKILL cannot be
// caught, so the killed process gets no chance to clean up and the rest has to go without its
// help.
TEST(Lab, NothingIsLeftAfterItsProcessIsKilled) {
  REQUIRE_PRIVATE_NETNS();
  testsupport::TempDir dir;
  testsupport::write_file(dir.file("two.lab"), "[printer]\n[printer]\nfault = silent\n");
  for (bool kill_supervisor : {false, true}) {
    SCOPED_TRACE(kill_supervisor ? "the supervisor killed" : "the lab's owner killed");
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ChildOptions o;
    o.argv = {lab_program(), dir.file("two.lab")};
    o.stdout_fd = out[1];
    pid_t owner = start_child(o);
    // Our copy of the writing end has to go, or read() below would never report the end of the
    // output if the owner died early.
    close(out[1]);
    ASSERT_GT(owner, 0);
    std::string text;
    pid_t supervisor = -1;
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (supervisor < 0 && Clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      char buf[512];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
      std::size_t at = text.find("(supervisor ");
      // The output may arrive in pieces, so the number is taken only once its closing parenthesis
      // is there. Otherwise a read ending in "(supervisor 12" could turn 1234 into 12. The offset
      // 12 is the length of "(supervisor ".
      if (at != std::string::npos && text.find(')', at) != std::string::npos) {
        supervisor = std::stoi(text.substr(at + 12));
      }
    }
    ASSERT_GT(supervisor, 0) << text;
    // Make the printer's SNMP helper run too, then note every process of
    // the lab and its namespaces.
    {
      ChildOptions get;
      get.argv = {"snmpget", "-v2c", "-c", "public", "192.0.2.11", kSysDescr};
      // Keeps net-snmp from loading MIB files and points its configuration and its saved state at
      // the temporary directory, so nothing set up on the machine can influence the answer.
      get.env = {"MIBS=", "SNMP_PERSISTENT_DIR=" + dir.path(), "SNMPCONFPATH=" + dir.path()};
      // The lab belongs to another program here, so there is no Lab object to run the tool
      // through. Its network is reached through the supervisor's entry in /proc, and the
      // descriptor stays open until the child is done.
      get.netns_fd =
          open(("/proc/" + std::to_string(supervisor) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
      std::string answer;
      EXPECT_EQ(run_child(get, &answer), 0) << answer;
      close(get.netns_fd);
    }
    std::map<pid_t, long long> processes;
    std::set<std::string> namespaces;
    // Walks down the process tree from the supervisor. The start time is noted with each pid to
    // recognise the process later; one that ended during the walk gets -1 and is left out of the
    // check.
    std::vector<pid_t> todo = {supervisor};
    while (!todo.empty()) {
      pid_t pid = todo.back();
      todo.pop_back();
      processes[pid] = alive_since(pid);
      for (const char* kind : {"net", "mnt"}) namespaces.insert(ns_of(pid, kind));
      for (pid_t c : children_of(pid)) todo.push_back(c);
    }
    EXPECT_GE(processes.size(), 3u) << "the supervisor, an snmpd and its helper";
    // Takes out the namespaces the test itself lives in, in case a lab process shares them. The
    // test keeps holding those, so the wait below could never end well with them in the set.
    namespaces.erase(ns_of(getpid(), "net"));
    namespaces.erase(ns_of(getpid(), "mnt"));
    EXPECT_GE(namespaces.size(), 3u) << "the lab's, a printer's and the supervisor's mounts";

    kill(kill_supervisor ? supervisor : owner, SIGKILL);
    // In this round the owner has not been signalled yet, so it must end by itself within 20
    // seconds.
    if (kill_supervisor) {
      EXPECT_TRUE(wait_child(owner, 20000)) << "the owner notices";
    }
    kill(owner, SIGKILL);
    wait_child(owner, -1);
    close(out[0]);
    // Processes and namespaces disappear some time after the signal, so both are looked up again
    // until nothing is left or the time is over.
    deadline = Clock::now() + std::chrono::seconds(20);
    std::vector<pid_t> alive;
    std::set<std::string> still;
    do {
      alive.clear();
      for (const auto& [pid, since] : processes) {
        // A pid that has been given to a new process has another start time and does not count as
        // left over.
        if (since >= 0 && alive_since(pid) == since) alive.push_back(pid);
      }
      still = held(namespaces);
      if (alive.empty() && still.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    EXPECT_TRUE(alive.empty()) << alive.size() << " processes of the lab are left";
    // The message is evaluated only when the check fails, so there is a first element to read.
    EXPECT_TRUE(still.empty()) << *still.begin();
  }
}

}  // namespace
