// Pictures loaded from the scene's resource table once it is complete: the
// wait while the scene loads, the placeholder naming a missing picture, and
// the shadow with its live "shadow_offset".
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/fonts/FontHost.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "halvo/Path.h"
#include "halvo/orlen_vale/renderables/DelayLoadImageWithShadowRenderable.h"
#include "halvo/orlen_vale/renderables/DelayLoadSimpleImageRenderable.h"

namespace {

using scene_objects_test::Picture;
using scene_objects_test::SceneObjectsFixture;
namespace ov = halvo::orlen_vale;
using Image = std::shared_ptr<Kovra::MemoryImage>;

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kBlack = 0xFF000000u;

uint32_t at(Kovra::MemoryImage& image, int x, int y) {
  return image.GetBits()[static_cast<size_t>(y) * static_cast<size_t>(image.GetWidth()) +
                         static_cast<size_t>(x)];
}

std::vector<uint32_t> pixels(Kovra::MemoryImage& image) {
  const uint32_t* bits = image.GetBits();
  return {bits, bits + static_cast<size_t>(image.GetWidth()) * image.GetHeight()};
}

// Counts the images it was given.
class CountingSimple : public ov::DelayLoadSimpleImageRenderable {
 public:
  using DelayLoadSimpleImageRenderable::DelayLoadSimpleImageRenderable;
  int loads = 0;

 protected:
  void on_image_loaded() override { ++loads; }
};

// The object "cup" of the scene, with its shadow.
class CupWithShadow : public ov::DelayLoadImageWithShadowRenderable {
 public:
  CupWithShadow(std::weak_ptr<ov::SceneResourcesObject> resources, std::string path)
      : DelayLoadImageWithShadowRenderable(std::move(resources), 2), path_(std::move(path)) {}

 protected:
  std::string image_id() const override { return "cup"; }
  std::string shadow_image_id() const override { return ov::shadow_resource_id("", "cup"); }
  std::string property_path() const override { return path_; }

 private:
  std::string path_;
};

class DelayLoad : public SceneObjectsFixture {
 protected:
  void SetUp() override {
    WriteLevel("<cup/>");
    WritePicture("cup", Picture{4, 3, kRed, {}});
    WritePicture("shadows/cup_shadow", Picture{4, 3, kBlue, {}});
    // A folder holding an animation is read for its animations alone.
    WriteAnimation("anims/spin", a3d_test::write_animation(halvo::mobrin::a3d::Animation()));
    MakeWorld();
  }

  // What the renderable draws on opaque black.
  static Image Drawn(halvo::mobrin_game::BaseRenderable& renderable, int width, int height) {
    auto canvas = std::make_shared<Kovra::MemoryImage>(nullptr);
    std::vector<uint32_t> words(static_cast<size_t>(width) * height, kBlack);
    canvas->SetBits(words.data(), width, height, true);
    Kovra::Graphics g(canvas.get());
    renderable.draw_if_visible(g);
    return canvas;
  }

