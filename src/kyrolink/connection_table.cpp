#include "kyrolink/connection_table.h"

#include <cstdio>
#include <cstdlib>

#include "kyrolink/hidapi_transport.h"
#include "kyrolink/simulator_transport.h"

namespace kyrolink {

std::unique_ptr<Transport> makeTransportFromEnvironment() {
  const char* simulators = std::getenv("KYROLINK_SIMULATOR");
  if (simulators != nullptr && *simulators != '\0') {
    return makeSimulatorTransport(
        splitSocketList(simulators),
        exchangeTimeoutFrom(std::getenv("KYROLINK_SIMULATOR_TIMEOUT_MS")));
  }
  return makeHidapiTransport();
}

ConnectionTable::ConnectionTable() = default;

ConnectionTable::~ConnectionTable() {
  closeAll();
}

int ConnectionTable::open() {
  std::lock_guard lifecycle(lifecycleMutex_);
  {
    std::lock_guard lock(messageMutex_);
    lastMessage_.clear();
  }
  // Entries are only written with lifecycleMutex_ held, so reading them here needs no more.
  int id = -1;
  for (int i = 0; i < kMaxConnections; ++i) {
    if (entries_[i].devicePath.empty() && !entries_[i].connection) {
      id = i;
      break;
    }
  }
  if (id < 0) return -1;

  // The entry is filled in only once the keyer is open, so no export reaches a half-made
  // connection and none waits while the keyers are looked for.
  auto connection = std::make_shared<KeyerConnection>(makeTransportFromEnvironment(), notifier_);
  for (const auto& path : connection->foundPaths()) {
    bool held = false;
    for (const auto& other : entries_) held = held || other.devicePath == path;
    if (held) continue;

    // A keyer that cannot be used is refused, not passed over for the next one: ids follow
    // the enumeration order, and the host must not key another radio's keyer unawares.
    std::string whyNot;
    if (!connection->openDevice(path, whyNot)) {
      report(whyNot);
      return -1;
    }
    // The cancel is the first exchange: a keyer that does not take it within the bound of a
    // write (the kernel's USB time-out, or the simulator's) would fail every key edge, so it
    // gets no id. An input report is not waited for: a keyer need send one only when its
    // status changes.
    if (connection->txCancel() != 0) {
      report("The keyer at " + path + " did not answer when it was opened.");
      return -1;  // the connection ends its reader thread as it goes
    }
    const int version = connection->version();
    if (version == 0) report(kVersionUnknownText);
    std::lock_guard lock(entriesMutex_);
    entries_[id] = Entry{std::move(connection), true, version, path};
    return id;
  }
  return -1;
}

int ConnectionTable::close(int id) {
  if (id < 0 || id >= kMaxConnections) return -1;
  std::lock_guard lifecycle(lifecycleMutex_);
  return closeLocked(id);
}

int ConnectionTable::closeLocked(int id) {
  std::shared_ptr<KeyerConnection> connection;
  {
    // From here on the id is free to every export; opening waits for lifecycleMutex_, so the
    // keyer is not taken again before this connection has let go of it.
    std::lock_guard lock(entriesMutex_);
    connection = std::move(entries_[id].connection);
    entries_[id] = Entry{};
  }
  if (!connection) return -1;
  connection->close();
  return 0;
}

void ConnectionTable::closeAll() {
  std::lock_guard lifecycle(lifecycleMutex_);
  for (int id = 0; id < kMaxConnections; ++id) closeLocked(id);
}

std::shared_ptr<KeyerConnection> ConnectionTable::find(int id) {
  if (id < 0 || id >= kMaxConnections) return nullptr;
  std::lock_guard lock(entriesMutex_);
  return entries_[id].connection;
}

int ConnectionTable::version(int id) {
  if (id < 0 || id >= kMaxConnections) return -1;
  std::lock_guard lock(entriesMutex_);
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
