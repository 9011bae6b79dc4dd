/*
 * Turns window messages, queries and their replies into length-prefixed byte frames and back, and
 * gathers one such frame from a socket. The encoders append fields through Writer, which fills in
 * the length last. On the receiving side Reader collects bytes until the declared length is
 * reached, then its body goes to the decoder for the expected kind, which walks it with Cursor.
 * Decoders refuse a body that is short, of the wrong kind or longer than its fields.
 */
#include "platform/posix/window_bus_frame.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/window_bus.h"

namespace sparkwheel::platform::posix::frame {

namespace {

class Writer {
 public:
  // Reserves four bytes for the length, which is known only in finish().
  explicit Writer(std::uint8_t kind) : bytes_(4, 0) { bytes_.push_back(kind); }
  void u8(std::uint8_t v) { bytes_.push_back(v); }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void blob(const void* data, std::size_t size) {
    u32(static_cast<std::uint32_t>(size));
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  // The length leaves out its own four bytes: a query holds a kind and a 32-bit handle, so its
  // 9-byte frame starts with 05 00 00 00. The buffer is moved out, so this is the writer's last
  // call.
  std::vector<std::uint8_t> finish() {
    const auto body = static_cast<std::uint32_t>(bytes_.size() - 4);
    for (int i = 0; i < 4; ++i) bytes_[i] = static_cast<std::uint8_t>(body >> (8 * i));
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads fields in order from a body it doesn't own. A read that lacks bytes returns false, so
// callers can chain reads with || and stop at the first failure.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> body) : body_(body) {}
  bool u8(std::uint8_t& v) {
    if (left() < 1) return false;
    v = body_[pos_++];
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (left() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{body_[pos_++]} << (8 * i);
    return true;
  }
  bool u64(std::uint64_t& v) {
    if (left() < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{body_[pos_++]} << (8 * i);
    return true;
  }
  template <typename Out>
  bool blob(Out& out) {
    std::uint32_t size = 0;
    // Checked before assign, so a forged size can't cause a large allocation. Comparing with
    // left() also avoids a sum that could wrap.
    if (!u32(size) || size > left()) return false;
    out.assign(body_.begin() + static_cast<std::ptrdiff_t>(pos_),
               body_.begin() + static_cast<std::ptrdiff_t>(pos_ + size));
    pos_ += size;
    return true;
  }
  bool atEnd() const { return pos_ == body_.size(); }

 private:
  std::size_t left() const { return body_.size() - pos_; }
  std::span<const std::uint8_t> body_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeMessage(std::uint8_t kind, WindowHandle to,
                                                       const WindowMessage& message) {
  std::size_t payload = 0;
  if (message.copyData) payload += message.copyData->bytes.size();
  if (message.text) payload += message.text->size();
  // The 64 bytes leave room for the fixed fields, which take at most 42 with the length, kind,
  // dwData and blob size.
  if (payload > kMaxFrameBytes - 64) return std::nullopt;
  Writer w(kind);
  w.u32(to);
  w.u32(message.message);
  w.u64(message.wParam);
  w.u64(static_cast<std::uint64_t>(message.lParam));
  // copyData wins when both payloads are set; text is then not sent.
  if (message.copyData) {
    w.u8(kPayloadCopyData);
    w.u64(message.copyData->dwData);
    w.blob(message.copyData->bytes.data(), message.copyData->bytes.size());
  } else if (message.text) {
    w.u8(kPayloadText);
    w.blob(message.text->data(), message.text->size());
  } else {
    w.u8(kPayloadNone);
  }
  return w.finish();
}

std::vector<std::uint8_t> encodeQuery(WindowHandle to) {
  Writer w(kQuery);
  w.u32(to);
  return w.finish();
}

std::vector<std::uint8_t> encodeResult(std::optional<LResult> result) {
  Writer w(kResult);
  // The status byte keeps "no result" (1) apart from a handled message whose result is 0.
  w.u8(result ? 0 : 1);
  w.u64(static_cast<std::uint64_t>(result.value_or(0)));
  return w.finish();
}

std::vector<std::uint8_t> encodeInfo(const InfoReply& info) {
  Writer w(kInfo);
  w.u8(info.found ? 0 : 1);
  w.blob(info.className.data(), info.className.size());
  w.blob(info.title.data(), info.title.size());
  return w.finish();
}

// Pass a fresh message: fields are filled as they are read, so a false return can leave it partly
// written, and a payload the frame lacks is not reset.
bool decodeMessage(std::span<const std::uint8_t> body, std::uint8_t& kind, WindowHandle& to,
                   WindowMessage& message) {
  Cursor c(body);
  std::uint64_t lParam = 0;
  std::uint8_t payload = 0;
  if (!c.u8(kind) || (kind != kSend && kind != kPost)) return false;
  if (!c.u32(to) || !c.u32(message.message) || !c.u64(message.wParam) || !c.u64(lParam) ||
      !c.u8(payload))
    return false;
  message.lParam = static_cast<std::int64_t>(lParam);
  if (payload == kPayloadCopyData) {
    CopyData data;
    if (!c.u64(data.dwData) || !c.blob(data.bytes)) return false;
    message.copyData = std::move(data);
  } else if (payload == kPayloadText) {
    std::string text;
    if (!c.blob(text)) return false;
    message.text = std::move(text);
  } else if (payload != kPayloadNone) {
    return false;
  }
  // Trailing bytes make the frame invalid.
  return c.atEnd();
}

bool decodeQuery(std::span<const std::uint8_t> body, WindowHandle& to) {
  Cursor c(body);
  std::uint8_t kind = 0;
  return c.u8(kind) && kind == kQuery && c.u32(to) && c.atEnd();
}

bool decodeResultReply(std::span<const std::uint8_t> body, ResultReply& reply) {
  Cursor c(body);
  std::uint8_t kind = 0, status = 0;
  std::uint64_t result = 0;
  if (!c.u8(kind) || kind != kResult || !c.u8(status) || status > 1 || !c.u64(result) || !c.atEnd())
    return false;
  reply.handled = status == 0;
  reply.result = static_cast<LResult>(result);
  return true;
}

bool decodeInfoReply(std::span<const std::uint8_t> body, InfoReply& reply) {
  Cursor c(body);
  std::uint8_t kind = 0, status = 0;
  if (!c.u8(kind) || kind != kInfo || !c.u8(status) || status > 1) return false;
  if (!c.blob(reply.className) || !c.blob(reply.title) || !c.atEnd()) return false;
  reply.found = status == 0;
  return true;
}

// Needs at least four buffered bytes; callers check that first. 2C 01 00 00 gives 300.
std::uint32_t Reader::declared() const {
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= std::uint32_t{buffer_[i]} << (8 * i);
  return n;
}

bool Reader::failed() const {
  if (buffer_.size() < 4) return false;
  const std::uint32_t n = declared();
  // Zero is refused because a body has at least its kind byte.
  return n == 0 || n > kMaxFrameBytes - 4;
}

bool Reader::complete() const {
  return buffer_.size() >= 4 && !failed() && buffer_.size() >= 4 + std::size_t{declared()};
}

// The span points into buffer_, so it must not be used after takeBuffer().
std::span<const std::uint8_t> Reader::body() const {
  if (!complete()) return {};
  return std::span<const std::uint8_t>(buffer_).subspan(4, declared());
}

// Also returns true for a bad length or when the socket has no more data for now, so callers must
// check failed() and complete() afterwards.
bool Reader::readFrom(int fd) {
  std::uint8_t chunk[16384];
  while (!complete() && !failed()) {
    // Never read past this frame: a peer cannot make us buffer more than one bound.
    std::size_t want = sizeof chunk;
    // The length is read alone first, since the rest of the frame can't be sized without it.
    if (buffer_.size() < 4)
      want = 4 - buffer_.size();
    else
      want = std::min(want, 4 + std::size_t{declared()} - buffer_.size());
    const ssize_t n = ::recv(fd, chunk, want, 0);
    if (n > 0) {
      buffer_.insert(buffer_.end(), chunk, chunk + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
  return true;
}

}  // namespace sparkwheel::platform::posix::frame
