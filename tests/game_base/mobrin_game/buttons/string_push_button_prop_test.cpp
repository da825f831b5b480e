// The styled text button: its style and its own layout read from the real
// layout managers and changed there as the property window changes them,
// its caption from the skin's texts, its labels checked in their pixels.
#include "halvo/mobrin_game/buttons/StringPushButtonProp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/mobrin/gui/control_test_support.h"
#include "engine/mobrin/spots/spots_test_support.h"
#include "framework/base/Color.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace string_push_button_prop_test {

namespace {

using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::mobrin::Control;
using halvo::mobrin::StringPushButton;
using halvo::mobrin_game::gui::StringPushButtonProp;
using spots_test::Canvas;
using spots_test::FixedWidthSpec;
using spots_test::GlyphFont;

constexpr const char* kCommon = halvo::mobrin::common_property_manager_id;
constexpr const char* kMenuStyle = "root/gui/button_styles/menu";
constexpr const char* kOtherStyle = "root/gui/button_styles/other";
constexpr const char* kPlay = "root/gui/main_menu/play";
constexpr const char* kQuit = "root/gui/main_menu/quit";

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

const char* const kTexts =
    "<root>\n"
    "  <play>Twelve chars</play>\n"
    "  <quit>Quit!!</quit>\n"
    "</root>\n";

// Fonts by name; every name asked is recorded.
class RecordingLoader : public StringPushButtonProp::FontLoader {
 public:
  Kovra::Font* load_font(const std::string& name) override {
    asked.push_back(name);
    const auto found = fonts.find(name);
    return found == fonts.end() ? nullptr : found->second->font.get();
  }
  std::map<std::string, std::unique_ptr<GlyphFont>> fonts;
  std::vector<std::string> asked;
};

// Labels are drawn through the font's colour multiply, which may round a
// channel by a step or two.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xFFu);
    const int e = static_cast<int>((expected >> shift) & 0xFFu);
    if (a - e > 2 || e - a > 2)
      return ::testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
  }
  return ::testing::AssertionSuccess();
}

// The colour of the label's first glyph bar.
uint32_t LabelColour(Kovra::MemoryImage* label) {
  if (label == nullptr) return 0;
  Canvas canvas(label->GetWidth(), label->GetHeight());
  canvas.g().DrawImage(label, 0, 0);
  return canvas.at(1, 1);
}

class StringPushButtonPropTest : public control_test::SkinFixture {
 protected:
  StringPushButtonPropTest() : texts_file_(halvo::mobrin::skin_texts_file()) {
    Write("texts.xml", kTexts);
    halvo::mobrin::set_skin_texts_file("texts.xml");
    MakeSkins("<root/>", "<root/>");
    // "glyphs": 10 pixels a character, 30 high, bars filling the cell.
    loader->fonts["glyphs"] = std::make_unique<GlyphFont>(FixedWidthSpec(10, 30, 30, 0));
    loader->fonts["narrow"] = std::make_unique<GlyphFont>(FixedWidthSpec(5, 20, 20, 0));
    loader->fonts["wide"] = std::make_unique<GlyphFont>(FixedWidthSpec(20, 30, 30, 0));
  }
  ~StringPushButtonPropTest() override { halvo::mobrin::set_skin_texts_file(texts_file_); }

  // A button whose own set (common manager) gives the rectangle and key.
  std::unique_ptr<StringPushButtonProp> Make(const std::string& path,
                                             const std::string& style = kMenuStyle) {
    return std::make_unique<StringPushButtonProp>(root, path, style, kCommon);
  }
  static void PlaceButton(const std::string& path, const std::string& key) {
    SetProperty(true, path, "position", "100; 200");
    SetProperty(true, path, "dimensions", "300; 60");
    SetProperty(true, path, "text_key", key);
  }
  static std::string LangValue(const std::string& path, const std::string& name) {
    const halvo::properties::Property* property = LangProperty(path, name);
    return property == nullptr ? "<none>" : property->value();
  }

  Control root;
  std::shared_ptr<RecordingLoader> loader = std::make_shared<RecordingLoader>();

 private:
  std::string texts_file_;
};

