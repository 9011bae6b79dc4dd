// Helpers for tests that read and write real settings files: a private temporary folder and
// builders for every string form a settings file may hold.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sparkwheel::test {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sw-settings-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string file(std::string_view name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void appendLe(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A count prefix of `width` bytes (1, 2, 4 or 8), in the escalating form readers accept:
// narrow strings start at the count itself, wide ones after FF FE FF.
inline std::string countPrefix(bool wide, std::uint64_t n, int width) {
  std::string p = wide ? std::string("\xFF\xFE\xFF", 3) : std::string();
  switch (width) {
    case 1:
      appendLe(p, n, 1);
      break;
    case 2:
      p += '\xFF';
      appendLe(p, n, 2);
      break;
    case 4:
      p += std::string("\xFF\xFF\xFF", 3);
      appendLe(p, n, 4);
      break;
    default:
      p += std::string(7, '\xFF');
      appendLe(p, n, 8);
      break;
  }
  return p;
}

inline std::string wideString(std::u16string_view s, int width = 1) {
  std::string out = countPrefix(true, s.size(), width);
  for (char16_t c : s) appendLe(out, c, 2);
  return out;
}

inline std::string narrowString(std::string_view bytes, int width = 1) {
  return countPrefix(false, bytes.size(), width) + std::string(bytes);
}

inline const std::u16string kBegin = u"<<## Sparkwheel 107data ##>>";
inline const std::u16string kEnd = u"<<## Sparkwheel 107end ##>>";

// A file of `begin`, 80 strings (`slot(n)` gives each encoded slot) and the end marker.
template <typename SlotFn>
std::string settingsFile(const std::string& begin, SlotFn slot, const std::string& end) {
  std::string out = begin;
  for (int n = 1; n <= 80; ++n) out += slot(n);
  return out + end;
}

inline std::string emptySettingsFile() {
  return settingsFile(
      wideString(kBegin), [](int) { return wideString(u""); }, wideString(kEnd));
}

}  // namespace sparkwheel::test
