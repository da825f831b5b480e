// The contour panel: silhouettes fitted and centred in the cell, white with
// the picture's alpha, and none from nothing; the panel drawn over its
// background (only the background before the scene's resources are loaded),
// designer contour images fitted into the cells, silhouettes moving left as
// the list shrinks, and presses on the cells asking for hints.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/orlen_vale/scene_objects/contour_tasks_test_support.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/task_panels/NecessaryObjectsByContourControl.h"

namespace {

using namespace contour_tasks_test;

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
        ASSERT_EQ(pixel >> 24, 0u) << x << "," << y;
      }
    }
  }
}

TEST(ContourImage, NothingToFitOrNowhereToFitItMakesNone) {
  const struct {
    const char* label;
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

constexpr uint32_t kBack = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr const char* kPanelPath = "root/gui/necessary_objects_by_contour";

// A panel at (100, 200) of 200 x 60 over an opaque background of that size,
// with cells of 50 x 50 at x = 0, 60 and 120 (y = 5).
class ContourPanelTest : public ContourTasksFixture {
 protected:
  ContourPanelTest() {
    SetProperty(true, kPanelPath, "position", "100; 200");
    SetProperty(true, kPanelPath, "dimensions", "200; 60");
    SetProperty(true, kPanelPath, "cell_dim", "50; 50");
    for (int cell = 1; cell <= 3; ++cell) {
      const std::string path = std::string(kPanelPath) + "/cells/cell_" + std::to_string(cell);
      SetProperty(true, path, "position", std::to_string(60 * (cell - 1)) + "; 5");
      // Replaced by "cell_dim".
      SetProperty(true, path, "dimensions", "10; 10");
    }
    WriteGuiPicture("interface/contours_back", 200, 60, kBack);
  }
  void TearDown() override {
    if (world) world->session.set_game_resources(nullptr);
  }

  void WriteGuiPicture(const std::string& name, int w, int h, uint32_t argb) const {
    const std::string relative = "data/gui/" + name + ".png";
    Write(relative, "");
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, argb);
    const std::unique_ptr<ImageLib::Image> image = ImageLib::Image::Borrow(pixels.data(), w, h);
    ASSERT_TRUE(ImageLib::WritePNGImage(env.root() + "/" + relative, *image));
  }
  // MakeScene, then the game's resources in the session.
  void MakePanelScene(const std::vector<ContourItem>& contents, bool load = true) {
    MakeScene(contents, "", load);
    game_resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                         "gui", "sounds");
    game_resources->scan();
    game_resources->load_all();
    world->session.set_game_resources(game_resources);
    recorder_hints = std::make_unique<ActionRecorder>(
        world->actions(), std::initializer_list<const char*>{"want_hint"});
  }
  ov::NecessaryObjectsByContourControl& Panel() const { return *list->task_panel(); }
  // The panel drawn into a transparent image of its size.
  std::shared_ptr<Kovra::MemoryImage> Draw() const {
    auto image = std::make_shared<Kovra::MemoryImage>();
    image->Create(200, 60);
    image->ClearPixels();
    {
      Kovra::Graphics graphics(image.get());
      Panel().on_draw(graphics);
    }
    return image;
  }
  static uint32_t At(const Kovra::MemoryImage& image, int x, int y) {
    return const_cast<Kovra::MemoryImage&>(image).GetBits()[y * 200 + x];
  }
  // Blending onto the image may round a channel by one.
  static bool Near(uint32_t pixel, uint32_t argb) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int a = static_cast<int>((pixel >> shift) & 0xFF);
      const int b = static_cast<int>((argb >> shift) & 0xFF);
      if (a - b > 1 || b - a > 1) return false;
    }
    return true;
  }
  static char Mark(uint32_t pixel) {
    return Near(pixel, kWhite) ? '#' : Near(pixel, kGreen) ? 'g' : Near(pixel, kBack) ? '.' : '?';
  }
  // The pixels of cell (0-based) as rows of "#" (white), "g" (green), "."
  // (background) and "?" (anything else), for a readable comparison.
  static std::vector<std::string> Cell(const Kovra::MemoryImage& image, int cell) {
    std::vector<std::string> rows;
    for (int y = 5; y < 55; ++y) {
      std::string row;
      for (int x = 60 * cell; x < 60 * cell + 50; ++x) {
        row += Mark(At(image, x, y));
      }
      rows.push_back(row);
    }
    return rows;
  }
  // A cell of 50 x 50 with the box [x0, x1) x [y0, y1) filled with `mark`.
  static std::vector<std::string> Box(int x0, int y0, int x1, int y1, char mark) {
    std::vector<std::string> rows(50, std::string(50, '.'));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) rows[y][x] = mark;
    return rows;
  }
  // A left press at the point of the panel (panel coordinates); whether the
  // panel took it.
  bool Press(int x, int y) const {
    halvo::mobrin::Input input;
    input.set_position({100 + x, 200 + y});
    halvo::mobrin::SelectPressEvent press(input);
    return static_cast<bool>(Panel().handle_event(press));
  }

  std::shared_ptr<halvo::mobrin_game::GameResources> game_resources;
  std::unique_ptr<ActionRecorder> recorder_hints;
};

