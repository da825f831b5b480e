// The slider: its value from clicks and drags, the thumb and track drawing
// on both axes, what the listener hears, and sliders with no room to move.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/graphics_fakes.h"
#include "framework/widgets/Slider.h"
#include "framework/widgets/WidgetHost.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace slider_test {

namespace {

using graphics_test::ImageCall;
using graphics_test::RecordingImage;
using graphics_test::SizedImage;
using Kovra::Graphics;
using Kovra::Rect;
using Kovra::Slider;

struct Heard {
  int id;
  double value;
  bool operator==(const Heard&) const = default;
};

// Keeps the reports in order of arrival, so a test can check how many there were as well as what
// they said. The slider holds a pointer to it, so it has to outlive the slider.
class RecordingListener : public Kovra::SliderListener {
 public:
  void SliderValueChanged(int id, double value) override { heard.push_back({id, value}); }
  std::vector<Heard> heard;
};

// Picks out the blits of one source image by pointer, which tells track and thumb apart on a
// shared target. Draw order is kept, and the track tests index into the result relying on it.
std::vector<ImageCall> Blits(const RecordingImage& image, const Kovra::Image* source) {
  std::vector<ImageCall> blits;
  for (const ImageCall& call : image.calls)
    if (call.op == "Blit" && call.source == source) blits.push_back(call);
  return blits;
}

// A horizontal slider 200 x 20 with a 20 x 10 thumb and a 30 x 8 track
// (cels of 10), at the origin.
struct HorizontalSlider {
  // The images and the listener are declared before the slider because it takes their addresses:
  // they are built first and destroyed last.
  SizedImage track{30, 8};
  SizedImage thumb{20, 10};
  RecordingListener listener;
  Slider slider{&track, &thumb, 11, &listener};
  // The thumb can travel 200 - 20 = 180 pixels, so value 0.5 puts its start at 90.
  HorizontalSlider() { slider.Resize(0, 0, 200, 20); }
};

// The same standing up: 20 x 200, thumb 10 x 20, track 8 x 30.
struct VerticalSlider {
  SizedImage track{8, 30};
  SizedImage thumb{10, 20};
  RecordingListener listener;
  Slider slider{&track, &thumb, 12, &listener};
  VerticalSlider() {
    // A slider starts out horizontal (HorizontalSlider never sets the field), so the axis is
    // switched before the size is given.
    slider.horizontal = false;
    slider.Resize(0, 0, 20, 200);
  }
};

// ---- values ---------------------------------------------------------------

TEST(SliderValue, SetValueClampsAndDoesNotReport) {
  struct Case {
    double in, out;
  };
  // NaN needs its own row: every ordered comparison with it is false, so a clamp built from plain
  // comparisons can let it through. It must end as 0.0.
  const Case cases[] = {{0.3, 0.3},
                        {-0.5, 0.0},
                        {1.5, 1.0},
                        {0.0, 0.0},
                        {1.0, 1.0},
                        {std::numeric_limits<double>::quiet_NaN(), 0.0},
                        {std::numeric_limits<double>::infinity(), 1.0}};
  for (const Case& c : cases) {
    HorizontalSlider h;
    // Cleared first, so the flag seen below can only come from SetValue. The row 0.0 to 0.0 shows
    // that SetValue marks the slider even when the value stays the same, unlike a drag.
    h.slider.dirty = false;
    h.slider.SetValue(c.in);
    EXPECT_EQ(h.slider.value, c.out) << c.in;
    EXPECT_TRUE(h.slider.dirty) << c.in;
    EXPECT_TRUE(h.listener.heard.empty());
  }
}

TEST(SliderValue, ClickOnTheTrackMapsTheWholeLength) {
  // Clicks beside the thumb set position / length (not / (length - thumb));
  // the listener hears the value only at the release.
  struct Case {
    const char* name;
    bool vertical;
    double start;
    // The coordinate along the slider's own axis; the other one is fixed at 5.
    int at;
    double value;
  };
  // 50 / 200 = 0.25, where dividing by the travel would give 50 / 180. The last pixel gives 199 /
  // 200 = 0.995, so a click on the track never quite reaches 1.0. At 0.5 the thumb covers [90,
  // 110), which makes 110 the first pixel beyond it: 110 / 200 = 0.55.
  const Case cases[] = {
      {"left of the thumb", false, 0.5, 50, 0.25}, {"right of the thumb", false, 0.0, 150, 0.75},
      {"at the far end", false, 0.0, 199, 0.995},  {"just past the thumb", false, 0.5, 110, 0.55},
      {"above the thumb", true, 0.5, 50, 0.25},    {"below the thumb", true, 0.0, 150, 0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HorizontalSlider h;
    VerticalSlider v;
    Slider& slider = c.vertical ? v.slider : h.slider;
    RecordingListener& listener = c.vertical ? v.listener : h.listener;
    slider.SetValue(c.start);
    if (c.vertical)
      slider.MouseDown(5, c.at, 1);
    else
      slider.MouseDown(c.at, 5, 1);
    EXPECT_DOUBLE_EQ(slider.value, c.value);
    // A press beside the thumb sets the value but starts no drag, so later drag events would not
    // move it.
    EXPECT_FALSE(slider.dragging);
    EXPECT_TRUE(listener.heard.empty());
    // Released at 0, far from the press: the reported value is the one the press set, not one read
    // from the release position.
    slider.MouseUp(0, 0, 1);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].id, slider.id);
    EXPECT_DOUBLE_EQ(listener.heard[0].value, c.value);
  }
}

