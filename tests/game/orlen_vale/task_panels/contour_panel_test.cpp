// Silhouettes of the contour panel: the picture fitted and centred in the
// cell, white with the picture's alpha, and no silhouette from nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "framework/graphics/MemoryImage.h"
#include "halvo/orlen_vale/task_panels/NecessaryObjectsByContourControl.h"

namespace {

// An image of one colour, alpha in the top byte. A size of 0 skips Create, so the caller gets an
// image object without pixels; that is a different input from the null pointer tested last.
std::shared_ptr<Kovra::MemoryImage> Filled(int width, int height, uint32_t argb) {
  auto image = std::make_shared<Kovra::MemoryImage>();
  if (width > 0 && height > 0) {
    image->Create(width, height);
    uint32_t* bits = image->GetBits();
    for (int i = 0; i < width * height; ++i) bits[i] = argb;
    image->BitsChanged();
  }
  return image;
}

TEST(ContourImage, AWidePictureIsACentredWhiteSilhouetteWithItsAlpha) {
  const auto picture = Filled(100, 50, 0x80123456u);
  // The width is the tighter side: 100 to 50 halves the picture to 50 x 25, which fills the cell's
  // width and leaves 25 rows to share above and below.
  const auto silhouette = halvo::orlen_vale::make_contour_image(picture.get(), 50, 50);
  ASSERT_TRUE(silhouette);
  ASSERT_EQ(silhouette->GetWidth(), 50);
  ASSERT_EQ(silhouette->GetHeight(), 50);
  const uint32_t* bits = silhouette->GetBits();
  for (int y = 0; y < 50; ++y) {
    const bool inside = y >= 12 && y < 37;  // 25 rows at the integer half (50 - 25) / 2
    for (int x = 0; x < 50; ++x) {
      const uint32_t pixel = bits[y * 50 + x];
      if (inside) {
        ASSERT_EQ(pixel, 0x80FFFFFFu) << x << "," << y;
      } else {
        // Only alpha is compared here; the colour stored under a transparent pixel is left open.
        ASSERT_EQ(pixel >> 24, 0u) << x << "," << y;
      }
    }
  }
}

TEST(ContourImage, NothingToFitOrNowhereToFitItMakesNone) {
  const struct {
    const char* label;
    // Each row leaves one side without area: first the picture, then the cell in both directions,
    // then the cell in width alone.
    int picture_w, picture_h, cell_w, cell_h;
  } cases[] = {
      {"0-size picture", 0, 0, 50, 50},
      {"cell_dim 0", 20, 10, 0, 0},
      {"cell 0 wide", 20, 10, 0, 50},
  };
  for (const auto& c : cases) {
    const auto picture = Filled(c.picture_w, c.picture_h, 0xFF000000u);
    EXPECT_FALSE(halvo::orlen_vale::make_contour_image(picture.get(), c.cell_w, c.cell_h))
        << c.label;
  }
  EXPECT_FALSE(halvo::orlen_vale::make_contour_image(nullptr, 50, 50));
}

}  // namespace
