#pragma once
// What the dialog tests (and the dialog spots fuzz target) share: a resources object that hands out
// what the test gave it by name (generated images, in-memory image fonts, 3D animations built in
// memory) and counts the requests, and the generated speech-balloon frame (a nine-part image with a
// pointer at its bottom).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/dialogs/DialogPageAnimation3dSpot.h"
#include "halvo/mobrin_game/dialogs/DialogPageAnimationSpot.h"
#include "halvo/mobrin_game/dialogs/DialogPageBaloonSpot.h"
#include "halvo/mobrin_game/dialogs/DialogPageImageSpot.h"
#include "halvo/mobrin_game/dialogs/DialogPageTextSpot.h"
#include "halvo/mobrin_game/dialogs/DialogResources.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "tests/engine/mobrin/a3d/animation_test_support.h"
#include "tests/engine/mobrin/spots/spots_test_support.h"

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

// Spots of every kind under property texts chosen by a byte source (a
// seeded generator in the tests, the input in the fuzz target): each record
// makes a spot, writes a text into one of the spots' properties, or
// updates, draws, fades or points a spot. Resources named "frame", "font",
// "picture", "strip" and "box" exist (the caller adds them); the tooltip
// base "root/tip" is expected in the common skin. The dialog's manager is
// the common layout manager.
class SpotPropertyExercise {
 public:
  static constexpr size_t kSlots = 4;

  SpotPropertyExercise(TestDialogResources& resources, halvo::mobrin::Control& owner)
      : resources_(resources), owner_(owner) {
    const std::vector<uint32_t> px(64 * 64, 0xFF000000u);
    canvas_.SetBits(px.data(), 64, 64);
  }

  // Runs `records` records, each from the bytes `next` hands out.
  void run(const std::function<uint8_t()>& next, size_t records) {
    for (size_t i = 0; i < records; ++i) step(next);
    for (auto& slot : slots_) slot.reset();
  }

  static std::string path_of(size_t slot) {
    return "root/dialogs/exercise/page_1/s" + std::to_string(slot);
  }

 private:
  void step(const std::function<uint8_t()>& next) {
    const uint8_t op = next();
    const size_t slot = next() % kSlots;
    auto& spot = slots_[slot];
    const std::string path = path_of(slot);
    const std::string manager = halvo::mobrin::common_property_manager_id;
    namespace gui = halvo::mobrin_game::gui;
    switch (op % 10) {
      case 0: {  // a new spot of one kind
        spot.reset();
        switch (next() % 6) {
          case 0:
            spot = std::make_unique<gui::DialogPageBaloonSpot>(&resources_, &owner_, path, manager,
                                                               false);
            break;
          case 1:
            spot = std::make_unique<gui::DialogPageBaloonSpot>(&resources_, &owner_, path, manager,
                                                               true);
            break;
          case 2:
            spot = std::make_unique<gui::DialogPageTextSpot>(&resources_, &owner_, path, manager);
            break;
          case 3:
            spot = std::make_unique<gui::DialogPageImageSpot>(&resources_, &owner_, path, manager);
            break;
          case 4:
            spot =
                std::make_unique<gui::DialogPageAnimationSpot>(&resources_, &owner_, path, manager);
            break;
          default:
            spot = std::make_unique<gui::DialogPageAnimation3dSpot>(&resources_, &owner_, path,
                                                                    manager);
            break;
        }
        break;
      }
      case 1:
      case 2:
      case 3:
      case 4: {  // a property text
        static const std::array<const char*, 20> kNames = {"common_resource",
                                                           "deep_level",
                                                           "font",
                                                           "color",
                                                           "text_key",
                                                           "dimensions",
                                                           "position",
                                                           "tooltip_base",
                                                           "min_width",
                                                           "max_width",
                                                           "pointer_offset",
                                                           "flip_horizontal",
                                                           "flip_vertical",
                                                           "image",
                                                           "play_time",
                                                           "loop",
                                                           "cols",
                                                           "rows",
                                                           "animation",
                                                           "frame_image"};
        const char* name = kNames[next() % kNames.size()];
        const std::string text = text_from(next);
        const std::string name_s = name;
        if (name_s == "font" || name_s == "color")
          set(halvo::mobrin::lang_property_manager(), path, name_s, text);
        else if (name_s == "frame_image")
          set(halvo::mobrin::property_manager(true), "root/tip", name_s, text);
        else
          set(halvo::mobrin::property_manager(true), path, name_s, text);
        break;
      }
      case 5:
        if (spot) spot->update(static_cast<float>(next()) / 64.0f);
        break;
      case 6:
      case 7:
        if (spot) {
          spot->set_alpha(static_cast<float>(next() % 5) / 2.0f);
          Kovra::Graphics g(&canvas_);
          g.Translate(static_cast<int8_t>(next()), static_cast<int8_t>(next()));
          spot->draw_if_visible(g);
        }
        break;
      case 8:
        if (spot)
          spot->start_fade(static_cast<float>(next() % 3) / 2.0f, 1.0f,
                           static_cast<float>(next() % 4) / 4.0f);
        break;
      default:
        if (auto* balloon = dynamic_cast<gui::DialogPageBaloonSpot*>(spot.get())) {
          if (next() % 2 == 0)
            balloon->set_text_key(text_from(next));
          else
            balloon->center_on(halvo::math::Point2<int>(static_cast<int8_t>(next()) * 1000,
                                                        static_cast<int8_t>(next())));
        } else if (auto* image = dynamic_cast<gui::DialogPageImageSpot*>(spot.get())) {
          image->set_picture(resources_.image(next() % 2 ? "picture" : "none", false));
        }
        break;
    }
  }

  // A text from a pool of names and extremes, or raw bytes of the input.
  static std::string text_from(const std::function<uint8_t()>& next) {
    static const std::array<const char*, 24> kPool = {
        "",       "frame",         "font",       "picture",     "strip",
        "box",    "root/tip",      "true",       "false",       "0",
        "-3",     "4096",          "2147483647", "-2147483648", "1e30",
        "nan",    "-inf",          "0.25",       "100; 40",     "99999; 99999",
        "-5; -7", "1; 2; 3; 4; 5", "255; 0; 0",  "a; b"};
    const uint8_t choice = next();
    if (choice < 200) return kPool[choice % kPool.size()];
    std::string text(next() % 24, '\0');
    for (char& c : text) c = static_cast<char>(next());
    return text;
  }

  static void set(halvo::properties::PropertyManager* manager, const std::string& path,
                  const std::string& name, const std::string& value) {
    if (manager == nullptr) return;
    halvo::properties::Properties* set = manager->find_properties(path);
    if (set == nullptr) set = manager->add_properties(path);
    if (halvo::properties::Property* property = set->find_own(name))
      property->set_value(value);
    else
      set->add_property(std::make_shared<halvo::properties::Property>(name, value));
  }

  TestDialogResources& resources_;
  halvo::mobrin::Control& owner_;
  Kovra::MemoryImage canvas_;
  std::array<std::unique_ptr<halvo::mobrin_game::gui::DialogPageSpot>, kSlots> slots_;
};

}  // namespace dialog_test
