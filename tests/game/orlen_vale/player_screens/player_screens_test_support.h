#pragma once
// What the player screen tests share: a headless 1024 x 768 game
// application in a private folder with the real layout managers and skins,
// the game's screen system with its session (players in the profiles
// folder below a temporary product folder), a catalogue with a button font
// and a picture, and input sent the way the engine's window procedure hands
// it on: to the framework's widgets (the focused edit box) and to the
// screen system's event queue.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/mobrin/gui/control_test_support.h"
#include "engine/mobrin/skin/skin_test_support.h"
#include "framework/imagelib/ImageLib.h"
#include "framework/imagelib/image_files_support.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/controls/Buttons.h"
#include "halvo/mobrin/gui/BasicScreen.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/app/App.h"
#include "halvo/mobrin_game/app/GameScreenSystem.h"
#include "halvo/mobrin_game/buttons/StringPushButtonProp.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/mobrin_game/users/UserManager.h"
#include "halvo/orlen_vale/app/OrlenValeApp.h"
#include "halvo/orlen_vale/app/OrlenValeScreenSystem.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "platform/win_codes.h"

namespace player_screens_test {

namespace gui = halvo::mobrin_game::gui;
using halvo::orlen_vale::OrlenValeGameSession;

// Two glyphs, each 10 x 30, over a white atlas: captions "AB" are 20 x 30.
inline const char* const kFontDescriptor =
    "SetDefaultPointSize 30;\n"
    "CreateLayer Main;\n"
    "LayerSetImage Main '_menu.tga';\n"
    "LayerSetPointSize Main 30;\n"
    "LayerSetAscent Main 30;\n"
    "LayerSetImageMap Main ('A' 'B') ((0 0 10 30) (10 0 10 30));\n"
    "LayerSetCharWidths Main ('A' 'B') (10 10);\n";

// AppT: the game application or a test's subclass of it (one that records
// what the screens ask of the application).
template <class AppT>
class PlayerScreensFixtureOf : public ::testing::Test, public skin_test::SkinEnvironment<AppT> {
 protected:
  using Environment = skin_test::SkinEnvironment<AppT>;
  using Environment::app;
  using Environment::env;
  using Environment::manager;
  using Environment::registry;
  using Environment::SetProperty;
  using Environment::Write;

  PlayerScreensFixtureOf() : texts_file_(halvo::mobrin::skin_texts_file()) {
    // The application installs a registry of its own: the test's managers
    // (never saving) take its place.
    halvo::mobrin::set_property_manager_registry(registry.get());
    halvo::mobrin::set_resource_delay_load(true);
    halvo::mobrin::set_screen_dimensions(1024, 768);
    Write("texts.xml", "<root><ab>AB</ab></root>");
    halvo::mobrin::set_skin_texts_file("texts.xml");
    Write("values.xml", "<root/>");
    Write("common.xml", "<root/>");
    halvo::mobrin::set_skin_values_file("values.xml");
    halvo::mobrin::set_common_skin_values_file("common.xml");
    halvo::mobrin::create_skin(manager.get());
    halvo::mobrin::create_common_skin(manager.get());
    app->width = 1024;
    app->height = 768;
    EXPECT_TRUE(halvo::mobrin::set_path_postfix("Halvo77/PlayerScreens/pellbrook"));
    halvo::orlen_vale::reset_path_caches_for_tests();

    // The catalogue: the buttons' font and a 300 x 200 picture.
    WriteTga("data/fonts/_menu.tga", 20, 30);
    Write("data/fonts/menu.txt", kFontDescriptor);
    WritePng("data/gui/backdrop.png", 300, 200);
    for (const char* style :
         {"root/gui/button_styles/menu", "root/gui/button_styles/select_player"})
      for (const char* font : {"normal_font", "active_font", "disabled_font"})
        SetProperty(false, style, font, "menu");

    resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                    "gui", "sounds");
    resources->scan();
    resources->load_all();
    Restart();
  }
  // A new screen system and session: the players are read again.
  void Restart() {
    system.reset();
    system = std::make_unique<halvo::orlen_vale::OrlenValeScreenSystem>(*app);
    system->init();
    system->session()->set_game_resources(resources);
  }
  ~PlayerScreensFixtureOf() override {
    system.reset();
    resources.reset();
    halvo::mobrin::set_skin_texts_file(texts_file_);
    halvo::mobrin::set_screen_dimensions(0, 0);
    halvo::orlen_vale::reset_path_caches_for_tests();
  }

  void WriteTga(const std::string& name, int width, int height) const {
    image_files::Tga tga;
    tga.width = width;
    tga.height = height;
    tga.pixels.assign(static_cast<size_t>(width) * height, 0xFFFFFFFFu);
    Write(name, image_files::TgaBytes(tga));
  }

