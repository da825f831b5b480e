// The framed tooltip over common skins and frame images written by the
// tests: borders and paddings, the layout around the content, the nine-part
// frame by pixels (also mirrored on either or both axes), placement and
// the screen system's use of the offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/image_files_support.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/mobrin/controls/Statics.h"
#include "halvo/mobrin/controls/Tooltip.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "engine/mobrin/gui/control_test_support.h"

namespace {

using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::mobrin::Control;
using halvo::mobrin::StaticFillRect;
using halvo::mobrin::Tooltip;

constexpr uint32_t kBackground = 0xFF102030u;
constexpr int kFrameWidth = 12;
constexpr int kFrameHeight = 10;

// Every pixel of the frame differs from every other and from the
// background: x in red, y in green.
uint32_t FramePixel(int x, int y) {
  // The first pixel is 0xFF010180 and the last of the 12 x 10 frame is 0xFF0C0A80. The blue of
  // 0x80 is what keeps all of them apart from the background. Coordinates have to stay below 255,
  // or a channel would spill into the next one.
  return 0xFF000000u | static_cast<uint32_t>(x + 1) << 16 | static_cast<uint32_t>(y + 1) << 8 |
         0x80u;
}

// The pixels are stored row by row from the top, so (x, y) is at index y * width + x.
std::vector<uint32_t> FramePixels(int width, int height) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(FramePixel(x, y));
  return pixels;
}

class TooltipTest : public control_test::SkinFixture {
 protected:
  // The common skin's values, with the frame images "root/tip" and
  // "root/tip0" to "root/tip9" (and "root/other", of another size) as
  // resources by id. Values read once live on as layout properties, so a
  // case that needs other values takes another path.
  void MakeTooltipSkin(const std::string& common) {
    std::string manifest = "<ResourceManifest>\n<Resources id=\"g\">\n";
    // Adds one image in both places that have to agree, the file on disk and its manifest entry.
    // The entry leaves out the extension.
    const auto add = [&](const std::string& id, int width, int height) {
      WriteFrame("data/images/" + id + ".tga", width, height);
      manifest += "<Image id=\"" + id + "\" path=\"data/images/" + id + "\" nopal=\"\"/>\n";
    };
    add("root/tip", kFrameWidth, kFrameHeight);
    // The numbered images are copies of the same frame, so a test can give each case a fresh path
    // and still compare it with FramePixel.
    for (int i = 0; i < 10; ++i) add("root/tip" + std::to_string(i), kFrameWidth, kFrameHeight);
    add("root/other", 6, 6);
    // The manifest is written before the skins are made, because they look up their images through
    // it. The values go into the common skin, and the language skin stays an empty root.
    Write("properties/resources.xml", manifest + "</Resources>\n</ResourceManifest>\n");
    MakeSkins("<root/>", common);
  }
  void WriteFrame(const std::string& name, int width, int height) const {
    image_files::Tga tga;
    tga.width = width;
    tga.height = height;
    tga.pixels = FramePixels(width, height);
    Write(name, image_files::TgaBytes(tga));
  }
  static std::string Borders(int l, int t, int r, int b) {
    return "<border left=\"" + std::to_string(l) + "\" top=\"" + std::to_string(t) + "\" right=\"" +
           std::to_string(r) + "\" bottom=\"" + std::to_string(b) + "\"/>";
  }
  // The content is shared with the tooltip. The test keeps its own pointer and can still ask for
  // position and parent after the tooltip has let go of it.
  static std::shared_ptr<Control> Content(int width, int height) {
    auto content = std::make_shared<Control>();
    content->set_dimensions(Dimensions2<int>(width, height));
    return content;
  }

