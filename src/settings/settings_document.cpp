#include "settings/settings_document.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/utf8.h"

namespace sparkwheel {

namespace fs = std::filesystem;

namespace {

std::u16string utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (char32_t cp : platform::utf8ToUtf32(utf8)) {
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(u'\uFFFD');
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Slots hold UTF-16 exactly as the file had it; a lone surrogate has no UTF-8 form and is
// shown as U+FFFD without changing the slot.
std::string utf16ToUtf8(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    platform::appendUtf8(out, cp);
  }
  return out;
}

class FileByteSource final : public ByteSource {
 public:
  FileByteSource(std::FILE* file, std::uint64_t size) : file_(file), left_(size) {}
  std::uint64_t remaining() const override { return left_; }
  bool read(void* into, std::size_t n) override {
    if (n > left_) return false;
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
  const int n = index - 1;
  return "slot " + std::to_string(n) + " (" + std::string(slotName(n)) + ")";
}

std::string quoted(const std::string& path) {
  return "\"" + path + "\"";
}

}  // namespace

CSparkwheelDoc::CSparkwheelDoc(const platform::NarrowCodePage& codePage) : codePage_(codePage) {}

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
  if (!settingsApplied_) modified_ = false;
}

void CSparkwheelDoc::StoreSetting(int slot, std::string_view utf8) {
  StoreSetting(slot, utf8ToUtf16(utf8));
}

std::string CSparkwheelDoc::slotText(int slot) const {
  if (!isSlotNumber(slot)) return {};
  return utf16ToUtf8(slots_[slot]);
}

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
  path_ = path;
  modified_ = false;
  return result;
}

SaveResult CSparkwheelDoc::save(const std::string& path) {
  SaveResult result;
  auto fail = [&](const std::string& why) {
    result.ok = false;
    result.message = "Can't save the settings file " + quoted(path) + ": " + why + ".";
    return result;
  };
  if (path.empty()) return fail("no file name");

  std::error_code ec;
  fs::path target = path;
  // Saving through a symbolic link replaces the file it points to, not the link.
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    const fs::path resolved = fs::canonical(target, ec);
    if (!ec) target = resolved;
  }
  const fs::file_status targetStatus = fs::status(target, ec);
  if (fs::exists(targetStatus) && !fs::is_regular_file(targetStatus)) {
    return fail("it is not a file");
  }
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";

  const std::string bytes = serialize();

  std::random_device random;
  std::FILE* file = nullptr;
  fs::path temp;
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    temp = folder / ("." + target.filename().string() + suffix + ".tmp");
    file = std::fopen(temp.c_str(), "wbx");  // never take over a file that already exists
    if (!file && errno != EEXIST) return fail(std::strerror(errno));
  }
  if (!file) return fail("no temporary file could be made beside it");

  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  int savedErrno = errno;
  if (written && std::fflush(file) != 0) written = false, savedErrno = errno;
  if (std::fclose(file) != 0 && written) written = false, savedErrno = errno;
  if (!written) {
    fs::remove(temp, ec);
    return fail(std::strerror(savedErrno));
  }
  if (fs::exists(targetStatus)) {
    // Keep the owner's choice of who may read the file.
    fs::permissions(temp, targetStatus.permissions(), ec);
  }
  fs::rename(temp, target, ec);
  if (ec) {
    const std::string why = ec.message();
    fs::remove(temp, ec);
    return fail(why);
  }
  path_ = path;
  modified_ = false;
  return result;
}

}  // namespace sparkwheel
