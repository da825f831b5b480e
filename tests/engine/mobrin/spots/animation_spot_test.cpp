// The animation spot: frame timing (forward, backward, loop, end of run),
// settings, placement and drawing into memory images. Frames come from the
// language skin: a grid for sheets without a file, the frame cache file
// beside a sheet's path otherwise.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame_cache_bytes.h"
#include "framework/base/Matrix.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/Exception.h"
#include "halvo/mobrin/a3d/Matrix.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/spots/AnimationData.h"
#include "halvo/mobrin/spots/AnimationSpot.h"
#include "support/TempDir.h"

namespace {

using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::math::Vector2;
using halvo::mobrin::AnimationSpot;
using halvo::mobrin::Matrix4;
using halvo::mobrin::Vector3f;

// Opaque black. sheet_pixel always has red and green of at least 1 for the small sheets used here,
// so an untouched pixel can't be mistaken for a drawn one.
constexpr uint32_t kBackground = 0xFF000000u;

// A memory image without an application, from words row by row.
class Picture : public Kovra::MemoryImage {
 public:
  // The words are row by row, w * h of them, each holding alpha, red, green and blue from the top
  // byte down.
  Picture(int w, int h, const std::vector<uint32_t>& words) : MemoryImage(nullptr) {
    SetBits(words.data(), w, h, true);
  }
  Picture(int w, int h, uint32_t fill)
      : Picture(w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, fill)) {}
  // There is no bounds check, so x and y must lie inside the picture. On a 10 pixel wide screen,
  // At(2, 1) is word 12.
  uint32_t At(int x, int y) { return GetBits()[static_cast<size_t>(y) * width + x]; }
};

// Every pixel says where it is: red = column + 1, green = row + 1.
uint32_t sheet_pixel(int x, int y) {
  // The added 1 keeps column 0 and row 0 apart from black. Pixel (12, 0) is 0xFF0D0100. Each
  // coordinate has one byte, so sheets must stay within 255 columns and rows to keep the values
  // distinct.
  return 0xFF000000u | (static_cast<uint32_t>(x + 1) << 16) | (static_cast<uint32_t>(y + 1) << 8);
}

std::unique_ptr<Picture> sheet(int w, int h) {
  std::vector<uint32_t> words;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) words.push_back(sheet_pixel(x, y));
  return std::make_unique<Picture>(w, h, words);
}

// Each test gets its own skin, folder and eight-frame sheet. TearDown destroys the skin before the
// members go, so the folder and the sheet are still there at that point.
class AnimationSpotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file paths are set before create_skin, so the skin starts with this test's folder.
    halvo::mobrin::set_skin_values_file(dir_.file("values.xml"));
    halvo::mobrin::set_skin_texts_file("");
    halvo::mobrin::create_skin(nullptr);
    // Eight 4 x 4 frames side by side.
    eight_ = sheet(32, 4);
    eight_->numCols = 8;
    eight_->numRows = 1;
  }
  void TearDown() override { halvo::mobrin::destroy_skin(); }

  // A sheet with a file path whose frame cache file holds the records.
  std::unique_ptr<Picture> cached_sheet(const std::string& name, int w, int h,
                                        const std::vector<frames_test::Record>& records,
                                        int frame_width, int frame_height) {
    // Only the cache file is written. No PNG exists under the path set below; the path is needed
    // just to derive the cache file's name, while the pixels come from memory.
    dir_.write(name + "_anim.dat", frames_test::cache_body(records, frame_width, frame_height));
    auto picture = sheet(w, h);
    picture->filePath = dir_.file(name + ".png");
    return picture;
  }

  test_support::TempDir dir_;
  // Owned here while the spots hold plain pointers to it, so it has to outlive every spot a test
  // creates.
  std::unique_ptr<Picture> eight_;
};

// ---- Timing ---------------------------------------------------------------------------------