  // The four corners of the drawn tooltip, pixel by pixel, against the
  // frame mirrored as the tooltip says.
  static void ExpectCorners(Tooltip& tip) {
    // The canvas has exactly the tooltip's size, so the right and bottom corners end at the canvas
    // edge.
    const int w = tip.dimensions().width;
    const int h = tip.dimensions().height;
    control_test::Canvas canvas(w, h, kBackground);
    tip.draw_at(canvas.g(), 0, 0);
    const bool fh = tip.is_flipped_horizontally();
    const bool fv = tip.is_flipped_vertically();
    // Takes a position in the frame as it should appear and gives the source pixel there. With a
    // horizontal flip, position 0 reads column 11 of the 12.
    const auto frame = [&](int x, int y) {
      return FramePixel(fh ? kFrameWidth - 1 - x : x, fv ? kFrameHeight - 1 - y : y);
    };
    // The borders are read after any flips, so they are already swapped and describe the sides as
    // drawn. A border of 0 leaves its loops empty.
    const int l = tip.border_left();
    const int t = tip.border_top();
    const int r = tip.border_right();
    const int b = tip.border_bottom();
    // The right corner is matched from its far end. For a width of 26 and a right border of 4,
    // canvas columns 22 to 25 are compared with frame columns 8 to 11.
    for (int y = 0; y < t; ++y) {
      for (int x = 0; x < l; ++x) ASSERT_EQ(canvas.at(x, y), frame(x, y)) << x << "," << y;
      for (int x = 0; x < r; ++x)
        ASSERT_EQ(canvas.at(w - r + x, y), frame(kFrameWidth - r + x, y)) << x << "," << y;
    }
    for (int y = 0; y < b; ++y) {
      for (int x = 0; x < l; ++x)
        ASSERT_EQ(canvas.at(x, h - b + y), frame(x, kFrameHeight - b + y)) << x << "," << y;
      for (int x = 0; x < r; ++x)
        ASSERT_EQ(canvas.at(w - r + x, h - b + y), frame(kFrameWidth - r + x, kFrameHeight - b + y))
            << x << "," << y;
    }
    // With every part of the frame there, edges and centre cover the rest.
    if (l <= 0 || t <= 0 || r <= 0 || b <= 0 || l + r >= kFrameWidth || t + b >= kFrameHeight)
      return;
    // At this point at least one column and one row of the frame remain between the borders.
    // Borders of 2, 3, 4 and 1, for example, leave 6 columns and 6 rows for the edges and the
    // centre.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_NE(canvas.at(x, y), kBackground) << x << "," << y;
  }

  // The pixels are copied out because the canvas ends with this function. Two results can be
  // compared whole, size included.
  static std::vector<uint32_t> Drawn(Tooltip& tip) {
    control_test::Canvas canvas(tip.dimensions().width, tip.dimensions().height, kBackground);
    tip.draw_at(canvas.g(), 0, 0);
    const uint32_t* bits = canvas.image().GetBits();
    return std::vector<uint32_t>(
        bits, bits + static_cast<size_t>(canvas.width()) * static_cast<size_t>(canvas.height()));
  }
};

// ---- Borders, paddings, layout -------------------------------------------------------

TEST_F(TooltipTest, ContentSitsInsideThePaddings) {
  MakeTooltipSkin("<root><tip>" + Borders(8, 8, 8, 8) +
                  "<padding left=\"4\" top=\"4\" right=\"4\" bottom=\"4\"/></tip></root>");
  auto content = Content(100, 20);
  Tooltip tip("root/tip", content);
  // The paddings alone set the size: 4 + 100 + 4 by 4 + 20 + 4. The borders of 8 only say where
  // the frame is cut, so here they reach under the content.
  EXPECT_EQ(tip.dimensions(), Dimensions2<int>(108, 28));
  EXPECT_EQ(tip.content_dimensions(), Dimensions2<int>(108, 28));
  EXPECT_EQ(content->position(), Point2<int>(4, 4));
  EXPECT_EQ(content->parent(), &tip);
  EXPECT_EQ(tip.content(), content);
  EXPECT_TRUE(tip.widget().hasTransparencies);
  EXPECT_EQ(tip.offset(), Tooltip::Vector(0, 0));
  EXPECT_EQ(tip.skin_path(), "");
  EXPECT_EQ(tip.position(), Point2<int>(0, 0));

  // A new content replaces the old one, which leaves the tooltip.
  auto wider = Content(50, 10);
  // The size is worked out again at once: 50 + 8 by 10 + 8. Without a content only the paddings
  // remain, which gives 8 x 8.
  tip.set_content(wider);
  EXPECT_EQ(content->parent(), nullptr);
  EXPECT_EQ(wider->parent(), &tip);
  EXPECT_EQ(tip.dimensions(), Dimensions2<int>(58, 18));
  tip.set_content(nullptr);
  EXPECT_EQ(wider->parent(), nullptr);
  EXPECT_EQ(tip.dimensions(), Dimensions2<int>(8, 8));
}

