// The console's mouse hit tests. Clicks are tested against rectangles of a reference layout of
// 1085 x 375 pixels (the form at 96 dpi); on a screen of more than 96 dpi the rectangles are
// scaled by the form's client size against the reference, at 96 dpi they are used as they are
// whatever the window's size.
#pragma once

#include <array>

#include "receive/tone_level.h"

namespace sparkwheel {

inline constexpr double kReferenceWidth = 1085.0;
inline constexpr double kReferenceHeight = 375.0;

// A reference coordinate as a client bound: floor(v * s + 0.5), the product in double.
inline int scaleBound(double v, double s) {
  return static_cast<int>(v * s + 0.5);
}

// The factors from reference pixels to client pixels.
struct ReferenceScale {
  double sx = 1.0;
  double sy = 1.0;
};
ReferenceScale referenceScale(double dpiScaleX, double dpiScaleY, double clientWidth,
                              double clientHeight);

// What a left click does on the two displays.
struct DisplayClick {
  enum class Kind { None, Threshold, Tone };
  Kind kind = Kind::None;
  int threshold = 0;                  // Threshold: dB, 0 down to -90
  int bin = 0;                        // Tone: the tone bin
  ToneRange range = ToneRange::High;  // Tone: the frequency scale after the click
};

// The spectrum's segment boundaries (reference x); segment s is the number of them <= x.
inline constexpr std::array<int, 28> kToneSegmentBounds{
    422, 428, 434, 441, 447, 453, 460, 466, 472, 478, 485, 491, 497, 503,
    510, 516, 522, 528, 535, 541, 547, 553, 560, 566, 572, 578, 585, 591};

// The click at client point (x, y) with the scale `shown` under the spectrum.
DisplayClick displayClickAt(int x, int y, ReferenceScale scale, ToneRange shown);

}  // namespace sparkwheel
