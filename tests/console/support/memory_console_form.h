// The console's form in memory: it keeps what the console asked of it (the focus, what is
// shown, colours, fonts, slider looks) and answers with the screen and window the test set.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/console_form.h"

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

  // --- set by the test
  void setDpi(LogicalDpi dpi);
  void setWindowRect(WindowRect rect);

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
};

}  // namespace sparkwheel::testing
