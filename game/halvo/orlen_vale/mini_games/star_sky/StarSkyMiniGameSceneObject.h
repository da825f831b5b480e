#pragma once
// The star sky in a scene: the stars come from a folder of pictures and the
// artists' layer file, the constellations from the scene's level
// configuration (or the saved game). The object keeps the links the player
// draws, decides which link a figure accepts and when it is complete, fades
// the sky in and out, runs the closing actions once, answers the hint
// battery and takes the scene's clicks while it runs.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/mobrin/spots/BasicSpot.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/orlen_vale/SaveRecords.h"
#include "halvo/orlen_vale/mini_games/MiniGameSupport.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
class PropertySpotHolder;
}  // namespace halvo::mobrin

namespace halvo::orlen_vale {

class AlphaFaderImageRenderable;
class OrlenValeScene;
class StarSkyMiniGameControl;

// One star: its name and its box in the control's own coordinates (the
// half-open rectangle from position to position + dimensions).
class StarSkyStar {
 public:
  // Positions and sizes are held within this many pixels, so that sums of
  // them stay far from the ends of int whatever a designer types.
  static constexpr int coordinate_limit = 1 << 20;

  explicit StarSkyStar(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  const math::Point2<int>& position() const { return position_; }
  const math::Dimensions2<int>& dimensions() const { return dimensions_; }
  // Bound as the updaters of the star's "position" and "dimensions";
  // values beyond the limit are cut to it, negative sizes to 0.
  void set_position(const math::Point2<int>& position);
  void set_dimensions(const math::Dimensions2<int>& dimensions);

 private:
  std::string name_;
  math::Point2<int> position_{0, 0};
  math::Dimensions2<int> dimensions_{10, 10};
};

class StarSkyMiniGameSceneObject : public halvo::mobrin_game::logic::BaseSceneObject {
 public:
  static constexpr const char* factory_name =
      "class halvo::orlen_vale::StarSkyMiniGameSceneObject";
  // Seconds of the opening and the closing fade.
  static constexpr float fade_seconds = 2.0f;
  // Stars read from one folder at most; likewise the figures made from the
  // level and the names of one figure's list there.
  static constexpr size_t max_stars = 1024;
  static constexpr size_t max_constellations = 256;
  static constexpr size_t max_constellation_stars = 1024;

  // One star as read: the star, the spot the designers drag and the
  // holder of its property set that moves the spot and the star.
  struct StarData {
    StarData();
    ~StarData();
    std::shared_ptr<StarSkyStar> star;
    halvo::mobrin::BasicSpot spot;
    std::shared_ptr<halvo::mobrin::PropertySpotHolder> holder;
  };

  // One figure: its ordered star list and the links drawn so far (each
  // stored both ways). A link is accepted only between neighbours of the
  // list; the figure is complete when every neighbouring pair is linked.
  class Constellation {
   public:
    Constellation() = default;
    explicit Constellation(std::string name) { record_.name = std::move(name); }
    explicit Constellation(ConstellationRecord record) : record_(std::move(record)) {}

    bool is_link_allowed(const std::string& a, const std::string& b) const;
    bool has_link(const std::string& a, const std::string& b) const;
    // False, with nothing changed, when the link is present or not allowed.
    bool add_link(const std::string& a, const std::string& b);
    bool is_complete() const;
    bool links_of(const std::string& a, std::set<std::string>& out) const;
    void add_star(const std::string& name) { record_.stars.push_back(name); }

    const std::string& name() const { return record_.name; }
    size_t star_count() const { return record_.stars.size(); }
    const std::string& star_at(size_t i) const { return record_.stars.at(i); }
    const ConstellationRecord& record() const { return record_; }

   private:
    ConstellationRecord record_;
  };

  StarSkyMiniGameSceneObject();
  explicit StarSkyMiniGameSceneObject(std::string name);
  ~StarSkyMiniGameSceneObject() override;

  // int32 0, the name, the constellations, one byte: complete or closing.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;

  // Reads the stars under path + "/stars" and, unless loaded, the
  // constellations under path + "/constellations".
  void load(const std::string& path);

  const std::string& name() const { return name_; }
  // "root/scenes/<scene>/mini_games/<name>"; empty outside a scene.
  std::string config_path() const;
  // The scene's name (the property manager of its level); empty outside one.
  std::string manager_id() const;
  OrlenValeScene* game_scene() const;

  size_t star_count() const { return stars_.size(); }
  std::shared_ptr<StarSkyStar> star_at(size_t i) const;
  std::shared_ptr<halvo::mobrin::PropertySpotHolder> star_holder_at(size_t i) const;
  // The first star of that name in load order; empty when none.
  std::shared_ptr<StarSkyStar> find_star(const std::string& name) const;
  size_t constellation_count() const { return constellations_.size(); }
  Constellation& constellation_at(size_t i) { return constellations_.at(i); }
  const Constellation& constellation_at(size_t i) const { return constellations_.at(i); }
  std::string constellation_path(const std::string& constellation_name) const;
  bool all_constellations_complete() const;

  // Shows the hint of a random unfinished figure and returns its price; 0
  // with nothing shown when there is no control or every figure is complete.
  float give_hint();

  bool complete() const { return complete_; }
  bool loaded() const { return loaded_; }
  float hint_price() const { return hint_price_; }
  const std::shared_ptr<StarSkyMiniGameControl>& control() const { return control_; }
  const std::shared_ptr<AlphaFaderImageRenderable>& fade_in() const { return fade_in_; }
  const std::shared_ptr<AlphaFaderImageRenderable>& fade_out() const { return fade_out_; }

  // A folder name the stars may be read from: relative, with no "." or ".."
  // part, no backslash, colon or empty part.
  static bool is_plain_folder(const std::string& folder);

 private:
  void run_on_complete_actions();
  void start_closing_fade();
  void remove_fades();

  std::string name_;
  bool complete_ = false;
  float hint_price_ = 0.0f;
  std::shared_ptr<AlphaFaderImageRenderable> fade_in_;
  std::shared_ptr<AlphaFaderImageRenderable> fade_out_;
  std::shared_ptr<StarSkyMiniGameControl> control_;
  std::vector<std::shared_ptr<StarData>> stars_;
  std::vector<Constellation> constellations_;
  bool loaded_ = false;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> stars_holder_;
  std::string constellations_path_;
  SceneClickBlock click_block_;
  // Set while this object's hint handler is in the battery.
  bool hint_installed_ = false;
};

}  // namespace halvo::orlen_vale
