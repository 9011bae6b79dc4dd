// The framing on a simulated keyer's Unix socket, shared by the library and tools/keyer-sim.
// Every frame is: type (1 byte), payload length (2 bytes, little endian), payload. Each
// connection to the socket is one open of the device; docs/kyrolink.md describes the frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace kyrolink::sim {

inline constexpr char kPathPrefix[] = "simulator:";  // device paths of simulated keyers

inline constexpr std::uint8_t kFrameInfo = 'I';    // keyer -> host, first frame: attributes
inline constexpr std::uint8_t kFrameOutput = 'O';  // host -> keyer: one output report
inline constexpr std::uint8_t kFrameAck = 'A';     // keyer -> host: 1 taken, 0 refused
inline constexpr std::uint8_t kFrameInput = 'R';   // keyer -> host: one input report

inline constexpr std::size_t kHeaderSize = 3;
inline constexpr std::size_t kMaxPayload = 1024;
inline constexpr std::size_t kMaxFrame = kHeaderSize + kMaxPayload;

struct Frame {
  std::uint8_t type = 0;
  std::size_t length = 0;
  const std::uint8_t* payload = nullptr;  // valid until the reader is fed again
};

// Writes the header and payload into out (kMaxFrame bytes); returns the frame's size, 0 when
// the payload is too long.
inline std::size_t encodeFrame(std::uint8_t type, const std::uint8_t* payload, std::size_t length,
                               std::uint8_t* out) {
  if (length > kMaxPayload) return 0;
  out[0] = type;
  out[1] = static_cast<std::uint8_t>(length & 0xFF);
  out[2] = static_cast<std::uint8_t>(length >> 8);
  if (length > 0) std::memcpy(out + kHeaderSize, payload, length);
  return kHeaderSize + length;
}

// Gathers bytes from a stream and hands out whole frames. A declared length above kMaxPayload
// marks the stream as corrupt; the caller drops the connection.
class FrameReader {
 public:
  // Space to receive into and how much; then commit(n) for what arrived.
  std::uint8_t* space() { return buffer_ + filled_; }
  std::size_t spaceLeft() const { return sizeof buffer_ - filled_; }
  void commit(std::size_t n) { filled_ += n; }

  bool corrupt() const { return corrupt_; }

  // The next whole frame, or nullopt when more bytes are needed (or the stream is corrupt).
  std::optional<Frame> next() {
    if (consumed_ > 0) {
      std::memmove(buffer_, buffer_ + consumed_, filled_ - consumed_);
      filled_ -= consumed_;
      consumed_ = 0;
    }
    if (corrupt_ || filled_ < kHeaderSize) return std::nullopt;
    const std::size_t length = buffer_[1] | (std::size_t{buffer_[2]} << 8);
    if (length > kMaxPayload) {
      corrupt_ = true;
      return std::nullopt;
    }
    if (filled_ < kHeaderSize + length) return std::nullopt;
    consumed_ = kHeaderSize + length;
    return Frame{buffer_[0], length, buffer_ + kHeaderSize};
  }

 private:
  std::uint8_t buffer_[2 * kMaxFrame];
  std::size_t filled_ = 0;
  std::size_t consumed_ = 0;
  bool corrupt_ = false;
};

// The attributes frame: vendor, product, input and output report lengths (2 bytes each, little
// endian), then the product and the manufacturer string, each a length byte and its bytes.
struct Attributes {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  std::uint16_t inputLength = 0;
  std::uint16_t outputLength = 0;
  std::string productString;
  std::string manufacturerString;
};

inline std::size_t encodeAttributes(const Attributes& a, std::uint8_t* out /* kMaxPayload */) {
  std::size_t n = 0;
  auto put16 = [&](std::uint16_t v) {
    out[n++] = static_cast<std::uint8_t>(v & 0xFF);
    out[n++] = static_cast<std::uint8_t>(v >> 8);
  };
  auto putText = [&](const std::string& s) {
    const std::size_t len = s.size() > 255 ? 255 : s.size();
    out[n++] = static_cast<std::uint8_t>(len);
    std::memcpy(out + n, s.data(), len);
    n += len;
  };
  put16(a.vendor);
  put16(a.product);
  put16(a.inputLength);
  put16(a.outputLength);
  putText(a.productString);
  putText(a.manufacturerString);
  return n;
}

inline std::optional<Attributes> decodeAttributes(const std::uint8_t* p, std::size_t length) {
  Attributes a;
  std::size_t n = 0;
  auto get16 = [&](std::uint16_t& v) {
    if (n + 2 > length) return false;
    v = static_cast<std::uint16_t>(p[n] | (p[n + 1] << 8));
    n += 2;
    return true;
  };
  auto getText = [&](std::string& s) {
    if (n + 1 > length) return false;
    const std::size_t len = p[n++];
    if (n + len > length) return false;
    s.assign(reinterpret_cast<const char*>(p + n), len);
    n += len;
    return true;
  };
  if (!get16(a.vendor) || !get16(a.product) || !get16(a.inputLength) || !get16(a.outputLength) ||
      !getText(a.productString) || !getText(a.manufacturerString)) {
    return std::nullopt;
  }
  return a;
}

}  // namespace kyrolink::sim
