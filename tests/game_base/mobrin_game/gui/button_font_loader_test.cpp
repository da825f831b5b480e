// The styled buttons' font loader over a real catalogue: a descriptor font
// written into the game's fonts folder, scanned and loaded, then handed to a
// button by name.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/mobrin/gui/control_test_support.h"
#include "framework/fonts/ImageFont.h"
#include "framework/imagelib/image_files_support.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/buttons/StringPushButtonProp.h"
#include "halvo/mobrin_game/gui/GameResourcesLoaders.h"
#include "halvo/mobrin_game/resources/GameResources.h"

namespace {

using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::mobrin_game::GameResources;
using halvo::mobrin_game::gui::GameResourcesButtonFontLoader;
using halvo::mobrin_game::gui::StringPushButtonProp;

constexpr const char* kStyle = "root/gui/button_styles/menu";
constexpr const char* kButton = "root/gui/main_menu/play";

// Two glyphs, each 10 x 30, over a white atlas.
const char* const kDescriptor =
    "SetDefaultPointSize 30;\n"
    "CreateLayer Main;\n"
    "LayerSetImage Main '_menu.tga';\n"
    "LayerSetPointSize Main 30;\n"
    "LayerSetAscent Main 30;\n"
    "LayerSetImageMap Main ('A' 'B') ((0 0 10 30) (10 0 10 30));\n"
    "LayerSetCharWidths Main ('A' 'B') (10 10);\n";

class ButtonFontLoaderTest : public control_test::SkinFixture {
 protected:
  ButtonFontLoaderTest() {
    // The atlas is 20 x 30, just wide enough for the two glyph cells side by side. Both files must
    // be on disk before the scan, and the scan comes before the load.
    WriteImage("data/fonts/_menu.tga", 20, 30, 0xFFFFFFFFu, 0xFFFFFFFFu);
    Write("data/fonts/menu.txt", kDescriptor);
    resources->scan();
    resources->load_all();
  }

  std::shared_ptr<GameResources> resources =
      std::make_shared<GameResources>("data", "data_en", "fonts", "gui", "sounds");
};

TEST_F(ButtonFontLoaderTest, GivesTheCatalogueFontsByNameUntilTheCatalogueIsGone) {
  GameResourcesButtonFontLoader loader(resources);
  // The font comes from menu.txt, yet "Menu" finds the same one as "menu": the case of the name
  // does not matter.
  Kovra::Font* font = loader.load_font("Menu");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font, resources->font("menu").get());
  EXPECT_EQ(loader.load_font("none"), nullptr);
  // The loader does not keep the catalogue alive. Once the fixture lets go, a name that worked
  // before gives null, and the earlier font pointer must not be used.
  resources.reset();
  EXPECT_EQ(loader.load_font("menu"), nullptr);
}

TEST_F(ButtonFontLoaderTest, AButtonTakesItsStyleFontFromTheCatalogue) {
  Write("texts.xml", "<root><play>ABAB</play></root>");
  // The texts file is a global setting, so it is saved here and put back at the end for the tests
  // that follow.
  const std::string texts_file = halvo::mobrin::skin_texts_file();
  halvo::mobrin::set_skin_texts_file("texts.xml");
  MakeSkins("<root/>", "<root/>");
  SetLangProperty(kStyle, "normal_font", "menu");
  SetProperty(true, kButton, "position", "100; 200");
  SetProperty(true, kButton, "dimensions", "300; 60");
  SetProperty(true, kButton, "text_key", "root/play");
  // The root is declared outside the block, so the button is destroyed before its parent.
  halvo::mobrin::Control root;
  {
    StringPushButtonProp play(root, kButton, kStyle, halvo::mobrin::common_property_manager_id);
    play.set_font_loader(std::make_shared<GameResourcesButtonFontLoader>(resources));
    // Four glyphs of 10 pixels make the text 40 x 30. The button takes that size and is centred in
    // its 300 x 60 area: x is 100 + (300 - 40) / 2 = 230, y is 200 + (60 - 30) / 2 = 215.
    EXPECT_EQ(play.button().dimensions(), Dimensions2<int>(40, 30));
    EXPECT_EQ(play.button().position(), Point2<int>(230, 215));
  }
  halvo::mobrin::set_skin_texts_file(texts_file);
}

}  // namespace
