// Throughput of the raw TCP row against socat, both into the same loopback
// sink on port 9100. Run inside a namespace of its own:
//   tests/support/in_netns.sh build/bin/engine_tests_bench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "support/netns.h"
#include "support/temp_dir.h"
#include "updater/engine/ports.h"

extern char** environ;

namespace {

constexpr std::size_t kSize = std::size_t{256} << 20;
using Clock = std::chrono::steady_clock;

// Accepts one connection after another and counts what each one brings.
class Sink {
 public:
  Sink() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(9100);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0;
    thread_ = std::thread([this] { run(); });
  }
  ~Sink() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  bool ok() const { return ok_; }
  // Waits until a connection has brought `size` bytes; the time it did.
  Clock::time_point wait_for(std::size_t size) {
    std::unique_lock<std::mutex> hold(lock_);
    cv_.wait(hold, [&] { return received_ >= size; });
    received_ = 0;
    return done_at_;
  }

 private:
  void run() {
    std::vector<char> buf(1 << 20);
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::size_t got = 0;
      for (;;) {
        ssize_t n = recv(c, buf.data(), buf.size(), 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        if (got >= kSize) {
          std::lock_guard<std::mutex> hold(lock_);
          received_ = got;
          done_at_ = Clock::now();
          cv_.notify_all();
        }
      }
      close(c);
    }
  }
  int fd_;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::size_t received_ = 0;
  Clock::time_point done_at_;
  std::mutex lock_;
  std::condition_variable cv_;
  std::thread thread_;
};

bool Ready(benchmark::State& state, Sink& sink) {
  if (!testsupport::in_private_netns()) {
    state.SkipWithError("run through tests/support/in_netns.sh");
    return false;
  }
  if (!sink.ok()) {
    state.SkipWithError("cannot listen on port 9100");
    return false;
  }
  return true;
}

void BM_ToolTcpRow(benchmark::State& state) {
  Sink sink;
  if (!Ready(state, sink)) return;
  CacheProcessHeap();
  g_PortOps[PORT_INDEX_NETWORK] = kNetworkPortOps;
  std::vector<unsigned char> data(kSize);
  for (std::size_t i = 0; i < kSize; ++i) data[i] = static_cast<unsigned char>(i * 31 + (i >> 12));
  double whole = 0;
  for (auto _ : state) {
    auto opened = Clock::now();
    PrinterRow row{};
    row.pwszAddress = HeapDupStringW(u"127.0.0.1");
    PortHandle h = nullptr;
    PortResult r = PortOpen(PORT_INDEX_NETWORK, &row, &h);
    HeapFreeSafe(row.pwszAddress);
    if (r != PORT_OK) {
      state.SkipWithError("open failed");
      return;
    }
    // The data phase: first block written until the sink has every byte.
    auto start = Clock::now();
    for (std::size_t at = 0; at < kSize && r == PORT_OK;) {
      unsigned written = 0;
      unsigned block = static_cast<unsigned>(std::min<std::size_t>(0x20000, kSize - at));
      r = PortWrite(h, data.data() + at, block, &written);
      at += written;
    }
    auto end = sink.wait_for(kSize);
    if (PortClose(h) != PORT_OK || r != PORT_OK) {
      state.SkipWithError("send failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    // With the connect's first wait and the close's pause.
    whole += std::chrono::duration<double, std::milli>(Clock::now() - opened).count();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  state.counters["open_to_closed_ms"] = whole / static_cast<double>(state.iterations());
}

void BM_Socat(benchmark::State& state) {
  Sink sink;
  if (!Ready(state, sink)) return;
  testsupport::TempDir dir;
  std::string file = dir.file("update.bin");
  {
    std::string data(kSize, '\0');
    for (std::size_t i = 0; i < kSize; ++i) data[i] = static_cast<char>(i * 31 + (i >> 12));
    testsupport::write_file(file, data);
  }
  std::string source = "OPEN:" + file;
  for (auto _ : state) {
    std::vector<std::string> args{"socat", "-u", source, "TCP:127.0.0.1:9100"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto start = Clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, "socat", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("socat not found");
      return;
    }
    auto end = sink.wait_for(kSize);
    int status = 0;
    waitpid(pid, &status, 0);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

BENCHMARK(BM_ToolTcpRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Socat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