TEST(SliderValue, AnyButtonClicks) {
  for (int code : {1, 2, -1, -2, 3}) {
    HorizontalSlider h;
    // The fresh slider's thumb covers [0, 20), so 50 is on the track and gives 50 / 200 whatever
    // the button code.
    h.slider.MouseDown(50, 5, code);
    EXPECT_DOUBLE_EQ(h.slider.value, 0.25) << code;
  }
}

TEST(SliderValue, GrabbingTheThumbStartsADrag) {
  // The thumb of value 0.5 covers [90, 110): its first and last pixel grab
  // it, the pixel after it does not.
  struct Case {
    int at;
    bool grabs;
    int offset;
  };
  // The offset is the distance from the thumb's start to the press, as in 109 - 90 = 19. In the
  // rows that do not grab it is only a filler and is not checked.
  const Case cases[] = {
      {90, true, 0}, {109, true, 19}, {100, true, 10}, {110, false, 0}, {89, false, 0}};
  for (const Case& c : cases) {
    HorizontalSlider h;
    h.slider.SetValue(0.5);
    h.slider.MouseDown(c.at, 5, 1);
    EXPECT_EQ(h.slider.dragging, c.grabs) << c.at;
    if (c.grabs) {
      EXPECT_EQ(h.slider.dragOffsetX, c.offset) << c.at;
      // Grabbing alone must not move the thumb: the press at 109 keeps 0.5 instead of jumping to
      // 109 / 200.
      EXPECT_EQ(h.slider.value, 0.5) << c.at;
    }
  }
}

TEST(SliderValue, DragFollowsTheGrabPoint) {
  // Grabbed 5 pixels into the thumb: the value is (x - 5) / (200 - 20).
  struct Case {
    int to;
    double value;
  };
  // With the offset taken off, 50 gives 45 / 180 = 0.25, 185 gives 180 / 180 = 1.0 exactly at the
  // end of the travel, and 95 gives 90 / 180 = 0.5.
  const Case cases[] = {{50, 45.0 / 180}, {185, 1.0}, {5, 0.0}, {95, 0.5}};
  for (const Case& c : cases) {
    HorizontalSlider h;
    h.slider.MouseDown(5, 5, 1);
    // Without a drag in progress MouseDrag is ignored, and the value check would then fail for a
    // misleading reason.
    ASSERT_TRUE(h.slider.dragging);
    h.slider.MouseDrag(c.to, 5);
    EXPECT_DOUBLE_EQ(h.slider.value, c.value) << c.to;
  }
}

TEST(SliderValue, VerticalDragUsesTheYAxis) {
  VerticalSlider v;
  // The thumb at value 0 covers y 0 to 19, so y = 3 grabs it with offset 3. Dragging to 93 then
  // gives (93 - 3) / 180 = 0.5.
  v.slider.MouseDown(5, 3, 1);
  ASSERT_TRUE(v.slider.dragging);
  EXPECT_EQ(v.slider.dragOffsetY, 3);
  // Only the offset along the axis is stored: the press was at x = 5, yet this one stays 0.
  EXPECT_EQ(v.slider.dragOffsetX, 0);
  v.slider.MouseDrag(150, 93);  // across the axis counts for nothing
  EXPECT_DOUBLE_EQ(v.slider.value, 0.5);
  EXPECT_EQ(v.listener.heard, (std::vector<Heard>{{12, 0.5}}));
}

