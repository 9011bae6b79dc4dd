#include "platform/posix/posix_file_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

namespace sparkwheel::platform::posix {

namespace {

class PosixFileLock final : public FileLock {
 public:
  PosixFileLock(int folderFd, std::string target, std::string name)
      : folderFd_(folderFd), target_(std::move(target)), name_(std::move(name)) {}
  // Closing the folder's descriptor is what releases the lock.
  ~PosixFileLock() override { ::close(folderFd_); }
  PosixFileLock(const PosixFileLock&) = delete;
  PosixFileLock& operator=(const PosixFileLock&) = delete;

  const std::string& target() const override { return target_; }
  int folderFd() const { return folderFd_; }
  const std::string& name() const { return name_; }

 private:
  int folderFd_;
  std::string target_;
  std::string name_;  // the target's name within its folder
};

std::string why(int error) {
  return std::strerror(error);
}

// Removes what saves of `name` that were killed left behind. Only called under the lock, so
// no live save of this file can be writing any of them.
void removeLeftovers(int folderFd, const std::string& name) {
  const int listFd = ::dup(folderFd);
  if (listFd < 0) return;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return;
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (isTemporaryName(entry->d_name, name)) ::unlinkat(folderFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

bool writeAll(int fd, std::string_view bytes, int& error) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::unique_ptr<FileLock> PosixFileStore::lock(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "no file name";
    return nullptr;
  }
  std::string target = path;
  // Saving through a symbolic link replaces the file it points to, not the link.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      target = resolved;
      ::free(resolved);
    }
  }
  const std::filesystem::path targetPath(target);
  const std::string name = targetPath.filename().string();
  if (name.empty() || name == "." || name == "..") {
    error = "it is not a file";
    return nullptr;
  }
  std::string folder = targetPath.parent_path().string();
  if (folder.empty()) folder = ".";
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    error = "its folder cannot be opened (" + why(errno) + ")";
    return nullptr;
  }

  // Polled rather than blocking, so that a saver that stopped while holding the lock (a
  // suspended program) makes this one give up with a message instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + lockWait_;
  auto pause = std::chrono::milliseconds(1);
  while (::flock(folderFd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    if (e == EINTR) continue;
    if (e != EWOULDBLOCK) {
      ::close(folderFd);
      error = "it cannot be locked against other saves (" + why(e) + ")";
      return nullptr;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(folderFd);
      error = "another program is saving it and has not finished; try again later";
      return nullptr;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(32));
  }
  return std::make_unique<PosixFileLock>(folderFd, target, name);
}

bool PosixFileStore::replace(const FileLock& lock, std::string_view bytes, ReplaceMode mode,
                             std::string& error) {
  const auto* held = dynamic_cast<const PosixFileLock*>(&lock);
  if (!held) {
    error = "it was not locked for saving";
    return false;
  }
  const int folderFd = held->folderFd();
  const char* name = held->name().c_str();

  struct stat old {};
  bool exists = false;
  if (::fstatat(folderFd, name, &old, AT_SYMLINK_NOFOLLOW) == 0) {
    if (mode == ReplaceMode::CreateOnly) {
      error = "it already exists";
      return false;
    }
    // A link still here is one whose file is gone: the save makes a file in its place.
    if (S_ISREG(old.st_mode)) {
      exists = true;
    } else if (!S_ISLNK(old.st_mode)) {
      error = "it is not a file";
      return false;
    }
  } else if (errno != ENOENT) {
    error = why(errno);
    return false;
  }
  if (exists) {
    // Root passes every access check; a file that gives nobody write permission is still
    // one its owner made read-only.
    if (::faccessat(folderFd, name, W_OK, AT_EACCESS) != 0 ||
        (::geteuid() == 0 && (old.st_mode & 0222) == 0)) {
      error = errno == EROFS ? "it is on a read-only file system" : "it is read-only";
      return false;
    }
  }

  removeLeftovers(folderFd, held->name());

  // Created with the target's permissions, so it is never readable by more people than the
  // target while the settings are written into it; the umask may narrow them further.
  const mode_t createMode = exists ? (old.st_mode & 0777) : 0666;
  std::random_device random;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = temporaryName(held->name(), static_cast<unsigned>(random()));
    fd = ::openat(folderFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  createMode);
    if (fd < 0 && errno != EEXIST) {
      error = why(errno);
      return false;
    }
  }
  if (fd < 0) {
    error = "no temporary file could be made beside it";
    return false;
  }
  auto fail = [&](std::string message) {
    if (fd >= 0) ::close(fd);
    ::unlinkat(folderFd, temporary.c_str(), 0);
    error = std::move(message);
    return false;
  };

  if (exists) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) return fail(why(errno));
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
      const uid_t uid = made.st_uid != old.st_uid ? old.st_uid : static_cast<uid_t>(-1);
      const gid_t gid = made.st_gid != old.st_gid ? old.st_gid : static_cast<gid_t>(-1);
      if (::fchown(fd, uid, gid) != 0) {
        return fail("it belongs to user " + std::to_string(old.st_uid) + " and group " +
                    std::to_string(old.st_gid) +
                    ", and a save by this user would take it from them");
      }
    }
    // After the owner, which may clear set-id bits; this also gives back what the umask took.
    if (::fchmod(fd, old.st_mode & 07777) != 0) return fail(why(errno));
  }

  int e = 0;
  if (!writeAll(fd, bytes, e)) return fail(why(e));
  // On disk before the rename, so that a crash after it cannot leave an empty file there.
  if (::fsync(fd) != 0) return fail(why(errno));
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail(why(errno));

  int renamed = -1;
  if (mode == ReplaceMode::CreateOnly) {
    renamed = ::renameat2(folderFd, temporary.c_str(), folderFd, name, RENAME_NOREPLACE);
    // A file system without the flag: the check above, made under the lock, stands.
    if (renamed != 0 && errno == EINVAL) {
      renamed = ::renameat(folderFd, temporary.c_str(), folderFd, name);
    }
  } else {
    renamed = ::renameat(folderFd, temporary.c_str(), folderFd, name);
  }
  if (renamed != 0) {
    return fail(errno == EEXIST ? std::string("it already exists") : why(errno));
  }
  // The rename is a change of the folder: it lasts once the folder is on disk. File systems
  // that cannot sync a folder say so with EINVAL; only a disk error is worth reporting.
  if (::fsync(folderFd) != 0 && errno == EIO) {
    error = "the disk reported an error while the file was being put in place";
    return false;
  }
  return true;
}

}  // namespace sparkwheel::platform::posix
