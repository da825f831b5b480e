// The static controls over skins, fonts and images written by the tests:
// images by file path or resource id, texts from the skin or the designers'
// properties, the reveal of a text step by step, the filled rectangle and
// mouse transparency.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/resources/ResourceManager.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/mobrin/controls/Statics.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin/gui/ScreenSystem.h"
#include "engine/mobrin/gui/control_test_support.h"
#include "halvo/mobrin/spots/TextSpot.h"

namespace {

using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::mobrin::Control;
using halvo::mobrin::StaticFillRect;
using halvo::mobrin::StaticImage;
using halvo::mobrin::StaticText;

// Pixels are packed as alpha, red, green and blue from the high byte down. The tests rely on this
// when they read red back with a shift by 16 and a mask of 0xFF.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;

class StaticsTest : public control_test::SkinFixture {
 protected:
  // Both settings are made through free functions and outlive the fixture. They are put back here
  // so that a test that turns on property mode or names a texts file does not change how later
  // tests build their texts.
  ~StaticsTest() override {
    halvo::mobrin::set_static_text_property_mode(false);
    halvo::mobrin::set_skin_texts_file("");
  }

  // A manifest of image resources by id, each "data/images/<id>.tga"; the
  // skins are made again so that the language skin reads it.
  void MakeSkinsWithImages(const std::vector<std::string>& ids, const std::string& values) {
    std::string manifest = "<ResourceManifest>\n<Resources id=\"g\">\n";
    // The id serves as the file path too: "root/byid" points to data/images/root/byid, which
    // matches the file written as data/images/root/byid.tga. The path goes into the manifest
    // without its extension.
    for (const std::string& id : ids)
      manifest += "<Image id=\"" + id + "\" path=\"data/images/" + id + "\" nopal=\"\"/>\n";
    manifest += "</Resources>\n</ResourceManifest>\n";
    Write("properties/resources.xml", manifest);
    MakeSkins(values, "<root/>");
  }

  // A font of bars, 4 pixels a character (3 drawn), registered with the
  // resource manager under the id as if loaded from a manifest.
  Kovra::Font* AddFont(const std::string& id) {
    // The local GlyphFont only builds the font and its image. Both are moved into the resource
    // below, so they live on after this function returns.
    spots_test::GlyphFont glyphs(spots_test::FixedWidthSpec(4, 8, 10, 0));
    auto res = std::make_unique<Kovra::ResourceManager::FontRes>();
    res->type = Kovra::ResType_Font;
    res->id = id;
    res->fromProgram = true;
    res->font = std::move(glyphs.font);
    res->fontImage = std::move(glyphs.image);
    // The plain pointer is taken before res is moved into the map, because res is empty
    // afterwards. It stays good as long as the map keeps this entry, so a test should not add the
    // same id twice and go on using the first pointer.
    Kovra::Font* font = res->font.get();
    manager->fontMap[id] = std::move(res);
    return font;
  }

