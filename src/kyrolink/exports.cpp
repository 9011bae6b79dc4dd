// The exported interface: argument checks, then the connection does the work. An argument
// outside its range is refused before anything reaches the keyer: cutting it to 8 bits would
// send a different command from the one asked for (256 would key down, 0x100 switch PTT off).
#include <cstring>

#include "kyrolink/connection_table.h"
#include "kyrolink/kyrolink.h"

using kyrolink::connectionTable;

namespace {

std::uint8_t low8(std::int32_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

bool inRange(std::int32_t value, std::int32_t low, std::int32_t high) {
  return value >= low && value <= high;
}

// The 8-bit arguments: port values, PTT times, flags (nonzero is on).
bool isByte(std::int32_t value) {
  return inRange(value, 0, 255);
}

bool isPort(std::int32_t port) {
  return inRange(port, 0, 1);
}

// A character is one byte of code page 932. A C host that passes a plain char gets the
// half-width katakana (0xA1..0xDF) as -95..-33 where char is signed; those are the same bytes.
bool isCharacter(std::int32_t character) {
  return inRange(character, -128, 255);
}

// Every nonzero byte is a code (its lowest 1 ends the character); 0 has no end mark.
bool isMorseCode(std::int32_t code) {
  return inRange(code, 1, 255);
}

}  // namespace

extern "C" {

KYROLINK_API int32_t KYROLINK_CALL kyrolinkOpen(int32_t /*unused*/) {
  return connectionTable().open();
}

KYROLINK_API int32_t KYROLINK_CALL kyrolinkClose(int32_t id) {
  return connectionTable().close(id);
}

KYROLINK_API int32_t KYROLINK_CALL kyrolinkWriteData(int32_t id, int32_t port, int32_t value) {
  auto c = connectionTable().find(id);
  if (!c || !isPort(port) || !isByte(value)) return -1;
  return c->writeData(port, low8(value));
}

KYROLINK_API int32_t KYROLINK_CALL kyrolinkReadData(int32_t id, int32_t port) {
  auto c = connectionTable().find(id);
  if (!c || !isPort(port)) return -1;
  return kyrolink::kPortIdle;
}

KYROLINK_API int32_t KYROLINK_CALL kyrolinkPutChar(int32_t id, int32_t character) {
  auto c = connectionTable().find(id);
  if (!c || !isCharacter(character)) return -1;
  auto code = kyrolink::morseCodeForChar(low8(character));
  if (!code) return -1;
  return c->putCode(*code);
}

KYROLINK_API int32_t KYROLINK_CALL kyrolinkPutCode(int32_t id, int32_t code) {
  auto c = connectionTable().find(id);
  if (!c || !isMorseCode(code)) return -1;
  return c->putCode(low8(code));
}

KYROLINK_API int32_t KYROLINK_CALL kyrolinkIsTxBusy(int32_t id) {
  auto c = connectionTable().find(id);
  if (!c) return -1;
  return c->deviceStatus();
}

KYROLINK_API int32_t KYROLINK_CALL kyrolinkSetPTT(int32_t id, int32_t on) {
  auto c = connectionTable().find(id);
  if (!c || !isByte(on)) return -1;
  return c->setPtt(on != 0);
}

KYROLINK_API int32_t KYROLINK_CALL kyrolinkSetPTTParam(int32_t id, int32_t first, int32_t second) {
  auto c = connectionTable().find(id);
  if (!c || !isByte(first) || !isByte(second)) return -1;
  return c->setPttParam(low8(first), low8(second));
}

KYROLINK_API int32_t KYROLINK_CALL kyrolinkSetPaddle(int32_t id, int32_t on) {
  auto c = connectionTable().find(id);
  if (!c || !isByte(on)) return -1;
  return c->setPaddle(on != 0);
}

KYROLINK_API int32_t KYROLINK_CALL kyrolinkSetWPM(int32_t id, int32_t wpm) {
  auto c = connectionTable().find(id);
  if (!c || !inRange(wpm, kyrolink::kMinWpm, kyrolink::kMaxWpm)) return -1;
  return c->setWpm(wpm);
}

KYROLINK_API int32_t KYROLINK_CALL kyrolinkGetWPM(int32_t id) {
  auto c = connectionTable().find(id);
  if (!c) return -1;
  return c->wpm();
}

KYROLINK_API int32_t KYROLINK_CALL kyrolinkTxCancel(int32_t id) {
  auto c = connectionTable().find(id);
  if (!c) return -1;
  return c->txCancel();
}

KYROLINK_API int32_t KYROLINK_CALL kyrolinkSetCallbackWindow(int32_t id, int32_t window) {
  auto c = connectionTable().find(id);
  if (!c || window == 0) return -1;
  return connectionTable().setCallbackWindow(*c, static_cast<std::uint32_t>(window)) ? 0 : -1;
}

KYROLINK_API int32_t KYROLINK_CALL kyrolinkSetSideTone(int32_t id, int32_t tone) {
  auto c = connectionTable().find(id);
  if (!c || !inRange(tone, 0, kyrolink::kMaxSideTone)) return -1;
  return c->setSideTone(tone);
}

KYROLINK_API int32_t KYROLINK_CALL kyrolinkGetVersion(int32_t id) {
  return connectionTable().version(id);
}

KYROLINK_API int32_t KYROLINK_CALL kyrolinkWriteCmd(int32_t id, const uint8_t* command) {
  auto c = connectionTable().find(id);
  // Byte 0 is the report id, and a keyer has only report 0: any other id would reach it as
  // a different report, its bytes shifted by one.
  if (!c || command == nullptr || command[0] != 0) return -1;
  kyrolink::KeyerCommand bytes;
  std::memcpy(bytes.data(), command, bytes.size());
  return c->writeCommand(bytes);
}

KYROLINK_API int32_t KYROLINK_CALL kyrolinkLastMessage(char* buffer, int32_t size) {
  const std::string text = connectionTable().lastMessage();
  if (buffer != nullptr && size > 0) {
    const std::size_t n = text.size() < static_cast<std::size_t>(size - 1)
                              ? text.size()
                              : static_cast<std::size_t>(size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int32_t>(text.size());
}

}  // extern "C"
