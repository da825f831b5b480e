#pragma once
// The on-screen star sky: background, one picture per star, the lines of the
// links drawn so far, a thumbnail per constellation with an optional title
// under it, the titles of completed constellations on the sky, hint markers
// and lines, and a highlight on the selected star. A click selects a star; a
// click on a neighbour of the selected star in some constellation draws the
// link. The owner drives the animations through update_game and waits for
// is_idle before it closes the game.
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Color.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/gui/Control.h"
#include "halvo/mobrin_game/controllers/ControllerManager.h"
#include "halvo/mobrin_game/render/RenderableLayers.h"

namespace Kovra {
class Font;
class Graphics;
class MemoryImage;
}  // namespace Kovra

namespace halvo::mobrin {
class BasicSpot;
class PropertyControlHolder;
class PropertySpotHolder;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game {
class AlphaImageRenderableController;
class ImageRenderable;
}  // namespace halvo::mobrin_game

namespace halvo::orlen_vale {

class DelayLoadSimpleImageRenderable;
class HintRenderable;
class SceneResourcesObject;
class StarSkyMiniGameSceneObject;
class StarSkyStar;
class StarSkyStarConnectionRenderable;
class StarSkyStarImageRenderable;

// The text drawn once in the colour at the font's ascent into a transparent
// picture as wide as the text and as high as the font.
std::shared_ptr<Kovra::MemoryImage> render_text_image(Kovra::Font& font, const Kovra::Color& color,
                                                      const std::wstring& text);

// The middle of the box around every star of the constellation's list that
// the owner knows (integer halves).
halvo::math::Point2<int> constellation_center(const StarSkyMiniGameSceneObject& owner,
                                              std::size_t constellation);

// Control is a VitalityInformer already: events and holders check it lives.
class StarSkyMiniGameControl : public halvo::mobrin::Control {
 public:
  using Line = std::shared_ptr<StarSkyStarConnectionRenderable>;

  // Render layers, back to front.
  enum Layer : int {
    background_layer = 0,
    thumbs_layer = 1,
    titles_layer = 2,
    lines_layer = 3,
    hints_layer = 4,
    stars_layer = 5,
    highlights_layer = 6,
  };

  // Seconds of the animations.
  static constexpr float link_grow_time = 0.5f;
  static constexpr float highlight_fade_in_time = 0.5f;
  static constexpr float highlight_fade_out_time = 0.25f;
  static constexpr float complete_fade_time = 1.0f;
  static constexpr float hint_fade_time = 2.0f;
  // Farthest a click may lie from a star's centre, outside every box, and
  // still pick the star.
  static constexpr float pick_distance = 10.0f;

  // Binds position and dimensions of the owner's configuration; the owner
  // outlives the control.
  explicit StarSkyMiniGameControl(StarSkyMiniGameSceneObject& owner);
  ~StarSkyMiniGameControl() override;

  // Once, right after the owner has read its stars and constellations.
  void build();
  // Animations, then renderables; then hint lines and completed
  // constellations move on.
  void update_game(float seconds);
  // The whole figure of the constellation at the index, with a marker at
  // its middle.
  void show_hint(std::size_t constellation);
  bool is_idle() const { return busy_time_ <= 0.0f; }

  // The star under a point in the control's own coordinates: the last star
  // whose box holds it, else the nearest centre within pick_distance.
  std::shared_ptr<StarSkyStar> find_star_at(const Point& local) const;

  halvo::mobrin::EventInterest accepts_event(const halvo::mobrin::events::Event& event) override;
  halvo::mobrin::EventHandled handle_event(halvo::mobrin::events::Event& event) override;
  void on_draw(Kovra::Graphics& graphics) override;

  StarSkyMiniGameSceneObject& scene_object() const { return *owner_; }
  std::shared_ptr<StarSkyStarImageRenderable> star_renderable(const std::string& name) const;