  // How many bars of the bar font the control draws on a black canvas.
  static int BarsDrawn(Control& control, int width = 120, int height = 20) {
    // A bar counts as soon as one of its pixels is not black. A half-faded character therefore
    // counts like a full one, while a character at alpha 0 or drawn in black does not. Tests that
    // count bars need a text colour other than black.
    control_test::Canvas canvas(width, height, kBlack);
    control.draw_at(canvas.g(), 0, 0);
    int bars = 0;
    // Bars are 3 pixels wide in 4-pixel cells; look at each cell's middle.
    for (int x = 1; x < width; x += 4) {
      // The samples are the columns 1, 5, 9 and so on. "Hello" lights columns 1, 5, 9, 13 and 17
      // and gives 5.
      bool lit = false;
      for (int y = 0; y < height && !lit; ++y) lit = canvas.at(x, y) != kBlack;
      bars += lit ? 1 : 0;
    }
    return bars;
  }
};

// ---- StaticImage ---------------------------------------------------------------------

TEST_F(StaticsTest, AnImageComesByFilePathOrByResourceIdAndTheSkinSizeStays) {
  // The two images have different colours, so the pixel at (0, 0) tells which of the two ways
  // found the image.
  WriteImage("data/images/file.tga", 3, 3, kRed, kRed);
  WriteImage("data/images/root/byid.tga", 3, 3, kGreen, kGreen);
  // The node "file" has a path but no manifest entry, and "byid" has an entry but no path, so each
  // can get its image in one way only. "none" has neither and still has to take its size from the
  // skin.
  MakeSkinsWithImages({"root/byid"},
                      "<root><file path=\"images/file.tga\" dimensions=\"6; 4\"/>"
                      "<byid dimensions=\"2; 5\"/><none dimensions=\"7; 8\"/>"
                      "<outside path=\"../file.tga\" dimensions=\"6; 4\"/></root>");
  struct Case {
    const char* path;
    uint32_t colour;  // 0: no image
    Dimensions2<int> size;
    Kovra::Rect drawn;  // the part of the canvas covered
  };
  // The image is neither stretched nor allowed past the control. A 3 x 3 image in a 6 x 4 control
  // covers 3 x 3, and in a 2 x 5 control it covers 2 x 3, the smaller of the two on each axis.
  const Case cases[] = {
      {"root/file", kRed, {6, 4}, {0, 0, 3, 3}},
      {"root/byid", kGreen, {2, 5}, {0, 0, 2, 3}},
      {"root/none", 0, {7, 8}, {}},
      // A path that leaves the data folder is no path at all.
      {"root/outside", 0, {6, 4}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    StaticImage image(c.path);
    EXPECT_EQ(image.image_path(), c.path);
    EXPECT_EQ(image.dimensions(), c.size);
    EXPECT_EQ(image.image() != nullptr, c.colour != 0);
    // The image's own size is reported apart from the control's size, and is 0 x 0 without an
    // image.
    EXPECT_EQ(image.image_dimensions(),
              c.colour != 0 ? Dimensions2<int>(3, 3) : Dimensions2<int>(0, 0));
    EXPECT_TRUE(image.is_visually_editable());
    control_test::Canvas canvas(10, 10, kBlack);
    image.draw_at(canvas.g(), 0, 0);
    // Rows without an image expect an empty rectangle: drawing such a control is allowed and
    // touches no pixel.
    EXPECT_EQ(canvas.changed(), c.drawn);
    if (c.colour != 0) {
      EXPECT_EQ(canvas.at(0, 0), c.colour);
    }
  }
}

// The order of the steps matters here, since each one starts from the image, path and size that
// the step before it left behind.
TEST_F(StaticsTest, SetImageSizesTheControlAndTheSpotFollowsResizes) {
  WriteImage("data/images/a.tga", 5, 5, kRed, kRed);
  MakeSkins("<root><pic path=\"images/a.tga\" dimensions=\"5; 5\"/></root>", "<root/>");
  StaticImage image("root/pic");
  Kovra::MemoryImage other;
  std::vector<uint32_t> blue(40 * 30, kBlue);
  other.SetBits(blue.data(), 40, 30);

  // An image set by hand gives the control its size, here 40 x 30 in place of the skin's 5 x 5.
  // Setting null drops the image but keeps the last size, so the layout does not collapse.
  image.set_image(&other);
  EXPECT_EQ(image.dimensions(), Dimensions2<int>(40, 30));
  EXPECT_EQ(image.image(), &other);
  image.set_image(nullptr);
  EXPECT_EQ(image.dimensions(), Dimensions2<int>(40, 30));
  EXPECT_EQ(image.image(), nullptr);

  // The current path again loads nothing: the image set by hand stays.
  image.set_image(&other);
  // The constructor already made this the current path. If the same path loaded again, it would
  // silently replace the image set by hand.
  image.set_image_path("root/pic");
  EXPECT_EQ(image.image(), &other);
  // Resizing the control resizes what the spot draws.
  image.set_dimensions(Dimensions2<int>(4, 2));
  // The canvas is larger than the 40 x 30 image, so a spot that had kept its old size would show
  // up as a changed area beyond 4 x 2.
  control_test::Canvas canvas(50, 50, kBlack);
  image.draw_at(canvas.g(), 0, 0);
  EXPECT_EQ(canvas.changed(), Kovra::Rect(0, 0, 4, 2));
  // Another path loads and keeps the control's size.
  image.set_image_path("");
  // The path is switched away and then back. The first switch leaves the image in place, and the
  // second counts as a new path, so it loads from the skin.
  EXPECT_EQ(image.image(), &other);
  image.set_image_path("root/pic");
  ASSERT_NE(image.image(), nullptr);
  // A width of 5 shows that the skin's file has replaced the 40-pixel image. Loading by path
  // leaves the control at 4 x 2, unlike set_image, which would have resized it.
  EXPECT_EQ(image.image()->GetWidth(), 5);
  EXPECT_EQ(image.dimensions(), Dimensions2<int>(4, 2));
}

// Alpha is held to the range 0 to 1, so 2 draws like 1 and -1 like 0. A value that is no number
// hides the image. It needs care because it fails every comparison and can slip through a plain
// clamp.
TEST_F(StaticsTest, AlphaBlendsTheImageAndZeroHidesIt) {
  Kovra::MemoryImage white;
  std::vector<uint32_t> px(4, kWhite);
  white.SetBits(px.data(), 2, 2);
  Control parent;
  StaticImage image(parent);
  image.set_image(&white);
  struct Case {
    float alpha;
    int low, high;  // the red channel drawn over black
  };
  // At alpha 0.5, white over black gives about 127.5. The range 120 to 135 leaves room for the
  // rounding of the blend, while the ends of the scale have to be exact.
  const Case cases[] = {{1.0f, 255, 255}, {2.0f, 255, 255}, {0.5f, 120, 135},
                        {0.0f, 0, 0},     {-1.0f, 0, 0},    {std::nanf(""), 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    image.set_alpha(c.alpha);
    control_test::Canvas canvas(2, 2, kBlack);
    image.draw_at(canvas.g(), 0, 0);
    // The shift binds tighter than the mask, so this takes the red byte. One channel is enough, as
    // white over black gives the same value in all three.
    const int red = static_cast<int>(canvas.at(1, 1) >> 16 & 0xFF);
    EXPECT_GE(red, c.low);
    EXPECT_LE(red, c.high);
  }
}

// ---- StaticText ----------------------------------------------------------------------

TEST_F(StaticsTest, TextFontAndColourComeFromTheSkin) {
  // The texts file has a tree of its own that follows the control's path: root/menu/title there
  // holds the string, while the skin's node of the same path holds size, colour and font.
  halvo::mobrin::set_skin_texts_file("texts.xml");
  Write("texts.xml", "<root><menu><title>Hello</title></menu></root>");
  MakeSkins(
      "<root><menu>"
      "<title dimensions=\"80; 12\" color=\"0; 255; 0\"><font id=\"big\"/></title>"
      "<plain dimensions=\"40; 12\"/>"
      "<broken dimensions=\"40; 12\"><font id=\"missing\"/></broken>"
      "</menu></root>",
      "<root/>");
  // The fonts have to be registered before the controls are built, because the spots are checked
  // for them right after construction. The second id is the path of "plain" with "/font" added,
  // which is looked up when the node names no font.
  Kovra::Font* big = AddFont("big");
  Kovra::Font* fallback = AddFont("root/menu/plain/font");

  StaticText title("root/menu/title");
  EXPECT_EQ(title.text(), L"Hello");
  EXPECT_EQ(title.spot().font(), big);
  // The skin gives three colour components, and the alpha left out becomes 255.
  EXPECT_EQ(title.spot().color(), Kovra::Color(0, 255, 0, 255));
  EXPECT_EQ(title.dimensions(), Dimensions2<int>(80, 12));
  EXPECT_EQ(title.spot().dimensions(), Dimensions2<int>(80, 12));
  EXPECT_EQ(BarsDrawn(title), 5);

  // No text: the path itself; no font id: the resource "<path>/font".
  StaticText plain("root/menu/plain");
  EXPECT_EQ(plain.text(), L"root/menu/plain");
  EXPECT_EQ(plain.spot().font(), fallback);

  // A font named but missing leaves the text without one.
  StaticText broken("root/menu/broken");
  EXPECT_EQ(broken.spot().font(), nullptr);
  // Drawing without a font is allowed and leaves the canvas black. The missing font does not make
  // the constructor fail either.
  EXPECT_EQ(BarsDrawn(broken), 0);
}

TEST_F(StaticsTest, PropertyModeTakesFontColourAndSizeFromTheSet) {
  Kovra::Font* first = AddFont("first");
  Kovra::Font* second = AddFont("second");
  // In this mode the values come from the properties kept under the control's path, written in the
  // same form as the skin's attributes. They are in place before the label is built.
  SetLangProperty("root/label", "font", "first");
  SetLangProperty("root/label", "color", "255; 0; 0; 255");
  SetLangProperty("root/label", "dimensions", "30; 14");
  // The mode is switched on before the label is constructed, so that its constructor already reads
  // the properties. The fixture's destructor switches it off again.
  halvo::mobrin::set_static_text_property_mode(true);
  EXPECT_TRUE(halvo::mobrin::static_text_property_mode());

  StaticText label("root/label");
  EXPECT_EQ(label.spot().font(), first);
  EXPECT_EQ(label.spot().color(), Kovra::Color(255, 0, 0, 255));
  EXPECT_EQ(label.dimensions(), Dimensions2<int>(30, 14));
  EXPECT_EQ(label.spot().dimensions(), Dimensions2<int>(30, 14));
  // No text is read in this mode.
  EXPECT_EQ(label.text(), L"");

  // Edits reach the spot at once; an unknown font id means none.
  SetLangProperty("root/label", "font", "second");
  // Nothing is called on the label between the edit and the check, so the label has to follow the
  // property by itself.
  EXPECT_EQ(label.spot().font(), second);
  SetLangProperty("root/label", "color", "1; 2; 3");
  EXPECT_EQ(label.spot().color(), Kovra::Color(1, 2, 3, 255));
  SetLangProperty("root/label", "font", "nothing");
  // An unknown id clears the font. Keeping "second" would leave the label out of step with its
  // property.
  EXPECT_EQ(label.spot().font(), nullptr);

  // A set without the values gets the defaults stored.
  StaticText fresh("root/fresh");
  // The defaults are no font and opaque black. Building the control also writes them into the
  // property set, so reading a label can add properties that were not there before.
  EXPECT_EQ(fresh.spot().font(), nullptr);
  EXPECT_EQ(fresh.spot().color(), Kovra::Color(0, 0, 0, 255));
  ASSERT_NE(LangProperty("root/fresh", "color"), nullptr);
  ASSERT_NE(LangProperty("root/fresh", "font"), nullptr);
}

// Sees the spot's size at the moment the control's own size changes.
class SizeWatcher : public StaticText {
 public:
  using StaticText::StaticText;
  // The base handler runs first and the size is recorded after it, so an entry shows what code
  // reacting to the size change would find. Without the base call, whatever StaticText does at
  // this moment would be lost.
  void on_dimensions_changed() override {
    StaticText::on_dimensions_changed();
    spot_sizes.push_back(spot().dimensions());
  }
  std::vector<Dimensions> spot_sizes;
};

// Construction adds no entry: while the base constructor runs, a virtual call goes to the base
// version, not to SizeWatcher. The list therefore holds just the two sizes set below.
TEST_F(StaticsTest, TheTextSpotIsResizedBeforeTheControlAndFitsTheText) {
  SizeWatcher text;
  text.set_dimensions(Dimensions2<int>(50, 20));
  // The negative width becomes 0 while the height of 9 is kept, for the spot as well as for the
  // control.
  text.set_dimensions(Dimensions2<int>(-3, 9));
  EXPECT_EQ(text.spot_sizes,
            (std::vector<Dimensions2<int>>{Dimensions2<int>(50, 20), Dimensions2<int>(0, 9)}));

  spots_test::GlyphFont glyphs(spots_test::FixedWidthSpec(4, 8, 10, 0));
  text.set_font(glyphs.font.get());
  text.set_color(Kovra::Color(255, 255, 255));
  // The control starts larger than its text, so fit_to_text has to shrink it. Five characters of 4
  // pixels make a width of 20, and the single line is 10 high.
  text.set_dimensions(Dimensions2<int>(200, 50));
  text.set_text(L"abcde");
  text.fit_to_text();
  EXPECT_EQ(text.dimensions(), Dimensions2<int>(20, 10));
  EXPECT_EQ(text.spot().dimensions(), Dimensions2<int>(20, 10));
  EXPECT_EQ(BarsDrawn(text), 5);
}

// A step counts only once the time goes past its period, not when it just reaches it. The time
// left over, divided by the period, is the fraction at which the next characters are drawn.
TEST_F(StaticsTest, RevealCountsWholeStepsAndTheFractionOfTheCurrentOne) {
  constexpr int kInt = std::numeric_limits<int>::max();
  struct Case {
    const char* name;
    int chars_per_step;
    float period;
    std::vector<float> advances;
    int count;
    float fraction;  // below 0: not looked at
    int fading;      // characters drawn at the fraction after the shown ones
  };
  // In the first row, 1.2 / 0.5 is 2.4 periods: two steps of 2 characters give 4, and the next 2
  // are drawn at 0.4. Exactly 0.5 / 0.5 still counts as step 0 with its fraction at 1, so those
  // characters look complete although the count is 0.
  const Case cases[] = {
      {"two steps and a part", 2, 0.5f, {1.2f}, 4, 0.4f, 2},
      {"exactly one period is not enough", 2, 0.5f, {0.5f}, 0, 1.0f, 2},
      {"two periods make one step", 2, 0.5f, {1.0f}, 2, 1.0f, 2},
      {"small advances add up", 3, 0.25f, {0.1f, 0.1f, 0.1f, 0.3f}, 6, 0.4f, 3},
      {"a long pause counts by division", 1, 0.001f, {1000.0f}, 999999, -1.0f, 0},
      {"a huge pause holds the count", 1000, 1e-6f, {1e30f}, kInt, -1.0f, 0},
      {"an advance that is no number is ignored", 2, 0.5f, {std::nanf(""), 0.7f}, 2, 0.4f, 2},
      {"an infinite advance is ignored", 2, 0.5f, {INFINITY, 0.7f}, 2, 0.4f, 2},
      {"a negative advance goes back no further than the start",
       2,
       0.5f,
       {-3.0f, 0.2f},
       0,
       0.4f,
       2},
      {"negative characters count as none", -5, 0.5f, {1.2f}, 0, -1.0f, 0},
  };
  // The font is made outside the loop and before the texts, so it outlives each control that
  // points to it.
  spots_test::GlyphFont glyphs(spots_test::FixedWidthSpec(4, 8, 10, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StaticText text;
    text.set_font(glyphs.font.get());
    // White text on black turns the red channel into a measure of alpha: full is 255, and 0.4 is
    // about 102.
    text.set_color(Kovra::Color(255, 255, 255));
    text.set_dimensions(Dimensions2<int>(60, 20));
    text.set_text(L"0123456789");
    text.start_reveal(c.chars_per_step, c.period);
    // The advances are applied in order to one reveal. The row 0.1, 0.1, 0.1, 0.3 adds up to 0.6,
    // which is 2.4 periods of 0.25 and gives 2 steps of 3 characters.
    for (float seconds : c.advances) text.advance_reveal(seconds);
    EXPECT_EQ(text.revealed_count(), c.count);
    // The count is not cut to the length of the text: the long pause reports 999999 for 10
    // characters. Being revealed means that the count has reached the length.
    EXPECT_EQ(text.is_revealed(), c.count >= 10);
    control_test::Canvas canvas(60, 20, kBlack);
    text.draw_at(canvas.g(), 0, 0);
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE(i);
      // The sample is the middle column of character i, so the gap between two bars is never read.
      const int red = static_cast<int>(canvas.at(4 * i + 1, 5) >> 16 & 0xFF);
      if (i < c.count) {
        EXPECT_EQ(red, 255);
      } else if (i < c.count + c.fading) {
        if (c.fraction >= 0.0f) {
          EXPECT_NEAR(red, 255 * c.fraction, 3.0);
        }
      } else {
        EXPECT_EQ(red, 0);
      }
    }
  }
}

// With the reveal off, a count of 0 goes with a text drawn whole, whereas a running reveal at
// count 0 draws nothing solid. A period that is no number fails every comparison, so it has to be
// refused by asking whether the period is positive.
TEST_F(StaticsTest, ARevealWithoutAPositivePeriodStaysOffAndLeavesTheTextWhole) {
  spots_test::GlyphFont glyphs(spots_test::FixedWidthSpec(4, 8, 10, 0));
  const float periods[] = {0.0f, -0.5f, std::nanf("")};
  for (float period : periods) {
    SCOPED_TRACE(period);
    StaticText text;
    text.set_font(glyphs.font.get());
    text.set_color(Kovra::Color(255, 255, 255));
    text.set_dimensions(Dimensions2<int>(60, 20));
    text.set_text(L"abcdef");
    text.start_reveal(2, period);
    text.advance_reveal(1.0f);
    EXPECT_EQ(text.revealed_count(), 0);
    EXPECT_EQ(BarsDrawn(text, 60), 6);
  }
}

TEST_F(StaticsTest, RevealDrawsShownCharactersAndFadesTheNextOnes) {
  spots_test::GlyphFont glyphs(spots_test::FixedWidthSpec(4, 8, 10, 0));
  StaticText text;
  text.set_font(glyphs.font.get());
  text.set_color(Kovra::Color(255, 255, 255));
  text.set_dimensions(Dimensions2<int>(120, 20));
  text.set_text(L"abcdefgh");
  // No reveal yet: everything shows, though nothing counts as revealed.
  EXPECT_EQ(text.revealed_count(), 0);
  EXPECT_EQ(BarsDrawn(text), 8);

  text.start_reveal(2, 0.5f);
  EXPECT_EQ(BarsDrawn(text), 0);  // nothing shown, the next two at alpha 0
  EXPECT_FALSE(text.is_revealed());
  // 1.2 / 0.5 is 2.4 periods, so two steps of 2 characters are complete and the third is at 0.4.
  text.advance_reveal(1.2f);
  EXPECT_EQ(text.revealed_count(), 4);
  // Four shown in full, two fading at 0.4 of the colour's alpha.
  control_test::Canvas canvas(120, 20, kBlack);
  text.draw_at(canvas.g(), 0, 0);
  // Column 13 lies in the fourth character, 17 in the fifth and 25 in the seventh: the last one
  // shown, the first one fading and the first one still hidden.
  EXPECT_EQ(canvas.at(13, 5), kWhite);
  // 0.4 of 255 is 102. The bounds leave room for blending but exclude both a hidden and a full
  // character.
  const uint32_t fading = canvas.at(17, 5) >> 16 & 0xFF;
  EXPECT_GT(fading, 80u);
  EXPECT_LT(fading, 125u);
  EXPECT_EQ(canvas.at(25, 5), kBlack);

  // The time adds up to 2.2, or 4.4 periods. Four steps of 2 characters reach the 8 characters of
  // the text.
  text.advance_reveal(1.0f);
  EXPECT_EQ(text.revealed_count(), 8);
  EXPECT_TRUE(text.is_revealed());

  // A new text starts over; so does restart_reveal.
  text.set_text(L"xyz");
  EXPECT_EQ(text.revealed_count(), 0);
  // 0.6 is just over one period and gives one step. Had the 2.2 from the old text been kept, all
  // of the new text would show at once.
  text.advance_reveal(0.6f);
  EXPECT_EQ(text.revealed_count(), 2);
  text.restart_reveal();
  EXPECT_EQ(text.revealed_count(), 0);

  // Period 0 disables and leaves the spot alone: the next text shows whole.
  text.start_reveal(1, 0.0f);
  text.advance_reveal(5.0f);
  EXPECT_EQ(text.revealed_count(), 0);
  text.set_text(L"pqrstu");
  EXPECT_EQ(BarsDrawn(text), 6);
}

// ---- StaticFillRect ------------------------------------------------------------------

TEST_F(StaticsTest, AFillRectFillsItsRectangleEvenOutsideTheControl) {
  // The parent is declared first, so it is destroyed after the fill that is attached to it.
  Control parent;
  StaticFillRect fill(parent);
  EXPECT_EQ(fill.dimensions(), Dimensions2<int>(0, 0));
  struct Case {
    Kovra::Rect rect;
    Kovra::Rect covered;  // on a 40 x 40 canvas with the control at (10, 10)
  };
  // The covered area is the rectangle moved by the control's (10, 10) and then cut to the canvas:
  // (-5, -8) lands at (5, 2). In the last row the right edge is the smallest int plus the largest
  // plus 10, which is 9, so 9 pixels stay visible. Such sums do not fit an int at every step.
  const Case cases[] = {
      {{0, 0, 5, 6}, {10, 10, 5, 6}},
      {{-5, -8, 20, 10}, {5, 2, 20, 10}},
      {{20, 20, 100, 100}, {30, 30, 10, 10}},
      {{-1000, -1000, 5, 5}, {}},
      {{0, 0, -5, 4}, {}},
      {{std::numeric_limits<int>::max() - 1, 0, std::numeric_limits<int>::max(), 5}, {}},
      {{std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
        std::numeric_limits<int>::max(), std::numeric_limits<int>::max()},
       {0, 0, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height);
    fill.set_fill_rect(c.rect);
    // The rectangle is reported as given, even with a width of -5, while the control's own size is
    // held to at least 0.
    EXPECT_EQ(fill.fill_rect_dimensions(), Dimensions2<int>(c.rect.width, c.rect.height));
    EXPECT_EQ(fill.dimensions(),
              Dimensions2<int>(std::max(c.rect.width, 0), std::max(c.rect.height, 0)));
    control_test::Canvas canvas(40, 40, kWhite);
    // A clip set by whoever draws does not hold the fill in.
    canvas.g().SetClipRect(10, 10, 1, 1);
    // The draw mode is left set by the caller as well, and the fill still has to come out as plain
    // black over the white canvas.
    canvas.g().SetDrawMode(1);
    fill.draw_at(canvas.g(), 10, 10);
    EXPECT_EQ(canvas.changed(kWhite), c.covered);
    if (c.covered.width > 0) {
      // No colour has been set up to this point, so this also fixes the default fill colour as
      // opaque black.
      EXPECT_EQ(canvas.at(c.covered.x, c.covered.y), kBlack);
    }
  }

  fill.set_fill_rect(Kovra::Rect(0, 0, 4, 4));
  fill.set_fill_color(Kovra::Color(0, 0, 255, 255));
  control_test::Canvas blue(4, 4, kWhite);
  fill.draw_at(blue.g(), 0, 0);
  EXPECT_EQ(blue.at(3, 3), kBlue);
  // A fill with alpha 0 leaves the canvas as it was, whatever its other components hold.
  fill.set_fill_color(Kovra::Color(0, 0, 255, 0));
  control_test::Canvas none(4, 4, kWhite);
  fill.draw_at(none.g(), 0, 0);
  EXPECT_EQ(none.changed(kWhite), Kovra::Rect());
}

TEST_F(StaticsTest, TheScreenDimmerIsAFillOverTheScreen) {
  halvo::mobrin::ScreenSystem system(app->widgetManager, manager.get());
  halvo::mobrin::BasicScreen screen(&system, "");
  // The screen hands out its dimmer as a base type. The cast gives null for another type, and the
  // assertion then ends the test before the pointer is used.
  auto* dimmer = dynamic_cast<StaticFillRect*>(&screen.dimmer());
  ASSERT_NE(dimmer, nullptr);
  EXPECT_EQ(dimmer->fill_rect_dimensions(), Dimensions2<int>(1024, 768));
  EXPECT_EQ(dimmer->dimensions(), Dimensions2<int>(1024, 768));

  // A transparent screen lets the mouse through its dimmer.
  Kovra::WidgetManager& widgets = *app->widgetManager;
  dimmer->set_visible(true);
  // The dimmer is added by hand and is the only widget in the manager, so a hit that passes
  // through it finds null.
  widgets.AddWidget(&dimmer->widget());
  EXPECT_EQ(widgets.GetWidgetAt(700, 500, nullptr, nullptr), &dimmer->widget());
  screen.set_mouse_transparent(true);
  EXPECT_EQ(widgets.GetWidgetAt(700, 500, nullptr, nullptr), nullptr);
  screen.set_mouse_transparent(false);
  EXPECT_EQ(widgets.GetWidgetAt(700, 500, nullptr, nullptr), &dimmer->widget());
  // The dimmer belongs to the screen, which is destroyed at the end of the test. The manager must
  // not keep its widget beyond that.
  widgets.RemoveWidget(&dimmer->widget());
}

// ---- Bad skin values -----------------------------------------------------------------

TEST_F(StaticsTest, StaticsFromBrokenSkinValuesStayWithinBounds) {
  WriteImage("data/images/a.tga", 4, 4, kRed, kRed);
  halvo::mobrin::set_skin_texts_file("texts.xml");
  Write("texts.xml", "<root><t0>Some text here</t0><t1>x</t1><t2>y</t2><t3>z</t3></root>");
  struct Case {
    const char* dimensions;
    const char* position;
    Dimensions2<int> size;
  };
  // Negative sizes become 0 and huge ones are kept. A text that cannot be read gives 0 x 0, and so
  // does a single number: "3" does not become 3 x 0.
  const Case cases[] = {
      {"-5; -7", "0; 0", {0, 0}},
      {"2000000000; 2000000000", "0; 0", {2000000000, 2000000000}},
      {"abc", "-2000000000; 2000000000", {0, 0}},
      {"3", "5; 5", {0, 0}},
      {"8; 6", "-2147483648; -2147483648", {8, 6}},
  };
  std::string values = "<root>";
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string attributes = std::string(" dimensions=\"") + cases[i].dimensions +
                                   "\" position=\"" + cases[i].position + "\"";
    // Row i gets two nodes, i0 and t0 for the first, so that the image and the text are tested
    // with the same attributes. The colour on the text node is broken as well and must not stop
    // the control from being built.
    values += "<i" + std::to_string(i) + " path=\"images/a.tga\"" + attributes + "/>";
    values += "<t" + std::to_string(i) + attributes + " color=\"999; -4; x\"/>";
  }
  MakeSkins(values + "</root>", "<root/>");
  spots_test::GlyphFont glyphs(spots_test::FixedWidthSpec(4, 8, 10, 0));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.dimensions);
    StaticImage image("root/i" + std::to_string(i));
    StaticText text("root/t" + std::to_string(i));
    // The font is set by hand because the skin names none, and without a font the draws below
    // would have no characters to work on.
    text.set_font(glyphs.font.get());
    EXPECT_EQ(image.dimensions(), c.size);
    EXPECT_EQ(text.dimensions(), c.size);
    // The pixels are not compared here. The second draw adds an offset of 2000000000 to a size
    // that can be just as large, and their sum of 4000000000 is beyond an int.
    for (Control* control : {static_cast<Control*>(&image), static_cast<Control*>(&text)}) {
      control_test::Canvas canvas(16, 16, kBlack);
      control->draw_at(canvas.g(), 0, 0);
      control->draw_at(canvas.g(), -2000000000, 2000000000);
    }
    // The largest float divided by 1e-30 is beyond the range of a float, and each step adds the
    // largest int of characters. The count has to stop at its upper limit instead of wrapping to a
    // negative value.
    text.start_reveal(std::numeric_limits<int>::max(), 1e-30f);
    text.advance_reveal(std::numeric_limits<float>::max());
    EXPECT_TRUE(text.is_revealed());
    text.fit_to_text();
  }
}

// ---- Mouse transparency --------------------------------------------------------------

TEST_F(StaticsTest, AMouseTransparentStaticLetsTheMouseReachWhatLiesBelow) {
  Kovra::WidgetManager& widgets = *app->widgetManager;
  Control below;
  below.set_dimensions(Dimensions2<int>(50, 50));
  StaticFillRect cover(below);
  cover.set_fill_rect(Kovra::Rect(0, 0, 50, 50));
  StaticText label(cover);
  label.set_dimensions(Dimensions2<int>(20, 20));
  // Only the outermost control is added to the manager. The cover and the label are reached
  // through it as child and grandchild.
  widgets.AddWidget(&below.widget());

  struct Step {
    bool transparent;
    Kovra::Widget* expected;
  };
  // Transparency on the cover takes the label inside it out of the hit test too, although the
  // label has no such setting of its own. The third row shows that turning it off restores both.
  const Step steps[] = {
      {false, &label.widget()},
      {true, &below.widget()},
      {false, &label.widget()},
  };
  for (const Step& step : steps) {
    cover.set_mouse_transparent(step.transparent);
    EXPECT_EQ(widgets.GetWidgetAt(5, 5, nullptr, nullptr), step.expected) << step.transparent;
    // Outside the label the cover itself, or what lies below it.
    EXPECT_EQ(widgets.GetWidgetAt(30, 30, nullptr, nullptr),
              step.transparent ? &below.widget() : &cover.widget());
  }

  // A click goes where the hit test says.
  cover.set_mouse_transparent(true);
  widgets.MouseMove(5, 5);
  widgets.MouseDown(5, 5, 1);
  // The press is checked as well as the hit test, because clicks have to skip the cover and the
  // label in the same way.
  EXPECT_EQ(widgets.lastDownWidget, &below.widget());
  widgets.MouseUp(5, 5, 1);
  // The manager would otherwise keep a pointer to a control that is destroyed at the end of the
  // test.
  widgets.RemoveWidget(&below.widget());
}

}  // namespace