TEST_F(ContourPanelTest, BeforeTheScenesResourcesAreLoadedOnlyTheBackgroundShows) {
  MakePanelScene({{"a", "g", Picture(50, 50)}}, false);
  ASSERT_TRUE(list->task_panel());
  list->add_task_item(items[0]);
  Panel().invalidate();
  Panel().update(kDt);
  EXPECT_TRUE(Panel().is_dirty()) << "the rebuild waits for the resources";
  EXPECT_TRUE(Panel().contours().empty());
  {
    const auto image = Draw();
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 200; ++x) ASSERT_EQ(Mark(At(*image, x, y)), '.') << x << "," << y;
  }

  LoadResources();
  Panel().update(kDt);
  EXPECT_FALSE(Panel().is_dirty());
  const auto image = Draw();
  EXPECT_EQ(Cell(*image, 0), Box(0, 0, 50, 50, '#'));
  EXPECT_EQ(Cell(*image, 1), Box(0, 0, 0, 0, '.'));
}

TEST_F(ContourPanelTest, DesignerContourImagesOfAnotherSizeAreDrawnFittedAndCentred) {
  // The designer's pictures are green: they are used unchanged, not made
  // white. Tall 20 x 40 fits as 25 x 50, wide 40 x 16 as 50 x 20; the cell's
  // own size is drawn as it is.
  WritePicture("contours/tall", Picture(20, 40, kGreen));
  WritePicture("contours/wide", Picture(40, 16, kGreen));
  WritePicture("contours/same", Picture(50, 50, kGreen));
  MakePanelScene({{"a", "g", Picture(8, 8)}, {"b", "g", Picture(8, 8)}, {"c", "g", Picture(8, 8)}});
  items[0]->set_contour_image_id("contours/tall");
  items[1]->set_contour_image_id("contours/wide");
  items[2]->set_contour_image_id("contours/same");
  Custom("enable_items_by_contour", {{"group", "g"}});
  Custom("push_item_in_task", {{"name", "a; b; c"}});
  Step(2);  // listed, then the silhouettes made
  ASSERT_EQ(Listed(), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(Panel().contours().size(), 3u);
  EXPECT_EQ(Panel().contours()[0]->silhouette, resources->resource("contours/tall"));

  const auto image = Draw();
  EXPECT_EQ(Cell(*image, 0), Box(12, 0, 37, 50, 'g'));
  EXPECT_EQ(Cell(*image, 1), Box(0, 15, 50, 35, 'g'));
  EXPECT_EQ(Cell(*image, 2), Box(0, 0, 50, 50, 'g'));
}

TEST_F(ContourPanelTest, TakingTheFirstOfThreeShiftsTheOthersLeftAndPressesFindTheirCells) {
  // Shapes that tell the silhouettes apart: a full square, a band across
  // and a band down.
  MakePanelScene(
      {{"a", "g", Picture(50, 50)}, {"b", "g", Picture(50, 10)}, {"c", "g", Picture(10, 50)}});
  Custom("enable_items_by_contour", {{"group", "g"}});
  Custom("push_item_in_task", {{"name", "a; b; c"}});
  Step(2);  // listed, then the silhouettes made
  ASSERT_EQ(Listed(), (std::vector<std::string>{"a", "b", "c"}));
  {
    const auto image = Draw();
    EXPECT_EQ(Cell(*image, 0), Box(0, 0, 50, 50, '#'));
    EXPECT_EQ(Cell(*image, 1), Box(0, 20, 50, 30, '#'));
    EXPECT_EQ(Cell(*image, 2), Box(20, 0, 30, 50, '#'));
  }
  const auto* b_silhouette = Panel().contours()[1]->silhouette.get();

  // A press on a silhouette asks for a hint on its object; the cell's edges:
  // left and top inside, right and bottom outside.
  const struct {
    int x, y;
    bool handled;
    const char* hint;
  } before[] = {
      {60, 5, true, "want_hint b"}, {109, 54, true, "want_hint b"}, {110, 30, false, nullptr},
      {130, 4, false, nullptr},     {0, 5, true, "want_hint a"},    {169, 54, true, "want_hint c"},
      {55, 30, false, nullptr},
  };
  for (const auto& c : before) {
    recorder_hints->notes.clear();
    EXPECT_EQ(Press(c.x, c.y), c.handled) << c.x << "," << c.y;
    EXPECT_EQ(recorder_hints->notes,
              c.hint ? std::vector<std::string>{c.hint} : std::vector<std::string>{})
        << c.x << "," << c.y;
  }

  Custom("take_object", {{"name", "a"}, {"instantly", "true"}});
  Step();
  ASSERT_EQ(Listed(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(Panel().contours()[0]->silhouette.get(), b_silhouette) << "kept, not made again";
  {
    const auto image = Draw();
    EXPECT_EQ(Cell(*image, 0), Box(0, 20, 50, 30, '#'));
    EXPECT_EQ(Cell(*image, 1), Box(20, 0, 30, 50, '#'));
    EXPECT_EQ(Cell(*image, 2), Box(0, 0, 0, 0, '.'));
  }
  EXPECT_EQ(Panel().cell_rects().size(), 3u) << "the empty third cell keeps its rectangle";

  const struct {
    int x, y;
    const char* hint;
  } after[] = {{25, 25, "want_hint b"}, {85, 25, "want_hint c"}, {145, 25, nullptr}};
  for (const auto& c : after) {
    recorder_hints->notes.clear();
    EXPECT_TRUE(Press(c.x, c.y)) << c.x;
    EXPECT_EQ(recorder_hints->notes,
              c.hint ? std::vector<std::string>{c.hint} : std::vector<std::string>{})
        << c.x;
  }
}

}  // namespace
