// The library's 16 connection entries. Opening takes the lowest free id and the first keyer,
// in enumeration order, that no entry holds yet.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "kyrolink/keyer_connection.h"
#include "kyrolink/status_notifier.h"

namespace kyrolink {

inline constexpr int kMaxConnections = 16;

inline constexpr char kMessageTitle[] = "KYROLINK.DLL";
inline constexpr char kVersionUnknownText[] = "KYROLINKのバージョンを特定できません。";

class ConnectionTable {
 public:
  ConnectionTable();
  ~ConnectionTable();  // closes every connection and waits for its reader thread

  int open();
  int close(int id);
  void closeAll();

  // The connection of a valid id (0..15 holding one), else nullptr. Holding the pointer keeps
  // the connection alive while an export works on it, even if another thread closes the id.
  std::shared_ptr<KeyerConnection> find(int id);
  int version(int id);

  // Stores the window and the registered message; false with a message when the bus is
  // unavailable.
  bool setCallbackWindow(KeyerConnection& connection, std::uint32_t window);

  // What the library would have shown in a message box; empty when nothing since the last open.
  std::string lastMessage();

 private:
  struct Entry {
    std::shared_ptr<KeyerConnection> connection;
    bool deviceHandle = false;
    int keyerVersion = 0;
    std::string devicePath;
  };

  int closeLocked(int id);
  void report(const std::string& text);

  StatusNotifier notifier_;  // outlives the connections, which notify through it
  // Opening and closing talk to devices and may wait on one that has stopped answering, so
  // they are serialised by their own lock; the exports only look an id up under entriesMutex_,
  // which is never held across device I/O. Entries change only with both held.
  std::mutex lifecycleMutex_;
  std::mutex entriesMutex_;
  std::array<Entry, kMaxConnections> entries_;
  std::mutex messageMutex_;
  std::string lastMessage_;
};

ConnectionTable& connectionTable();

}  // namespace kyrolink
