// Standard output, where the decoded text goes as it comes (from the capture thread in real
// time), one line per recording, and the progress indicator on stderr that must never land in
// that text.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace sparkwheel::decode {

class TextOutput {
 public:
  // Looks at where stdout and stderr go (terminals or not) and at the terminal's width.
  TextOutput();

  // Starts a recording's line; `label` (may be empty) is written in front of its first text,
  // as "label: ".
  void beginLine(std::string label);
  // Decoded text of the current line.
  void write(std::string_view piece);
  // Ends the line (a line with only its label gets "label:").
  void endLine();

  // The share of the recording decoded so far, for the indicator; `seconds` of `total`.
  // Drawn only where stderr is a terminal, at most five times a second.
  void progress(double seconds, double total);
  // Takes the indicator away.
  void clearProgress();

  // Flushes what the standard streams still hold; false once any text was lost. A write that
  // fails (a full disk, `>/dev/full`) ends the run: text that cannot be delivered must not
  // end in a clean exit.
  bool finish();
  bool failed() const;
  // Says so on stderr and gives the status to exit with.
  int report() const;

 private:
  void put(std::string_view bytes);
  void eraseIndicator();
  void drawIndicator(double seconds, double total);

  mutable std::mutex mutex_;
  int error_ = 0;
  std::string label_;
  bool labelPending_ = false;
  // Where the indicator goes: stderr a terminal apart from stdout (a bar on a line of its own),
  // or the terminal both share (a short figure behind the text, never across the margin).
  bool barShown_ = false, inlineShown_ = false;
  int columns_ = 80;
  long long lineColumn_ = 0;  // characters written on the current line
  bool onScreen_ = false;
  bool everDrawn_ = false;  // on this line; the first figure is drawn at once
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace sparkwheel::decode
