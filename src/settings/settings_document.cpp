/*
 * Holds the settings slots in memory and moves them to and from disk. Loading checks the path,
 * opens and measures the file, parses it into a spare array and adopts that array only when the
 * parse succeeds; saving turns the slots into bytes and hands them to a file store under a lock.
 * Both take the new path and clear the modified mark as their last step, so an early return on
 * failure leaves these alone. The standard-library store below serves documents built without a
 * store of their own.
 */
#include "settings/settings_document.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>

#include "platform/utf8.h"

namespace sparkwheel {

namespace fs = std::filesystem;

using platform::utf16ToUtf8;
using platform::utf8ToUtf16;

namespace {

// Feeds the parser from an open file whose size was measured beforehand. The file still belongs to
// the caller, which closes it after parsing.
class FileByteSource final : public ByteSource {
 public:
  FileByteSource(std::FILE* file, std::uint64_t size) : file_(file), left_(size) {}
  std::uint64_t remaining() const override { return left_; }
  bool read(void* into, std::size_t n) override {
    if (n > left_) return false;
    // A file that shrank after it was measured gives a short read here, which ends as an I/O error
    // rather than as a short file.
    if (std::fread(into, 1, n, file_) != n) return false;
    left_ -= n;
    return true;
  }

 private:
  std::FILE* file_;
  std::uint64_t left_;
};

// What string `index` of the file is, for the operator.
std::string describeString(int index) {
  if (index <= 1) return "the begin marker";
  if (index >= kFileStringCount) return "the end marker";
  // File strings run one ahead of the slots because the begin marker is string 1: index 50 gives
  // slot 49 (OptionFlags).
  const int n = index - 1;
  return "slot " + std::to_string(n) + " (" + std::string(slotName(n)) + ")";
}

std::string quoted(const std::string& path) {
  return "\"" + path + "\"";
}

std::string saveFailure(const std::string& path, const std::string& why) {
  return "Can't save the settings file " + quoted(path) + ": " + why + ".";
}

// Saves with what the standard library can do: a temporary file renamed over the target,
// a read-only target refused. No lock, no sync, no owner kept; see the constructor.
class StandardLibraryLock final : public platform::FileLock {
 public:
  explicit StandardLibraryLock(std::string target) : target_(std::move(target)) {}
  const std::string& target() const override { return target_; }

 private:
  std::string target_;
};

class StandardLibraryFiles final : public platform::FileStore {
 public:
  std::unique_ptr<platform::FileLock> lock(const std::string& path, std::string&) override {
    std::error_code ec;
    fs::path target = path;
    // A link is followed to its file, since a rename over the link would replace the link and
    // leave the linked file old. When it cannot be resolved, the path stays as given.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
      const fs::path resolved = fs::canonical(target, ec);
      if (!ec) target = resolved;
    }
    return std::make_unique<StandardLibraryLock>(target.string());
  }

