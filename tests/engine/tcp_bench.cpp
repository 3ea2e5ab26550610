// The TCP send as a user meets it: the whole command "ganlet /File:f
// /Port:LAN /Opt:127.0.0.1", from process start to exit with the file read
// included, 256 MiB into a loopback sink on port 9100, against socat reading
// the same file in 128 KiB blocks. The tool's close pauses 300 ms after the
// last byte by design; that pause is taken off its time. Runs of the two
// alternate, so that both meet the same load on the machine. Run inside a
// namespace of its own:
//   tests/support/in_netns.sh build/bin/engine_tests_bench
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "support/netns.h"
#include "support/temp_dir.h"
#include "updater/engine/ports.h"

extern char** environ;

namespace {

constexpr std::size_t kSize = std::size_t{256} << 20;
constexpr double kClosePause = kClosePauseMs / 1000.0;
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
  // Waits until a connection has brought `size` bytes: the time it did, or
  // nothing when that did not happen within a minute.
  std::optional<Clock::time_point> wait_for(std::size_t size) {
    std::unique_lock<std::mutex> hold(lock_);
    bool got = cv_.wait_for(hold, std::chrono::seconds(60), [&] { return received_ >= size; });
    received_ = 0;
    if (!got) return std::nullopt;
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

std::string Pattern() {
  std::string data(kSize, '\0');
  for (std::size_t i = 0; i < kSize; ++i) data[i] = static_cast<char>(i * 31 + (i >> 12));
  return data;
}

// Starts a program with `env` in place of the environment; -1 on failure.
pid_t Start(const std::string& program, std::vector<std::string> args,
            std::vector<std::string> env) {
  args.insert(args.begin(), program);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
    return -1;
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The device library that exports the TEKA functions: the built one once it
// does, else the tests' stand-in (the TCP send never calls it).
std::string DeviceLibrary(bool* real) {
  void* h = dlopen(DEVICE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  *real = h != nullptr && dlsym(h, "TEKAInit") != nullptr;
  if (h != nullptr) dlclose(h);
  return *real ? DEVICE_LIBRARY : FAKE_TEKA;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_CommandLineAgainstSocat(benchmark::State& state) {
  Sink sink;
  if (!Ready(state, sink)) return;
  namespace fs = std::filesystem;
  testsupport::TempDir dir;
  bool realLibrary = false;
  fs::copy_file(GANLET_BINARY, dir.file("ganlet"));
  fs::copy_file(ENGINE_LIBRARY, dir.file("libganlet_engine.so"));
  fs::copy_file(DeviceLibrary(&realLibrary), dir.file("libnorvotekas3.so"));
  mkdir(dir.file("run").c_str(), 0700);
  const std::string file = dir.file("update.prn");
  testsupport::write_file(file, Pattern());
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) env.emplace_back(*e);
  }
  env.push_back("XDG_RUNTIME_DIR=" + dir.file("run"));

  std::vector<double> tool, socat;
  for (auto _ : state) {
    auto start = Clock::now();
    pid_t pid = Start("socat", {"-u", "-b", "131072", "OPEN:" + file, "TCP:127.0.0.1:9100"}, env);
    if (pid < 0) {
      state.SkipWithError("socat not found");
      return;
    }
    auto arrived = sink.wait_for(kSize);
    int rc = Wait(pid);
    auto end = std::max(Clock::now(), arrived.value_or(Clock::now()));
    if (!arrived || rc != 0) {
      state.SkipWithError("socat failed");
      return;
    }
    socat.push_back(std::chrono::duration<double>(end - start).count());

    start = Clock::now();
    pid = Start(dir.file("ganlet"), {"/File:" + file, "/Port:LAN", "/Opt:127.0.0.1"}, env);
    arrived = sink.wait_for(kSize);
    rc = Wait(pid);
    end = Clock::now();
    if (pid < 0 || !arrived || rc != 0) {
      state.SkipWithError("the tool's send failed");
      return;
    }
    tool.push_back(std::chrono::duration<double>(end - start).count() - kClosePause);
    state.SetIterationTime(tool.back());
  }
  const double mib = static_cast<double>(kSize >> 20);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
  state.counters["tool_MiB_per_s"] = mib / Median(tool);
  state.counters["socat_MiB_per_s"] = mib / Median(socat);
  state.counters["ratio"] = Median(socat) / Median(tool);
  state.SetLabel(realLibrary ? "device library: built" : "device library: stand-in");
}

// The row alone inside this process, first block to the sink's last byte:
// where the send's own time goes, without process start, file read, connect
// or close.
void BM_ToolTcpRowDataPhase(benchmark::State& state) {
  Sink sink;
  if (!Ready(state, sink)) return;
  CacheProcessHeap();
  g_PortOps[PORT_INDEX_NETWORK] = kNetworkPortOps;
  const std::string data = Pattern();
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  for (auto _ : state) {
    PrinterRow row{};
    row.pwszAddress = HeapDupStringW(u"127.0.0.1");
    PortHandle h = nullptr;
    PortResult r = PortOpen(PORT_INDEX_NETWORK, &row, &h);
    HeapFreeSafe(row.pwszAddress);
    if (r != PORT_OK) {
      state.SkipWithError("open failed");
      return;
    }
    auto start = Clock::now();
    for (std::size_t at = 0; at < kSize && r == PORT_OK;) {
      unsigned written = 0;
      unsigned block = static_cast<unsigned>(std::min<std::size_t>(0x20000, kSize - at));
      r = PortWrite(h, bytes + at, block, &written);
      at += written;
    }
    auto end = sink.wait_for(kSize);
    if (PortClose(h) != PORT_OK || r != PORT_OK || !end) {
      state.SkipWithError("send failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(*end - start).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

BENCHMARK(BM_CommandLineAgainstSocat)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK(BM_ToolTcpRowDataPhase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
