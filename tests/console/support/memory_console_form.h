// The console's form in memory: it keeps what the console asked of it (the focus, what is
// shown, colours, fonts, slider looks) and answers with the screen and window the test set.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/console_form.h"
#include "console/macro_editor.h"
#include "console/support/memory_macro_dialog.h"

namespace sparkwheel::testing {

class MemoryConsoleForm final : public ConsoleForm {
 public:
  void setFocus(int controlId) override;
  void caretToEnd(int controlId) override;
  void setVisible(int controlId, bool visible) override;
  void setLabelColour(int controlId, platform::Colour colour) override;
  void setPaneFont(double points) override;
  void setSliderLook(int controlId, const SliderLook& look) override;
  LogicalDpi logicalDpi() const override;
  void fitFrameToForm() override;
  WindowRect mainWindowRect() const override;
  void setMainTitle(const std::string& title) override;
  void showEditMenu(int x, int y) override;
  void setControlEnabled(int controlId, bool enabled) override;
  void setStatusText(const std::string& text) override;
  bool trackHoverAndLeave() override;
  bool runMacroEditor(CMacro& editor) override;

  // --- set by the test
  void setDpi(LogicalDpi dpi);
  void setWindowRect(WindowRect rect);
  // What trackHoverAndLeave answers (true unless set).
  void setHoverTracking(bool available);
  // How the macro editor is answered: the dialog on memory controls, opened, is handed to
  // the script, which may edit it and returns true for OK. Cancel when unset.
  void setMacroEditorScript(std::function<bool(MemoryMacroDialog&)> script);

  // --- what the console did
  // Every focus request in order; the control that has the focus (0 before any).
  std::vector<int> focusRequests() const;
  int focused() const;
  // The fields whose caret was put at the end, in order.
  std::vector<int> caretsToEnd() const;
  void clearFocusRequests();
  std::optional<bool> visible(int controlId) const;
  std::optional<platform::Colour> labelColour(int controlId) const;
  std::vector<double> paneFonts() const;
  std::optional<SliderLook> sliderLook(int controlId) const;
  int fits() const;
  std::string title() const;
  std::vector<std::pair<int, int>> editMenus() const;
  std::optional<bool> enabled(int controlId) const;
  // Every status text in order.
  std::vector<std::string> statusTexts() const;
  int hoverRequests() const;
  // The editors run so far, each as it was when it opened (title, text, caption, colour).
  std::vector<CMacro> macroEditorsOpened() const;

 private:
  mutable std::mutex mutex_;
  std::vector<int> focusRequests_;
  int focused_ = 0;
  std::vector<int> caretsToEnd_;
  std::map<int, bool> visible_;
  std::map<int, platform::Colour> colours_;
  std::vector<double> paneFonts_;
  std::map<int, SliderLook> sliders_;
  LogicalDpi dpi_;
  WindowRect window_{10, 10, 917, 409};
  int fits_ = 0;
  std::string title_;
  std::vector<std::pair<int, int>> editMenus_;
  std::map<int, bool> enabled_;
  std::vector<std::string> statusTexts_;
  bool hoverTracking_ = true;
  int hoverRequests_ = 0;
  std::function<bool(MemoryMacroDialog&)> macroScript_;
  std::vector<CMacro> macroEditors_;
};

}  // namespace sparkwheel::testing
