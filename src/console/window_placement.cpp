/*
 * Turns the window's edges into an origin and a size for the profile, and reads those four
 * integers back with a default for each.
 */
#include "console/window_placement.h"

namespace sparkwheel {

WindowPlacement readWindowPlacement(const platform::Profile& profile) {
  const WindowPlacement d;
  return WindowPlacement{
      profile.readInt(kPlacementSection, kPlacementLeft, d.x),
      profile.readInt(kPlacementSection, kPlacementTop, d.y),
      profile.readInt(kPlacementSection, kPlacementWidth, d.width),
      profile.readInt(kPlacementSection, kPlacementHeight, d.height),
  };
}

bool recordWindowPlacement(platform::Profile& profile, const WindowRect& window) {
  // Tested before the first write, so a refused window leaves the earlier placement whole.
  if (window.top <= 0 || window.bottom <= 0) return false;
  profile.writeInt(kPlacementSection, kPlacementLeft, window.left);
  profile.writeInt(kPlacementSection, kPlacementTop, window.top);
  // Left 10 and right 917 store 907.
  profile.writeInt(kPlacementSection, kPlacementWidth, window.right - window.left);
  profile.writeInt(kPlacementSection, kPlacementHeight, window.bottom - window.top);
  return true;
}

}  // namespace sparkwheel
