// The base spot's notifications and the image spot's drawing, checked in
// the pixels of a memory image.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/base/Rect.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/mobrin/spots/ImageSpot.h"
#include "spots_test_support.h"

namespace {

using halvo::mobrin::BasicSpot;
using halvo::mobrin::ImageSpot;
using Kovra::Rect;
using spots_test::Canvas;
using Point = halvo::math::Point2<int>;
using Size = halvo::math::Dimensions2<int>;

// Records which notifications arrive, in order.
class RecordingSpot : public BasicSpot {
 public:
  // Tests clear this list after their setup calls, so that just the notifications of the call
  // under test are compared.
  std::vector<std::string> calls;

 protected:
  void on_draw(Kovra::Graphics&) override { calls.push_back("draw"); }
  void on_position_changed() override { calls.push_back("position"); }
  void on_dimensions_changed() override { calls.push_back("dimensions"); }
};

TEST(BasicSpot, StartsVisibleAtTheOriginWithNoSize) {
  RecordingSpot spot;
  EXPECT_TRUE(spot.is_visible());
  EXPECT_EQ(spot.position(), Point(0, 0));
  EXPECT_EQ(spot.dimensions(), Size(0, 0));
  EXPECT_EQ(spot.rect(), Rect());
  EXPECT_FALSE(spot.update(0.1f));
}

TEST(BasicSpot, DrawsOnlyWhenVisible) {
  RecordingSpot spot;
  Canvas canvas(4, 4);
  spot.hide();
  spot.draw(canvas.g());
  EXPECT_TRUE(spot.calls.empty());
  spot.set_visible(true);
  spot.draw(canvas.g());
  EXPECT_EQ(spot.calls, std::vector<std::string>{"draw"});
}

// Giving a spot the position it already has still notifies, while equal dimensions stay silent:
// the first two calls leave just "position".
TEST(BasicSpot, NotifiesPositionAlwaysAndSizeOnlyWhenChanged) {
  RecordingSpot spot;
  spot.set_position(Point(0, 0));
  spot.set_dimensions(Size(0, 0));
  EXPECT_EQ(spot.calls, std::vector<std::string>{"position"});
  spot.calls.clear();
  spot.set_position(Point(3, 4));
  spot.set_dimensions(Size(5, 6));
  EXPECT_EQ(spot.calls, (std::vector<std::string>{"position", "dimensions"}));
  EXPECT_EQ(spot.rect(), Rect(3, 4, 5, 6));
}

// Unlike set_position, set_rect is silent about a position that stays the same, so setting an
// equal rectangle records nothing.
TEST(BasicSpot, SetRectNotifiesWhatChangedPositionFirst) {
  struct Case {
    const char* name;
    Rect rect;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"equal", Rect(1, 2, 3, 4), {}},
      {"size only", Rect(1, 2, 7, 4), {"dimensions"}},
      {"position only", Rect(0, 2, 3, 4), {"position"}},
      {"both", Rect(5, 5, 5, 5), {"position", "dimensions"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSpot spot;
    spot.set_rect(Rect(1, 2, 3, 4));
    spot.calls.clear();
    spot.set_rect(c.rect);
    EXPECT_EQ(spot.calls, c.calls);
    EXPECT_EQ(spot.rect(), c.rect);
  }
}

// A 60 x 80 picture whose every pixel tells where it lies.
constexpr int kImageWidth = 60;
constexpr int kImageHeight = 80;

// Red is x * 4 and green y * 3, at most 236 and 237 here, so neither runs into another channel and
// no two pixels share a colour. Pixel (1, 2) is 0xFF040680. The fixed blue keeps every pixel
// different from the canvas's black.
uint32_t PicturePixel(int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 3) << 8 |
         0x80u;
}

std::unique_ptr<Kovra::MemoryImage> MakePicture() {
  std::vector<uint32_t> px;
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x) px.push_back(PicturePixel(x, y));
  auto image = std::make_unique<Kovra::MemoryImage>();
  image->SetBits(px.data(), kImageWidth, kImageHeight);
  return image;
}