TEST_F(AnimationSpotTest, EightFramesOverPointEightSecondsAdvanceEveryHundredMs) {
  AnimationSpot spot;
  spot.set_image(eight_.get());
  // Set after the image, because the play time is divided by the frame count: 0.8 s / 8 = 0.1 s
  // per frame.
  spot.set_play_time(0.8f);
  ASSERT_EQ(spot.frame_count(), 8);
  EXPECT_EQ(spot.dimensions(), Dimensions2<int>(4, 4));
  spot.play();
  EXPECT_EQ(spot.frame_index(), 0);
  EXPECT_EQ(spot.frame_rect(), Kovra::Rect(0, 0, 4, 4));
  // The expected index and return value after each 0.05 s step. update() is true only when the
  // step changes the frame: 0.05 s is still frame 0, 0.10 s starts frame 1, 0.15 s stays there,
  // and 0.20 s starts frame 2.
  const std::pair<int, bool> steps[] = {{0, false}, {1, true}, {1, false}, {2, true}, {2, false}};
  for (const auto& [index, changed] : steps) {
    EXPECT_EQ(spot.update(0.05f), changed);
    EXPECT_EQ(spot.frame_index(), index);
    EXPECT_EQ(spot.frame_rect(), Kovra::Rect(4 * index, 0, 4, 4));
  }
  EXPECT_FLOAT_EQ(spot.time(), 0.25f);
}

TEST_F(AnimationSpotTest, EndOfARunLoopsOrFinishes) {
  for (bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "loop" : "no loop");
    AnimationSpot spot;
    spot.set_image(eight_.get());
    spot.set_play_time(0.8f);
    spot.set_loop(loop);
    spot.play();
    // Sixteen steps land on the play time itself, which doesn't end the run yet. 0.8 / 0.1 would
    // be index 8, so the index is held at the last frame, 7.
    for (int i = 0; i < 16; ++i) spot.update(0.05f);
    EXPECT_EQ(spot.frame_index(), 7);  // at 0.8 s
    EXPECT_TRUE(spot.update(0.05f));   // 0.85 s
    EXPECT_EQ(spot.frame_index(), 0);
    // Time restarts at exactly 0; the 0.05 s beyond the end isn't carried into the next round.
    EXPECT_FLOAT_EQ(spot.time(), 0.0f);
    EXPECT_EQ(spot.is_running(), loop);
    // False for two different reasons: the looping spot has advanced to 0.05 s but is still in
    // frame 0, and the finished one no longer advances.
    EXPECT_EQ(spot.update(0.05f), false);
    EXPECT_EQ(spot.frame_index(), 0);
  }
}

TEST_F(AnimationSpotTest, BackwardRunsDownAndRestsAtTheStart) {
  for (bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "loop" : "no loop");
    AnimationSpot spot;
    spot.set_image(eight_.get());
    spot.set_play_time(0.8f);
    // Direction 1 runs backward: update() takes the step away from the time.
    spot.set_direction(1);
    spot.set_loop(loop);
    spot.play();
    // Comes after play(), so the run continues from a known time. 0.25 s / 0.1 s puts it in frame
    // 2.
    spot.set_time(0.25f);
    EXPECT_EQ(spot.frame_index(), 2);
    EXPECT_TRUE(spot.update(0.1f));  // 0.15 s
    EXPECT_EQ(spot.frame_index(), 1);
    EXPECT_TRUE(spot.update(0.15f));  // 0 s: still running
    EXPECT_TRUE(spot.is_running());
    // Only a time below 0 ends a backward run; reaching 0 did not. With looping, the time goes to
    // the full 0.8 s and the index is held at 7. Without it, frame 0 was showing already and
    // stays, yet update() returns true, so the end of a run counts as a change too.
    EXPECT_TRUE(spot.update(0.01f));  // below 0
    if (loop) {
      EXPECT_TRUE(spot.is_running());
      EXPECT_FLOAT_EQ(spot.time(), 0.8f);
      EXPECT_EQ(spot.frame_index(), 7);
    } else {
      EXPECT_FALSE(spot.is_running());
      EXPECT_FLOAT_EQ(spot.time(), 0.0f);
      EXPECT_EQ(spot.frame_index(), 0);
    }
  }
}

