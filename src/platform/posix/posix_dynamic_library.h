// Shared libraries through dlopen. A short name ("kyrolink") means lib<name>.so, looked for
// beside the running program first (the way a library shipped with the program is found),
// then on the loader's own search path (LD_LIBRARY_PATH, the system's library folders).
#pragma once

#include <string>

#include "platform/dynamic_library.h"

namespace sparkwheel::platform::posix {

class PosixDynamicLibraryLoader final : public DynamicLibraryLoader {
 public:
  // Looks beside the running program.
  PosixDynamicLibraryLoader();
  // Looks in besideDir instead ("" skips that step).
  explicit PosixDynamicLibraryLoader(std::string besideDir);

  // A name with a '/' is loaded from that path; otherwise it must be a plain library name
  // (letters, digits, '_', '-', '.').
  std::unique_ptr<DynamicLibrary> load(std::string_view name, std::string& error) override;

  // The folder of the running program ("" when it cannot be told).
  static std::string executableDir();

 private:
  std::string besideDir_;
};

class PosixDynamicLibrary final : public DynamicLibrary {
 public:
  explicit PosixDynamicLibrary(void* handle) : handle_(handle) {}
  ~PosixDynamicLibrary() override;
  PosixDynamicLibrary(const PosixDynamicLibrary&) = delete;
  PosixDynamicLibrary& operator=(const PosixDynamicLibrary&) = delete;
  SymbolAddress symbol(const std::string& name) override;

 private:
  void* handle_;
};

}  // namespace sparkwheel::platform::posix
