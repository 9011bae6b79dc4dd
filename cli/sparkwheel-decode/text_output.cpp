/*
 * Writes decoded text to stdout and, when stderr is a terminal, a progress indicator for long
 * recordings. If both streams go to the same terminal, a small percentage is drawn behind the
 * text; otherwise stderr gets a bar of its own. Text goes through put(), which keeps the first
 * write error and tracks the cursor column that places the percentage. The public calls take
 * mutex_ for the shared state, while put(), drawIndicator() and eraseIndicator() rely on their
 * caller holding it.
 */
#include "text_output.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sparkwheel::decode {

namespace {
// Shorter recordings decode in a blink; an indicator would only flicker.
constexpr double kLongRecordingS = 20;
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

// Compares the device numbers behind the two descriptors; a failed fstat counts as different
// terminals.
bool sameTerminal(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}
}  // namespace

TextOutput::TextOutput() {
  if (!isatty(STDERR_FILENO)) return;
  const bool shared = isatty(STDOUT_FILENO) && sameTerminal(STDOUT_FILENO, STDERR_FILENO);
  barShown_ = !shared;
  inlineShown_ = shared;
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) columns_ = size.ws_col;
}

// After the first failure all further text is dropped, so error_ keeps the original cause. Each
// piece is flushed at once, which also puts the terminal's cursor where lineColumn_ says before a
// figure is drawn through stderr.
void TextOutput::put(std::string_view bytes) {
  if (error_ != 0) return;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0)
    error_ = errno != 0 ? errno : EIO;
  // Only what follows the last newline counts: after "ab\ncd" the column is 5 - 2 - 1 = 2,
  // whatever it was before.
  const auto newline = bytes.rfind('\n');
  lineColumn_ = newline == std::string_view::npos
                    ? lineColumn_ + static_cast<long long>(bytes.size())
                    : static_cast<long long>(bytes.size() - newline - 1);
}

void TextOutput::beginLine(std::string label) {
  std::lock_guard lock(mutex_);
  label_ = std::move(label);
  labelPending_ = !label_.empty();
}

void TextOutput::write(std::string_view piece) {
  std::lock_guard lock(mutex_);
  if (error_ != 0 || piece.empty()) return;
  // The figure behind the text would be overwritten only in part.
  if (inlineShown_) eraseIndicator();
  // The label waits for the first text, so it is written once per recording; endLine() writes it
  // alone if no text came.
  if (labelPending_) put(label_ + ": ");
  labelPending_ = false;
  put(piece);
}

void TextOutput::endLine() {
  std::lock_guard lock(mutex_);
  eraseIndicator();
  // Lets the next recording's indicator appear without waiting out the redraw interval.
  everDrawn_ = false;
  if (labelPending_) put(label_ + ":");
  labelPending_ = false;
  put("\n");
}

void TextOutput::progress(double seconds, double total) {
  if (!barShown_ && !inlineShown_) return;
  // Also turns away a total of 0, which stands for an unknown length, and NaN, so the division in
  // drawIndicator() is sound.
  if (!(total > kLongRecordingS)) return;
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  if (everDrawn_ && now - last_ < kRedrawEvery) return;
  last_ = now;
  drawIndicator(seconds, total);
}

void TextOutput::clearProgress() {
  std::lock_guard lock(mutex_);
  eraseIndicator();
  everDrawn_ = false;
}

void TextOutput::drawIndicator(double seconds, double total) {
  // The clamp keeps the bar within its width when more is read than the stated length. For 30 s of
  // 120 s the share is 0.25: 25% and 10 of 40 marks.
  const double share = std::clamp(seconds / total, 0.0, 1.0);
  const int percent = static_cast<int>(share * 100);
  if (barShown_) {
    constexpr int kWidth = 40;
    const int filled = static_cast<int>(share * kWidth);
    std::fprintf(stderr, "\r[%.*s%*s] %3d%% %.0f/%.0f s", filled,
                 "########################################", kWidth - filled, "", percent, seconds,
                 total);
    std::fflush(stderr);
    onScreen_ = everDrawn_ = true;
    return;
  }
  // Behind the text on the text's own line: the cursor is saved and put back, so the text goes
  // on where it stopped. Never where the figure would reach the margin and wrap.
  char figure[8];
  const int length = std::snprintf(figure, sizeof figure, " %d%%", percent);
  eraseIndicator();
  // Wrapped text is reduced to its column on the current row. With 80 columns and " 42%" (4
  // characters), column 74 is drawn, but 75 is not, as 75 + 4 + 1 reaches 80.
  const long long column = lineColumn_ % columns_;
  // At the margin the terminal holds the cursor back until the next character: not there.
  if ((lineColumn_ > 0 && column == 0) || column + length + 1 >= columns_) return;
  std::fprintf(stderr, "\0337%s\0338", figure);
  std::fflush(stderr);
  onScreen_ = everDrawn_ = true;
}

void TextOutput::eraseIndicator() {
  if (!onScreen_) return;
  // The bar is cleared from the start of its line; the inline figure only from the cursor, which
  // was put back at the end of the text, so the text stays.
  std::fputs(barShown_ ? "\r\033[K" : "\033[K", stderr);
  std::fflush(stderr);
  onScreen_ = false;
}

bool TextOutput::finish() {
  std::lock_guard lock(mutex_);
  eraseIndicator();
  errno = 0;
  if (error_ == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout)))
    error_ = errno != 0 ? errno : EIO;
  return error_ == 0;
}

bool TextOutput::failed() const {
  std::lock_guard lock(mutex_);
  return error_ != 0;
}

int TextOutput::report() const {
  std::lock_guard lock(mutex_);
  std::fprintf(stderr, "sparkwheel-decode: cannot write the decoded text: %s\n",
               std::strerror(error_));
  return 1;
}

}  // namespace sparkwheel::decode
