#include "kyrolink/connection_table.h"

#include <cstdio>
#include <cstdlib>

#include "kyrolink/hidapi_transport.h"
#include "kyrolink/simulator_transport.h"

namespace kyrolink {

std::unique_ptr<Transport> makeTransportFromEnvironment() {
  const char* simulators = std::getenv("KYROLINK_SIMULATOR");
  if (simulators != nullptr && *simulators != '\0') {
    return makeSimulatorTransport(splitSocketList(simulators));
  }
  return makeHidapiTransport();
}

ConnectionTable::ConnectionTable() = default;

ConnectionTable::~ConnectionTable() {
  closeAll();
}

int ConnectionTable::open() {
  {
    std::lock_guard lock(messageMutex_);
    lastMessage_.clear();
  }
  std::lock_guard lock(mutex_);
  int id = -1;
  for (int i = 0; i < kMaxConnections; ++i) {
    if (entries_[i].devicePath.empty() && !entries_[i].connection) {
      id = i;
      break;
    }
  }
  if (id < 0) return -1;

  Entry& entry = entries_[id];
  entry.connection = std::make_shared<KeyerConnection>(makeTransportFromEnvironment(), notifier_);
  if (entry.connection->foundPaths().empty()) {
    closeLocked(id);
    return -1;
  }
  for (const auto& path : entry.connection->foundPaths()) {
    bool held = false;
    for (const auto& other : entries_) held = held || other.devicePath == path;
    if (held) continue;

    entry.deviceHandle = entry.connection->openDevice(path);
    entry.devicePath = path;
    if (!entry.deviceHandle) {
      std::fprintf(stderr, "kyrolink: the keyer at %s could not be opened\n", path.c_str());
      closeLocked(id);
      return -1;
    }
    entry.keyerVersion = entry.connection->version();
    if (entry.keyerVersion == 0) report(kVersionUnknownText);
    entry.connection->txCancel();
    return id;
  }
  entry.connection.reset();
  return -1;
}

int ConnectionTable::close(int id) {
  std::lock_guard lock(mutex_);
  return closeLocked(id);
}

int ConnectionTable::closeLocked(int id) {
  if (id < 0 || id >= kMaxConnections) return -1;
  Entry& entry = entries_[id];
  if (!entry.connection) return -1;
  entry.connection->txCancel();
  entry.connection->shutDown();
  entry = Entry{};
  return 0;
}

void ConnectionTable::closeAll() {
  std::lock_guard lock(mutex_);
  for (int id = 0; id < kMaxConnections; ++id) closeLocked(id);
}

std::shared_ptr<KeyerConnection> ConnectionTable::find(int id) {
  if (id < 0 || id >= kMaxConnections) return nullptr;
  std::lock_guard lock(mutex_);
  return entries_[id].connection;
}

int ConnectionTable::version(int id) {
  if (id < 0 || id >= kMaxConnections) return -1;
  std::lock_guard lock(mutex_);
  if (!entries_[id].connection) return -1;
  return entries_[id].keyerVersion;
}

bool ConnectionTable::setCallbackWindow(KeyerConnection& connection, std::uint32_t window) {
  std::string error;
  const std::uint32_t message = notifier_.callbackMessage(error);
  if (message == 0) {
    report("The status callback cannot be delivered: " + error);
    return false;
  }
  connection.setCallback(window, message);
  return true;
}

std::string ConnectionTable::lastMessage() {
  std::lock_guard lock(messageMutex_);
  return lastMessage_;
}

void ConnectionTable::report(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", kMessageTitle, text.c_str());
  std::lock_guard lock(messageMutex_);
  lastMessage_ = text;
}

ConnectionTable& connectionTable() {
  // Built when the library is loaded; its destructor runs when it is unloaded.
  static ConnectionTable table;
  return table;
}

}  // namespace kyrolink
