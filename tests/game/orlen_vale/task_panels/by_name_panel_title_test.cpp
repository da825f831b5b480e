// A task name whose title counts (the paintings' "0 of 3"): the panel shows
// the new title at its next layout, also when the change is announced under
// another object's name (a found difference names itself, not the entry).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/orlen_vale/task_panels/by_name_panel_test_support.h"

namespace {

using namespace by_name_panel_test;

// An entry whose title the test sets.
class CountingItem : public ov::ItemByNameSceneObject {
 public:
  using ItemByNameSceneObject::ItemByNameSceneObject;
  std::wstring task_title() const override { return title; }
  std::wstring title;
};

class PanelTitleTest : public ByNamePanelFixture {
 protected:
  int DrawnPixels() {
    for (int i = 0; i < 2000; ++i) panel->update(0.01f);
    const auto image = Draw();
    int drawn = 0;
    for (int y = 0; y < image->GetHeight(); ++y)
      for (int x = 0; x < image->GetWidth(); ++x) drawn += Pixel(*image, x, y) != 0u ? 1 : 0;
    return drawn;
  }
};

TEST_F(PanelTitleTest, ACountedTitleIsDrawnAnewAtTheNextLayout) {
  MakeList();
  auto easel = std::make_shared<CountingItem>("easel", 0);
  Add(easel);
  easel->set_renderable(std::make_shared<scene_test::FakeRenderable>(
      halvo::math::Dimensions2<int>{10, 10}));
  easel->set_visible(true);
  easel->title = L"n 0 of 3";
  list->add_task_item(easel);
  MakePanel();
  Draw();
  // Each character but the space a bar 9 wide and 20 high.
  const int per_character = (kNamesAdvance - 1) * kNamesHeight;
  EXPECT_EQ(DrawnPixels(), 5 * per_character);
  EXPECT_EQ(panel->cell_size(0).width, 8 * kNamesAdvance);

  struct Step {
    const wchar_t* title;
    const char* announced;  // the name the change is announced under
    int characters;         // drawn, spaces left out
  };
  for (const Step& step : {Step{L"n 1 of 3", "diff_sun", 5}, Step{L"n 10 of 30", "diff_bird", 7},
                           Step{L"n 2 of 3", "easel", 5}}) {
    SCOPED_TRACE(step.announced);
    easel->title = step.title;
    panel->refresh_title(step.announced);
    EXPECT_EQ(DrawnPixels(), step.characters * per_character);
    EXPECT_EQ(panel->cell_size(0).width,
              static_cast<int>(std::wstring(step.title).size()) * kNamesAdvance);
  }
}

}  // namespace
