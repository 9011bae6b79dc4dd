// Starting documents and programs the way the desktop does.
#pragma once

#include <string>
#include <vector>

namespace sparkwheel::platform {

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens a document or folder with the desktop's handler; false when none could be started.
  virtual bool openDocument(const std::string& path) = 0;
  // Starts a program found on PATH (or by full path) with its arguments, without a shell and
  // without waiting for it; false when it could not be started.
  virtual bool startProgram(const std::string& program, const std::vector<std::string>& args) = 0;
};

}  // namespace sparkwheel::platform