TEST_F(StringPushButtonPropTest, TheButtonStaysCentredInItsFrameAsCaptionAndFrameChange) {
  SetLangProperty(kMenuStyle, "normal_font", "glyphs");
  PlaceButton(kPlay, "root/play");
  const auto play = Make(kPlay);
  play->set_font_loader(loader);
  EXPECT_EQ(play->button().label(), L"Twelve chars");
  EXPECT_EQ(play->frame().position(), Point2<int>(100, 200));
  EXPECT_EQ(play->frame().dimensions(), Dimensions2<int>(300, 60));
  EXPECT_EQ(play->button().dimensions(), Dimensions2<int>(120, 30));
  EXPECT_EQ(play->button().position(), Point2<int>(190, 215));
  EXPECT_EQ(play->button().parent(), &root);
  EXPECT_EQ(play->frame().parent(), &root);

  // Each change made in the button's own set, as the property window makes it.
  struct Step {
    const char* name;
    const char* value;
    std::wstring label;
    Dimensions2<int> size;
    Point2<int> at;
  };
  const std::vector<Step> steps = {
      {"text_key", "root/quit", L"Quit!!", {60, 30}, {220, 215}},
      // A key without text shows the key itself.
      {"text_key", "no/such", L"no/such", {70, 30}, {215, 215}},
      {"position", "0; 0", L"no/such", {70, 30}, {115, 15}},
      // Halves are whole pixels: 5.5 becomes 5.
      {"dimensions", "81; 41", L"no/such", {70, 30}, {5, 5}},
      {"position", "40; 50", L"no/such", {70, 30}, {45, 55}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.name) + " = " + step.value);
    SetProperty(true, kPlay, step.name, step.value);
    EXPECT_EQ(play->button().label(), step.label);
    EXPECT_EQ(play->button().dimensions(), step.size);
    EXPECT_EQ(play->button().position(), step.at);
  }
  EXPECT_EQ(play->frame().position(), Point2<int>(40, 50));
  EXPECT_EQ(play->frame().dimensions(), Dimensions2<int>(81, 41));
}

TEST_F(StringPushButtonPropTest, ButtonsSharingAStyleChangeTogether) {
  SetLangProperty(kMenuStyle, "normal_font", "glyphs");
  SetLangProperty(kMenuStyle, "normal_color", "255; 0; 0");
  SetLangProperty(kMenuStyle, "active_color", "0; 255; 0");
  PlaceButton(kPlay, "root/play");
  PlaceButton(kQuit, "root/quit");
  const auto play = Make(kPlay);
  const auto quit = Make(kQuit);
  play->set_font_loader(loader);
  quit->set_font_loader(loader);
  for (const auto* prop : {play.get(), quit.get()}) {
    EXPECT_TRUE(Near(LabelColour(prop->button().normal_image()), kRed));
    EXPECT_TRUE(Near(LabelColour(prop->button().active_image()), kGreen));
    // A colour the style lacks is white, and the style gains it.
    EXPECT_TRUE(Near(LabelColour(prop->button().disabled_image()), kWhite));
  }
  EXPECT_NE(LangValue(kMenuStyle, "disabled_color"), "<none>");

  SetLangProperty(kMenuStyle, "active_color", "0; 0; 255");
  for (const auto* prop : {play.get(), quit.get()}) {
    SCOPED_TRACE(prop == play.get() ? "play" : "quit");
    EXPECT_TRUE(Near(LabelColour(prop->button().active_image()), kBlue));
    EXPECT_TRUE(Near(LabelColour(prop->button().normal_image()), kRed));
  }
}

TEST_F(StringPushButtonPropTest, ThePressScaleDefaultsTo095AndIsAddedToTheStyle) {
  struct Case {
    const char* stored;  // null: the style lacks it
    const char* afterwards;
    float scale;
  };
  for (const Case& c : {Case{nullptr, "0.95", 0.95f}, Case{"0.5", "0.5", 0.5f}}) {
    SCOPED_TRACE(c.afterwards);
    const std::string style = std::string(kMenuStyle) + (c.stored ? "_set" : "_unset");
    SetLangProperty(style, "normal_font", "glyphs");
    if (c.stored != nullptr) SetLangProperty(style, "on_select_scale", c.stored);
    const auto play = Make(std::string(kPlay) + (c.stored ? "_set" : "_unset"), style);
    EXPECT_FLOAT_EQ(play->button().select_scale(), c.scale);
    EXPECT_EQ(LangValue(style, "on_select_scale"), c.afterwards);
  }
}

