// The faces the console names are those of the desktop its layout was drawn on ("Meiryo UI"
// for the form, "MS Gothic" for the panes). Linux has neither; fontconfig is told to give the
// metric-compatible Japanese faces of IPA in their place (proportional IPAPGothic for the
// form, fixed-pitch IPAGothic for the panes), so the layout keeps its proportions and
// Japanese text renders. Call before the application object is made.
#pragma once

namespace sparkwheel::app {

// False when fontconfig refused the substitutes (the toolkit then picks its own faces).
bool installFontSubstitutes();

}  // namespace sparkwheel::app
