// Saving a file so that what the operator wrote survives: whole or not at all, under a lock
// that other savers of the same file wait for, keeping the file's owner and permissions.
// The core decides what to write; how a file system is made to keep it is the backend's.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace sparkwheel::platform {

// Held for a whole read-change-write of one file: every other saver of that file (in this
// process or another) waits until it is released. Releasing is destroying it.
class FileLock {
 public:
  virtual ~FileLock() = default;
  // The file the lock is for: the path it was taken with, a symbolic link followed.
  virtual const std::string& target() const = 0;
};

enum class ReplaceMode {
  Replace,     // write the file, replacing the one there
  CreateOnly,  // write the file only when nothing is there yet
};

class FileStore {
 public:
  virtual ~FileStore() = default;

  // Waits (boundedly) for the lock of `path`'s file and takes it. Null, with `error` in the
  // operator's words ("its folder does not exist"), when it cannot be had.
  virtual std::unique_ptr<FileLock> lock(const std::string& path, std::string& error) = 0;

  // Puts `bytes` in place of the locked file in one step: a reader, or the file system after
  // a crash, finds either the old file or the new one, never a mix. The new file keeps the
  // old one's owner and permissions. False, with `error` ("it is read-only"), and nothing
  // changed when the file may not or cannot be replaced.
  virtual bool replace(const FileLock& lock, std::string_view bytes, ReplaceMode mode,
                       std::string& error) = 0;
};

// The hidden name a save writes before it renames the result over `fileName`:
// "." + fileName + "." + eight hex digits + ".tmp", in the same folder.
inline std::string temporaryName(std::string_view fileName, unsigned tag) {
  static const char* hex = "0123456789abcdef";
  std::string name = ".";
  name += fileName;
  name += '.';
  for (int shift = 28; shift >= 0; shift -= 4) name += hex[(tag >> shift) & 0xF];
  return name + ".tmp";
}

// True when `name` is a temporary file of a save of `fileName`; a save left behind by a
// crash is known by that name alone.
inline bool isTemporaryName(std::string_view name, std::string_view fileName) {
  const std::size_t size = 1 + fileName.size() + 1 + 8 + 4;
  if (name.size() != size || name[0] != '.' || name.substr(1, fileName.size()) != fileName ||
      name[1 + fileName.size()] != '.' || name.substr(size - 4) != ".tmp") {
    return false;
  }
  for (char c : name.substr(2 + fileName.size(), 8)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace sparkwheel::platform
