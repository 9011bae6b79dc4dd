#include "platform/sndfile/container_check.h"

#include <sndfile.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace sparkwheel::platform::sndfile {

namespace {

constexpr const char* kCutShort = "the file is cut short or damaged";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Size of an open file, or -1 when it cannot seek (a pipe).
long long fileSize(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(f);
  return size < 0 ? -1 : size;
}

bool readAt(std::FILE* f, long long offset, void* out, std::size_t bytes) {
  return std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 &&
         std::fread(out, 1, bytes, f) == bytes;
}

std::uint32_t u32(const unsigned char* p, bool bigEndian) {
  return bigEndian ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                      std::uint32_t{p[2]} << 8 | p[3])
                   : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 |
                      std::uint32_t{p[1]} << 8 | p[0]);
}

std::uint64_t u64(const unsigned char* p) {
  return std::uint64_t{u32(p + 4, false)} << 32 | u32(p, false);
}

// RIFF (little-endian), RIFX (big-endian) and RF64: the data chunk must hold the bytes its
// header counts. 0xFFFFFFFF outside RF64 is the mark of a writer that did not know the length
// (a recording written to a pipe): the data runs to the end of the file.
std::string riffProblem(std::FILE* f, long long size) {
  unsigned char head[12];
  if (!readAt(f, 0, head, sizeof head) || std::memcmp(head + 8, "WAVE", 4) != 0) return "";
  const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
  const bool bigEndian = std::memcmp(head, "RIFX", 4) == 0;
  if (!rf64 && !bigEndian && std::memcmp(head, "RIFF", 4) != 0) return "";
  std::uint64_t rf64Data = 0;
  long long at = 12;
  // A hostile file may hold any number of tiny chunks; a real one has a handful.
  for (int chunks = 0; chunks < 4096 && at + 8 <= size; ++chunks) {
    unsigned char chunk[8];
    if (!readAt(f, at, chunk, sizeof chunk)) return "";
    const std::uint32_t length = u32(chunk + 4, bigEndian);
    const long long body = at + 8;
    if (rf64 && std::memcmp(chunk, "ds64", 4) == 0) {
      unsigned char ds64[16];
      if (length >= 16 && readAt(f, body, ds64, sizeof ds64)) rf64Data = u64(ds64 + 8);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      const std::uint64_t claimed = rf64 && length == 0xFFFFFFFFu ? rf64Data : length;
      const auto present = static_cast<std::uint64_t>(size - body);
      // libsndfile reads no sound at all behind a count of 0: a writer stopped before it
      // finished the header.
      if (claimed == 0 && present > 0) {
        return "the header counts no sound, though " + std::to_string(present) +
               " bytes follow it; the recording was not finished";
      }
      if (claimed <= present || (!rf64 && claimed == 0xFFFFFFFFu)) return "";
      return "the recording holds " + std::to_string(present) + " of the " +
             std::to_string(claimed) + " bytes of sound its header counts; " + kCutShort;
    }
    at = body + length + (length & 1);
  }
  return "";
}

// The checksum of an Ogg page: CRC-32, polynomial 0x04C11DB7, not reflected, starting at 0.
std::uint32_t oggCrc(const unsigned char* page, std::size_t bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t r = i << 24;
      for (int bit = 0; bit < 8; ++bit) r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    // The checksum field itself counts as zeros.
    const unsigned char byte = i >= 22 && i < 26 ? 0 : page[i];
    crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
  }
  return crc;
}

// An Ogg stream ends with a page marked as the last of its stream. Found from the end: the
// last whole page (its checksum right) must reach the end of the file and carry that mark.
std::string oggProblem(std::FILE* f, long long size) {
  constexpr long long kLargestPage = 27 + 255 + 255 * 255;
  const long long tailStart = size > kLargestPage ? size - kLargestPage : 0;
  std::vector<unsigned char> tail(static_cast<std::size_t>(size - tailStart));
  if (tail.size() < 27 || !readAt(f, tailStart, tail.data(), tail.size())) return kCutShort;
  for (std::size_t at = tail.size() - 27 + 1; at-- > 0;) {
    const unsigned char* page = tail.data() + at;
    if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0) continue;
    const std::size_t segments = page[26];
    if (at + 27 + segments > tail.size()) continue;
    std::size_t length = 27 + segments;
    for (std::size_t s = 0; s < segments; ++s) length += page[27 + s];
    if (at + length != tail.size() || oggCrc(page, length) != u32(page + 22, false)) continue;
    if (page[5] & 0x04) return "";
    return "the recording stops before the end of its stream; " + std::string(kCutShort);
  }
  return "the last page of the recording is incomplete; " + std::string(kCutShort);
}

}  // namespace

std::string containerProblem(const std::string& path, int majorFormat) {
  const bool riff = majorFormat == SF_FORMAT_WAV || majorFormat == SF_FORMAT_WAVEX ||
                    majorFormat == SF_FORMAT_RF64;
  if (!riff && majorFormat != SF_FORMAT_OGG) return "";
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return "";
  const long long size = fileSize(f.get());
  if (size < 0) return "";
  return riff ? riffProblem(f.get(), size) : oggProblem(f.get(), size);
}

}  // namespace sparkwheel::platform::sndfile
