#pragma once
// The strip naming the objects a by-name task list still asks for: one
// centred row of names that slide to their places when the list changes, a
// highlighted name under the cursor, a hint on a left click, and the
// designers' in-place name editing and cheat take.
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"
#include "halvo/mobrin/gui/Control.h"

namespace Kovra {
class Font;
class Graphics;
class Image;
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin {
class MobrinPropertyHolder;
class PropertyControlHolder;
class TextSpotProp;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game {
class GameResources;
}
namespace halvo::mobrin_game::logic {
class BaseSceneObject;
}

namespace halvo::orlen_vale {

class ItemByNameSceneObject;
class NecessaryObjectsByNameSceneObject;

class NecessaryObjectsByNameControl : public halvo::mobrin::Control {
 public:
  using Point = halvo::math::Point2<int>;
  using Dimensions = halvo::math::Dimensions2<int>;

  // One name on the panel.
  struct NameData {
    std::weak_ptr<ItemByNameSceneObject> item;
    Point position{0, 0};
    Dimensions size{0, 0};
    Kovra::Font* font = nullptr;  // not owned
    Kovra::Color color{0, 0, 0, 255};
    std::shared_ptr<Kovra::MemoryImage> text_image;
    // The title text_image shows.
    std::wstring rendered_text;

    // The text image stays.
    void set_position(const Point& point) { position = point; }
    // These three empty the text image.
    void set_size(const Dimensions& dimensions);
    void set_font(Kovra::Font* new_font);
    void set_color(const Kovra::Color& new_color);
    // Renders when needed; (0, 0) when nothing could be rendered.
    Dimensions natural_size();
    // The item's task title in the font and colour; nothing without either.
    void render();
    // Empties the text image when the item's title is no longer the one it
    // shows (a count in the title went on).
    void forget_stale_text();
    void draw(Kovra::Graphics& graphics);
  };

  // One cell's way to its place.
  struct SlotMotion {
    Point target{0, 0};
    halvo::math::Vector2<float> remainder{0.0f, 0.0f};
  };

  // The task list is not owned and outlives the panel.
  explicit NecessaryObjectsByNameControl(NecessaryObjectsByNameSceneObject* task_list);
  ~NecessaryObjectsByNameControl() override;

  // The layout is made again at the next draw.
  void invalidate() { relayout_ = true; }
  // Every cell one step towards its target; the task list calls it once per
  // frame. A template so that it does not override Control::update: the
  // widget tick calls that one every frame as well, and the names would
  // slide twice as fast.
  template <class = void>
  void update(float dt) {
    step_(dt);
  }

  int cell_count() const { return static_cast<int>(cells_.size()); }
  // Null outside the cells.
  std::shared_ptr<NameData> cell_at(int index) const;
  // By identity; -1 when none.
  int cell_index_of(const halvo::mobrin_game::logic::BaseSceneObject* object) const;
  // (0, 0) outside the cells.
  Dimensions cell_size(int index) const;
  // Relative to the panel; (0, 0) outside the cells.
  Point cell_target(int index) const;
  // The first cell naming that object renders its title again.
  void refresh_title(const std::string& name);
  // Panel-relative; left and top edges inside, right and bottom outside.
  std::shared_ptr<NameData> cell_at_point(const Point& point) const;

  const std::shared_ptr<NameData>& hovered_cell() const { return hovered_; }
  // The design spots, index-aligned with the cells (design mode only).
  const std::vector<std::shared_ptr<halvo::mobrin::TextSpotProp>>& design_spots() const {
    return design_spots_;
  }

  halvo::mobrin::EventInterest accepts_event(const halvo::mobrin::events::Event& event) override;
  halvo::mobrin::EventHandled handle_event(halvo::mobrin::events::Event& event) override;
  void on_draw(Kovra::Graphics& graphics) override;
  void on_dimensions_changed() override;

 private:
  void step_(float dt);
  std::shared_ptr<halvo::mobrin_game::GameResources> resources_() const;
  void relayout_now_();
  void update_design_spots_();
  // The text the row is measured with.
  static std::wstring measured_text_(const ItemByNameSceneObject& item);
  void set_hovered_(const std::shared_ptr<NameData>& cell);
  void ask_hint_(const NameData& cell);
  void cheat_take_(const Point& point);
  void set_font_(const std::string& name);
  void set_small_font_(const std::string& name);
  void set_delimiter_(const std::string& name);
  void set_color_(const Kovra::Color& color);

  NecessaryObjectsByNameSceneObject* task_list_;
  std::vector<std::shared_ptr<NameData>> cells_;
  std::vector<std::shared_ptr<halvo::mobrin::TextSpotProp>> design_spots_;
  std::shared_ptr<Kovra::Font> font_;
  std::shared_ptr<Kovra::Font> small_font_;
  Kovra::Color color_{0, 0, 0, 255};
  Kovra::Color active_color_{255, 255, 255, 255};
  std::shared_ptr<Kovra::Image> delimiter_image_;
  halvo::math::Vector2<int> delimiter_offset_{0, 0};
  int slot_distance_ = 0;
  std::shared_ptr<NameData> hovered_;
  std::vector<SlotMotion> motions_;
  std::unique_ptr<halvo::mobrin::PropertyControlHolder> layout_holder_;
  std::unique_ptr<halvo::mobrin::MobrinPropertyHolder> style_holder_;
  bool relayout_ = true;
};

}  // namespace halvo::orlen_vale
