/*
 * Simulates serial ports in memory and logs what is done to them. The opener and the ports it
 * hands out share one state block, owned jointly, with a single mutex over levels, refusals and
 * the event log. Opening raises a count for the name, line calls change that name's levels, and
 * closing lowers the count. The query methods read the same state.
 */
#include "platform/memory/memory_serial_port.h"

#include <map>

namespace sparkwheel::platform::memory {

struct MemorySerialPorts::Shared {
  explicit Shared(const Clock& c) : clock(c) {}
  // Held by reference, so the clock must outlive the opener and its ports, whose closing still
  // reads it.
  const Clock& clock;
  mutable std::mutex mutex;
  std::vector<SerialEvent> events;
  std::set<std::string, std::less<>> refusedOpen, refusedLines;
  struct Levels {
    int openCount = 0;
    bool rts = false, dtr = false;
  };
  // An entry stays after the last close with a count of 0, so being present here does not mean
  // open.
  std::map<std::string, Levels, std::less<>> ports;
};

class MemorySerialPorts::Port final : public SerialPort {
 public:
  Port(std::shared_ptr<Shared> shared, std::string name)
      : shared_(std::move(shared)), name_(std::move(name)) {}
  ~Port() override { close(); }
  bool setRts(bool on) override { return setLine(SerialLine::Rts, on); }
  bool setDtr(bool on) override { return setLine(SerialLine::Dtr, on); }
  void close() override {
    std::lock_guard lock(shared_->mutex);
    // A second close, such as the destructor's after an explicit one, must not lower the count or
    // log again.
    if (closed_) return;
    closed_ = true;
    auto& levels = shared_->ports[name_];
    // Ports open under one name share its levels: closing one of two takes the count to 1 and
    // keeps them, closing the other reaches 0 and clears both lines.
    if (--levels.openCount == 0) levels = {};
    shared_->events.push_back({SerialEvent::Kind::Close, name_, SerialLine::Rts, false, true,
                               shared_->clock.monotonicMs()});
  }

 private:
  bool setLine(SerialLine line, bool on) {
    std::lock_guard lock(shared_->mutex);
    // A closed port fails without logging an event.
    if (closed_) return false;
    // Looked up at each call, so refuseLines also affects ports already open; a refused line keeps
    // its last level.
    const bool ok = !shared_->refusedLines.contains(name_);
    if (ok) {
      auto& levels = shared_->ports[name_];
      (line == SerialLine::Rts ? levels.rts : levels.dtr) = on;
    }
    shared_->events.push_back(
        {SerialEvent::Kind::Line, name_, line, on, ok, shared_->clock.monotonicMs()});
    return ok;
  }

  std::shared_ptr<Shared> shared_;
  std::string name_;
  bool closed_ = false;
};

MemorySerialPorts::MemorySerialPorts(const Clock& clock)
    : shared_(std::make_shared<Shared>(clock)) {}

std::unique_ptr<SerialPort> MemorySerialPorts::open(std::string_view name, std::string& error) {
  std::lock_guard lock(shared_->mutex);
  const std::int64_t now = shared_->clock.monotonicMs();
  if (shared_->refusedOpen.contains(name)) {
    shared_->events.push_back(
        {SerialEvent::Kind::OpenRefused, std::string(name), SerialLine::Rts, false, false, now});
    error = std::string(name) + ": refused";
    return nullptr;
  }
  shared_->ports[std::string(name)].openCount += 1;
  shared_->events.push_back(
      {SerialEvent::Kind::Open, std::string(name), SerialLine::Rts, false, true, now});
  // The port's constructor takes no lock, so it can run while the mutex is held.
  return std::make_unique<Port>(shared_, std::string(name));
}

void MemorySerialPorts::refuseOpen(std::string_view name) {
  std::lock_guard lock(shared_->mutex);
  shared_->refusedOpen.emplace(name);
}

void MemorySerialPorts::refuseLines(std::string_view name) {
  std::lock_guard lock(shared_->mutex);
  shared_->refusedLines.emplace(name);
}

std::vector<SerialEvent> MemorySerialPorts::events() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->events;
}

std::vector<SerialEvent> MemorySerialPorts::lineEvents() const {
  std::lock_guard lock(shared_->mutex);
  std::vector<SerialEvent> out;
  for (const auto& e : shared_->events)
    if (e.kind == SerialEvent::Kind::Line) out.push_back(e);
  return out;
}

// Empties the log only; open counts, levels and refusals stay.
void MemorySerialPorts::clearEvents() {
  std::lock_guard lock(shared_->mutex);
  shared_->events.clear();
}

bool MemorySerialPorts::level(std::string_view port, SerialLine line) const {
  std::lock_guard lock(shared_->mutex);
  const auto it = shared_->ports.find(port);
  if (it == shared_->ports.end() || it->second.openCount == 0) return false;
  return line == SerialLine::Rts ? it->second.rts : it->second.dtr;
}

bool MemorySerialPorts::isOpen(std::string_view port) const {
  std::lock_guard lock(shared_->mutex);
  const auto it = shared_->ports.find(port);
  return it != shared_->ports.end() && it->second.openCount > 0;
}

}  // namespace sparkwheel::platform::memory
