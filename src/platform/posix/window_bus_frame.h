// The frames of the window bus (docs/window-messages.md): a 32-bit little-endian length, then
// that many bytes of body whose first byte says what it is. Decoding checks every length
// against what is left, so no frame can make us read past it or allocate beyond the bound.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/window_messages.h"

namespace sparkwheel::platform::posix::frame {

inline constexpr std::uint8_t kSend = 1;
inline constexpr std::uint8_t kPost = 2;
inline constexpr std::uint8_t kQuery = 3;
inline constexpr std::uint8_t kResult = 0x81;
inline constexpr std::uint8_t kInfo = 0x83;

inline constexpr std::uint8_t kPayloadNone = 0;
inline constexpr std::uint8_t kPayloadCopyData = 1;
inline constexpr std::uint8_t kPayloadText = 2;

struct ResultReply {
  bool handled = false;
  LResult result = 0;
};

struct InfoReply {
  bool found = false;
  std::string className, title;
};

// nullopt when the message would not fit the frame bound.
std::optional<std::vector<std::uint8_t>> encodeMessage(std::uint8_t kind, WindowHandle to,
                                                       const WindowMessage& message);
std::vector<std::uint8_t> encodeQuery(WindowHandle to);
std::vector<std::uint8_t> encodeResult(std::optional<LResult> result);
std::vector<std::uint8_t> encodeInfo(const InfoReply& info);

bool decodeMessage(std::span<const std::uint8_t> body, std::uint8_t& kind, WindowHandle& to,
                   WindowMessage& message);
// A query: its kind and the window asked about, nothing more.
bool decodeQuery(std::span<const std::uint8_t> body, WindowHandle& to);
bool decodeResultReply(std::span<const std::uint8_t> body, ResultReply& reply);
bool decodeInfoReply(std::span<const std::uint8_t> body, InfoReply& reply);

// Collects one frame from a non-blocking socket across several reads.
class Reader {
 public:
  Reader() = default;
  explicit Reader(std::vector<std::uint8_t> buffer) : buffer_(std::move(buffer)) {}
  // Reads what is available; false when the peer closed or failed before a whole frame.
  bool readFrom(int fd);
  bool complete() const;
  // The length field exceeds the bound (or is zero): the frame is never trusted.
  bool failed() const;
  bool empty() const { return buffer_.empty(); }
  std::span<const std::uint8_t> body() const;
  std::vector<std::uint8_t> takeBuffer() { return std::move(buffer_); }

 private:
  std::uint32_t declared() const;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace sparkwheel::platform::posix::frame