TEST_F(StringPushButtonPropTest, TheStyleIsChosenOnceAtConstruction) {
  SetLangProperty(kMenuStyle, "normal_font", "glyphs");
  SetLangProperty(kMenuStyle, "active_color", "255; 0; 0");
  SetLangProperty(kOtherStyle, "normal_font", "glyphs");
  SetLangProperty(kOtherStyle, "active_color", "0; 255; 0");
  PlaceButton(kPlay, "root/play");
  PlaceButton(kQuit, "root/quit");
  // The button's own language set names another style than the default.
  SetLangProperty(kQuit, "button_style", kOtherStyle);
  const auto play = Make(kPlay);
  const auto quit = Make(kQuit);
  play->set_font_loader(loader);
  quit->set_font_loader(loader);
  // The default is stored in the own set of the language manager.
  EXPECT_EQ(LangValue(kPlay, "button_style"), kMenuStyle);
  EXPECT_TRUE(Near(LabelColour(play->button().active_image()), kRed));
  EXPECT_TRUE(Near(LabelColour(quit->button().active_image()), kGreen));

  // Pointing the button at the menu style later moves it nowhere.
  SetLangProperty(kQuit, "button_style", kMenuStyle);
  SetLangProperty(kMenuStyle, "active_color", "0; 0; 255");
  EXPECT_TRUE(Near(LabelColour(play->button().active_image()), kBlue));
  EXPECT_TRUE(Near(LabelColour(quit->button().active_image()), kGreen));
  // It still follows the style it was built with.
  SetLangProperty(kOtherStyle, "active_color", "255; 255; 255");
  EXPECT_TRUE(Near(LabelColour(quit->button().active_image()), kWhite));
}

TEST_F(StringPushButtonPropTest, AMissingStyleKeepsTheEngineDefaultsButTheOwnLayoutApplies) {
  const std::string missing = "root/gui/button_styles/none";
  PlaceButton(kPlay, "root/play");
  const auto play = Make(kPlay, missing);
  play->set_font_loader(loader);
  // No style value is read, so the missing set is not made either.
  EXPECT_EQ(halvo::mobrin::lang_property_manager()->find_properties(missing), nullptr);
  EXPECT_EQ(play->button().label(), L"Twelve chars");
  EXPECT_EQ(play->frame().position(), Point2<int>(100, 200));
  EXPECT_EQ(play->frame().dimensions(), Dimensions2<int>(300, 60));
  // No font: the engine button has no size yet.
  EXPECT_EQ(play->button().normal_image(), nullptr);
  EXPECT_EQ(play->button().position(), Point2<int>(250, 230));

  // Given a font, it draws as a plain engine button does.
  play->set_normal_font("glyphs");
  EXPECT_EQ(play->button().position(), Point2<int>(190, 215));
  StringPushButton plain(root);
  plain.set_label(L"Twelve chars");
  plain.set_normal_font(loader->fonts["glyphs"]->font.get());
  EXPECT_FLOAT_EQ(play->button().select_scale(), plain.select_scale());
  EXPECT_EQ(LabelColour(play->button().normal_image()), LabelColour(plain.normal_image()));
  EXPECT_EQ(LabelColour(play->button().active_image()), LabelColour(plain.active_image()));
  EXPECT_EQ(LabelColour(play->button().disabled_image()), LabelColour(plain.disabled_image()));
}

TEST_F(StringPushButtonPropTest, FontsNamedBeforeTheLoaderLoadWhenItComes) {
  SetLangProperty(kMenuStyle, "normal_font", "glyphs");
  SetLangProperty(kMenuStyle, "active_font", "wide");
  SetLangProperty(kMenuStyle, "disabled_font", "narrow");
  PlaceButton(kPlay, "root/play");
  const auto play = Make(kPlay);
  EXPECT_EQ(play->button().normal_image(), nullptr);

  play->set_font_loader(loader);
  EXPECT_EQ(loader->asked, (std::vector<std::string>{"glyphs", "wide", "narrow"}));
  EXPECT_EQ(play->button().dimensions(), Dimensions2<int>(120, 30));
  EXPECT_EQ(play->button().position(), Point2<int>(190, 215));
  // The wide font draws 19-pixel bars into the label of the normal size.
  Canvas active(120, 30);
  active.g().DrawImage(play->button().active_image(), 0, 0);
  EXPECT_NE(active.at(15, 1), 0xFF000000u);
  Canvas normal(120, 30);
  normal.g().DrawImage(play->button().normal_image(), 0, 0);
  EXPECT_EQ(normal.at(9, 1), 0xFF000000u);

  // A later change of the normal font resizes and centres the button again.
  loader->asked.clear();
  SetLangProperty(kMenuStyle, "normal_font", "narrow");
  EXPECT_EQ(loader->asked, std::vector<std::string>{"narrow"});
  EXPECT_EQ(play->button().dimensions(), Dimensions2<int>(60, 20));
  EXPECT_EQ(play->button().position(), Point2<int>(220, 220));
}

}  // namespace

}  // namespace string_push_button_prop_test