TEST(SliderValue, DraggingPastTheEndReportsOnce) {
  HorizontalSlider h;
  h.slider.MouseDown(10, 5, 1);
  // (400 - 10) / 180 is above 1 and is clamped to 1.0. The drags to 500 and 250 clamp to the same
  // value, and a drag that leaves the value unchanged is not reported.
  h.slider.MouseDrag(400, 5);
  h.slider.MouseDrag(500, 5);
  h.slider.MouseDrag(250, 5);
  EXPECT_EQ(h.listener.heard, (std::vector<Heard>{{11, 1.0}}));
  h.slider.MouseDrag(100, 5);  // back inside: a new value is heard
  ASSERT_EQ(h.listener.heard.size(), 2u);
  EXPECT_DOUBLE_EQ(h.listener.heard[1].value, 0.5);
}

TEST(SliderValue, ReleaseAlwaysReportsAndEndsTheDrag) {
  HorizontalSlider h;
  h.slider.SetValue(0.5);
  // 95 lies within the thumb's [90, 110), so this is a grab. The value never changes, yet the
  // release still reports it.
  h.slider.MouseDown(95, 5, 1);
  h.slider.MouseUp(95, 5, 1);
  EXPECT_EQ(h.listener.heard, (std::vector<Heard>{{11, 0.5}}));
  EXPECT_FALSE(h.slider.dragging);
  h.slider.MouseDrag(150, 5);  // no longer dragging
  EXPECT_EQ(h.slider.value, 0.5);
  EXPECT_EQ(h.listener.heard.size(), 1u);
}

TEST(SliderValue, DragMarksTheSliderDirtyOnlyWhenTheValueChanges) {
  HorizontalSlider h;
  h.slider.MouseDown(5, 5, 1);
  // Cleared after the press, so only the drags count. The first drag gives (5 - 5) / 180 = 0, the
  // value the slider already has.
  h.slider.dirty = false;
  h.slider.MouseDrag(5, 5);
  EXPECT_FALSE(h.slider.dirty);
  h.slider.MouseDrag(50, 5);
  EXPECT_TRUE(h.slider.dirty);
}

// ---- the cursor -------------------------------------------------------------

// Takes the program's widget host for the test's lifetime and notes every
// cursor kind asked for.
class CursorHost : public Kovra::WidgetHost {
 public:
  // Remembers the host that was there and puts it back in the destructor, so one case's host does
  // not leak into the next case or test.
  CursorHost() : previous_(Kovra::gWidgetHost) { Kovra::gWidgetHost = this; }
  ~CursorHost() { Kovra::gWidgetHost = previous_; }
  void SetCursorKind(int kind) override { kinds.push_back(kind); }
  std::vector<int> kinds;

 private:
  Kovra::WidgetHost* previous_;
};

