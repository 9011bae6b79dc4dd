// A stand-in for Logger32 on the local window bus: a top-level window titled "Logger32" that
// answers the channel handshake on "Logger32 1" ... "Logger32 5" and owns a record window,
// printing one line per event:
//   request <channel> accepted | request <channel> rejected | record window <hex>
//   record <text>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/program.h"
#include "platform/posix/window_bus.h"

namespace {

using namespace sparkwheel::platform;

volatile sig_atomic_t gStop = 0;
void onSignal(int) {
  gStop = 1;
}

constexpr std::string_view kUsage =
    "usage: logger32-sim [--accept-channel N] [--bus-dir DIR]\n"
    "A Logger32 stand-in (window title \"Logger32\") on the Sparkwheel window bus;\n"
    "requests on channels before N (1..6, default 1) are rejected. It prints \"ready HANDLE\",\n"
    "then one line per request and record.\n"
    "  --accept-channel N  the first channel accepted (6: none)\n"
    "  --bus-dir DIR       the bus folder (default $SPARKWHEEL_BUS_DIR, then\n"
    "                      $XDG_RUNTIME_DIR/sparkwheel)\n";

constexpr sparkwheel::cli::Program kProgram{"logger32-sim", kUsage};

}  // namespace

int main(int argc, char** argv) {
  if (const auto done = kProgram.standardOption(argc, argv)) return *done;
  int acceptChannel = 1;
  std::string busDir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--accept-channel" || arg == "--bus-dir") && i + 1 >= argc)
      return kProgram.usageError(arg + " needs a value");
    if (arg == "--accept-channel") {
      const std::string value = argv[++i];
      char* end = nullptr;
      const long channel = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || channel < 1 || channel > 6)
        return kProgram.usageError("--accept-channel takes 1 to 6, not \"" + value + "\"");
      acceptChannel = static_cast<int>(channel);
    } else if (arg == "--bus-dir") {
      busDir = argv[++i];
    } else if (arg == "-h") {
      return kProgram.printHelp();
    } else {
      return kProgram.usageError("unknown option " + arg);
    }
  }

  struct sigaction action {};
  action.sa_handler = onSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // The bus's own thread is made with the two blocked, so they always reach this thread, whose
  // loop looks at the flag; one landing in the bus thread's wait would never be seen here.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  posix::WindowBus bus(busDir);
  pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
  if (!bus.ready()) return 1;
  std::uint32_t channels[6] = {};
  for (int n = 1; n <= 5; ++n) channels[n] = bus.registerMessage("Logger32 " + std::to_string(n));

  WindowHandle recordWindow = 0;
  const auto onRecord = [](WindowHandle, const WindowMessage& m) -> LResult {
    if (m.message != kWmSetText || !m.text) return 0;
    std::string text = *m.text;
    if (const auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    std::printf("record %s\n", text.c_str());
    std::fflush(stdout);
    return 1;
  };
  WindowHandle client = 0;  // the console that asked last
  const auto onMain = [&](WindowHandle, const WindowMessage& m) -> LResult {
    int channel = 0;
    for (int n = 1; n <= 5; ++n)
      if (m.message == channels[n]) channel = n;
    if (channel == 0) return 0;
    const auto answer = [&](std::uint64_t wParam, std::int64_t lParam) {
      WindowMessage reply;
      reply.message = m.message;
      reply.wParam = wParam;
      reply.lParam = lParam;
      bus.post(client, reply);
    };
    if (m.wParam == 1) {
      client = static_cast<WindowHandle>(m.lParam);
      const bool accepted = channel >= acceptChannel;
      std::printf("request Logger32 %d %s\n", channel, accepted ? "accepted" : "rejected");
      std::fflush(stdout);  // before the answer, so a reader that got it also sees the line
      answer(0, accepted ? 1 : 0);
    } else if (m.wParam == 2 && client != 0) {
      if (recordWindow == 0) recordWindow = bus.createWindow("TLogger32Record", "", onRecord);
      std::printf("record window %08x\n", static_cast<unsigned>(recordWindow));
      std::fflush(stdout);
      answer(3, static_cast<std::int64_t>(recordWindow));
    }
    return 1;
  };
  const WindowHandle window = bus.createWindow("TLogger32Main", "Logger32", onMain);
  if (window == 0) {
    std::fprintf(stderr, "logger32-sim: could not make its window in %s\n",
                 bus.directory().c_str());
    return 1;
  }
  std::printf("ready %08x\n", static_cast<unsigned>(window));
  std::fflush(stdout);
  while (!gStop) bus.dispatchPending(std::chrono::milliseconds(100));
  if (recordWindow != 0) bus.destroyWindow(recordWindow);
  bus.destroyWindow(window);
  return 0;
}
