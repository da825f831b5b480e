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

// A generated speech-balloon frame, 30 x 40, cut with the borders left 10,
// top 10, right 10 and bottom 20: each corner and each edge of its own
// colour, an opaque centre, and a pointer in the bottom-left corner (a
// triangle in the lower 10 rows whose tip, at (0, 39), points down;
// transparent around it).
struct BalloonFrame {
  static constexpr int kWidth = 30, kHeight = 40;
  static constexpr int kLeft = 10, kTop = 10, kRight = 10, kBottom = 20;
  static constexpr uint32_t kTopLeft = 0xFF800000u, kTopRight = 0xFF008000u,
                            kBottomLeft = 0xFF000080u, kBottomRight = 0xFF808000u,
                            kTopEdge = 0xFF400000u, kBottomEdge = 0xFF004000u,
                            kLeftEdge = 0xFF000040u, kRightEdge = 0xFF404000u,
                            kCentre = 0xFFF0F0F0u;

  // The pixel at (x, y) of the frame image.
  static uint32_t at(int x, int y) {
    const bool left = x < kLeft, right = x >= kWidth - kRight;
    const bool top = y < kTop, bottom = y >= kHeight - kBottom;
    if (bottom && left && y >= kHeight - 10) return x <= kHeight - 1 - y ? kBottomLeft : 0u;
    if (top) return left ? kTopLeft : right ? kTopRight : kTopEdge;
    if (bottom) return left ? kBottomLeft : right ? kBottomRight : kBottomEdge;
    return left ? kLeftEdge : right ? kRightEdge : kCentre;
  }
  static std::shared_ptr<Kovra::MemoryImage> image() {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) pixels.push_back(at(x, y));
    auto result = std::make_shared<Kovra::MemoryImage>();
    result->SetBits(pixels.data(), kWidth, kHeight);
    return result;
  }
  // The common skin's node for a tooltip base "root/<name>".
  static std::string skin_node(const std::string& name) {
    return "<" + name + "><border left=\"10\" top=\"10\" right=\"10\" bottom=\"20\"/></" + name +
           ">";
  }
};

}  // namespace dialog_test
