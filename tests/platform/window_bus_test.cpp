/*
 * Exercises WindowBus from one test thread: message numbering, the rules for its directory, window
 * discovery and the bytes it accepts on a socket. Buses built on the same directory find each
 * other through the socket files in it, so a test plays two programs by making two WindowBus
 * objects over one BusDir. The dead-process and frame tests go below that interface and open Unix
 * sockets themselves at the path socketPath gives for a handle. A posted message waits until
 * dispatchPending runs its handler, so a test that expects one has to keep dispatching.
 */
#include "platform/posix/window_bus.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace sparkwheel::platform::posix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A directory for one test, removed with its contents at the end. mkdtemp creates it with mode
// 0700, which the bus insists on. Declare it before the buses that use it, so that it outlives
// them.
struct BusDir {
  BusDir() {
    std::string pattern = fs::temp_directory_path() / "swbus-XXXXXX";
    // mkdtemp writes the final name into pattern itself; if it fails, path stays empty.
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~BusDir() { fs::remove_all(path); }
  std::string path;
};

LResult zero(WindowHandle, const WindowMessage&) {
  return 0;
}

// Connects as a bare client, so a test can write bytes that WindowBus would not send. The caller
// closes the returned descriptor; -1 means there is no connection.
int connectRaw(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying one byte less than the array holds, over a zeroed struct, keeps the path terminated; a
  // longer path is cut off.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Waits (bounded) until the peer closes the connection.
bool peerCloses(int fd) {
  pollfd p{fd, POLLIN, 0};
  // Ten seconds without an event counts as still open, so a bus that keeps a bad connection fails
  // the test instead of hanging it.
  if (::poll(&p, 1, 10000) != 1) return false;
  char c;
  return ::recv(fd, &c, 1, 0) <= 0;  // closed, or reset over unread bytes
}

TEST(RegisteredMessage, IsTheDocumentedHashFoldedIntoTheRegisteredRange) {
  // The values other programs compute from docs/window-messages.md.
  const struct {
    const char* name;
    std::uint32_t number;
  } cases[] = {
      {"Logger32 1", 0xFCA3}, {"Logger32 2", 0xFE36}, {"Logger32 5", 0xC2EF}, {"", 0xDDC5}};
  // The temporary BusDir is deleted at the end of this statement: numbering a message needs no
  // directory.
  WindowBus bus(BusDir().path);
  for (const auto& c : cases) {
    EXPECT_EQ(registeredMessageNumber(c.name), c.number) << c.name;
    EXPECT_EQ(bus.registerMessage(c.name), c.number) << c.name;
  }
}

TEST(WindowBusDirectory, IsCreatedPrivateAndARelaxedOrForeignOneIsRefused) {
  BusDir root;
  const std::string fresh = root.path + "/fresh";
  {
    WindowBus bus(fresh);
    EXPECT_TRUE(bus.ready()) << bus.error();
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(bus.createWindow("C", "T", zero), 0u);
  }
  const std::string open = root.path + "/open";
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  // A separate chmod, because the umask filters mkdir's mode: under 077 a requested 0755 would
  // come out as 0700 and be accepted.
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  const std::string file = root.path + "/file";
  {
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fclose(f);
  }
  const std::string link = root.path + "/link";
  // The target is the directory accepted above, so the link alone is the ground for refusal.
  fs::create_directory_symlink(fresh, link);
  // A trailing slash or dot makes the system follow the link: still a link.
  for (const std::string& bad :
       {open, file, link, link + "/", link + "//", link + "/.", link + "/./"}) {
    // A refused bus can still be called: the lookups and createWindow answer 0, and send answers
    // nullopt.
    WindowBus bus(bad);
    EXPECT_FALSE(bus.ready()) << bad;
    EXPECT_NE(bus.error().find("refusing"), std::string::npos) << bus.error();
    EXPECT_EQ(bus.createWindow("C", "T", zero), 0u);
    EXPECT_EQ(bus.findWindowByClass("C"), 0u);
    EXPECT_EQ(bus.send(1, WindowMessage{}), std::nullopt);
  }
}

TEST(WindowBusDirectory, FollowsTheEnvironment) {
  // In order of precedence: the bus's own variable is taken as it stands, XDG_RUNTIME_DIR gets a
  // subdirectory, and with neither set the user id keeps users apart under /tmp.
  BusDir root;
  ::setenv("SPARKWHEEL_BUS_DIR", root.path.c_str(), 1);
  EXPECT_EQ(defaultBusDirectory(), root.path);
  ::unsetenv("SPARKWHEEL_BUS_DIR");
  ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  EXPECT_EQ(defaultBusDirectory(), "/run/user/4242/sparkwheel");
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(defaultBusDirectory(), "/tmp/sparkwheel-" + std::to_string(::geteuid()));
}

TEST(WindowBusDiscovery, FindsByClassOrExactTitleAcrossBusesAndSeesTitleChanges) {
  BusDir dir;
  WindowBus a(dir.path), b(dir.path);
  const WindowHandle hamlog = a.createWindow("TThwin", "Turbo HAMLOG", zero);
  const WindowHandle logger = a.createWindow("Logger32Class", "Logger32", zero);
  ASSERT_NE(hamlog, 0u);
  ASSERT_NE(logger, 0u);
  // The process id sits above the low 10 bits, which tell one process's windows apart: process
  // 1234 has handles from 1263616 to 1264639.
  EXPECT_EQ(hamlog >> 10, static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(b.findWindowByClass("TThwin"), hamlog);
  EXPECT_EQ(b.findWindowByTitle("Logger32"), logger);
  EXPECT_EQ(b.findWindowByTitle("Logger3"), 0u);
  EXPECT_EQ(b.findWindowByClass("tthwin"), 0u);
  // The next lookup from the other bus already misses the old title, while the handle stays valid.
  a.setTitle(logger, "Logger32 - busy");
  EXPECT_EQ(b.findWindowByTitle("Logger32"), 0u);
  EXPECT_TRUE(b.isWindow(logger));
  a.destroyWindow(hamlog);
  EXPECT_EQ(b.findWindowByClass("TThwin"), 0u);
  EXPECT_FALSE(b.isWindow(hamlog));
  EXPECT_FALSE(fs::exists(a.socketPath(hamlog)));
}

TEST(WindowBusDiscovery, SkipsAndRemovesTheSocketOfADeadProcess) {
  BusDir dir;
  // A process id that is certainly dead: a child that has exited and been reaped.
  pid_t child = 0;
  char* argv[] = {const_cast<char*>("true"), nullptr};
  ASSERT_EQ(::posix_spawnp(&child, "true", nullptr, nullptr, argv, environ), 0);
  ::waitpid(child, nullptr, 0);
  const WindowHandle dead = (static_cast<std::uint32_t>(child) << 10) | 5;
  WindowBus bus(dir.path);
  const std::string path = bus.socketPath(dead);
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // bind alone creates the socket file; without listen, a connection to it is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // the file stays, nobody listens: what a crash leaves behind
  }
  const WindowHandle live = bus.createWindow("TThwin", "", zero);
  // No window has this class, so the search cannot stop at an early match and has to reach the
  // dead socket.
  EXPECT_EQ(bus.findWindowByClass("Missing"), 0u);  // a full scan
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(bus.findWindowByClass("TThwin"), live);
  EXPECT_EQ(bus.send(dead, WindowMessage{}), std::nullopt);
}

// Whatever a peer writes, the bus drops it, closes that connection and keeps serving.
TEST(WindowBusFrames, MalformedFramesAreDroppedAndTheBusKeepsWorking) {
  BusDir dir;
  WindowBus bus(dir.path);
  std::vector<std::uint64_t> got;
  const WindowHandle window = bus.createWindow("TThwin", "", [&](WindowHandle, const auto& m) {
    got.push_back(m.wParam);
    return LResult{0};
  });
  const auto le32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  // A frame is a 4-byte little-endian length, then that many bytes, the first being the kind. The
  // copy data case counts 1 + 4 + 4 + 16 + 1 + 8 + 4 = 38, so its length is right and only the
  // inner size of 1000 is false. Strings holding zero bytes need an explicit length, or they would
  // end at the first zero.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"length over the bound", le32(0x7FFFFFFF) + "x"},
      {"zero length", le32(0)},
      {"unknown kind", le32(3) + "\x09zz"},
      {"copy data longer than the frame",
       le32(38) + std::string("\x01", 1) + le32(window) + le32(74) + std::string(16, '\0') +
           std::string("\x01", 1) + std::string(8, '\0') + le32(1000)},
      {"post to another window", le32(26) + std::string("\x02", 1) + le32(window + 1) + le32(74) +
                                     std::string(16, '\0') + std::string("\0", 1)},
      {"truncated then closed", le32(100) + "abc"},
      {"query cut short", le32(3) + std::string("\x03", 1) + le32(window).substr(0, 2)},
      {"query with trailing bytes", le32(6) + std::string("\x03", 1) + le32(window) + "x"},
      {"query for another window", le32(5) + std::string("\x03", 1) + le32(window + 1)},
  };
  for (const auto& c : cases) {
    const int fd = connectRaw(bus.socketPath(window));
    ASSERT_GE(fd, 0) << c.what;
    ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(c.bytes.size()));
    // Ends the sending side only: the bus sees the stream stop 97 bytes short of the promised 100,
    // and the test can still read to notice the close.
    if (std::string_view(c.what).starts_with("truncated")) ::shutdown(fd, SHUT_WR);
    EXPECT_TRUE(peerCloses(fd)) << c.what;
    ::close(fd);
  }
  // Anything wrongly queued by the cases above would reach the handler here.
  bus.dispatchPending();
  EXPECT_TRUE(got.empty());
  // Still serving: discovery and a well-formed post from another bus.
  WindowBus other(dir.path);
  EXPECT_EQ(other.findWindowByClass("TThwin"), window);
  WindowMessage m;
  m.message = kWmCopyData;
  m.wParam = 99;
  m.copyData = CopyData{16, {}};
  ASSERT_TRUE(other.post(window, m));
  // post returns before delivery, so this waits in steps, for about 10 seconds at most.
  for (int i = 0; i < 100 && got.empty(); ++i) bus.dispatchPending(100ms);
  EXPECT_EQ(got, std::vector<std::uint64_t>{99});
}

TEST(WindowBusFrames, APayloadOverTheBoundIsRefusedBeforeAnythingIsSent) {
  BusDir dir;
  WindowBus bus(dir.path), other(dir.path);
  const WindowHandle window = other.createWindow("C", "", zero);
  WindowMessage m;
  m.message = kWmCopyData;
  // The payload alone fills the whole bound, so the fields around it push the frame over.
  m.copyData = CopyData{1, std::vector<std::uint8_t>(kMaxFrameBytes, 'x')};
  EXPECT_FALSE(bus.post(window, m));
  EXPECT_EQ(bus.sendTimeout(window, m, 1000ms), std::nullopt);
}

}  // namespace
}  // namespace sparkwheel::platform::posix