TEST(SliderCursor, DraggingHandOverTheThumbAndWhileDragging) {
  // The thumb of value 0.5 covers [90, 110).
  enum Step { kMove, kDown, kDrag, kUp, kLeave };
  struct Case {
    const char* name;
    // Each step pairs an event with its x coordinate; y is fixed at 5, and kLeave does not use the
    // number.
    std::vector<std::pair<Step, int>> steps;
    std::vector<int> kinds;
  };
  // Kind 2 is asked for over the thumb or on grabbing it, kind 0 otherwise. In the third row the
  // thumb has followed the pointer and still lies under 150 at the release, yet the release asks
  // for 0. Leaving during a drag asks for nothing, so the 2 stays in force.
  const Case cases[] = {
      {"move over the thumb", {{kMove, 95}}, {2}},
      {"move beside the thumb", {{kMove, 50}, {kMove, 110}}, {0, 0}},
      {"grab, drag, release", {{kDown, 100}, {kDrag, 150}, {kUp, 150}}, {2, 0}},
      {"click on the track", {{kDown, 20}, {kUp, 20}}, {0}},
      {"leave while dragging", {{kDown, 100}, {kLeave, 0}}, {2}},
      {"leave while not dragging", {{kLeave, 0}}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CursorHost host;
    HorizontalSlider h;
    h.slider.SetValue(0.5);
    for (const auto& [step, at] : c.steps) {
      switch (step) {
        case kMove:
          h.slider.MouseMove(at, 5);
          break;
        case kDown:
          h.slider.MouseDown(at, 5, 1);
          break;
        case kDrag:
          h.slider.MouseDrag(at, 5);
          break;
        case kUp:
          h.slider.MouseUp(at, 5, 1);
          break;
        case kLeave:
          h.slider.MouseLeave();
          break;
      }
    }
    EXPECT_EQ(host.kinds, c.kinds);
  }
}

TEST(SliderCursor, WithoutAHostNothingIsAsked) {
  // Saved and restored by hand, since CursorHost would install itself where this test needs a null
  // pointer.
  Kovra::WidgetHost* const saved = Kovra::gWidgetHost;
  Kovra::gWidgetHost = nullptr;
  HorizontalSlider h;
  h.slider.MouseMove(5, 5);
  h.slider.MouseDown(5, 5, 1);
  h.slider.MouseUp(5, 5, 1);
  Kovra::gWidgetHost = saved;
  // The missing host affects the cursor only; the release still reports to the listener.
  EXPECT_EQ(h.listener.heard.size(), 1u);
}

// ---- sliders with no room -----------------------------------------------

TEST(SliderDegenerate, NoLengthOrNoTravelNeverDividesByZero) {
  // A thumb as long as the slider (or longer), or a slider of no length:
  // clicks and drags leave the value a number in 0..1, and a slider of no
  // length has nothing a click could map to.
  struct Case {
    const char* name;
    bool vertical;
    int length;
    int thumbLength;
    bool valueKept;
  };
  // The travel is 20 - 20 = 0 in the first row and 10 - 20 = -10 in the second. With no length,
  // position / length would divide by zero, so the value has to stay at the 0.5 set below.
  const Case cases[] = {{"thumb as long as the slider", false, 20, 20, false},
                        {"thumb longer than the slider", false, 10, 20, false},
                        {"no length", false, 0, 20, true},
                        {"no length, no thumb length", false, 0, 0, true},
                        {"vertical, thumb as long", true, 20, 20, false},
                        {"vertical, no length", true, 0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SizedImage thumb(c.vertical ? 10 : c.thumbLength, c.vertical ? c.thumbLength : 10);
    RecordingListener listener;
    Slider slider(nullptr, &thumb, 1, &listener);
    slider.horizontal = !c.vertical;
    if (c.vertical)
      slider.Resize(0, 0, 20, c.length);
    else
      slider.Resize(0, 0, c.length, 20);
    slider.SetValue(0.5);
    // Presses before, inside and beyond the slider, each followed by drags both ways and a
    // release. The slider is not reset between rounds, so every round starts from the value the
    // last one left.
    for (int at : {-5, 0, 5, 19, 40}) {
      if (c.vertical)
        slider.MouseDown(5, at, 1);
      else
        slider.MouseDown(at, 5, 1);
      for (int to : {-50, 0, 7, 100}) {
        if (c.vertical)
          slider.MouseDrag(5, to);
        else
          slider.MouseDrag(to, 5);
      }
      slider.MouseUp(at, 5, 1);
      EXPECT_FALSE(std::isnan(slider.value)) << at;
      EXPECT_GE(slider.value, 0.0) << at;
      EXPECT_LE(slider.value, 1.0) << at;
      if (c.valueKept) {
        EXPECT_EQ(slider.value, 0.5) << at;
      }
    }
    // Checked apart from the final value, because a NaN could have been reported and then
    // overwritten by a later event.
    for (const Heard& heard : listener.heard) {
      EXPECT_FALSE(std::isnan(heard.value));
    }
    RecordingImage target(100, 100);
    Graphics g(&target);
    // Nothing is expected of the picture; the point is that placing the thumb works with zero or
    // negative travel.
    slider.Draw(&g);  // the thumb still has a place
  }
}

TEST(SliderDegenerate, ThumbFillingTheSliderIsGrabbedNotMoved) {
  SizedImage thumb(20, 10);
  RecordingListener listener;
  Slider slider(nullptr, &thumb, 1, &listener);
  slider.Resize(0, 0, 20, 10);
  slider.SetValue(1.0);
  // The thumb covers the whole of [0, 20) at any value, so 15 grabs it. With no travel the
  // following drag has nothing to map to: value 1.0 stays and nothing is reported.
  slider.MouseDown(15, 5, 1);
  EXPECT_TRUE(slider.dragging);
  slider.MouseDrag(0, 5);
  EXPECT_EQ(slider.value, 1.0);
  EXPECT_TRUE(listener.heard.empty());
}

TEST(SliderDegenerate, WithoutAThumbEveryClickIsOnTheTrack) {
  RecordingListener listener;
  Slider slider(nullptr, nullptr, 1, &listener);
  slider.Resize(0, 0, 100, 10);
  slider.MouseDown(40, 5, 1);
  EXPECT_FALSE(slider.dragging);
  EXPECT_DOUBLE_EQ(slider.value, 0.4);
  RecordingImage target(100, 100);
  Graphics g(&target);
  slider.Draw(&g);
  // With neither image the slider makes no drawing calls of any kind, not just no blits.
  EXPECT_TRUE(target.calls.empty());
}

TEST(SliderDegenerate, WithoutAListenerNothingIsReported) {
  SizedImage thumb(20, 10);
  Slider slider(nullptr, &thumb, 1, nullptr);
  slider.Resize(0, 0, 200, 10);
  slider.MouseDown(5, 5, 1);
  // (95 - 5) / 180 = 0.5: the value follows the mouse even when nobody is told.
  slider.MouseDrag(95, 5);
  slider.MouseUp(95, 5, 1);
  EXPECT_DOUBLE_EQ(slider.value, 0.5);
}

// ---- drawing ------------------------------------------------------------

TEST(SliderDraw, ThumbPlacement) {
  struct Case {
    const char* name;
    bool vertical;
    double value;
    int x, y;
  };
  // Along the axis the place is value * 180, cut to a whole pixel: 0.337 * 180 = 60.66 becomes 60.
  // Across it the thumb is centred, (20 - 10) / 2 = 5.
  const Case cases[] = {
      {"half way", false, 0.5, 90, 5},
      {"start", false, 0.0, 0, 5},
      {"end", false, 1.0, 180, 5},
      {"truncated", false, 0.337, 60, 5},
      {"vertical, half way", true, 0.5, 5, 90},
      {"vertical, end", true, 1.0, 5, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HorizontalSlider h;
    VerticalSlider v;
    Slider& slider = c.vertical ? v.slider : h.slider;
    Kovra::Image* thumb = c.vertical ? static_cast<Kovra::Image*>(&v.thumb) : &h.thumb;
    slider.SetValue(c.value);
    RecordingImage target(300, 300);
    Graphics g(&target);
    slider.Draw(&g);
    const std::vector<ImageCall> blits = Blits(target, thumb);
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].rect.x, c.x);
    EXPECT_EQ(blits[0].rect.y, c.y);
    // ThumbPosition gives the place along the slider's axis only, and it has to agree with where
    // the thumb was drawn.
    EXPECT_EQ(slider.ThumbPosition(), c.vertical ? c.y : c.x);
  }
}

TEST(SliderDraw, HorizontalTrackCapsAndTiles) {
  // Width 100, cels of 10: start cap at 0, eight tiles from 10 to 80, end
  // cap at 90; the row is centred: (20 - 8) / 2 = 6.
  SizedImage track(30, 8);
  RecordingListener listener;
  Slider slider(&track, nullptr, 1, &listener);
  slider.Resize(0, 0, 100, 20);
  RecordingImage target(200, 200);
  Graphics g(&target);
  slider.Draw(&g);
  std::vector<ImageCall> blits = Blits(target, &track);
  ASSERT_EQ(blits.size(), 10u);
  EXPECT_EQ(blits[0].rect, Rect(0, 6, 10, 8));
  // The three cels lie side by side in the 30 pixel image: start cap at source x 0, the repeated
  // tile at 10, end cap at 20.
  EXPECT_EQ(blits[0].srcRect, Rect(0, 0, 10, 8));
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(blits[i].rect, Rect(i * 10, 6, 10, 8)) << i;
    EXPECT_EQ(blits[i].srcRect, Rect(10, 0, 10, 8)) << i;
  }
  EXPECT_EQ(blits[9].rect, Rect(90, 6, 10, 8));
  EXPECT_EQ(blits[9].srcRect, Rect(20, 0, 10, 8));
}