TEST_F(AnimationSpotTest, ThreeMillisecondsOverEightFramesEndsWithTheFirstLongerStep) {
  AnimationSpot spot;
  spot.set_image(eight_.get());
  // An even share would be 0.375 ms per frame. The frames keep their 100 ms instead, so this run
  // ends by its play time long before frame 1 is due.
  spot.set_play_time(0.003f);
  EXPECT_FLOAT_EQ(spot.play_time(), 0.003f);
  spot.play();
  EXPECT_FALSE(spot.update(0.003f));  // 3 ms: still frame 0 of 100 ms frames
  EXPECT_TRUE(spot.is_running());
  spot.play();
  // 4 ms is past the 3 ms play time, so the run ends. The true reports that end, as the frames are
  // 100 ms long and none was crossed.
  EXPECT_TRUE(spot.update(0.004f));
  EXPECT_FALSE(spot.is_running());
}

TEST_F(AnimationSpotTest, PlayTimeWithoutFramesFallsBackOnHundredMsFrames) {
  AnimationSpot lone;
  // The play time is stored even with no frames to share it among.
  lone.set_play_time(0.4f);  // no frame data: nothing to divide by
  EXPECT_FLOAT_EQ(lone.play_time(), 0.4f);
  EXPECT_EQ(lone.frame_count(), 0);
  EXPECT_EQ(lone.frame_index(), 0);

  // Set before the image, the frames stay 100 ms long (not 0.4 s / 8).
  AnimationSpot early;
  // The order is the point of this part: setting the image later doesn't work out the frame length
  // again. After 0.1 s, frames of 100 ms give index 1, while 0.4 s / 8 = 50 ms would give index 2.
  early.set_play_time(0.4f);
  early.set_image(eight_.get());
  early.play();
  early.update(0.1f);
  EXPECT_EQ(early.frame_index(), 1);
}

TEST_F(AnimationSpotTest, PauseFreezesAndPlayNeedsAnImage) {
  AnimationSpot spot;
  // Without an image play() does nothing, so the update below has nothing to advance.
  spot.play();
  EXPECT_FALSE(spot.is_running());
  EXPECT_FALSE(spot.update(1.0f));

  spot.set_image(eight_.get());
  spot.set_play_time(0.8f);
  spot.play();
  spot.pause();
  EXPECT_FALSE(spot.is_running());
  EXPECT_FALSE(spot.update(0.3f));
  EXPECT_FLOAT_EQ(spot.time(), 0.0f);
  spot.resume();
  EXPECT_TRUE(spot.update(0.3f));
  // Only the 0.3 s after resume() counts. Had the paused 0.3 s been added as well, this would be
  // frame 6.
  EXPECT_EQ(spot.frame_index(), 3);
  spot.stop();
  EXPECT_FALSE(spot.is_running());
  // Unlike pause(), stop() also puts the time back to 0.
  EXPECT_FLOAT_EQ(spot.time(), 0.0f);
}

TEST_F(AnimationSpotTest, AnUnsupportedDirectionThrowsOnTheNextAdvance) {
  AnimationSpot spot;
  spot.set_image(eight_.get());
  spot.set_play_time(0.8f);
  // The setter and play() both accept the value. It is rejected only where the direction is used,
  // in update().
  spot.set_direction(2);
  EXPECT_NO_THROW(spot.play());
  EXPECT_THROW(spot.update(0.05f), halvo::Exception);
}

// ---- Settings -------------------------------------------------------------------------------

TEST_F(AnimationSpotTest, AlphaIsRoundedAndHeld) {
  AnimationSpot spot;
  // Values are held to 0..1, scaled by 255 and rounded: 0.5 gives 127.5 and so 128, while 1.2 ends
  // at 255 and -0.3 at 0.
  const std::pair<float, int> cases[] = {
      {1.2f, 255}, {0.5f, 128}, {1.0f, 255}, {0.0f, 0}, {-0.3f, 0}};
  for (const auto& [value, alpha] : cases) {
    spot.set_alpha(value);
    EXPECT_EQ(spot.color().alpha, alpha) << value;
  }
  spot.set_alpha(0.5f);
  // alpha() is worked out from the stored byte, so 0.5 comes back as about 0.502. Only values that
  // match a whole byte, such as 1.0, return exactly.
  EXPECT_FLOAT_EQ(spot.alpha(), 128.0f / 255.0f);
  spot.set_alpha(1.0f);
  EXPECT_EQ(spot.alpha(), 1.0f);
}

