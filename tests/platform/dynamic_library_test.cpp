/*
 * Drives the real shared-library loader against a small fake library built beside the test
 * program. One test loads it by short name, casts the looked-up symbols to function pointers and
 * calls through them. The other loads it by full path, then runs a table of folder and name pairs
 * that must fail, checking that the error text gives the reason.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/posix/posix_dynamic_library.h"

namespace sparkwheel::platform::posix {
namespace {

using IntFn = std::int32_t (*)();
using WriteFn = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t);

// The fake library is built beside this test program as libsparkwheelfake.so.
TEST(PosixDynamicLibrary, AShortNameIsFoundBesideTheProgramAndItsExportsCanBeCalled) {
  PosixDynamicLibraryLoader loader;
  std::string error;
  auto library = loader.load("sparkwheelfake", error);
  ASSERT_NE(library, nullptr) << error;
  auto calls = reinterpret_cast<IntFn>(library->symbol("fakeLibraryCalls"));
  auto write = reinterpret_cast<WriteFn>(library->symbol("kyrolinkWriteData"));
  auto last = reinterpret_cast<IntFn>(library->symbol("fakeLibraryLastValue"));
  ASSERT_NE(calls, nullptr);
  ASSERT_NE(write, nullptr);
  ASSERT_NE(last, nullptr);
  // The library's counter belongs to the whole process, so the test compares with an earlier
  // reading instead of expecting exactly 1.
  const std::int32_t before = calls();
  EXPECT_EQ(write(5, 0, 0xFE), 0);
  EXPECT_EQ(calls(), before + 1);
  EXPECT_EQ(last(), 0xFE);
  EXPECT_NE(library->symbol("kyrolinkOpen"), nullptr);
  // The fake library exports no such function, and a lookup that finds nothing yields null while
  // the library stays usable.
  EXPECT_EQ(library->symbol("kyrolinkSetWPM"), nullptr);
  EXPECT_EQ(library->symbol(""), nullptr);
}

TEST(PosixDynamicLibrary, FullPathLoadsAndUnloadableLibrariesSayWhy) {
  const std::string dir = PosixDynamicLibraryLoader::executableDir();
  ASSERT_FALSE(dir.empty());
  PosixDynamicLibraryLoader loader;
  std::string error;
  EXPECT_NE(loader.load(dir + "/libsparkwheelfake.so", error), nullptr) << error;

  // The process id in the folder name keeps test programs running at the same time apart.
  const auto broken =
      std::filesystem::temp_directory_path() / ("sparkwheel-broken-" + std::to_string(::getpid()));
  std::filesystem::create_directories(broken);
  std::ofstream(broken / "libsparkwheelfake.so") << "not an ELF file";

  struct Case {
    const char* what;
    std::string besideDir, name, reason;
  } cases[] = {
      {"missing everywhere", dir, "sparkwheel-no-such-library", "libsparkwheel-no-such-library.so"},
      {"not beside and not on the path", "", "sparkwheelfake", "libsparkwheelfake.so"},
      {"broken copy beside the program", broken.string(), "sparkwheelfake", broken.string()},
      {"not a library name", dir, "bad name", "not a library name"},
      {"path that does not exist", dir, "/nonexistent/libx.so", "/nonexistent/libx.so"},
  };
  for (const auto& c : cases) {
    // Each case gets its own loader, built with the folder it is to treat as the program's.
    PosixDynamicLibraryLoader l(c.besideDir);
    std::string why;
    EXPECT_EQ(l.load(c.name, why), nullptr) << c.what;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
  }
  std::filesystem::remove_all(broken);
}

}  // namespace
}  // namespace sparkwheel::platform::posix
