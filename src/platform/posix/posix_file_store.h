// Files saved the way a crash, a second program and a careful operator all expect:
// - the lock is flock(2) on the file's folder, not on the file: the file's inode is the one
//   a save replaces, so a saver waiting on it would wake holding a lock on a file no longer
//   there and overwrite what the previous saver wrote;
// - the new content goes to a hidden temporary file beside the target, created exclusively
//   with the target's mode (never wider while it is written), given the target's owner,
//   synced, renamed over the target, and then the folder is synced so the rename lasts;
// - temporaries that a killed save left behind are removed by the next save, which holds the
//   lock and so knows that no save of that file is still writing them;
// - a file without write permission is read-only, for root as well: replacing it would go
//   around the permissions, which renaming could otherwise do.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_store.h"

namespace sparkwheel::platform::posix {

class PosixFileStore final : public FileStore {
 public:
  // `lockWait` bounds how long lock() waits for another saver before it gives up.
  explicit PosixFileStore(std::chrono::milliseconds lockWait = std::chrono::seconds(20))
      : lockWait_(lockWait) {}

  std::unique_ptr<FileLock> lock(const std::string& path, std::string& error) override;
  bool replace(const FileLock& lock, std::string_view bytes, ReplaceMode mode,
               std::string& error) override;

 private:
  std::chrono::milliseconds lockWait_;
};

}  // namespace sparkwheel::platform::posix