  // The text black on white in the placeholder font, as wide as the text and
  // one line high, drawn here by hand.
  static Image Placeholder(const std::string& text) {
    Kovra::SysFont font(Kovra::gFontHost, "Courier New", 12, 0, false, false, false);
    const std::wstring wide = halvo::to_wide(text);
    auto image = std::make_shared<Kovra::MemoryImage>(nullptr);
    const int width = font.StringWidth(wide);
    const int height = font.GetLineSpacing();
    std::vector<uint32_t> words(static_cast<size_t>(width) * height, 0xFFFFFFFFu);
    image->SetBits(words.data(), width, height, true);
    Kovra::Graphics g(image.get());
    font.DrawString(&g, 0, font.GetAscent(), wide, Kovra::Color(0, 0, 0),
                    Kovra::Rect(0, 0, 4096, 4096));
    return image;
  }
};

TEST_F(DelayLoad, WaitsForTheWholeTableThenTakesItsPicture) {
  CountingSimple cup("cup", resources, 6);
  EXPECT_EQ(cup.deep_level(), 6);
  EXPECT_EQ(cup.resources().lock(), resources);
  ASSERT_GT(resources->resource_count(), 1u);
  // Some loaded, not all: still nothing, every frame.
  resources->load_next();
  for (int i = 0; i < 3; ++i) cup.update(0.01f);
  EXPECT_EQ(cup.image(), nullptr);
  EXPECT_EQ(pixels(*Drawn(cup, 6, 6)), std::vector<uint32_t>(36, kBlack));

  resources->load_all();
  cup.update(0.01f);
  ASSERT_NE(cup.image(), nullptr);
  EXPECT_EQ(cup.image(), resources->resource("cup"));
  EXPECT_EQ(cup.loads, 1);
  cup.set_position({1, 2});
  const Image canvas = Drawn(cup, 6, 6);
  EXPECT_EQ(at(*canvas, 1, 2), kRed);
  EXPECT_EQ(at(*canvas, 4, 4), kRed);
  EXPECT_EQ(at(*canvas, 5, 4), kBlack);
  // Once set, later frames change nothing.
  cup.update(0.01f);
  EXPECT_EQ(cup.loads, 1);

  // A new id drops the picture; the next frame loads the new one.
  cup.set_image_id("shadows/cup_shadow");
  EXPECT_EQ(cup.image(), nullptr);
  cup.update(0.01f);
  EXPECT_EQ(cup.image(), resources->resource("shadows/cup_shadow"));
  EXPECT_EQ(cup.loads, 2);
}

TEST_F(DelayLoad, GivesUpWithoutATable) {
  std::weak_ptr<ov::SceneResourcesObject> gone;
  {
    auto short_lived = std::make_shared<ov::SceneResourcesObject>();
    gone = short_lived;
  }
  CountingSimple orphan("cup", gone, 0);
  orphan.update(0.01f);
  EXPECT_EQ(orphan.image(), nullptr);
  EXPECT_EQ(orphan.loads, 0);
}

TEST_F(DelayLoad, AMissingPictureShowsItsPathOrIdBlackOnWhite) {
  resources->load_all();
  std::string spin_path;
  ASSERT_TRUE(resources->resource_path("anims/spin", spin_path));
  struct Case {
    const char* id;
    std::string shown;
  };
  // An animation is in the table but is no picture: its file is named.
  const Case cases[] = {{"no_such_cup", "no_such_cup"}, {"anims/spin", spin_path}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CountingSimple missing(c.id, resources, 0);
    missing.update(0.01f);
    ASSERT_NE(missing.image(), nullptr);
    EXPECT_EQ(missing.loads, 1);
    const Image expected = Placeholder(c.shown);
    ASSERT_GT(expected->GetWidth(), 0);
    EXPECT_EQ(missing.image()->GetWidth(), expected->GetWidth());
    EXPECT_EQ(missing.image()->GetHeight(), expected->GetHeight());
    EXPECT_EQ(pixels(*missing.image()), pixels(*expected));
    // Black text on white: both are there.
    int black = 0;
    int white = 0;
    for (const uint32_t p : pixels(*missing.image())) {
      black += p == kBlack;
      white += p == 0xFFFFFFFFu;
    }
    EXPECT_GT(black, 0);
    EXPECT_GT(white, black);
  }
  // An empty text makes no picture at all, and no crash.
  EXPECT_EQ(ov::DelayLoadImageRenderable::placeholder_image("")->GetWidth(), 0);
}

TEST_F(DelayLoad, ShadowFollowsItsLiveOffsetAndIsDrawnFirst) {
  const std::string path = ObjectKey("cup");
  SetLevelValue(path, "shadow_offset", "2; 1");
  auto cup = std::make_shared<CupWithShadow>(resources, path);
  resources->load_all();
  cup->update(0.01f);
  ASSERT_NE(cup->shadow_image(), nullptr);
  EXPECT_EQ(cup->shadow_offset(), halvo::math::Vector2<int>(2, 1));
  cup->set_position({1, 1});
  Image canvas = Drawn(*cup, 10, 8);
  EXPECT_EQ(at(*canvas, 1, 1), kRed);   // the picture alone
  EXPECT_EQ(at(*canvas, 4, 3), kRed);   // both: the picture is on top
  EXPECT_EQ(at(*canvas, 6, 4), kBlue);  // the shadow alone
  EXPECT_EQ(at(*canvas, 7, 4), kBlack);

  SetLevelValue(path, "shadow_offset", "0; 3");
  EXPECT_EQ(cup->shadow_offset(), halvo::math::Vector2<int>(0, 3));
  canvas = Drawn(*cup, 10, 8);
  EXPECT_EQ(at(*canvas, 1, 1), kRed);
  EXPECT_EQ(at(*canvas, 4, 3), kRed);
  EXPECT_EQ(at(*canvas, 1, 6), kBlue);
  EXPECT_EQ(at(*canvas, 5, 3), kBlack);

  // No shadow at alpha 0; the picture's own drawing decides the rest.
  cup->set_alpha(0.0f);
  EXPECT_EQ(pixels(*Drawn(*cup, 10, 8)), std::vector<uint32_t>(80, kBlack));

  // Removed, the renderable lets go of the layout; gone, nothing reaches it.
  cup->remove();
  SetLevelValue(path, "shadow_offset", "5; 5");
  EXPECT_EQ(cup->shadow_offset(), halvo::math::Vector2<int>(0, 3));
  cup.reset();
  SetLevelValue(path, "shadow_offset", "6; 6");
}

TEST_F(DelayLoad, WithoutAShadowPictureTheLayoutIsNotRead) {
  const std::string path = ObjectKey("plate");
  class Plate : public ov::DelayLoadImageWithShadowRenderable {
   public:
    using DelayLoadImageWithShadowRenderable::DelayLoadImageWithShadowRenderable;

   protected:
    std::string image_id() const override { return "cup"; }
    std::string shadow_image_id() const override { return "shadows/plate_shadow"; }
    std::string property_path() const override { return ObjectKey("plate"); }
  };
  Plate plate(resources, 0);
  resources->load_all();
  plate.update(0.01f);
  EXPECT_NE(plate.image(), nullptr);
  EXPECT_EQ(plate.shadow_image(), nullptr);
  EXPECT_EQ(LevelValue(path, "shadow_offset"), "<none>");
}

}  // namespace
