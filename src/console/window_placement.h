// The main window's place on the screen, kept in the program's profile between runs: written
// when the console closes, read when the next run makes its main window.
#pragma once

#include <string_view>

#include "console/console_form.h"
#include "platform/profile.h"

namespace sparkwheel {

inline constexpr std::string_view kPlacementSection = "Sparkwheel_Section";
inline constexpr std::string_view kPlacementLeft = "left";
inline constexpr std::string_view kPlacementTop = "top";
inline constexpr std::string_view kPlacementWidth = "right";    // the width, by its old name
inline constexpr std::string_view kPlacementHeight = "bottom";  // the height

struct WindowPlacement {
  int x = 10;
  int y = 10;
  int width = 907;
  int height = 399;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// The stored placement; each value that was never stored is its default.
WindowPlacement readWindowPlacement(const platform::Profile& profile);

// Stores the window's position and size, but only when its top and bottom edges are both
// below the top of the screen: a window maximised against the top edge, or pushed above it,
// would come back there. True when it stored them.
bool recordWindowPlacement(platform::Profile& profile, const WindowRect& window);

}  // namespace sparkwheel
