#pragma once
// What the dialog tests share: a resources object that hands out what the
// test gave it by name (generated images, in-memory image fonts, 3D
// animations built in memory) and counts the requests, and the generated
// speech-balloon frame (a nine-part image with a pointer at its bottom).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/mobrin/a3d/animation_test_support.h"
#include "engine/mobrin/spots/spots_test_support.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin_game/dialogs/DialogResources.h"

namespace dialog_test {

class TestDialogResources : public halvo::mobrin_game::gui::DialogResources {
 public:
  struct Request {
    std::string kind;  // "image", "animation" or "font"
    std::string name;
    bool common = false;
  };

  void add_image(const std::string& name, std::shared_ptr<Kovra::MemoryImage> image) {
    images_[name] = std::move(image);
  }
  // A plain image of one colour.
  void add_image(const std::string& name, int width, int height, uint32_t colour) {
    add_image(name, animation_test::make_image(width, height, colour));
  }
  void add_animation(const std::string& name,
                     std::shared_ptr<halvo::mobrin::a3d::Animation> animation) {
    animations_[name] = std::move(animation);
  }
  // A fixed-width image font: every printable character `advance` pixels
  // wide, drawn as a white bar one pixel narrower.
  void add_font(const std::string& name, int advance = 8, int ascent = 10, int height = 12) {
    auto glyphs = std::make_shared<spots_test::GlyphFont>(
        spots_test::FixedWidthSpec(advance, ascent, height, 0));
    fonts_[name] = std::shared_ptr<Kovra::Font>(glyphs, glyphs->font.get());
  }

  std::shared_ptr<Kovra::MemoryImage> image(const std::string& name, bool common) override {
    requests.push_back({"image", name, common});
    auto it = images_.find(name);
    return it == images_.end() ? nullptr : it->second;
  }
  std::shared_ptr<halvo::mobrin::a3d::Animation> animation(const std::string& name,
                                                           bool common) override {
    requests.push_back({"animation", name, common});
    auto it = animations_.find(name);
    return it == animations_.end() ? nullptr : it->second;
  }
  std::shared_ptr<Kovra::Font> font(const std::string& name, bool common) override {
    requests.push_back({"font", name, common});
    auto it = fonts_.find(name);
    return it == fonts_.end() ? nullptr : it->second;
  }

  // How many requests of a kind named `name` came in.
  int count(const std::string& kind, const std::string& name) const {
    int n = 0;
    for (const Request& r : requests) n += (r.kind == kind && r.name == name) ? 1 : 0;
    return n;
  }

  std::vector<Request> requests;

 private:
  std::map<std::string, std::shared_ptr<Kovra::MemoryImage>> images_;
  std::map<std::string, std::shared_ptr<halvo::mobrin::a3d::Animation>> animations_;
  std::map<std::string, std::shared_ptr<Kovra::Font>> fonts_;
};

// A static 3D animation: a rectangle from (left, top) to (right, bottom)
// in its own coordinates, textured in one colour.
inline std::shared_ptr<halvo::mobrin::a3d::Animation> rectangle_animation(float left, float top,
                                                                          float right, float bottom,
                                                                          uint32_t colour) {
  auto animation = std::make_shared<halvo::mobrin::a3d::Animation>();
  halvo::mobrin::a3d::MeshObject& object = animation->mesh_objects.emplace_back();
  animation_test::make_rectangle(object, left, top, right, bottom);
  animation_test::settle_ranges(*animation);
  animation_test::give_texture(object.material, animation_test::make_image(4, 4, colour));
  return animation;
}

}  // namespace dialog_test