TEST_F(TooltipTest, PaddingsDefaultToTheBorderOfTheSameSide) {
  struct Case {
    const char* name;
    const char* node;
    int borders[4];
    int paddings[4];
  };
  // Each side is settled by itself. In the third row the top padding of 9 wins over its border of
  // 2, while the other three sides copy theirs. Nothing flows back, so a padding alone leaves the
  // border at 0. A fraction is cut off, 2.9 becoming 2, and a word counts as 0.
  const Case cases[] = {
      {"nothing", "", {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"left border only", "<border left=\"10\"/>", {10, 0, 0, 0}, {10, 0, 0, 0}},
      {"borders and one padding",
       "<border left=\"1\" top=\"2\" right=\"3\" bottom=\"4\"/>"
       "<padding top=\"9\"/>",
       {1, 2, 3, 4},
       {1, 9, 3, 4}},
      {"paddings alone", "<padding left=\"5\" right=\"6\"/>", {0, 0, 0, 0}, {5, 0, 6, 0}},
      {"a value that is no number",
       "<border left=\"wide\" top=\"2.9\"/>",
       {0, 2, 0, 0},
       {0, 2, 0, 0}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string node = "plain" + std::to_string(index++);
    // No frame image exists under these paths, so the borders are not limited by an image and come
    // back as written.
    MakeSkins("<root/>", "<root><" + node + ">" + c.node + "</" + node + "></root>");
    Tooltip tip("root/" + node);
    EXPECT_EQ(tip.border_left(), c.borders[0]);
    EXPECT_EQ(tip.border_top(), c.borders[1]);
    EXPECT_EQ(tip.border_right(), c.borders[2]);
    EXPECT_EQ(tip.border_bottom(), c.borders[3]);
    EXPECT_EQ(tip.padding_left(), c.paddings[0]);
    EXPECT_EQ(tip.padding_top(), c.paddings[1]);
    EXPECT_EQ(tip.padding_right(), c.paddings[2]);
    EXPECT_EQ(tip.padding_bottom(), c.paddings[3]);
    // With no content the size is just the sum of opposite paddings, such as 1 + 3 by 9 + 4 in the
    // third row.
    EXPECT_EQ(tip.content_dimensions(),
              Dimensions2<int>(c.paddings[0] + c.paddings[2], c.paddings[1] + c.paddings[3]));
  }
}

TEST_F(TooltipTest, WithoutAFrameImageOnlyTheContentIsDrawn) {
  MakeTooltipSkin("<root><bare>" + Borders(3, 2, 5, 1) + "</bare></root>");
  auto content = std::make_shared<StaticFillRect>(std::string());
  content->set_fill_rect(Kovra::Rect(0, 0, 10, 5));
  content->set_fill_color(Kovra::Color(255, 0, 0));
  Tooltip tip("root/bare", content);
  // The borders stand in for the missing paddings: 3 + 10 + 5 by 2 + 5 + 1. The space around the
  // content is kept even with no frame to fill it.
  EXPECT_EQ(tip.dimensions(), Dimensions2<int>(18, 8));
  control_test::Canvas canvas(30, 30, kBackground);
  tip.draw_at(canvas.g(), 0, 0);
  EXPECT_EQ(canvas.changed(kBackground), Kovra::Rect(3, 2, 10, 5));
  EXPECT_EQ(canvas.at(3, 2), 0xFFFF0000u);

  // Flipping swaps the sides' values; with no frame there is nothing to
  // mirror, so the flags stay.
  tip.flip_horizontal();
  EXPECT_EQ(tip.border_left(), 5);
  EXPECT_EQ(tip.padding_left(), 5);
  EXPECT_FALSE(tip.is_flipped_horizontally());
}

// ---- The frame by pixels -------------------------------------------------------------

TEST_F(TooltipTest, TheFrameIsCutInNineAndMirroredPerAxis) {
  // Four different borders make any mix-up of sides visible. With the content of 20 x 8 they give
  // 2 + 20 + 4 by 3 + 8 + 1, which is 26 x 12 for each case.
  MakeTooltipSkin("<root><tip>" + Borders(2, 3, 4, 1) + "</tip></root>");
  struct Case {
    const char* name;
    const char* flips;  // h and v in order
    bool horizontal;
    bool vertical;
    int borders[4];
  };
  // A horizontal flip swaps left with right and a vertical one top with bottom. The axes do not
  // affect each other, so their order is free and a second flip on the same axis undoes the first.
  const Case cases[] = {
      {"as cut", "", false, false, {2, 3, 4, 1}},
      {"horizontal", "h", true, false, {4, 3, 2, 1}},
      {"vertical", "v", false, true, {2, 1, 4, 3}},
      {"horizontal then vertical", "hv", true, true, {4, 1, 2, 3}},
      {"vertical then horizontal", "vh", true, true, {4, 1, 2, 3}},
      {"horizontal twice", "hh", false, false, {2, 3, 4, 1}},
      {"both twice", "hvvh", false, false, {2, 3, 4, 1}},
      {"three times", "hhh", true, false, {4, 3, 2, 1}},
  };
  std::vector<uint32_t> unflipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = Content(20, 8);
    Tooltip tip("root/tip", content);
    for (const char* f = c.flips; *f != '\0'; ++f) {
      if (*f == 'h')
        tip.flip_horizontal();
      else
        tip.flip_vertical();
    }
    EXPECT_EQ(tip.is_flipped_horizontally(), c.horizontal);
    EXPECT_EQ(tip.is_flipped_vertically(), c.vertical);
    EXPECT_EQ(tip.border_left(), c.borders[0]);
    EXPECT_EQ(tip.border_top(), c.borders[1]);
    EXPECT_EQ(tip.border_right(), c.borders[2]);
    EXPECT_EQ(tip.border_bottom(), c.borders[3]);
    // The content follows the swapped paddings; the size stays.
    EXPECT_EQ(content->position(), Point2<int>(c.borders[0], c.borders[1]));
    EXPECT_EQ(tip.dimensions(), Dimensions2<int>(26, 12));
    ExpectCorners(tip);
    // The first row has no flips and supplies the picture that the later ones are compared with.
    // It has to stay first in the table.
    if (unflipped.empty()) unflipped = Drawn(tip);
    // An axis flipped an even number of times draws as never flipped.
    if (!c.horizontal && !c.vertical) {
      EXPECT_EQ(Drawn(tip), unflipped);
    }
  }
}

TEST_F(TooltipTest, SetFrameImageCutsAgainAndNullChangesNothing) {
  MakeTooltipSkin("<root><tip>" + Borders(2, 3, 4, 1) + "</tip></root>");
  Tooltip tip("root/tip", Content(20, 8));
  const std::vector<uint32_t> before = Drawn(tip);
  // Null is ignored and does not remove the frame. Callers cannot use it to get a tooltip without
  // one.
  tip.set_frame_image(nullptr);
  EXPECT_EQ(Drawn(tip), before);
  // The stored frame is still there to mirror.
  tip.flip_horizontal();
  EXPECT_TRUE(tip.is_flipped_horizontally());
  ExpectCorners(tip);
  tip.flip_horizontal();
  EXPECT_EQ(Drawn(tip), before);

  // Another image: its corners, cut with the borders the frame can hold.
  Kovra::MemoryImage* other = halvo::mobrin::common_skin().find_image("root/other");
  // This has to be checked first: a null image would be ignored below and the old frame would stay
  // in place.
  ASSERT_NE(other, nullptr);
  tip.set_frame_image(other);
  // The new frame is 6 x 6. The borders 2 + 4 just fill its width and 3 + 1 fit its height, so
  // none of them is reduced. The last canvas column, 25, shows the frame's last column, 5.
  EXPECT_EQ(tip.border_left(), 2);
  EXPECT_EQ(tip.border_right(), 4);
  control_test::Canvas canvas(26, 12, kBackground);
  tip.draw_at(canvas.g(), 0, 0);
  EXPECT_EQ(canvas.at(0, 0), FramePixel(0, 0));
  EXPECT_EQ(canvas.at(25, 0), FramePixel(5, 0));
  EXPECT_EQ(canvas.at(25, 11), FramePixel(5, 5));
}

// ---- Bad skin values -----------------------------------------------------------------

TEST_F(TooltipTest, BordersTheFrameCannotHoldAreCutDownToIt) {
  // Two such borders add up to 4000000000, more than an int can hold, so the check against the
  // frame size must not rely on a plain int sum.
  constexpr int kHuge = 2000000000;
  struct Case {
    int l, t, r, b;
  };
  // The frame is 12 x 10. The rows have one side taking all of it, sides that are too large alone
  // or only together, negative sides, and 6 + 6 by 5 + 5, which fits exactly and leaves no middle
  // part.
  const Case cases[] = {
      {12, 10, 0, 0},
      {0, 0, 12, 10},
      {13, 11, 13, 11},
      {8, 7, 8, 7},
      {-3, -1, 5, -7},
      {kHuge, kHuge, kHuge, kHuge},
      {-kHuge, 2, kHuge, -kHuge},
      {6, 5, 6, 5},
      {0, 0, 0, 0},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.l << " " << c.t << " " << c.r << " " << c.b);
    // The skin fixture has frames for tip0 to tip9, so this table can grow to ten rows before a
    // case would run without a frame image.
    const std::string node = "tip" + std::to_string(index++);
    MakeTooltipSkin("<root><" + node + ">" + Borders(c.l, c.t, c.r, c.b) +
                    "<padding left=\"1\" top=\"1\" right=\"1\" bottom=\"1\"/></" + node +
                    "></root>");
    Tooltip tip("root/" + node, Content(30, 20));
    for (int value : {tip.border_left(), tip.border_top(), tip.border_right(), tip.border_bottom()})
      EXPECT_GE(value, 0);
    // Opposite borders are limited as a pair. If they overlapped, the middle part of the frame
    // would have a negative size.
    EXPECT_LE(tip.border_left() + tip.border_right(), kFrameWidth);
    EXPECT_LE(tip.border_top() + tip.border_bottom(), kFrameHeight);
    // The paddings of 1 are given explicitly, so the size is 30 + 2 by 20 + 2 however far the
    // borders are cut down.
    EXPECT_EQ(tip.dimensions(), Dimensions2<int>(32, 22));
    // Drawn at its size, smaller and larger, also mirrored: it stays
    // within the frame image and the canvas.
    for (const Dimensions2<int> size : {Dimensions2<int>(32, 22), Dimensions2<int>(3, 2),
                                        Dimensions2<int>(0, 0), Dimensions2<int>(200, 150)}) {
      // The size 3 x 2 can be smaller than the corners themselves, and 200 x 150 reaches far
      // beyond the 40 x 40 canvas. These draws only have to finish, as no pixels are compared.
      tip.set_dimensions(size);
      control_test::Canvas canvas(40, 40, kBackground);
      tip.draw_at(canvas.g(), 0, 0);
    }
    // The size is put back before the corners are compared, since at 3 x 2 they could overlap or
    // reach past the canvas.
    tip.set_dimensions(Dimensions2<int>(32, 22));
    tip.flip_horizontal();
    tip.flip_vertical();
    ExpectCorners(tip);
  }
}