  // An opaque white picture (the catalogue reads PNG, JPEG and GIF).
  void WritePng(const std::string& name, int width, int height) const {
    Write(name, "");
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFFFFFFFFu);
    const std::unique_ptr<ImageLib::Image> image =
        ImageLib::Image::Borrow(pixels.data(), width, height);
    ASSERT_TRUE(ImageLib::WritePNGImage(env.root() + "/" + name, *image));
  }

  // Places the button's frame and gives it the caption "AB".
  static void PlaceButton(const std::string& path, int x, int y) {
    SetProperty(true, path, "position", std::to_string(x) + "; " + std::to_string(y));
    SetProperty(true, path, "dimensions", "100; 40");
    SetProperty(true, path, "text_key", "root/ab");
  }

  // A layout property's text; "<none>" when missing.
  static std::string Value(bool common, const std::string& path, const std::string& name) {
    halvo::properties::Properties* set =
        halvo::mobrin::property_manager(common)->find_properties(path);
    const halvo::properties::Property* property = set == nullptr ? nullptr : set->find(name);
    return property == nullptr ? "<none>" : property->value();
  }

  OrlenValeGameSession& Session() const {
    return static_cast<OrlenValeGameSession&>(*system->session());
  }
  halvo::mobrin_game::UserManager& Users() const { return Session().user_manager(); }
  // A player with its file, as the new player screen leaves one.
  void AddPlayer(const std::wstring& name) const { Users().save_user(Users().create_user(name)); }

  void Step(int count = 1) {
    for (int i = 0; i < count; ++i) system->calculate();
  }
  // Pushes the screen modally and steps past its fade.
  void Open(halvo::mobrin::BasicScreen& screen) {
    system->push_modal_screen(&screen);
    Settle();
  }
  void Settle() { Step(60); }

  void Send(uint32_t message, uintptr_t wparam, int x, int y) {
    const intptr_t at = static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) |
                                              static_cast<uint32_t>(x & 0xFFFF));
    system->handle_message(message, wparam, at);
  }
  void MoveTo(const halvo::math::Point2<int>& at) {
    Send(platform::win::WM_MOUSEMOVE, 0, at.x, at.y);
    Step();
  }
  void Click(const halvo::math::Point2<int>& at) {
    Send(platform::win::WM_MOUSEMOVE, 0, at.x, at.y);
    Send(platform::win::WM_LBUTTONDOWN, 1, at.x, at.y);
    Send(platform::win::WM_LBUTTONUP, 0, at.x, at.y);
    Step();
  }
  void DoubleClick(const halvo::math::Point2<int>& at) {
    Send(platform::win::WM_MOUSEMOVE, 0, at.x, at.y);
    Send(platform::win::WM_LBUTTONDOWN, 1, at.x, at.y);
    Send(platform::win::WM_LBUTTONUP, 0, at.x, at.y);
    Send(platform::win::WM_LBUTTONDBLCLK, 1, at.x, at.y);
    Send(platform::win::WM_LBUTTONUP, 0, at.x, at.y);
    Step();
  }
  // The middle of the button, on the screen.
  static halvo::math::Point2<int> Centre(const halvo::mobrin::Control& control) {
    const halvo::math::Point2<int> at = control.absolute_position();
    const halvo::math::Dimensions2<int> size = control.dimensions();
    return {at.x + size.width / 2, at.y + size.height / 2};
  }
  void Press(gui::StringPushButtonProp& button) { Click(Centre(button.button())); }
  // A key pressed and let go: to the focused widget and to the screens.
  void Key(int key) {
    app->widgetManager->KeyDown(key);
    system->handle_message(platform::win::WM_KEYDOWN, static_cast<uintptr_t>(key), 0);
    app->widgetManager->KeyUp(key);
    system->handle_message(platform::win::WM_KEYUP, static_cast<uintptr_t>(key), 0);
    Step();
  }
  void Type(const std::wstring& text) {
    for (const wchar_t c : text) {
      app->widgetManager->KeyChar(c);
      system->handle_message(platform::win::WM_CHAR, static_cast<uintptr_t>(c), 0);
    }
    Step();
  }

  std::unique_ptr<halvo::orlen_vale::OrlenValeScreenSystem> system;
  std::shared_ptr<halvo::mobrin_game::GameResources> resources;

 private:
  std::string texts_file_;
};

using PlayerScreensFixture = PlayerScreensFixtureOf<halvo::orlen_vale::OrlenValeApp>;

}  // namespace player_screens_test
