#pragma once
// What the close-up tests share: the scene "room" as the current scene of
// an OrlenValeGame attached to a session, with its level, its resources
// table from generated pictures, the game's resources (close button
// pictures, a frame picture, a font) and a recorder of the actions the
// close-ups post.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/imagelib/ImageLib.h"
#include "game/orlen_vale/scene_objects/scene_objects_test_support.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/SceneResourcesObject.h"
#include "halvo/orlen_vale/zoom/ZoomedContentFactory.h"

namespace zoom_test {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;
using scene_objects_test::Picture;

// A font "menu" of the two letters 'A' and 'B' on a 20 x 30 strip.
inline const char* const kFontDescriptor =
    "SetDefaultPointSize 30;\n"
    "CreateLayer Main;\n"
    "LayerSetImage Main '_menu.tga';\n"
    "LayerSetPointSize Main 30;\n"
    "LayerSetAscent Main 30;\n"
    "LayerSetImageMap Main ('A' 'B') ((0 0 10 30) (10 0 10 30));\n"
    "LayerSetCharWidths Main ('A' 'B') (10 10);\n";

class ZoomFixture : public scene_objects_test::SceneObjectsFixture {
 protected:
  ZoomFixture() : texts_file_(halvo::mobrin::skin_texts_file()) {
    // The program's screen.
    app->width = 1024;
    app->height = 768;
    Write("texts.xml", "<root><texts><greeting>Hello</greeting></texts></root>");
    Write("values.xml", "<root/>");
    Write("common.xml", "<root/>");
    halvo::mobrin::set_skin_texts_file("texts.xml");
    halvo::mobrin::set_skin_values_file("values.xml");
    halvo::mobrin::set_common_skin_values_file("common.xml");
    halvo::mobrin::create_skin(manager.get());
    halvo::mobrin::create_common_skin(manager.get());
  }
  ~ZoomFixture() override {
    if (game) session.remove_game();
    halvo::mobrin::set_skin_texts_file(texts_file_);
  }

  // A picture of the game's gui folder ("buttons/close_normal").
  void WriteGuiPicture(const std::string& name, const Picture& picture) const {
    const std::string relative = "data/gui/" + name + ".png";
    Write(relative, "");
    std::vector<uint32_t> pixels(static_cast<size_t>(picture.width) * picture.height, picture.argb);
    const std::unique_ptr<ImageLib::Image> image =
        ImageLib::Image::Borrow(pixels.data(), picture.width, picture.height);
    ASSERT_TRUE(ImageLib::WritePNGImage(env.root() + "/" + relative, *image));
  }
  // The four close button pictures, 40 x 30 each, and the font "menu".
  void WriteGameResources() const {
    for (const char* state : {"normal", "active", "selected", "disabled"})
      WriteGuiPicture(std::string("buttons/close_") + state, Picture(40, 30, 0xFF808080u));
    image_files::Tga tga;
    tga.width = 20;
    tga.height = 30;
    tga.pixels.assign(static_cast<size_t>(tga.width) * tga.height, 0xFFFFFFFFu);
    Write("data/fonts/_menu.tga", image_files::TgaBytes(tga));
    Write("data/fonts/menu.txt", kFontDescriptor);
  }

  // The game with the scene "room" as its current scene, its resources
  // loaded from the scene's folder and the game's resources in the session.
  // Pictures and the level are written before.
  void MakeGame(bool with_factory = true) {
    game_resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                         "gui", "sounds");
    game_resources->scan();
    game_resources->load_all();
    session.set_game_resources(game_resources);
    game = std::make_shared<ov::OrlenValeGame>();
    if (with_factory) {
      factory = std::make_shared<ov::ZoomedContentFactory>();
      game->add_object(factory);
    }
    scene = std::make_shared<ov::OrlenValeScene>(kScene);
    resources = std::make_shared<ov::SceneResourcesObject>();
    scene->add_object(resources);
    session.set_game(game);
    game->add_object(scene);
    game->set_current_scene(scene);
    resources->load_all();
    for (const char* name : {"attach_control", "set_cursor"}) {
      session.actions().subscribe(
          halvo::mobrin_game::ActionName(name), [this, name](const logic::BaseAction& action) {
            posted.push_back(name);
            if (const auto* attach = action.find_parameter<logic::AttachControlParameter>()) {
              attached.push_back(attach->control);
              EXPECT_EQ(attach->place, 0);
              EXPECT_EQ(attach->order, 0);
            }
          });
    }
  }

  // One update of the scene.
  void Step() {
    clock.advance_ms(10);
    scene->update(scene_objects_test::kDt);
  }
  ov::ZoomObjectsManager& Zoom() { return scene->zoom_objects_manager(); }
  // The open close-up of the object; null when it is not open.
  std::shared_ptr<ov::ZoomObjectsManager::ZoomedObject> Open(const std::string& object) {
    const auto found = Zoom().zoomed_objects().find(ObjectKey(object));
    return found == Zoom().zoomed_objects().end() ? nullptr : found->second;
  }

  logic::BaseGameSession session;
  std::shared_ptr<halvo::mobrin_game::GameResources> game_resources;
  std::shared_ptr<ov::OrlenValeGame> game;
  std::shared_ptr<ov::ZoomedContentFactory> factory;
  std::shared_ptr<ov::OrlenValeScene> scene;
  // The names of the actions posted, in order, and the controls attached.
  std::vector<std::string> posted;
  std::vector<halvo::mobrin::Control*> attached;

 private:
  std::string texts_file_;
};

}  // namespace zoom_test
