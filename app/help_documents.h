// The two documents of the Help menu, generated from the project's Markdown at build time
// and installed with the program; the console opens them with the desktop's viewer.
#pragma once

#include <string>

namespace sparkwheel::app {

enum class HelpDocument { Readme, Manual };

// The document's file: in the installed tree (<prefix>/share/doc/sparkwheel, beside
// <prefix>/bin) or, in a build tree, in help/ beside the program. When neither has it, the
// installed place (the console then tells the operator it cannot be opened).
std::string helpDocumentPath(HelpDocument document, const std::string& programDirectory);

}  // namespace sparkwheel::app
