// What one keying step costs through kyrolink: a key edge written to a simulated keyer and
// answered, as the keying timer writes it at every element; and the status query, which must
// not touch the device. The simulator runs as a child process on a socket in /tmp.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

// Each benchmark body runs inside withKeyer, which starts the simulator as a child, waits for its
// listening line, puts the socket path in the environment, loads the library and opens device 0.
// The body receives the loaded library and the open id. The simulator is constructed before the
// library, so on the way out the library is unloaded first and the child is ended after it. A step
// that fails on the way skips the benchmark with an error, so no figure is reported for a keyer
// that was not there.
extern char** environ;

namespace {

using Fn1 = std::int32_t (*)(std::int32_t);
using Fn3 = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t);

// keyer-sim on a fresh socket, its stdout (one line per report) drained to /dev/null.
class Simulator {
 public:
  Simulator() {
    // mkdtemp writes the final name over the X's, so this must be a writable array. If it fails,
    // dir_ stays empty and the destructor has nothing to remove.
    char dir[] = "/tmp/kyrolink-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return;
    dir_ = dir;
    socket_ = dir_ + "/keyer.sock";
    int err[2];
    // O_CLOEXEC keeps both pipe ends out of the child, except for the copy that dup2 places on its
    // stderr. Once the parent closes its own write end, a child that dies early shows up as end of
    // file.
    if (::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::string binary = std::string(SPARKWHEEL_BINARY_DIR) + "/tools/keyer-sim";
    std::string option = "--socket";
    char* argv[] = {binary.data(), option.data(), socket_.data(), nullptr};
    // posix_spawn returns an error number and may leave the pid undefined on failure; -1 keeps the
    // destructor from signalling an unrelated process.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    // "keyer-sim: listening on PATH" once it takes connections.
    std::string said;
    pollfd p{err[0], POLLIN, 0};
    // The line may arrive in pieces, so reading goes on until a newline. End of file, an error or
    // 20 s of silence ends the wait; the limit applies to each poll, not to the whole start.
    while (pid_ > 0 && said.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
      char chunk[256];
      const ssize_t n = ::read(err[0], chunk, sizeof chunk);
      if (n <= 0) break;
      said.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(err[0]);
    listening_ = said.find("listening on") != std::string::npos;
  }
  ~Simulator() {
    // Waiting after SIGTERM reaps the child, so it is gone before its socket and directory are
    // removed.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (!dir_.empty()) {
      ::unlink(socket_.c_str());
      ::rmdir(dir_.c_str());
    }
  }
  bool listening() const { return listening_; }
  const std::string& socket() const { return socket_; }

 private:
  std::string dir_;
  std::string socket_;
  pid_t pid_ = -1;
  bool listening_ = false;
};

struct Library {
  Library() {
    handle = ::dlopen(KYROLINK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    // The function pointers stay null here, so ready() reports the failure.
    if (handle == nullptr) return;
    open = reinterpret_cast<Fn1>(::dlsym(handle, "kyrolinkOpen"));
    close = reinterpret_cast<Fn1>(::dlsym(handle, "kyrolinkClose"));
    writeData = reinterpret_cast<Fn3>(::dlsym(handle, "kyrolinkWriteData"));
    isTxBusy = reinterpret_cast<Fn1>(::dlsym(handle, "kyrolinkIsTxBusy"));
  }
  ~Library() {
    if (handle != nullptr) ::dlclose(handle);
  }
  bool ready() const { return open && close && writeData && isTxBusy; }
  void* handle = nullptr;
  Fn1 open = nullptr;
  Fn1 close = nullptr;
  Fn3 writeData = nullptr;
  Fn1 isTxBusy = nullptr;
};

// Runs body(library, id) against one open simulated keyer.
template <typename Body>
void withKeyer(benchmark::State& state, Body body) {
  Simulator simulator;
  if (!simulator.listening()) {
    state.SkipWithError("keyer-sim did not start");
    return;
  }
  ::setenv("KYROLINK_SIMULATOR", simulator.socket().c_str(), 1);
  Library library;
  if (!library.ready()) {
    state.SkipWithError("libkyrolink could not be loaded");
    return;
  }
  const int id = library.open(0);
  if (id < 0) {
    state.SkipWithError("kyrolinkOpen found no keyer");
    return;
  }
  body(library, id);
  library.close(id);
}

void BM_KeyEdgeRoundTrip(benchmark::State& state) {
  withKeyer(state, [&state](Library& library, int id) {
    int value = 254;
    for (auto _ : state) {
      if (library.writeData(id, 0, value) != 0) {
        state.SkipWithError("a key edge was refused");
        break;
      }
      value ^= 1;  // 254 down, 255 up
    }
  });
}
BENCHMARK(BM_KeyEdgeRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_StatusQuery(benchmark::State& state) {
  withKeyer(state, [&state](Library& library, int id) {
    for (auto _ : state) benchmark::DoNotOptimize(library.isTxBusy(id));
  });
}
BENCHMARK(BM_StatusQuery);

void BM_OpenAndClose(benchmark::State& state) {
  withKeyer(state, [&state](Library& library, int id) {
    // withKeyer has already opened the device; it is released first so that each pass times a
    // complete open and close.
    library.close(id);
    for (auto _ : state) {
      const int again = library.open(0);
      if (again < 0) {
        state.SkipWithError("the keyer could not be opened again");
        break;
      }
      library.close(again);
    }
  });
}
BENCHMARK(BM_OpenAndClose)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
