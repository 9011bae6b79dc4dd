/*
 * Opens shared libraries with dlopen and gives each handle to an object that closes it on
 * destruction. In load, a name with a slash goes straight to openPath, while a plain one becomes
 * lib<name>.so, tried in besideDir_ and then through the system's search. Addresses from symbol
 * may dangle once their library object is gone, so it has to outlive their use.
 */
#include "platform/posix/posix_dynamic_library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace sparkwheel::platform::posix {

namespace {

bool plainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::string lastDlError() {
  const char* e = dlerror();
  return e != nullptr ? e : "unknown loader error";
}

std::unique_ptr<DynamicLibrary> openPath(const std::string& path, std::string& error) {
  // Clears any older message, so that the one read after a failure belongs to this dlopen.
  dlerror();
  // RTLD_NOW makes an unresolved function fail here, with a message, rather than at its first
  // call; RTLD_LOCAL keeps the symbols from libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = lastDlError();
    return nullptr;
  }
  return std::make_unique<PosixDynamicLibrary>(handle);
}

}  // namespace

PosixDynamicLibraryLoader::PosixDynamicLibraryLoader() : besideDir_(executableDir()) {}

PosixDynamicLibraryLoader::PosixDynamicLibraryLoader(std::string besideDir)
    : besideDir_(std::move(besideDir)) {}

std::string PosixDynamicLibraryLoader::executableDir() {
  std::array<char, 4096> buffer{};
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  std::string path(buffer.data(), static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

std::unique_ptr<DynamicLibrary> PosixDynamicLibraryLoader::load(std::string_view name,
                                                                std::string& error) {
  if (name.find('/') != std::string_view::npos) return openPath(std::string(name), error);
  if (!plainName(name)) {
    error = "\"" + std::string(name) + "\" is not a library name";
    return nullptr;
  }
  const std::string file = "lib" + std::string(name) + ".so";
  if (!besideDir_.empty()) {
    const std::string beside = besideDir_ + "/" + file;
    struct stat st {};
    // A copy beside the program is the one meant; when it is broken, say so rather than
    // quietly taking another from the system.
    if (::stat(beside.c_str(), &st) == 0) return openPath(beside, error);
  }
  auto library = openPath(file, error);
  // The loader's message alone would not tell that the program's own folder was tried first.
  if (!library && !besideDir_.empty()) error = file + " is not in " + besideDir_ + "; " + error;
  return library;
}

PosixDynamicLibrary::~PosixDynamicLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

SymbolAddress PosixDynamicLibrary::symbol(const std::string& name) {
  dlerror();
  // A name the library lacks yields null, so the result needs a check before it is called.
  void* address = dlsym(handle_, name.c_str());
  // POSIX guarantees a function's address survives the trip through void*.
  return reinterpret_cast<SymbolAddress>(address);
}

}  // namespace sparkwheel::platform::posix