TEST(SliderDraw, TilesAreClippedBetweenTheCaps) {
  // Width 95: (95 - 10 - 1) / 10 = 8 tiles; the last one is cut at the end
  // cap (85) and the end cap itself is whole.
  SizedImage track(30, 8);
  Slider slider(&track, nullptr, 1, nullptr);
  slider.Resize(0, 0, 95, 8);
  RecordingImage target(200, 200);
  Graphics g(&target);
  slider.Draw(&g);
  std::vector<ImageCall> blits = Blits(target, &track);
  ASSERT_EQ(blits.size(), 10u);
  // The eighth tile would span 80 to 90. It is cut to 5 pixels so that it does not run under the
  // end cap at 85.
  EXPECT_EQ(blits[8].rect, Rect(80, 0, 5, 8));
  EXPECT_EQ(blits[9].rect, Rect(85, 0, 10, 8));
  EXPECT_EQ(blits[9].srcRect, Rect(20, 0, 10, 8));
}

TEST(SliderDraw, VerticalTrackAtTheLeftEdge) {
  SizedImage track(8, 30);
  Slider slider(&track, nullptr, 1, nullptr);
  slider.horizontal = false;
  slider.Resize(0, 0, 20, 100);
  RecordingImage target(200, 200);
  Graphics g(&target);
  slider.Draw(&g);
  std::vector<ImageCall> blits = Blits(target, &track);
  ASSERT_EQ(blits.size(), 10u);
  // Unlike the horizontal track this one is not centred: x is 0, where centring would give (20 -
  // 8) / 2 = 6.
  EXPECT_EQ(blits[0].rect, Rect(0, 0, 8, 10));
  EXPECT_EQ(blits[0].srcRect, Rect(0, 0, 8, 10));
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(blits[i].rect, Rect(0, i * 10, 8, 10)) << i;
    EXPECT_EQ(blits[i].srcRect, Rect(0, 10, 8, 10)) << i;
  }
  EXPECT_EQ(blits[9].rect, Rect(0, 90, 8, 10));
  EXPECT_EQ(blits[9].srcRect, Rect(0, 20, 8, 10));
}

