// One open keyer: its write and read handles, the settings the library keeps for it, and the
// reader thread that follows the interface's status and tells the host's window.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kyrolink/keyer_protocol.h"
#include "kyrolink/status_notifier.h"
#include "kyrolink/transport.h"

namespace kyrolink {

class KeyerConnection {
 public:
  KeyerConnection(std::unique_ptr<Transport> transport, StatusNotifier& notifier);
  ~KeyerConnection();
  KeyerConnection(const KeyerConnection&) = delete;
  KeyerConnection& operator=(const KeyerConnection&) = delete;

  // The paths of every keyer present, taken when the connection was made.
  const std::vector<std::string>& foundPaths() const { return foundPaths_; }

  // Opens the device on this path twice (write, read), reads its capabilities and strings and
  // starts the reader thread. False with whyNot set when the device is gone, cannot be
  // opened, or declares report lengths no keyer has.
  bool openDevice(const std::string& path, std::string& whyNot);
  // Sends the cancel and, in the same step, makes the connection unusable, so that nothing
  // another thread writes reaches the keyer after it; then ends the reader thread and closes
  // both handles.
  void close();

  bool usable() const { return usable_.load(); }
  int version() const { return version_; }
  const std::string& productString() const { return product_; }
  const std::string& manufacturerString() const { return manufacturer_; }

  // The exports' work on an open connection; -1 when a send failed.
  int writeCommand(const KeyerCommand& command);
  int writeData(int port, std::uint8_t value);
  int putCode(std::uint8_t code);
  int setPtt(bool on);
  int setPttParam(std::uint8_t first, std::uint8_t second);
  int setPaddle(bool on);
  int setWpm(int wpm);
  int wpm() const { return wpm_.load(); }
  int setSideTone(int tone);
  int txCancel();
  int deviceStatus() const { return deviceStatus_.load(); }
  void setCallback(std::uint32_t window, std::uint32_t message);

 private:
  bool send(const KeyerCommand& command);  // with mutex_ held
  void shutDown();                         // ends the reader thread, closes both handles
  void readerLoop();
  void handleReport(const std::uint8_t* report);

  std::unique_ptr<Transport> transport_;
  StatusNotifier& notifier_;
  std::vector<std::string> foundPaths_;

  std::mutex mutex_;  // sends and the settings below; one export at a time per keyer
  std::unique_ptr<DeviceHandle> writeHandle_;
  std::vector<std::uint8_t> outputReport_;  // sized once at open
  // Written under mutex_, read without it: asking for the speed never waits on a write.
  std::atomic<int> wpm_{kDefaultWpm};
  bool pttEnabled_ = true;
  std::uint8_t pttFirst_ = 25;
  std::uint8_t pttSecond_ = 200;
  bool paddle_ = true;

  std::unique_ptr<DeviceHandle> readHandle_;  // the reader thread's once it runs
  std::size_t inputLength_ = 0;
  std::string product_;
  std::string manufacturer_;
  int version_ = 0;

  std::atomic<bool> usable_{false};
  std::atomic<bool> alive_{true};
  std::atomic<int> deviceStatus_{0};
  std::atomic<bool> notifyPending_{false};
  std::atomic<std::uint32_t> callbackWindow_{0};
  std::atomic<std::uint32_t> callbackMessage_{0};
  std::thread reader_;

  // The reader thread's own memory: the last report seen, and the status last sent and the
  // device status as they stood when it came in (all zero before the first).
  std::array<std::uint8_t, kMinInputReportLength> lastReport_{};
  int lastStatusSent_ = 0;
  int lastSeenStatusSent_ = 0;
  int lastSeenDeviceStatus_ = 0;
};

}  // namespace kyrolink