TEST_F(AnimationSpotTest, FractionalPositionKeepsItsRestUntilTheNextMove) {
  AnimationSpot spot;
  spot.set_position_f(Vector2<float>(10.75f, -2.5f));
  // The whole part is cut toward zero, so -2.5 gives -2 and not -3. position_f() adds the kept
  // rest of -0.5 again.
  EXPECT_EQ(spot.position(), Point2<int>(10, -2));
  EXPECT_FLOAT_EQ(spot.position_f().x, 10.75f);
  EXPECT_FLOAT_EQ(spot.position_f().y, -2.5f);
  // A whole-number move clears the rest; otherwise x would read 3.75 here.
  spot.set_position(Point2<int>(3, 4));
  EXPECT_FLOAT_EQ(spot.position_f().x, 3.0f);
  EXPECT_FLOAT_EQ(spot.position_f().y, 4.0f);
}

TEST_F(AnimationSpotTest, CloneCopiesTheSettingsButNotMirrorTintOrState) {
  AnimationSpot source;
  source.set_image(eight_.get());
  source.set_play_time(0.8f);
  source.set_loop(true);
  source.set_additive(true);
  source.set_mirror(true);
  // All four channels differ from white, so the check on the copy can tell them apart: alpha 40 is
  // taken over, and red, green and blue go back to 255.
  source.set_color(Kovra::Color(10, 20, 30, 40));
  source.set_hide_when_finished(false);
  source.set_direction(1);
  source.set_position_f(Vector2<float>(5.5f, 6.25f));
  source.set_rotation(0.5f);
  source.set_scale(2.0f);
  Matrix4 shift;
  shift.post_translate(Vector3f(1.0f, 2.0f, 0.0f));
  source.set_transform(shift);
  // The source is running and has moved on, so a copied time or running state would be visible in
  // the clone.
  source.play();
  source.update(0.3f);

  const std::unique_ptr<AnimationSpot> copy = source.clone();
  // The clone points to the same image and doesn't duplicate it, so the image must outlive both
  // spots.
  EXPECT_EQ(copy->image(), eight_.get());
  EXPECT_EQ(copy->frame_count(), 8);
  EXPECT_FLOAT_EQ(copy->play_time(), 0.8f);
  EXPECT_FALSE(copy->is_running());
  EXPECT_FLOAT_EQ(copy->time(), 0.0f);
  EXPECT_TRUE(copy->loop());
  EXPECT_TRUE(copy->additive());
  EXPECT_FALSE(copy->mirror());
  EXPECT_EQ(copy->color(), Kovra::Color(255, 255, 255, 40));
  EXPECT_EQ(copy->direction(), 1);
  EXPECT_EQ(copy->dimensions(), Dimensions2<int>(4, 4));
  EXPECT_FLOAT_EQ(copy->position_f().x, 5.5f);
  EXPECT_FLOAT_EQ(copy->position_f().y, 6.25f);
  EXPECT_FLOAT_EQ(copy->rotation(), 0.5f);
  EXPECT_FLOAT_EQ(copy->scale(), 2.0f);
  EXPECT_EQ(copy->transform(), shift);

  // Copying from a spot without an image drops this one's image.
  AnimationSpot empty;
  copy->copy_settings(empty);
  EXPECT_FALSE(copy->has_image());
  EXPECT_EQ(copy->frame_count(), 0);
  // copy_settings can switch the additive mode on but never off: the empty spot has it unset, and
  // the copy keeps its own. Anyone reusing a spot this way has to clear the flag separately.
  EXPECT_TRUE(copy->additive());  // only a set flag is taken
}