TEST_F(TooltipTest, HugePaddingsSaturateTheSize) {
  MakeSkins("<root/>",
            "<root><tip><padding left=\"2000000000\" right=\"2000000000\" "
            "top=\"-2000000000\" bottom=\"-2000000000\"/></tip></root>");
  Tooltip tip("root/tip", Content(std::numeric_limits<int>::max(), 5));
  // The width would be the largest int plus 4000000000 and stops at the largest int. The height
  // would be 5 minus 4000000000 and stops at the smallest. The content size keeps that negative
  // value, while the tooltip's own height is raised to 0.
  EXPECT_EQ(tip.content_dimensions().width, std::numeric_limits<int>::max());
  EXPECT_EQ(tip.content_dimensions().height, std::numeric_limits<int>::min());
  EXPECT_EQ(tip.dimensions(), Dimensions2<int>(std::numeric_limits<int>::max(), 0));
}

// ---- Placement -----------------------------------------------------------------------

TEST_F(TooltipTest, PlaceAtPutsThePointOnTheEdgeTheFlagsChoose) {
  // The node has no borders or paddings, so the tooltip is as large as its content. The frame
  // image is still needed, because the flip flags do not change without one.
  MakeTooltipSkin("<root><tip/></root>");
  struct Case {
    const char* flips;
    Point2<int> point;
    int distance;
    Point2<int> expected;  // for a 40 x 20 tooltip
  };
  // Unflipped, the tooltip ends 10 to the right of the point and sits above it: 100 - 40 + 10 = 70
  // and 100 - 20 = 80. A horizontal flip starts it 10 to the left, at 90, and a vertical flip puts
  // its top on the point. Results beyond an int stop at its limits.
  const Case cases[] = {
      {"", {100, 100}, 10, {70, 80}},
      {"h", {100, 100}, 10, {90, 80}},
      {"v", {100, 100}, 10, {70, 100}},
      {"hv", {100, 100}, 10, {90, 100}},
      {"", {0, 0}, 0, {-40, -20}},
      {"", {std::numeric_limits<int>::min(), 0}, 0, {std::numeric_limits<int>::min(), -20}},
      {"h", {std::numeric_limits<int>::max(), 0}, -5, {std::numeric_limits<int>::max(), -20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flips << " " << c.point.x << "," << c.point.y);
    Tooltip tip("root/tip", Content(40, 20));
    for (const char* f = c.flips; *f != '\0'; ++f) {
      if (*f == 'h')
        tip.flip_horizontal();
      else
        tip.flip_vertical();
    }
    tip.place_at(c.point, c.distance);
    EXPECT_EQ(tip.position(), c.expected);
  }
}

TEST_F(TooltipTest, TheScreenSystemSubtractsTheOffset) {
  MakeTooltipSkin("<root><tip/></root>");
  halvo::mobrin::ScreenSystem system(app->widgetManager, manager.get());
  struct Case {
    Tooltip::Vector offset;
    Point2<int> expected;  // a 200 x 30 tooltip for the cursor at (500, 300)
  };
  // Without an offset the tooltip goes to (400, 272), centred on the cursor in x. The offset is
  // taken away from that: 400 + 20 = 420 and 272 - 15 = 257. Subtracting the smallest int would
  // overflow and gives the largest int instead.
  const Case cases[] = {
      {{0, 0}, {400, 272}},
      {{-20, 15}, {420, 257}},
      {{500, 300}, {-100, -28}},
      {{std::numeric_limits<int>::min(), 0}, {std::numeric_limits<int>::max(), 272}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset.x << "," << c.offset.y);
    Tooltip tip("root/tip", Content(200, 30));
    tip.set_offset(c.offset);
    EXPECT_EQ(tip.offset(), c.offset);
    system.place_tooltip(tip, 500, 300);
    EXPECT_EQ(tip.position(), c.expected);
  }

  // Shown as the popup, a tooltip takes itself out when it goes.
  auto tip = std::make_shared<Tooltip>("root/tip", Content(10, 10));
  system.show_tooltip(tip, 50, 50);
  EXPECT_EQ(app->widgetManager->popupWidget, &tip->widget());
  // The test still holds the tooltip here, so the popup is cleared by the hiding and not by the
  // tooltip's destruction.
  system.hide_tooltip();
  EXPECT_EQ(app->widgetManager->popupWidget, nullptr);
  Kovra::WidgetManager& widgets = *app->widgetManager;
  {
    Tooltip shown("root/tip", Content(10, 10));
    widgets.SetPopupWidget(&shown.widget());
    {
      // This tooltip is an ordinary child of the manager and is destroyed first. On its way out it
      // has to remove itself from the children without touching the popup, which is another
      // tooltip.
      Tooltip other("root/tip", Content(10, 10));
      widgets.AddWidget(&other.widget());
    }
    // One that is not the popup leaves the popup alone.
    EXPECT_EQ(widgets.popupWidget, &shown.widget());
  }
  // Both tooltips have been destroyed without any call to remove them. A pointer left in the
  // manager would refer to a widget that no longer exists.
  EXPECT_EQ(widgets.popupWidget, nullptr);
  EXPECT_TRUE(widgets.children.empty());
}

}  // namespace
