// The picture of a find-the-differences spot: it waits for the scene's
// resources, then draws its shadow at its position plus the spot's
// "shadow_offset" (live) and itself on top, transparent areas showing what
// lies below; without a shadow picture only the picture; a missing picture
// becomes the named placeholder; in design mode the spot's rectangle takes
// the picture's size.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "fd_control_test_support.h"
#include "game/orlen_vale/scene_objects/tasks_items_test_support.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/orlen_vale/mini_games/find_differencies/FindDifferenciesImageRenderable.h"
#include "halvo/properties/PropertyValueUpdater.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace fd_picture_drawing_test {

namespace {

namespace ov = halvo::orlen_vale;
using scene_objects_test::Picture;
using Point = halvo::math::Point2<int>;

constexpr uint32_t kPicture = 0xFFE02020u;
constexpr uint32_t kShadow = 0xFF202060u;
constexpr uint32_t kClear = 0x00000000u;
constexpr const char* kSpotPath = "root/scenes/room/mini_games/fd1/objects/leaf";

class FdPictureTest : public tasks_items_test::TasksFixture {
 protected:
  // "leaf": 6 x 4, its left column transparent; its shadow 6 x 4 opaque.
  void WritePictures(bool with_shadow) {
    Picture leaf(6, 4, kPicture);
    for (int y = 0; y < 4; ++y) leaf.spots.emplace_back(0, y, kClear);
    WritePicture("mini_games/fd1/leaf", leaf);
    if (with_shadow) WritePicture("mini_games/fd1/shadows/leaf_shadow", Picture(6, 4, kShadow));
  }
  // The level's set of the spot with the attributes.
  void WriteSpot(const std::string& attributes) {
    WriteScene("<objects/><mini_games><fd1><objects><leaf " + attributes +
               "/></objects></fd1></mini_games>");
  }
  // The picture as the spot makes it, placed by "position"; the world made
  // but its resources not loaded.
  void MakePicture(const std::string& image = "mini_games/fd1/leaf") {
    MakeWorld();
    holder = std::make_shared<halvo::mobrin::RectanglePropertyHolder>(kSpotPath, "room");
    picture = std::make_shared<ov::FindDifferenciesImageRenderable>(
        image, "mini_games/fd1/shadows/leaf_shadow", holder, resources, 2);
    holder->get_point("position", {0, 0},
                      halvo::properties::make_property_value_updater<const Point&>(
                          [this](const Point& p) { picture->set_position(p); }));
  }
  // The picture drawn on a cleared canvas, as rows of '.' (empty), 'P'
  // (picture), 'S' (shadow) or '?'.
  std::string Draw(int width, int height) {
    Kovra::MemoryImage canvas;
    canvas.Create(width, height);
    canvas.ClearPixels();
    Kovra::Graphics g(&canvas);
    picture->draw_if_visible(g);
    std::string text;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t pixel = canvas.GetBits()[y * width + x];
        text += pixel == 0                                      ? '.'
                : fd_control_test::same_colour(pixel, kPicture) ? 'P'
                : fd_control_test::same_colour(pixel, kShadow)  ? 'S'
                                                                : '?';
      }
      text += '\n';
    }
    return text;
  }

  std::shared_ptr<halvo::mobrin::RectanglePropertyHolder> holder;
  std::shared_ptr<ov::FindDifferenciesImageRenderable> picture;
};

TEST_F(FdPictureTest, TheShadowLiesBelowThePictureAtTheOffsetAndFollowsEdits) {
  WritePictures(true);
  WriteSpot("position='1; 1' shadow_offset='2; 1'");
  MakePicture();
  picture->update(0.01f);
  EXPECT_FALSE(picture->image()) << "loaded before the scene's resources";
  LoadResources();
  picture->update(0.01f);
  ASSERT_TRUE(picture->image());
  ASSERT_TRUE(picture->shadow_image());
  EXPECT_EQ(picture->deep_level(), 2);
  auto canvas = Draw(10, 7);
  EXPECT_EQ(canvas,
            "..........\n"
            "..PPPPP...\n"
            "..PPPPPSS.\n"
            "..PPPPPSS.\n"
            "..PPPPPSS.\n"
            "...SSSSSS.\n"
            "..........\n");
  // Edits of the level move both (the position) or the shadow alone.
  SetLevelValue(kSpotPath, "shadow_offset", "-1; 0");
  SetLevelValue(kSpotPath, "position", "2; 0");
  canvas = Draw(10, 7);
  EXPECT_EQ(canvas,
            ".SSPPPPP..\n"
            ".SSPPPPP..\n"
            ".SSPPPPP..\n"
            ".SSPPPPP..\n"
            "..........\n"
            "..........\n"
            "..........\n");
  // A hidden picture draws neither.
  picture->hide();
  canvas = Draw(10, 7);
  EXPECT_EQ(canvas.find_first_not_of(".\n"), std::string::npos);
}

TEST_F(FdPictureTest, WithoutAShadowPictureOnlyThePictureIsDrawnAndNoOffsetIsRead) {
  WritePictures(false);
  WriteSpot("position='0; 0'");
  MakePicture();
  LoadResources();
  picture->update(0.01f);
  ASSERT_TRUE(picture->image());
  EXPECT_FALSE(picture->shadow_image());
  auto canvas = Draw(7, 5);
  EXPECT_EQ(canvas,
            ".PPPPP.\n"
            ".PPPPP.\n"
            ".PPPPP.\n"
            ".PPPPP.\n"
            ".......\n");
  EXPECT_EQ(LevelValue(kSpotPath, "shadow_offset"), "<none>");
}

TEST_F(FdPictureTest, AMissingPictureBecomesThePlaceholder) {
  WritePictures(true);
  WriteSpot("");
  MakePicture("mini_games/fd1/gone");
  LoadResources();
  picture->update(0.01f);
  ASSERT_TRUE(picture->image());
  EXPECT_GT(picture->image()->GetWidth(), 0);
  // The shadow is the leaf's own, still found.
  EXPECT_TRUE(picture->shadow_image());
}

class FdPictureDesignTest : public FdPictureTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FdPictureDesignTest, InDesignModeTheSpotsRectangleTakesThePicturesSize) {
  const bool design = GetParam();
  LoadDebug(design, false);
  WritePictures(true);
  WriteSpot("position='0; 0' dimensions='50; 50'");
  MakePicture();
  LoadResources();
  picture->update(0.01f);
  EXPECT_EQ(LevelValue(kSpotPath, "dimensions"), design ? "6; 4" : "50; 50");
  // A designer's later edit is undone at the next update only in design mode.
  SetLevelValue(kSpotPath, "dimensions", "9; 9");
  picture->update(0.01f);
  EXPECT_EQ(LevelValue(kSpotPath, "dimensions"), design ? "6; 4" : "9; 9");
}

INSTANTIATE_TEST_SUITE_P(Modes, FdPictureDesignTest, ::testing::Bool());

}  // namespace

}  // namespace fd_picture_drawing_test