TEST(Matrix4FromTransform2D, TurnsColumnVectorsIntoRowVectors) {
  Kovra::Transform2D t;
  t.Scale(2.0f, 3.0f);
  t.Translate(5.0f, 7.0f);
  const Matrix4 m = halvo::mobrin::matrix4_from_transform2d(t);
  // Scaling comes first, then the shift: x = 1 * 2 + 5 = 7 and y = 2 * 3 + 7 = 13. A matrix taken
  // over without swapping rows and columns would leave the shift in the wrong place for a row
  // vector.
  const Vector3f p = halvo::mobrin::transform_point(Vector3f(1.0f, 2.0f, 4.0f), m);
  EXPECT_FLOAT_EQ(p.x, 7.0f);
  EXPECT_FLOAT_EQ(p.y, 13.0f);
  EXPECT_FLOAT_EQ(p.z, 4.0f);  // z passes through
  EXPECT_FLOAT_EQ(m.at(2, 2), 1.0f);
  EXPECT_FLOAT_EQ(m.at(3, 3), 1.0f);
}

// ---- Placement ------------------------------------------------------------------------------

TEST_F(AnimationSpotTest, BoundsFollowPositionMirrorAndTheFreeTransform) {
  // A 4 x 3 frame at offset (1, 2) of a 10 x 6 box.
  auto picture = cached_sheet("offset", 8, 4, {{0, 0, 4, 3, 1, 2}}, 10, 6);
  AnimationSpot spot;
  // Before an image is set there is no frame to measure, and the box's right edge is at 0.
  EXPECT_EQ(spot.bounds().right(), 0.0f);
  spot.set_image(picture.get());
  spot.set_play_time(0.1f);
  EXPECT_EQ(spot.dimensions(), Dimensions2<int>(10, 6));
  spot.set_position(Point2<int>(20, 10));
  spot.play();
  // The expected edges come from position plus offset: left 20 + 1 = 21, top 10 + 2 = 12, then 4
  // and 3 more. Mirroring swaps the side margins of the 10 wide box, so left becomes 20 + (10 - 1
  // - 4) = 25 while the rows stay. The free transform then adds (5, 7) to the plain result.
  struct Case {
    const char* name;
    bool mirror;
    Vector3f shift;
    float left, top, right, bottom;
  } cases[] = {
      {"plain", false, {0, 0, 0}, 21, 12, 25, 15},
      {"mirrored inside the box", true, {0, 0, 0}, 25, 12, 29, 15},
      {"moved by the free transform", false, {5, 7, 0}, 26, 19, 30, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spot.set_mirror(c.mirror);
    // A new matrix for each case, so that one case's shift doesn't add to the next.
    Matrix4 free;
    free.post_translate(c.shift);
    spot.set_transform(free);
    const halvo::math::Box2 box = spot.bounds();
    EXPECT_FLOAT_EQ(box.left(), c.left);
    EXPECT_FLOAT_EQ(box.top(), c.top);
    EXPECT_FLOAT_EQ(box.right(), c.right);
    EXPECT_FLOAT_EQ(box.bottom(), c.bottom);
  }
  // Clears what the last case left behind, so the numbers below depend only on the position and
  // the offset.
  spot.set_transform(Matrix4());
  spot.set_mirror(false);
  spot.set_position_f(Vector2<float>(10.75f, -2.5f));
  // Bounds use the fractional position: 10.75 + 1 = 11.75, and -2.5 + 2 = -0.5 for the top.
  EXPECT_FLOAT_EQ(spot.bounds().left(), 11.75f);
  EXPECT_FLOAT_EQ(spot.bounds().top(), -0.5f);
  // Both helpers give the whole 10x6 box, not the 4x3 part that holds pixels, and the rectangle
  // starts at (0, 0) whatever the spot's position.
  EXPECT_EQ(halvo::mobrin::animation_frame_size(spot), Point2<int>(10, 6));
  EXPECT_EQ(halvo::mobrin::animation_frame_rect(spot), Kovra::Rect(0, 0, 10, 6));
}

// ---- Drawing --------------------------------------------------------------------------------

TEST_F(AnimationSpotTest, BlitDrawsTheFrameAtItsOffsetMirroredInsideTheBox) {
  auto picture = cached_sheet("offset", 8, 4, {{0, 0, 4, 3, 1, 2}}, 10, 6);
  for (bool mirror : {false, true}) {
    SCOPED_TRACE(mirror ? "mirrored" : "plain");
    AnimationSpot spot;
    spot.set_image(picture.get());
    spot.set_play_time(0.1f);
    spot.set_position(Point2<int>(20, 10));
    spot.set_mirror(mirror);
    spot.play();
    Picture screen(40, 20, kBackground);
    Kovra::Graphics g(&screen);
    spot.draw(g);
    // Plain at 20 + 1; mirrored at 20 + (10 - 1 - 4), columns reversed.
    const int left = mirror ? 25 : 21;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= left && x < left + 4 && y >= 12 && y < 15;
        // Mirrored, screen column 25 shows source column 3 and column 28 shows source column 0.
        const int source_x = mirror ? 3 - (x - left) : x - left;
        // Checks the whole screen, so a pixel drawn outside the frame fails as well as a wrong one
        // inside it.
        EXPECT_EQ(screen.At(x, y), inside ? sheet_pixel(source_x, y - 12) : kBackground)
            << x << ", " << y;
      }
    }
  }
}

