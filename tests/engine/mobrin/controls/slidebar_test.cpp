// The slidebar over a headless application and skins written by the tests:
// percent in both directions, the change callback from a dragged thumb, the
// routing by id, and the skin's thumb and track.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/mobrin/controls/Slidebar.h"
#include "engine/mobrin/gui/control_test_support.h"

namespace {

using halvo::mobrin::Slidebar;

class SlidebarTest : public control_test::SkinFixture {
 protected:
  SlidebarTest() {
    holder.Resize(0, 0, 400, 100);
    app->widgetManager->AddWidget(&holder);
    const std::vector<uint32_t> pixels(100, 0xFF00FF00u);
    thumb.SetBits(pixels.data(), 10, 10);
  }
  ~SlidebarTest() override { app->widgetManager->RemoveWidget(&holder); }

  Kovra::Widget holder;
  Kovra::MemoryImage thumb;
};

TEST_F(SlidebarTest, EveryWholePercentComesBackUnchanged) {
  Slidebar slider(holder, nullptr, &thumb);
  for (int p = 0; p <= 100; ++p) {
    slider.set_percent(p);
    EXPECT_EQ(slider.percent(), p);
  }
}

TEST_F(SlidebarTest, ValuesBecomePercentByTruncation) {
  struct Case {
    float value;
    int percent;
  };
  // 0.999 is not rounded up; 0.29 and 0.57 lie just below their percent in
  // binary and still give it; values beyond 0..1 are held to it.
  const Case cases[] = {{0.0f, 0},   {0.5f, 50},  {0.999f, 99}, {1.0f, 100}, {0.29f, 29},
                        {0.57f, 57}, {0.014f, 1}, {-0.5f, 0},   {1.5f, 100}};
  Slidebar slider(holder, nullptr, &thumb);
  for (const Case& c : cases) {
    slider.set_value(c.value);
    EXPECT_EQ(slider.percent(), c.percent) << c.value;
  }
  EXPECT_EQ(Slidebar::to_percent(0.999), 99);
  EXPECT_EQ(Slidebar::to_percent(0.285), 28);
}

TEST_F(SlidebarTest, DraggingTheThumbCallsBackWithTheTruncatedPercent) {
  Slidebar slider(holder, nullptr, &thumb);
  slider.Resize(0, 0, 210, 10);  // 200 pixels of travel
  std::vector<int> seen;
  slider.set_on_change([&](int percent) { seen.push_back(percent); });
  slider.MouseDown(5, 5, 1);
  slider.MouseDrag(5 + 57, 5);  // 57 / 200 = 0.285
  slider.MouseUp(5 + 57, 5);
  EXPECT_EQ(seen, (std::vector<int>{28, 28}));
  EXPECT_EQ(slider.percent(), 28);
  // Setting the value is not a change the callback hears.
  slider.set_percent(70);
  EXPECT_EQ(seen.size(), 2u);

  // Without a callback the change is ignored.
  Slidebar silent(holder, nullptr, &thumb);
  silent.Resize(0, 0, 210, 10);
  silent.MouseDown(5, 5, 1);
  silent.MouseDrag(105, 5);
  silent.MouseUp(105, 5);
  EXPECT_EQ(silent.percent(), 50);
}

TEST_F(SlidebarTest, ChangesForAnIdNoLongerRegisteredAreIgnored) {
  int calls = 0;
  int stale = 0;
  {
    Slidebar gone(holder, nullptr, &thumb);
    gone.set_on_change([&](int) { ++calls; });
    stale = gone.id;
    halvo::mobrin::impl::slidebar_listener().SliderValueChanged(stale, 0.5);
    EXPECT_EQ(calls, 1);
  }
  Slidebar later(holder, nullptr, &thumb);
  EXPECT_GT(later.id, stale) << "ids are never given again";
  EXPECT_EQ(halvo::mobrin::impl::find_slidebar(stale), nullptr);
  halvo::mobrin::impl::slidebar_listener().SliderValueChanged(stale, 0.5);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(holder.HasWidget(&later));
  EXPECT_EQ(holder.children.size(), 1u) << "the gone slidebar left its container";
}

class SlidebarSkinTest : public SlidebarTest {
 protected:
  SlidebarSkinTest() {
    WriteImage("data/images/thumb.tga", 6, 8, 0xFF0000FFu, 0xFF0000FFu);
    WriteImage("data/images/track.tga", 9, 4, 0xFFFF0000u, 0xFFFF0000u);
    Write("xml/resources.xml",
          "<ResourceManifest>\n<Resources id=\"g\">\n"
          "<Image id=\"root/full/thumb\" path=\"data/images/thumb\" nopal=\"\"/>\n"
          "<Image id=\"root/full/track\" path=\"data/images/track\" nopal=\"\"/>\n"
          "<Image id=\"root/bare/thumb\" path=\"data/images/thumb\" nopal=\"\"/>\n"
          "</Resources>\n</ResourceManifest>\n");
    halvo::mobrin::set_skin_resources_file("xml/resources.xml");
    MakeSkins(
        "<root><full position=\"30; 40\" dimensions=\"200; 12\"/>"
        "<bare position=\"-3; 0\" dimensions=\"-10; 99999\"/><none/></root>",
        "<root/>");
  }
};

TEST_F(SlidebarSkinTest, ThumbAndTrackComeFromTheSkin) {
  struct Case {
    const char* path;
    bool track;
    Kovra::Rect rect;
  };
  // A negative size is none; a huge one is kept.
  const Case cases[] = {{"root/full", true, Kovra::Rect(30, 40, 200, 12)},
                        {"root/bare", false, Kovra::Rect(-3, 0, 0, 99999)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Slidebar slider(holder, c.path);
    EXPECT_EQ(slider.skin_path(), c.path);
    ASSERT_NE(slider.thumbImage, nullptr);
    EXPECT_EQ(slider.thumbImage->GetWidth(), 6);
    EXPECT_EQ(slider.trackImage != nullptr, c.track);
    EXPECT_EQ(slider.GetRect(), c.rect);
    EXPECT_TRUE(holder.HasWidget(&slider));
    control_test::Canvas canvas(64, 64);
    slider.Draw(&canvas.g());  // within the canvas' clip whatever the size
  }
}

TEST_F(SlidebarSkinTest, AMissingThumbFailsWithTheSkinsErrorAndLeavesNoTrace) {
  int before = 0;
  {
    Slidebar probe(holder, nullptr, &thumb);
    before = probe.id;
  }
  try {
    Slidebar slider(holder, "root/none");
    ADD_FAILURE() << "built without a thumb";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "Image resource not found: root/none/thumb");
  }
  EXPECT_TRUE(holder.children.empty());
  EXPECT_EQ(halvo::mobrin::impl::find_slidebar(before + 1), nullptr);
}

}  // namespace

namespace {

// Whatever the position and size properties hold, the slidebar builds,
// keeps a size of at least 0, draws within the canvas and maps a click.
TEST_F(SlidebarSkinTest, OddPositionAndSizePropertiesBuildAndDrawSafely) {
  const char* const texts[] = {"",
                               "abc",
                               "-5; -9",
                               "0; 0",
                               "2147483647; 2147483647",
                               "-2147483648; -2147483648",
                               "99999999999999; 1"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    SetLangProperty("root/full", "position", text);
    SetLangProperty("root/full", "dimensions", text);
    Slidebar slider(holder, "root/full");
    EXPECT_GE(slider.width, 0);
    EXPECT_GE(slider.height, 0);
    control_test::Canvas canvas(16, 16);
    slider.Draw(&canvas.g());
    slider.MouseDown(3, 3, 1);
    slider.MouseDrag(7, 3);
    slider.MouseUp(7, 3);
    EXPECT_GE(slider.percent(), 0);
    EXPECT_LE(slider.percent(), 100);
  }
}

}  // namespace
