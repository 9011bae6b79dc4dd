/*
 * Turns settings bytes into slots and back. The parser walks the strings in file order through one
 * reader, which decodes a length prefix, checks the count against the bytes left and only then
 * fetches the text; the first failure stops the walk and records the string's number. The source
 * only moves forward, so the strings must be read in order. The writer emits the wide form alone,
 * one of the forms the reader accepts.
 */
#include "settings/settings_file.h"

#include <cstring>
#include <limits>

namespace sparkwheel {

bool MemoryByteSource::read(void* into, std::size_t n) {
  // pos_ never passes the size, so this subtraction cannot wrap as pos_ + n could. A refused read
  // moves nothing.
  if (n > bytes_.size() - pos_) return false;
  // An empty view may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (n != 0) std::memcpy(into, bytes_.data() + pos_, n);
  pos_ += n;
  return true;
}

namespace {

enum class ReadOutcome { Ok, Truncated, Damaged, IoError };

class StringReader {
 public:
  StringReader(ByteSource& source, const platform::NarrowCodePage& codePage)
      : source_(source), codePage_(codePage) {}

  // The count the prefix claims, in characters, and how many bytes they occupy.
  std::uint64_t claimedChars = 0;
  std::uint64_t bytesLeft = 0;

  ReadOutcome read(std::u16string& out) {
    bool wide = false;
    std::uint64_t count = 0;
    if (auto r = readPrefix(wide, count); r != ReadOutcome::Ok) return r;
    claimedChars = count;
    bytesLeft = source_.remaining();
    const std::uint64_t unit = wide ? 2 : 1;
    // Checked before any allocation: a hostile count can never ask for more memory than the
    // file itself occupies.
    // A file cut inside a string's text looks the same as a damaged count; both are
    // reported with the numbers so the operator can tell.
    if (count > bytesLeft / unit) return ReadOutcome::Damaged;
    // The check above divides instead of multiplying so that a huge 8-byte count cannot wrap: with
    // 7 bytes left, a wide count of 4 exceeds 7 / 2 = 3 and is refused. Past it, count * unit is
    // at most bytesLeft.
    const auto bytes = static_cast<std::size_t>(count * unit);
    if (wide) {
      out.resize(static_cast<std::size_t>(count));
      if (!readExact(out.data(), bytes)) return ReadOutcome::IoError;
      // The text arrived as raw bytes. Rebuilding each unit low byte first gives the right value
      // on a host of either byte order.
      for (auto& c : out) {
        const auto* p = reinterpret_cast<const unsigned char*>(&c);
        c = static_cast<char16_t>(p[0] | (p[1] << 8));
      }
    } else {
      std::string narrow(bytes, '\0');
      if (!readExact(narrow.data(), bytes)) return ReadOutcome::IoError;
      out = codePage_.toUtf16(narrow);
    }
    return ReadOutcome::Ok;
  }

 private:
  bool readExact(void* into, std::size_t n) { return n == 0 || source_.read(into, n); }

  template <typename T>
  ReadOutcome readLe(T& value) {
    unsigned char b[sizeof(T)];
    if (source_.remaining() < sizeof(T)) return ReadOutcome::Truncated;
    if (!readExact(b, sizeof(T))) return ReadOutcome::IoError;
    std::uint64_t v = 0;
    // Runs from the last byte down, so the first byte ends up lowest: 2C 01 becomes 0x012C, which
    // is 300.
    for (std::size_t i = sizeof(T); i-- > 0;) v = (v << 8) | b[i];
    value = static_cast<T>(v);
    return ReadOutcome::Ok;
  }

