// The program's per-user profile: small named integers in sections, kept between runs (the
// main window's placement, the frame's look). A value that was never written reads as the
// caller's default. The profile is a convenience: a write that fails is not the caller's
// concern, so nothing here reports one.
#pragma once

#include <string_view>

namespace sparkwheel::platform {

class Profile {
 public:
  virtual ~Profile() = default;
  virtual int readInt(std::string_view section, std::string_view name, int fallback) const = 0;
  virtual void writeInt(std::string_view section, std::string_view name, int value) = 0;
};

}  // namespace sparkwheel::platform
