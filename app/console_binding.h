// The console bound to the form's widgets: the control adapters the station and the console
// write through, the form as the console sees it, and the toolkit's events translated into
// the console's own. This is the one place that knows both the widgets and the console.
#pragma once

#include <memory>
#include <string>

#include "app/application.h"
#include "platform/profile.h"

namespace sparkwheel {
class CSparkwheelView;
}

namespace sparkwheel::platform::qt {
class QtUiDispatcher;
}

namespace sparkwheel::app {

class FormWidget;
class MainFrame;

struct ConsoleBindingPlaces {
  std::string readme, manual, qsoCopyFolder;
};

class ConsoleBinding {
 public:
  ConsoleBinding(FormWidget& form, MainFrame& frame, platform::qt::QtUiDispatcher& ui,
                 const PlatformServices& services, platform::Profile& profile,
                 const ConsoleBindingPlaces& places);
  ~ConsoleBinding();
  ConsoleBinding(const ConsoleBinding&) = delete;
  ConsoleBinding& operator=(const ConsoleBinding&) = delete;

  CSparkwheelView& view();
  // The console's menu commands, with their check marks, onto the frame.
  void bindCommands(MainFrame& frame);

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

}  // namespace sparkwheel::app
