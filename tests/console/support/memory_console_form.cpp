/*
 * Stands in for the console's window: calls from the console are recorded, and queries are
 * answered from values the test has set. Some requests are kept as a history in order, some as a
 * bare count, and per-control state as the latest value in a map. One mutex guards all of it, and
 * the getters return copies, so a result a test holds does not change with later calls. The macro
 * editor is the exception to holding the lock throughout, because it runs test code.
 */
#include "console/support/memory_console_form.h"

namespace sparkwheel::testing {

void MemoryConsoleForm::setFocus(int controlId) {
  std::lock_guard lock(mutex_);
  // The request goes into the history even when the control already has the focus, so repeated
  // requests can be counted.
  focusRequests_.push_back(controlId);
  focused_ = controlId;
}

void MemoryConsoleForm::caretToEnd(int controlId) {
  std::lock_guard lock(mutex_);
  caretsToEnd_.push_back(controlId);
}

std::vector<int> MemoryConsoleForm::caretsToEnd() const {
  std::lock_guard lock(mutex_);
  return caretsToEnd_;
}

void MemoryConsoleForm::setVisible(int controlId, bool visible) {
  std::lock_guard lock(mutex_);
  // Only the latest state per control survives: showing and then hiding control 5 leaves a single
  // entry, false.
  visible_[controlId] = visible;
}

void MemoryConsoleForm::setLabelColour(int controlId, platform::Colour colour) {
  std::lock_guard lock(mutex_);
  colours_[controlId] = colour;
}

void MemoryConsoleForm::setPaneFont(double points) {
  std::lock_guard lock(mutex_);
  paneFonts_.push_back(points);
}

void MemoryConsoleForm::setSliderLook(int controlId, const SliderLook& look) {
  std::lock_guard lock(mutex_);
  // The look is copied into the map, so the caller's object need not live on.
  sliders_[controlId] = look;
}

LogicalDpi MemoryConsoleForm::logicalDpi() const {
  std::lock_guard lock(mutex_);
  return dpi_;
}

void MemoryConsoleForm::fitFrameToForm() {
  std::lock_guard lock(mutex_);
  ++fits_;
}

WindowRect MemoryConsoleForm::mainWindowRect() const {
  std::lock_guard lock(mutex_);
  return window_;
}

void MemoryConsoleForm::setMainTitle(const std::string& title) {
  std::lock_guard lock(mutex_);
  title_ = title;
}

void MemoryConsoleForm::showEditMenu(int x, int y) {
  std::lock_guard lock(mutex_);
  editMenus_.emplace_back(x, y);
}

void MemoryConsoleForm::setControlEnabled(int controlId, bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_[controlId] = enabled;
}

void MemoryConsoleForm::setStatusText(const std::string& text) {
  std::lock_guard lock(mutex_);
  statusTexts_.push_back(text);
}

bool MemoryConsoleForm::trackHoverAndLeave() {
  std::lock_guard lock(mutex_);
  // Counted before answering, so a request is recorded even when tracking is set as unavailable.
  ++hoverRequests_;
  return hoverTracking_;
}

bool MemoryConsoleForm::runMacroEditor(CMacro& editor) {
  // The script is copied out under the lock and run from the copy. The mutex is not recursive, so
  // a script that calls back into this form would otherwise lock it twice. A script that installs
  // another one affects only the next editor.
  std::function<bool(MemoryMacroDialog&)> script;
  {
    std::lock_guard lock(mutex_);
    // Copied before the script runs, so the record shows the editor as it was opened, without the
    // script's edits.
    macroEditors_.push_back(editor);
    script = macroScript_;
  }
  // Modal: the script runs with the lock released, as the console goes on handling what the
  // dialog's own event loop brings.
  MemoryMacroDialog dialog(editor);
  // No script, or one returning false, counts as Cancel: onOk is not called and the caller gets
  // false.
  if (!script || !script(dialog)) return false;
  editor.onOk();
  return true;
}

void MemoryConsoleForm::setHoverTracking(bool available) {
  std::lock_guard lock(mutex_);
  hoverTracking_ = available;
}

void MemoryConsoleForm::setMacroEditorScript(std::function<bool(MemoryMacroDialog&)> script) {
  std::lock_guard lock(mutex_);
  macroScript_ = std::move(script);
}

void MemoryConsoleForm::setDpi(LogicalDpi dpi) {
  std::lock_guard lock(mutex_);
  dpi_ = dpi;
}

void MemoryConsoleForm::setWindowRect(WindowRect rect) {
  std::lock_guard lock(mutex_);
  window_ = rect;
}

std::vector<int> MemoryConsoleForm::focusRequests() const {
  std::lock_guard lock(mutex_);
  return focusRequests_;
}

int MemoryConsoleForm::focused() const {
  std::lock_guard lock(mutex_);
  return focused_;
}

void MemoryConsoleForm::clearFocusRequests() {
  std::lock_guard lock(mutex_);
  // Only the history is emptied. After setFocus(7), setFocus(9) and this call, focusRequests() is
  // empty but focused() still gives 9.
  focusRequests_.clear();
}

std::optional<bool> MemoryConsoleForm::visible(int controlId) const {
  std::lock_guard lock(mutex_);
  const auto it = visible_.find(controlId);
  // No value means the console never set this control's visibility, which a test can tell apart
  // from an explicit false.
  if (it == visible_.end()) return std::nullopt;
  return it->second;
}

std::optional<platform::Colour> MemoryConsoleForm::labelColour(int controlId) const {
  std::lock_guard lock(mutex_);
  const auto it = colours_.find(controlId);
  // find rather than operator[], which would insert a default colour and cannot be used in a const
  // method.
  if (it == colours_.end()) return std::nullopt;
  return it->second;
}

std::vector<double> MemoryConsoleForm::paneFonts() const {
  std::lock_guard lock(mutex_);
  return paneFonts_;
}

std::optional<SliderLook> MemoryConsoleForm::sliderLook(int controlId) const {
  std::lock_guard lock(mutex_);
  const auto it = sliders_.find(controlId);
  if (it == sliders_.end()) return std::nullopt;
  return it->second;
}

int MemoryConsoleForm::fits() const {
  std::lock_guard lock(mutex_);
  return fits_;
}

std::string MemoryConsoleForm::title() const {
  std::lock_guard lock(mutex_);
  return title_;
}

std::vector<std::pair<int, int>> MemoryConsoleForm::editMenus() const {
  std::lock_guard lock(mutex_);
  return editMenus_;
}

std::optional<bool> MemoryConsoleForm::enabled(int controlId) const {
  std::lock_guard lock(mutex_);
  const auto it = enabled_.find(controlId);
  if (it == enabled_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> MemoryConsoleForm::statusTexts() const {
  std::lock_guard lock(mutex_);
  return statusTexts_;
}

int MemoryConsoleForm::hoverRequests() const {
  std::lock_guard lock(mutex_);
  return hoverRequests_;
}

std::vector<CMacro> MemoryConsoleForm::macroEditorsOpened() const {
  // Cancelled editors are in the list too, since the entry is made before the answer is known.
  std::lock_guard lock(mutex_);
  return macroEditors_;
}

}  // namespace sparkwheel::testing