TEST_F(AnimationSpotTest, FramesReachingOutsideTheSheetDrawOnlyTheirPartInside) {
  // The frame's rectangle runs 4 columns past the right edge of the 4 x 3 sheet.
  auto picture = cached_sheet("wide", 4, 3, {{2, 0, 6, 3, 0, 0}}, 6, 3);
  for (bool mirror : {false, true}) {
    SCOPED_TRACE(mirror ? "mirrored" : "plain");
    AnimationSpot spot;
    spot.set_image(picture.get());
    spot.set_play_time(0.1f);
    spot.set_position(Point2<int>(10, 5));
    spot.set_mirror(mirror);
    spot.play();
    Picture screen(24, 12, kBackground);
    Kovra::Graphics g(&screen);
    spot.draw(g);
    // Sheet columns 2 and 3 where the whole frame would have put them.
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 24; ++x) {
        uint32_t expected = kBackground;
        if (y >= 5 && y < 8) {
          if (!mirror && (x == 10 || x == 11)) expected = sheet_pixel(x - 10 + 2, y - 5);
          // Mirrored, the 6 wide frame covers columns 10 to 15, so sheet column 3 lands on 14 and
          // column 2 on 15. Cutting the frame to the sheet before mirroring would wrongly put them
          // on 10 and 11.
          if (mirror && (x == 14 || x == 15)) expected = sheet_pixel(3 - (x - 14), y - 5);
        }
        EXPECT_EQ(screen.At(x, y), expected) << x << ", " << y;
      }
    }
  }
}

TEST_F(AnimationSpotTest, OnlyAPlayingOrShownFinishedSpotDraws) {
  AnimationSpot spot;
  spot.set_image(eight_.get());
  spot.set_play_time(0.8f);
  spot.set_position(Point2<int>(2, 2));
  // Draws the spot's current state on a new screen each time, so nothing remains from an earlier
  // call. It reads the pixel at the spot's position, which is the frame's top-left corner.
  auto drawn = [&spot] {
    Picture screen(10, 10, kBackground);
    Kovra::Graphics g(&screen);
    spot.draw(g);
    return screen.At(2, 2);
  };
  EXPECT_EQ(drawn(), kBackground);  // never started
  spot.play();
  // 0.35 s is in frame 3, whose left edge is sheet column 3 * 4 = 12.
  spot.update(0.35f);
  EXPECT_EQ(drawn(), sheet_pixel(12, 0));  // frame 3
  spot.stop();
  EXPECT_EQ(drawn(), kBackground);  // hidden when finished
  // Hiding is the default, as the check above shows. Once it is off, a stopped spot draws the
  // frame at time 0.
  spot.set_hide_when_finished(false);
  EXPECT_EQ(drawn(), sheet_pixel(0, 0));  // frame 0
}