  // A value of all ones means that a wider count follows. FF 2C 01 starts a narrow string of 300
  // characters, FF FE FF 05 a wide one of 5.
  ReadOutcome readPrefix(bool& wide, std::uint64_t& count) {
    std::uint8_t b = 0;
    if (auto r = readLe(b); r != ReadOutcome::Ok) return r;
    if (b < 0xFF) {
      count = b;
      return ReadOutcome::Ok;
    }
    std::uint16_t w = 0;
    if (auto r = readLe(w); r != ReadOutcome::Ok) return r;
    // 0xFFFE in this place marks wide text, and the count then starts again from one byte. After
    // the mark, the same value is taken as a plain count.
    if (w == 0xFFFE) {
      wide = true;
      if (auto r = readLe(b); r != ReadOutcome::Ok) return r;
      if (b < 0xFF) {
        count = b;
        return ReadOutcome::Ok;
      }
      if (auto r = readLe(w); r != ReadOutcome::Ok) return r;
    }
    if (w < 0xFFFF) {
      count = w;
      return ReadOutcome::Ok;
    }
    std::uint32_t d = 0;
    if (auto r = readLe(d); r != ReadOutcome::Ok) return r;
    if (d < 0xFFFFFFFFu) {
      count = d;
      return ReadOutcome::Ok;
    }
    return readLe(count);
  }

  ByteSource& source_;
  const platform::NarrowCodePage& codePage_;
};

void appendLe(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

ParseResult parseSettingsFile(ByteSource& source, const platform::NarrowCodePage& codePage,
                              SlotArray& slots, bool* ioError) {
  if (ioError) *ioError = false;
  ParseResult result;
  if (source.remaining() == 0) {
    result.status = ParseStatus::Empty;
    return result;
  }
  StringReader reader(source, codePage);
  SlotArray read;  // filled apart, so a bad file leaves the caller's slots whole
  std::u16string text;
  for (int index = 1; index <= kFileStringCount; ++index) {
    // String 2 goes to read[1] and string 81 to read[80]; both markers share text.
    std::u16string& into = (index >= 2 && index <= 81) ? read[index - 1] : text;
    const ReadOutcome outcome = reader.read(into);
    if (outcome != ReadOutcome::Ok) {
      result.stringIndex = index;
      if (outcome == ReadOutcome::Damaged) {
        result.status = ParseStatus::Damaged;
        result.claimedChars = reader.claimedChars;
        result.bytesLeft = reader.bytesLeft;
      } else {
        result.status = ParseStatus::Truncated;
        if (outcome == ReadOutcome::IoError && ioError) *ioError = true;
      }
      return result;
    }
    // Tested as soon as it is read, so a foreign file is rejected without reading further. One
    // whose first bytes do not even form a complete string has already stopped above as Truncated
    // or Damaged.
    if (index == 1 && text != kBeginMarker) {
      result.status = ParseStatus::MarkerRejected;
      result.stringIndex = 1;
      return result;
    }
    // The end marker is read (so a file without one is short) but its text is not checked.
  }
  slots = std::move(read);
  result.status = ParseStatus::Ok;
  return result;
}

ParseResult parseSettingsBytes(std::string_view bytes, const platform::NarrowCodePage& codePage,
                               SlotArray& slots) {
  MemoryByteSource source(bytes);
  return parseSettingsFile(source, codePage, slots);
}

void appendWideString(std::string& out, std::u16string_view text) {
  const std::uint64_t n = text.size();
  out.append("\xFF\xFE\xFF", 3);
  // The 2-byte form stops below 0xFFFE, because that value after FF is the wide mark, so 65534
  // characters take the 4-byte form. A length of 300 is written as FF FE FF FF 2C 01.
  if (n < 0xFF) {
    appendLe(out, n, 1);
  } else if (n < 0xFFFE) {
    out.push_back('\xFF');
    appendLe(out, n, 2);
  } else if (n < 0xFFFFFFFFu) {
    out.append("\xFF\xFF\xFF", 3);
    appendLe(out, n, 4);
  } else {
    out.append("\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 7);
    appendLe(out, n, 8);
  }
  for (char16_t c : text) appendLe(out, c, 2);
}

std::string serializeSettingsFile(const SlotArray& slots) {
  std::string out;
  std::size_t size = 0;
  // Only a reservation, to spare regrowth: a prefix takes at most 10 bytes for texts shorter than
  // 0xFFFFFFFF characters, and the extra 128 covers the markers' 60 and 58 bytes.
  for (int n = kFirstSlot; n <= kLastSlot; ++n) size += 11 + 2 * slots[n].size();
  out.reserve(size + 128);
  appendWideString(out, kBeginMarker);
  for (int n = kFirstSlot; n <= kLastSlot; ++n) appendWideString(out, slots[n]);
  appendWideString(out, kEndMarker);
  return out;
}

}  // namespace sparkwheel