  bool replace(const platform::FileLock& lock, std::string_view bytes, platform::ReplaceMode mode,
               std::string& error) override {
    std::error_code ec;
    const fs::path target = lock.target();
    // Examined without following links, so a link left unresolved counts as existing even when its
    // file is gone.
    const fs::file_status old = fs::symlink_status(target, ec);
    const bool exists = fs::exists(old);
    if (exists && mode == platform::ReplaceMode::CreateOnly) {
      error = "it already exists";
      return false;
    }
    if (exists && !fs::is_regular_file(old) && !fs::is_symlink(old)) {
      error = "it is not a file";
      return false;
    }
    if (fs::is_regular_file(old)) {
      // On POSIX a rename needs write access to the folder, not to the old file, so a read-only
      // target has to be detected by hand. Having no write bit at all is enough to refuse;
      // otherwise opening for update tests the access without truncating or creating anything.
      const fs::perms writers =
          fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
      std::FILE* probe = (old.permissions() & writers) == fs::perms::none
                             ? nullptr
                             : std::fopen(target.c_str(), "r+b");
      if (!probe) {
        error = "it is read-only";
        return false;
      }
      std::fclose(probe);
    }
    // The temporary file goes in the target's own folder so the rename stays within one file
    // system. A bare file name has an empty parent, which becomes the current folder.
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::random_device random;
    std::FILE* file = nullptr;
    fs::path temp;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
      temp = folder /
             platform::temporaryName(target.filename().string(), static_cast<unsigned>(random()));
      file = std::fopen(temp.c_str(), "wbx");  // never take over a file that already exists
      // Only a name clash is worth another random name; a different error, such as a missing
      // folder, ends the save at once.
      if (!file && errno != EEXIST) {
        error = std::strerror(errno);
        return false;
      }
    }
    if (!file) {
      error = "no temporary file could be made beside it";
      return false;
    }
    // Buffered data may fail only when flushed or closed, so all three results count. The first
    // failure's errno is kept because later calls may overwrite it, and the file is closed
    // whichever step failed.
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int savedErrno = errno;
    if (written && std::fflush(file) != 0) written = false, savedErrno = errno;
    if (std::fclose(file) != 0 && written) written = false, savedErrno = errno;
    if (!written) {
      fs::remove(temp, ec);
      error = std::strerror(savedErrno);
      return false;
    }
    // Permissions are set before the rename, so the new file appears under the target's name
    // already carrying them. A failure here does not stop the save.
    if (fs::is_regular_file(old)) fs::permissions(temp, old.permissions(), ec);
    fs::rename(temp, target, ec);
    if (ec) {
      // The text is taken first because the removal reuses ec.
      error = ec.message();
      fs::remove(temp, ec);
      return false;
    }
    return true;
  }
};

platform::FileStore& standardLibraryFiles() {
  // Built on first use and kept until exit, so the reference a document holds stays good.
  static StandardLibraryFiles files;
  return files;
}

}  // namespace

CSparkwheelDoc::CSparkwheelDoc(const platform::NarrowCodePage& codePage, platform::FileStore& files)
    : codePage_(codePage), files_(files) {}

CSparkwheelDoc::CSparkwheelDoc(const platform::NarrowCodePage& codePage)
    : CSparkwheelDoc(codePage, standardLibraryFiles()) {}

std::u16string CSparkwheelDoc::GetSlot(int n) const {
  if (!isSlotNumber(n)) return {};
  return slots_[n];
}

void CSparkwheelDoc::SetSlot(int n, std::u16string text) {
  if (!isSlotNumber(n)) return;
  slots_[n] = std::move(text);
  modified_ = true;
}

void CSparkwheelDoc::StoreSetting(int n, std::u16string text) {
  SetSlot(n, std::move(text));
  // Clearing comes after SetSlot because that call raises the mark. It also drops a mark left by
  // an earlier direct SetSlot.
  if (!settingsApplied_) modified_ = false;
}

void CSparkwheelDoc::StoreSetting(int slot, std::string_view utf8) {
  StoreSetting(slot, utf8ToUtf16(utf8));
}

std::string CSparkwheelDoc::slotText(int slot) const {
  if (!isSlotNumber(slot)) return {};
  return utf16ToUtf8(slots_[slot]);
}

// settingsApplied_ is left as it was, so after the first apply a new document still counts stored
// changes as modifications.
bool CSparkwheelDoc::OnNewDocument() {
  path_.clear();
  modified_ = false;
  for (auto& s : slots_) s.clear();
  return true;
}