TEST_F(AnimationSpotTest, FractionalPositionDrawsThroughTheTransform) {
  AnimationSpot spot;
  spot.set_image(eight_.get());
  spot.set_play_time(0.8f);
  spot.play();
  // A position with a rest can't be copied pixel for pixel. Columns 10 and 14 and rows 2 and 6 are
  // only partly covered, so the checks leave them out and ask only whether a pixel differs from
  // the background, not for an exact colour.
  spot.set_position_f(Vector2<float>(10.75f, 2.5f));
  Picture screen(20, 10, kBackground);
  Kovra::Graphics g(&screen);
  spot.draw(g);
  // The 4 x 4 frame covers x 10.75..14.75, y 2.5..6.5: its middle is drawn,
  // nothing far from it.
  EXPECT_NE(screen.At(12, 4), kBackground);
  EXPECT_NE(screen.At(13, 5), kBackground);
  EXPECT_EQ(screen.At(9, 4), kBackground);
  EXPECT_EQ(screen.At(16, 4), kBackground);
  EXPECT_EQ(screen.At(12, 1), kBackground);
  EXPECT_EQ(screen.At(12, 8), kBackground);
}

TEST_F(AnimationSpotTest, FreeTransformMovesTheDrawnFrame) {
  AnimationSpot spot;
  spot.set_image(eight_.get());
  spot.set_play_time(0.8f);
  spot.set_position(Point2<int>(2, 2));
  Matrix4 shift;
  // The shift is applied on top of the position (2, 2), which puts the corner at (7, 5).
  shift.post_translate(Vector3f(5.0f, 3.0f, 0.0f));
  spot.set_transform(shift);
  spot.play();
  Picture screen(20, 12, kBackground);
  Kovra::Graphics g(&screen);
  spot.draw(g);
  // The 4 x 4 frame lands on 7..11 x 5..9 instead of 2..6 x 2..6.
  EXPECT_NE(screen.At(8, 6), kBackground);
  EXPECT_NE(screen.At(10, 8), kBackground);
  // Lies inside the area the frame would cover without the transform, so it shows that the frame
  // was moved and not drawn twice.
  EXPECT_EQ(screen.At(3, 3), kBackground);
  EXPECT_EQ(screen.At(13, 6), kBackground);
}

TEST_F(AnimationSpotTest, TintAndAdditiveModeAreRestoredAfterDrawing) {
  AnimationSpot spot;
  spot.set_image(eight_.get());
  spot.set_play_time(0.8f);
  spot.set_additive(true);
  spot.set_color(Kovra::Color(255, 0, 0, 255));
  spot.play();
  constexpr uint32_t kBlue = 0xFF000030u;
  Picture screen(10, 10, kBlue);
  Kovra::Graphics g(&screen);
  // An unusual colour set before drawing, so that the check below can tell a restored colour from
  // one merely reset to a default.
  g.SetColor(Kovra::Color(1, 2, 3, 4));
  spot.draw(g);
  // The draw mode was never set on this Graphics, so 0 is the value it had before draw() switched
  // to adding.
  EXPECT_EQ(g.GetDrawMode(), 0);
  EXPECT_EQ(g.GetColor(), Kovra::Color(1, 2, 3, 4));
  EXPECT_FALSE(g.GetColorizeImages());
  // The red-tinted frame added to the blue screen: the blue stays, green is
  // tinted away, and red is the frame's (2 there, give or take the tint's
  // rounding).
  const uint32_t pixel = screen.At(1, 1);
  // The sheet's pixels have no blue, so adding the frame leaves the screen's 0x30 as it was.
  EXPECT_EQ(pixel & 0xFFu, 0x30u);
  EXPECT_EQ((pixel >> 8) & 0xFFu, 0u);
  // The sheet's pixel (1, 1) has red 2. Multiplying by 255 and dividing by 255 keeps 2, while a
  // shift by 8 bits gives 510 / 256, cut to 1; both are accepted.
  EXPECT_GE((pixel >> 16) & 0xFFu, 1u);
  EXPECT_LE((pixel >> 16) & 0xFFu, 2u);
}

}  // namespace
