#include "kyrolink/keyer_connection.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace kyrolink {

namespace {
// How often a waiting read looks at the alive flag, so that closing never waits on a keyer
// that has nothing to report.
constexpr int kReadPollMs = 50;
constexpr std::chrono::milliseconds kFullInterfaceWait(150);
constexpr std::size_t kCommandLength = std::tuple_size_v<KeyerCommand>;
}  // namespace

KeyerConnection::KeyerConnection(std::unique_ptr<Transport> transport, StatusNotifier& notifier)
    : transport_(std::move(transport)), notifier_(notifier) {
  foundPaths_ = transport_->listKeyers();
}

KeyerConnection::~KeyerConnection() {
  shutDown();
}

bool KeyerConnection::openDevice(const std::string& path, std::string& whyNot) {
  auto writeHandle = transport_->open(path);
  auto readHandle = writeHandle ? transport_->open(path) : nullptr;
  if (!readHandle) {
    whyNot = "The keyer at " + path + " could not be opened.";
    return false;
  }
  // Lengths the protocol cannot use are refused rather than trusted: a report too short
  // cannot carry a command or the status, and a declared 65,535 bytes would be written out
  // whole with every key edge.
  const std::size_t input = readHandle->inputReportLength();
  const std::size_t output = writeHandle->outputReportLength();
  if (input < kMinInputReportLength || input > kMaxReportLength ||
      output < kMinOutputReportLength || output > kMaxReportLength) {
    whyNot = "The keyer at " + path + " declares input reports of " + std::to_string(input) +
             " and output reports of " + std::to_string(output) + " bytes; a keyer's are " +
             std::to_string(kMinInputReportLength) + " to " + std::to_string(kMaxReportLength) +
             " and " + std::to_string(kMinOutputReportLength) + " to " +
             std::to_string(kMaxReportLength) + " bytes (the report id included).";
    return false;
  }

  inputLength_ = input;
  outputReport_.assign(std::max(output, kCommandLength), 0);
  product_ = writeHandle->productString();
  manufacturer_ = writeHandle->manufacturerString();
  version_ = keyerVersionFrom(product_, manufacturer_);
  {
    std::lock_guard lock(mutex_);
    writeHandle_ = std::move(writeHandle);
  }
  readHandle_ = std::move(readHandle);
  usable_.store(true);
  reader_ = std::thread([this] { readerLoop(); });
  return true;
}

void KeyerConnection::close() {
  {
    std::lock_guard lock(mutex_);
    send(makeCommand(command::kCancel));  // its failure changes nothing: the keyer is let go
    usable_.store(false);
    writeHandle_.reset();
  }
  shutDown();
}

void KeyerConnection::shutDown() {
  alive_.store(false);
  if (reader_.joinable()) reader_.join();
  readHandle_.reset();
  std::lock_guard lock(mutex_);
  writeHandle_.reset();
  usable_.store(false);
}

bool KeyerConnection::send(const KeyerCommand& command) {
  if (!usable_.load() || !writeHandle_) return false;
  std::fill(outputReport_.begin(), outputReport_.end(), 0);
  std::copy(command.begin(), command.end(), outputReport_.begin());
  if (writeHandle_->write(outputReport_.data(), outputReport_.size())) return true;
  // The keyer is gone or refuses: every later command fails until the host closes and
  // opens it again. The reader thread sees the cleared flag and closes its own handle.
  usable_.store(false);
  writeHandle_.reset();
  return false;
}

int KeyerConnection::writeCommand(const KeyerCommand& command) {
  std::lock_guard lock(mutex_);
  return send(command) ? 0 : -1;
}

int KeyerConnection::writeData(int port, std::uint8_t value) {
  return writeCommand(makeCommand(port == 0 ? command::kPort0 : command::kPort1, value));
}

