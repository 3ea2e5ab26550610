// What the socket layer costs per datagram: recognising a sender's text
// (done for every datagram received), comparing addresses, and a loopback
// exchange of the library's socket with a plain one.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kxc_auto_ptr.h"
#include "kxc_datagram_socket.h"
#include "kxc_network_address.h"

namespace {

using Address = CKxcAutoPtr<IKxcNetworkAddress>;
using Socket = CKxcAutoPtr<IKxcDataGramSocket>;

void BM_SetAddress(benchmark::State& state, const char* text) {
  Address a(kxc_create_network_address());
  for (auto _ : state) {
    a->set_protocol(IKxcNetworkAddress::PROTOCOL_NONE);
    benchmark::DoNotOptimize(a->set_address(text));
  }
}
BENCHMARK_CAPTURE(BM_SetAddress, IPv4, "192.168.10.20");
BENCHMARK_CAPTURE(BM_SetAddress, IPv6, "fe80::20c:29ff:fe12:3456");

void BM_Equals(benchmark::State& state) {
  Address a(kxc_create_network_address_from_text("192.168.10.20", 161));
  Address b(kxc_create_network_address_from_text("192.168.010.020", 0));
  for (auto _ : state) benchmark::DoNotOptimize(a->equals(b.get()));
}
BENCHMARK(BM_Equals);

// One request out and one answer in, the answer echoed by a plain socket.
void BM_LoopbackExchange(benchmark::State& state) {
  int peer = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(peer, reinterpret_cast<sockaddr*>(&where), sizeof where);
  socklen_t length = sizeof where;
  getsockname(peer, reinterpret_cast<sockaddr*>(&where), &length);
  IKxcDataGramSocket* raw = nullptr;
  if (kxc_create_datagram_socket(IKxcNetworkAddress::PROTOCOL_UDP, &raw) != 0) {
    state.SkipWithError("no socket");
    close(peer);
    return;
  }
  Socket s(raw);
  Address to(kxc_create_network_address_from_text("127.0.0.1", ntohs(where.sin_port)));
  char request[64] = "request";
  char answer[2048];
  for (auto _ : state) {
    s->send(request, sizeof request, to.get());
    sockaddr_in from{};
    socklen_t from_length = sizeof from;
    ssize_t n =
        recvfrom(peer, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
    sendto(peer, answer, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from),
           from_length);
    int received = 0;
    IKxcNetworkAddress* sender = nullptr;
    s->receive(answer, sizeof answer, 1000, &received, &sender);
    Address hold(sender);
  }
  close(peer);
}
BENCHMARK(BM_LoopbackExchange);

}  // namespace