// Compares channel by channel. The tolerance of 8 is two columns of red (4 each) or under three
// rows of green (3 each), so a corner taken from further inside the picture still fails.
void ExpectClose(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 32; shift += 8)
    EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF),
                8)
        << std::hex << got << " " << want;
}

// The spot is wider than the 60 x 80 picture but lower, so one drawing shows both room left at the
// side and rows cut off.
class ImageSpotDraw : public ::testing::Test {
 protected:
  ImageSpotDraw() {
    spot.set_image(picture.get());
    spot.set_rect(Rect(10, 10, 100, 50));
  }
  // The canvas shows picture rows first_row.. at (left, top) over the given
  // part, and the background around it.
  void ExpectPictureAt(int left, int top, int first_row, const Rect& visible) {
    EXPECT_EQ(canvas.changed(), visible);
    for (int y = visible.y; y < visible.y + visible.height; ++y)
      for (int x = visible.x; x < visible.x + visible.width; ++x)
        ASSERT_EQ(canvas.at(x, y), PicturePixel(x - left, y - top + first_row)) << x << ", " << y;
  }

  // The spot keeps a plain pointer to the picture, so the picture is declared first and destroyed
  // after it.
  std::unique_ptr<Kovra::MemoryImage> picture = MakePicture();
  ImageSpot spot;
  Canvas canvas{200, 150};
};

TEST_F(ImageSpotDraw, CutsTheImageToTheSpot) {
  spot.draw(canvas.g());
  ExpectPictureAt(10, 10, 0, Rect(10, 10, 60, 50));
}

// Half of 100 x 50 is 50 x 25, so from (10, 10) the last drawn pixel is (59, 34).
TEST_F(ImageSpotDraw, ScaleStretchesTheWholeImageToTheScaledSpot) {
  spot.set_scale(0.5f);
  spot.draw(canvas.g());
  EXPECT_EQ(canvas.changed(), Rect(10, 10, 50, 25));
  // The whole picture: its top-left and bottom-right corners (smoothed by
  // the stretch).
  ExpectClose(canvas.at(10, 10), PicturePixel(0, 0));
  ExpectClose(canvas.at(59, 34), PicturePixel(kImageWidth - 1, kImageHeight - 1));
}

// Left is 10 + (100 - 60) / 2 = 30 and top is 10 + (50 - 80) / 2 = -5. The picture is still cut to
// the spot's 50 rows, counted from -5, which leaves rows 0 to 44 on the canvas.
TEST_F(ImageSpotDraw, CentresByTheImageSize) {
  spot.set_centered(true);
  spot.draw(canvas.g());
  // At (30, -5): the rows above the canvas are cut by its edge.
  ExpectPictureAt(30, -5, 0, Rect(30, 0, 60, 45));
}

// One canvas takes both draws, first hidden with an image and then visible without one, so a pixel
// from either would show.
TEST_F(ImageSpotDraw, DrawsNothingWithoutAnImageOrWhenHidden) {
  spot.hide();
  spot.draw(canvas.g());
  spot.set_visible(true);
  spot.set_image(nullptr);
  spot.draw(canvas.g());
  EXPECT_EQ(canvas.changed(), Rect());
}

// Without a source rectangle of its own the spot reports the whole image, and clearing the
// rectangle brings that back.
TEST(ImageSpot, SourceRectAndImageDimensions) {
  ImageSpot spot;
  EXPECT_EQ(spot.image_dimensions(), Size(0, 0));
  EXPECT_EQ(spot.scale(), 1.0f);
  auto picture = MakePicture();
  spot.set_image(picture.get());
  EXPECT_EQ(spot.image(), picture.get());
  EXPECT_EQ(spot.image_dimensions(), Size(kImageWidth, kImageHeight));
  EXPECT_EQ(spot.source_rect(), Rect(0, 0, kImageWidth, kImageHeight));
  spot.set_source_rect(Rect(1, 2, 3, 4));
  EXPECT_EQ(spot.source_rect(), Rect(1, 2, 3, 4));
  spot.clear_source_rect();
  EXPECT_EQ(spot.source_rect(), Rect(0, 0, kImageWidth, kImageHeight));
}

}  // namespace