LoadResult CSparkwheelDoc::load(const std::string& path) {
  LoadResult result;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) {
    result.status = LoadStatus::CannotOpen;
    result.message = "Can't open the settings file " + quoted(path) + ": no such file.";
    return result;
  }
  // Directories and devices are turned away before fopen, which on some platforms opens a
  // directory for reading without complaint.
  if (!fs::is_regular_file(st)) {
    result.status = LoadStatus::CannotOpen;
    result.message = "Can't open the settings file " + quoted(path) + ": it is not a file.";
    return result;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    result.status = LoadStatus::CannotOpen;
    result.message =
        "Can't open the settings file " + quoted(path) + ": " + std::strerror(errno) + ".";
    return result;
  }
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    std::fclose(file);
    result.status = LoadStatus::CannotOpen;
    result.message = "Can't open the settings file " + quoted(path) + ": " + ec.message() + ".";
    return result;
  }

  FileByteSource source(file, size);
  SlotArray read = slots_;  // a zero-byte file keeps the slots
  bool ioError = false;
  const ParseResult parsed = parseSettingsFile(source, codePage_, read, &ioError);
  std::fclose(file);

  switch (parsed.status) {
    case ParseStatus::Ok:
      slots_ = std::move(read);
      result.status = LoadStatus::Loaded;
      break;
    case ParseStatus::Empty:
      result.status = LoadStatus::EmptyFile;
      break;
    case ParseStatus::MarkerRejected:
      // Not a settings file: the operator is told, and the open completes as a new document
      // under this name, so a later Save writes a valid file there.
      OnNewDocument();
      result.status = LoadStatus::MarkerRejected;
      result.message = std::string(kMarkerRejectedMessage);
      break;
    case ParseStatus::Truncated:
      // The parser reports both cases as Truncated; the flag tells a read that failed from a file
      // that merely ends.
      result.status = ioError ? LoadStatus::CannotOpen : LoadStatus::ShortFile;
      result.message =
          ioError ? "Can't read the settings file " + quoted(path) + ": a read error occurred in " +
                        describeString(parsed.stringIndex) + "."
                  : "Can't read the settings file " + quoted(path) + ": the file ends before " +
                        describeString(parsed.stringIndex) + " is complete.";
      return result;
    case ParseStatus::Damaged:
      result.status = LoadStatus::Damaged;
      result.message =
          "Can't read the settings file " + quoted(path) + ": the file is damaged or incomplete; " +
          describeString(parsed.stringIndex) + " claims " + std::to_string(parsed.claimedChars) +
          " characters, but only " + std::to_string(parsed.bytesLeft) + " bytes follow.";
      return result;
  }
  // Reached only for Loaded, EmptyFile and MarkerRejected. The path is set here, after
  // OnNewDocument has cleared it in the rejected case.
  path_ = path;
  modified_ = false;
  return result;
}

// Expects the caller to hold the lock. The lock says which file is written, while path goes into
// the message and the document, so a file opened through a link keeps the link's name.
SaveResult CSparkwheelDoc::saveLocked(const std::string& path, const platform::FileLock& lock,
                                      platform::ReplaceMode mode) {
  SaveResult result;
  std::string why;
  if (!files_.replace(lock, serialize(), mode, why)) {
    result.ok = false;
    result.message = saveFailure(path, why);
    return result;
  }
  path_ = path;
  modified_ = false;
  return result;
}

SaveResult CSparkwheelDoc::saveAs(const std::string& path, platform::ReplaceMode mode) {
  std::string why;
  // An empty path never reaches the store. The lock is a local, so it is held until saveLocked has
  // returned.
  const std::unique_ptr<platform::FileLock> lock = path.empty() ? nullptr : files_.lock(path, why);
  if (!lock) return SaveResult{false, saveFailure(path, path.empty() ? "no file name" : why)};
  return saveLocked(path, *lock, mode);
}

SaveResult CSparkwheelDoc::save(const std::string& path) {
  return saveAs(path, platform::ReplaceMode::Replace);
}

SaveResult CSparkwheelDoc::saveNew(const std::string& path) {
  return saveAs(path, platform::ReplaceMode::CreateOnly);
}

SaveResult CSparkwheelDoc::edit(const std::string& path,
                                const std::function<bool(const LoadResult&)>& change) {
  std::string why;
  // Locking comes before loading; the other way round, another saver could write between the read
  // and the save and have its changes overwritten.
  const std::unique_ptr<platform::FileLock> lock = path.empty() ? nullptr : files_.lock(path, why);
  if (!lock) return SaveResult{false, saveFailure(path, path.empty() ? "no file name" : why)};
  // A failed load is still passed to change, which decides whether to go on. When it declines, the
  // file is untouched but the document keeps whatever load and change did to it.
  if (!change(load(path))) return SaveResult{false, {}};
  return saveLocked(path, *lock, platform::ReplaceMode::Replace);
}

}  // namespace sparkwheel