TEST(SliderDraw, AHugeSliderScrolledIntoViewDrawsTheTilesThatShow) {
  // Two billion pixels long, moved so that 1000005 along lies at the
  // target's origin: the tiles from 100000 (cut to its last 5 pixels) to
  // 100020 (its first 5) show, in place, and nothing else is drawn.
  for (bool horizontal : {true, false}) {
    SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
    SizedImage track(horizontal ? 30 : 8, horizontal ? 8 : 30);
    Slider slider(&track, nullptr, 1, nullptr);
    slider.horizontal = horizontal;
    if (horizontal)
      slider.Resize(0, 0, 2000000000, 8);
    else
      slider.Resize(0, 0, 8, 2000000000);
    // The whole track would take about 200 million tiles. The target shows only 200 pixels, so the
    // slider has to work out the visible range instead of looping over its length.
    RecordingImage target(200, 200);
    Graphics g(&target);
    if (horizontal)
      g.Translate(-1000005, 0);
    else
      g.Translate(0, -1000005);
    slider.Draw(&g);
    const std::vector<ImageCall> blits = Blits(target, &track);
    // 5 pixels of the first tile, 19 whole tiles and 5 pixels of the last fill the 200 pixels: 21
    // blits. Neither cap is in view.
    ASSERT_EQ(blits.size(), 21u);
    auto along = [&](int at, int length) {
      return horizontal ? Rect(at, 0, length, 8) : Rect(0, at, 8, length);
    };
    EXPECT_EQ(blits.front().rect, along(0, 5));
    for (size_t i = 1; i + 1 < blits.size(); ++i)
      EXPECT_EQ(blits[i].rect, along(static_cast<int>(i) * 10 - 5, 10)) << i;
    EXPECT_EQ(blits.back().rect, along(195, 5));
  }
}

TEST(SliderDraw, TrackTooSmallForThreeCelsDrawsNoTrack) {
  for (bool horizontal : {true, false}) {
    // Two pixels shared by three cels is 0 in integer division, and no number of tiles of length 0
    // fills a track.
    SizedImage track(2, 2);
    Slider slider(&track, nullptr, 1, nullptr);
    slider.horizontal = horizontal;
    slider.Resize(0, 0, 50, 50);
    RecordingImage target(100, 100);
    Graphics g(&target);
    slider.Draw(&g);
    EXPECT_TRUE(Blits(target, &track).empty()) << horizontal;
  }
}

}  // namespace

}  // namespace slider_test