  // For tests and the designers' aids.
  float busy_time() const { return busy_time_; }
  const std::shared_ptr<StarSkyStar>& active_star() const { return active_star_; }
  const halvo::mobrin_game::RenderableLayers& layers() const { return layers_; }
  const Kovra::Color& connected_line_color() const { return connected_line_color_; }
  const Kovra::Color& not_connected_line_color() const { return not_connected_line_color_; }
  const Kovra::Color& line_color_hint() const { return line_color_hint_; }
  // Lines of constellations still incomplete, by constellation index.
  const std::map<std::size_t, std::vector<Line>>& open_connections() const {
    return open_connections_;
  }
  std::shared_ptr<DelayLoadSimpleImageRenderable> thumb(const std::string& constellation) const;
  std::shared_ptr<halvo::mobrin_game::ImageRenderable> task_title(
      const std::string& constellation) const;
  std::shared_ptr<halvo::mobrin_game::ImageRenderable> highlight(const std::string& star) const;
  // Every hint line shown now, marker by marker.
  std::vector<Line> hint_lines() const;
  std::size_t hint_group_count() const { return hint_groups_.size(); }
  // Titles shown on the sky, in the order they came.
  const std::vector<std::shared_ptr<halvo::mobrin_game::ImageRenderable>>& sky_title_images()
      const {
    return sky_title_images_;
  }

 private:
  struct HintGroup {
    std::shared_ptr<HintRenderable> marker;
    std::list<Line> lines;
  };
  struct StarHighlight {
    std::shared_ptr<halvo::mobrin_game::ImageRenderable> image;
    std::shared_ptr<halvo::mobrin_game::AlphaImageRenderableController> fade;
  };
  struct ConstellationThumb {
    std::shared_ptr<DelayLoadSimpleImageRenderable> thumb;
    std::shared_ptr<halvo::mobrin_game::ImageRenderable> task_title;
    std::shared_ptr<halvo::mobrin::BasicSpot> spot;
    std::shared_ptr<halvo::mobrin::PropertySpotHolder> holder;
  };
  struct SkyTitle {
    std::shared_ptr<halvo::mobrin::BasicSpot> spot;
    std::shared_ptr<halvo::mobrin::PropertySpotHolder> holder;
  };

  void build_connections();
  void show_sky_title(const std::string& constellation, bool animate);
  void on_thumb_moved(const Point& position, const std::string& constellation);
  void update_hints();
  void update_completed_();
  void press_(const Point& local);
  void select_(const std::shared_ptr<StarSkyStar>& star);
  Line make_line_(const std::shared_ptr<StarSkyStar>& from, const std::shared_ptr<StarSkyStar>& to,
                  float grow_time) const;
  void keep_busy_(float seconds);
  std::string path_() const;
  std::string scene_name_() const;
  std::weak_ptr<SceneResourcesObject> resources_() const;

  StarSkyMiniGameSceneObject* owner_;
  std::map<std::string, std::shared_ptr<StarSkyStarImageRenderable>> star_renderables_;
  std::list<HintGroup> hint_groups_;
  std::shared_ptr<StarSkyStar> active_star_;
  std::string active_star_image_id_;
  std::shared_ptr<Kovra::MemoryImage> active_star_image_;
  std::map<std::string, StarHighlight> highlights_;
  halvo::mobrin_game::RenderableLayers layers_;
  halvo::mobrin_game::ControllerManager controllers_;
  std::string connection_dot_image_;
  Kovra::Color not_connected_line_color_{255, 255, 255, 255};
  Kovra::Color connected_line_color_{255, 255, 255, 255};
  Kovra::Color line_color_hint_{255, 255, 255, 255};
  std::shared_ptr<Kovra::Font> titles_on_sky_font_;
  std::shared_ptr<Kovra::Font> titles_on_task_font_;
  Kovra::Color titles_on_sky_color_{255, 255, 255, 255};
  Kovra::Color titles_on_task_color_{255, 255, 255, 255};
  float busy_time_ = 0.0f;
  std::shared_ptr<halvo::mobrin::PropertyControlHolder> layout_holder_;
  std::map<std::size_t, std::vector<Line>> open_connections_;
  std::map<std::string, ConstellationThumb> thumbs_;
  std::vector<SkyTitle> sky_titles_;
  std::vector<std::shared_ptr<halvo::mobrin_game::ImageRenderable>> sky_title_images_;
};

}  // namespace halvo::orlen_vale