int KeyerConnection::putCode(std::uint8_t code) {
  std::lock_guard lock(mutex_);
  if (deviceStatus_.load() == kStatusFull) {
    send(makeCommand(command::kCancel));
    std::this_thread::sleep_for(kFullInterfaceWait);
  }
  if (!send(makeCommand(command::kMorseCode, code))) return -1;
  notifyPending_.store(true);
  return 0;
}

int KeyerConnection::setPtt(bool on) {
  std::lock_guard lock(mutex_);
  auto c = pttCommand(version_, on);
  if (!c) return 0;
  return send(*c) ? 0 : -1;
}

int KeyerConnection::setPttParam(std::uint8_t first, std::uint8_t second) {
  std::lock_guard lock(mutex_);
  if (first == 0 && second == 0) {
    pttEnabled_ = false;
  } else {
    pttEnabled_ = true;
    if (second == 0) second = 1;
  }
  pttFirst_ = first;
  pttSecond_ = second;
  auto commands = pttParamCommands(version_, pttEnabled_, pttFirst_, pttSecond_);
  if (!commands) return 0;
  if (!send((*commands)[0])) return -1;
  return send((*commands)[1]) ? 0 : -1;
}

int KeyerConnection::setPaddle(bool on) {
  std::lock_guard lock(mutex_);
  paddle_ = on;
  auto c = paddleCommand(version_, on);
  if (!c) return 0;
  return send(*c) ? 0 : -1;
}

int KeyerConnection::setWpm(int wpm) {
  std::lock_guard lock(mutex_);
  wpm_ = wpm;
  auto c = wpmCommand(version_, wpm);
  if (!c) return 0;
  if (send(*c)) return 0;
  wpm_ = kDefaultWpm;
  return -1;
}

int KeyerConnection::setSideTone(int tone) {
  std::lock_guard lock(mutex_);
  auto c = sideToneCommand(version_, wpm_.load(), tone);
  if (!c) return 0;
  return send(*c) ? 0 : -1;
}

int KeyerConnection::txCancel() {
  return writeCommand(makeCommand(command::kCancel));
}

void KeyerConnection::setCallback(std::uint32_t window, std::uint32_t message) {
  callbackMessage_.store(message);
  callbackWindow_.store(window);
}

void KeyerConnection::readerLoop() {
  std::vector<std::uint8_t> report(inputLength_, 0);
  while (usable_.load() && alive_.load()) {
    const int n = readHandle_->read(report.data(), report.size(), kReadPollMs);
    if (n < 0) {
      usable_.store(false);
      break;
    }
    // A report too short to hold the status byte says nothing the library reads.
    if (n < static_cast<int>(kMinInputReportLength)) continue;
    handleReport(report.data());
  }
  readHandle_.reset();
}

void KeyerConnection::handleReport(const std::uint8_t* report) {
  const int status = deviceStatus_.load();
  // Remembered as they stand before this report acts, so the report that follows a change is
  // looked at once more even when its bytes repeat: a code sent in between is still reported.
  if (std::memcmp(report, lastReport_.data(), lastReport_.size()) == 0 &&
      lastStatusSent_ == lastSeenStatusSent_ && status == lastSeenDeviceStatus_) {
    return;
  }
  std::memcpy(lastReport_.data(), report, lastReport_.size());
  lastSeenStatusSent_ = lastStatusSent_;
  lastSeenDeviceStatus_ = status;
  const int newStatus = report[kStatusByte] >> 4;
  deviceStatus_.store(newStatus);

  const std::uint32_t window = callbackWindow_.load();
  // Taken before the window is told: a code sent while the host handles this message is then
  // reported with the next report instead of being cleared unseen.
  const bool pending = notifyPending_.exchange(false);
  if ((window != 0 && newStatus != lastStatusSent_) || pending) {
    if (window != 0) notifier_.notify(window, callbackMessage_.load(), newStatus);
    lastStatusSent_ = newStatus;
  }
}

}  // namespace kyrolink
