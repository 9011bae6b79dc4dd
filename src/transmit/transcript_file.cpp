/*
 * Copies the receive pane's new text to a file at each turn change, with lastWrittenLength_
 * marking how far the pane has been taken. Turn writes do nothing until startRecording has chosen
 * the path and set on_. One mutex guards the folder, path, mark and last error, and the methods
 * ending in Locked expect the caller to hold it; on_ is atomic so that it can be tested without
 * the lock.
 */
#include "transmit/transcript_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/text_numbers.h"

namespace sparkwheel {

using platform::twoDigits;

namespace {

// The "TX>" or "RX>" of the prefix the pane receives right after a turn write, plus the
// line break before it: the next turn's text then begins with the prefix's space.
constexpr int kPrefixSkip = 4;

}  // namespace

TranscriptFile::TranscriptFile(platform::RichTextPane& receivePane, const platform::Clock& clock,
                               platform::MessageBox& messageBox)
    : pane_(receivePane), clock_(clock), messageBox_(messageBox) {}

std::string TranscriptFile::fileStamp(const platform::CalendarTime& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d", t.year);
  return buffer + twoDigits(t.month) + twoDigits(t.day) + "[" + twoDigits(t.hour) +
         twoDigits(t.minute) + "J]";
}

std::string TranscriptFile::turnStamp(const platform::CalendarTime& t) {
  return "[" + twoDigits(t.hour) + ":" + twoDigits(t.minute) + "J]";
}

void TranscriptFile::setSettingsPath(std::string_view settingsPath) {
  std::lock_guard lock(mutex_);
  const auto slash = settingsPath.rfind('/');
  if (slash != std::string_view::npos) folder_ = std::string(settingsPath.substr(0, slash + 1));
  // A bare file name lies in the folder the program was started in.
  else
    folder_ = settingsPath.empty() ? "" : "./";
}

std::string TranscriptFile::settingsFolder() const {
  std::lock_guard lock(mutex_);
  return folder_;
}

bool TranscriptFile::startRecording(Starter starter) {
  std::unique_lock lock(mutex_);
  if (folder_.empty()) {
    // Released before the box is shown, so other callers do not wait on the mutex while it is
    // open.
    lock.unlock();
    if (starter == Starter::OptionDialog) messageBox_.show(kNoSettingsFolder);
    return false;
  }
  const std::string stamp = fileStamp(clock_.localTime());
  // A second start within the same minute gives the same name, and its header is appended to the
  // existing file.
  path_ = folder_ + stamp + ".txt";
  on_.store(true);
  appendLocked((starter == Starter::StartUp ? "Sparkwheel" : "SPWL ") + stamp + "\r\n");
  return true;
}

bool TranscriptFile::transcriptOn() const {
  return on_.load();
}

std::string TranscriptFile::takeTurnTextLocked() {
  const int length = pane_.length();
  // The mark can lie past the end of the pane, and the text is then empty. Taken at length 100,
  // the mark becomes 104; at length 120 the next turn gets 104 to 120. It moves on even if the
  // write then fails, so that text is not retried.
  std::string text = length > lastWrittenLength_ ? pane_.textRange(lastWrittenLength_, length) : "";
  lastWrittenLength_ = length + kPrefixSkip;
  return text;
}

void TranscriptFile::writeTranscriptTurn(std::string_view turn) {
  if (!on_.load()) return;
  std::lock_guard lock(mutex_);
  std::string bytes = takeTurnTextLocked();
  bytes += "\r";
  bytes += turn;
  bytes += "> ";
  bytes += turnStamp(clock_.localTime());
  appendLocked(bytes);
}

void TranscriptFile::flushAtShutdown() {
  if (!on_.load()) return;
  std::lock_guard lock(mutex_);
  appendLocked(takeTurnTextLocked());
}

void TranscriptFile::appendLocked(const std::string& bytes) {
  // Opened, appended and closed at every write: nothing stays open between turns.
  std::FILE* file = std::fopen(path_.c_str(), "ab");
  if (file == nullptr) {
    lastWriteError_ = path_ + ": " + std::strerror(errno);
    return;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may reach the disk only here, so closing can fail after a full fwrite. It runs
  // after a short write too, to release the file.
  const bool closed = std::fclose(file) == 0;
  lastWriteError_ = written && closed ? "" : path_ + ": write failed";
}

std::string TranscriptFile::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

std::string TranscriptFile::lastWriteError() const {
  std::lock_guard lock(mutex_);
  return lastWriteError_;
}

}  // namespace sparkwheel
