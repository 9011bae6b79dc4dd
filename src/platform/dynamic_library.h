// Loading a shared library at run time and finding its exports by name, the way the program
// reaches the USB keyer library without linking against it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace sparkwheel::platform {

// Any exported function; the caller casts it back to the export's real type.
using SymbolAddress = void (*)();

// One loaded library. Destroying it frees the library: no address taken from it may be
// called afterwards.
class DynamicLibrary {
 public:
  virtual ~DynamicLibrary() = default;
  // The export of that name, or nullptr when the library has none.
  virtual SymbolAddress symbol(const std::string& name) = 0;
};

class DynamicLibraryLoader {
 public:
  virtual ~DynamicLibraryLoader() = default;
  // Loads a library by its short name ("kyrolink"); a backend decides where it looks (the
  // posix one: lib<name>.so beside the executable first, then the loader's search path).
  // nullptr with `error` saying why when it cannot be loaded.
  virtual std::unique_ptr<DynamicLibrary> load(std::string_view name, std::string& error) = 0;
};

}  // namespace sparkwheel::platform
