#include "console/reference_layout.h"

namespace sparkwheel {

namespace {
// Reference pixels of the band both displays lie in, and of each display across it.
constexpr double kBandTop = 33, kBandBottom = 128, kBandHeight = 94;
constexpr double kLevelLeft = 177, kLevelRight = 353;
constexpr double kSpectrumLeft = 419, kSpectrumRight = 594;
// The scale changes when a click lands this near its low or its high end.
constexpr int kLowEndSegment = 9, kHighEndSegment = 19;
}  // namespace

ReferenceScale referenceScale(double dpiScaleX, double dpiScaleY, double clientWidth,
                              double clientHeight) {
  return ReferenceScale{dpiScaleX > 1.0 ? clientWidth / kReferenceWidth : 1.0,
                        dpiScaleY > 1.0 ? clientHeight / kReferenceHeight : 1.0};
}

DisplayClick displayClickAt(int x, int y, ReferenceScale s, ToneRange shown) {
  DisplayClick click;
  const int top = scaleBound(kBandTop, s.sy);
  if (!(y > top && y < scaleBound(kBandBottom, s.sy))) return click;

  if (x > scaleBound(kLevelLeft, s.sx) && x < scaleBound(kLevelRight, s.sx)) {
    const int height = scaleBound(kBandHeight, s.sy);
    if (height <= 0) return click;
    click.kind = DisplayClick::Kind::Threshold;
    click.threshold = -((y - top) * 90 / height);
    return click;
  }
  if (x >= scaleBound(kSpectrumLeft, s.sx) && x <= scaleBound(kSpectrumRight, s.sx)) {
    int segment = 0;
    for (const int bound : kToneSegmentBounds) {
      if (scaleBound(bound, s.sx) <= x) ++segment;
    }
    click.kind = DisplayClick::Kind::Tone;
    click.bin = rangeBase(shown) + segment;
    // The bin is the one under the pointer on the scale shown; the scale then moves so that
    // a tone near its edge is in the middle of the next.
    click.range = shown;
    if (shown == ToneRange::High && segment <= kLowEndSegment) click.range = ToneRange::Low;
    if (shown == ToneRange::Low && segment >= kHighEndSegment) click.range = ToneRange::High;
  }
  return click;
}

}  // namespace sparkwheel
