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
  // The text the settled row draws: the coded font tells every character
  // apart, so a stale count reads as itself.
  std::wstring DrawnText() {
    for (int i = 0; i < 2000; ++i) panel->update(0.01f);
    const auto image = Draw();
    if (panel->cell_count() != 1) return L"(" + std::to_wstring(panel->cell_count()) + L" cells)";
    return ReadCoded(*image, panel->cell_at(0)->position.x, kNamesHeight / 2, kNamesAdvance);
  }
};

TEST_F(PanelTitleTest, ACountedTitleIsDrawnAnewAtTheNextLayout) {
  SetProperty(false, kPanelPath, "font", "coded");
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
  EXPECT_EQ(DrawnText(), L"n 0 of 3");
  EXPECT_EQ(panel->cell_size(0).width, 8 * kNamesAdvance);

  // The same length or another; announced under a difference's name or the
  // entry's own.
  struct Step {
    const wchar_t* title;
    const char* announced;
  };
  for (const Step& step : {Step{L"n 1 of 3", "diff_sun"}, Step{L"n 10 of 30", "diff_bird"},
                           Step{L"n 2 of 3", "easel"}, Step{L"n 3 of 3", "diff_cloud"}}) {
    SCOPED_TRACE(step.announced);
    easel->title = step.title;
    panel->refresh_title(step.announced);
    EXPECT_EQ(DrawnText(), step.title);
    EXPECT_EQ(panel->cell_size(0).width,
              static_cast<int>(std::wstring(step.title).size()) * kNamesAdvance);
  }
}

}  // namespace
