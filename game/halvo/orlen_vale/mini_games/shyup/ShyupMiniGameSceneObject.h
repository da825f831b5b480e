#pragma once
// The shyup sorting puzzle in a scene: numbered items are dragged onto their
// own slots while a meter shows the value of the item lying on it. The object
// owns the items (the saved state), reads them from the configuration on its
// first start, takes the scene's clicks while it runs, and either asks the
// scene to hide it (the player clicked outside the field; a later start
// resumes it) or, once every item is on its own slot, runs the completion
// actions, fades out and leaves the scene.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/orlen_vale/SaveRecords.h"
#include "halvo/orlen_vale/mini_games/MiniGameSupport.h"
#include "halvo/orlen_vale/scene_objects/BaseMiniGameSceneObject.h"

namespace halvo::mobrin {
class MobrinPropertyHolder;
}  // namespace halvo::mobrin

namespace halvo::orlen_vale {

class AlphaFaderImageRenderable;
class OrlenValeScene;
class ShyupMiniGameControl;

// One item of the puzzle, in the control's coordinates. Its saved form is
// the ShyupItemRecord it holds.
class ShyupItem {
 public:
  ShyupItem() = default;
  explicit ShyupItem(std::string path) { record_.path = std::move(path); }

  const std::string& path() const { return record_.path; }
  const std::string& image_id() const { return record_.image_id; }
  uint32_t value() const { return record_.value; }
  bool placed() const { return record_.placed; }
  const math::Point2<int>& position() const { return record_.position; }
  const math::Dimensions2<int>& dimensions() const { return record_.dimensions; }

  void set_path(const std::string& path) { record_.path = path; }
  void set_image_id(const std::string& image_id) { record_.image_id = image_id; }
  void set_value(uint32_t value) { record_.value = value; }
  void set_placed(bool placed) { record_.placed = placed; }
  void set_position(const math::Point2<int>& position) { record_.position = position; }
  void set_dimensions(const math::Dimensions2<int>& dimensions) {
    record_.dimensions = dimensions;
  }

  // Left and top edges inside, right and bottom edges outside.
  bool contains(const math::Point2<int>& point) const;

  const ShyupItemRecord& record() const { return record_; }
  ShyupItemRecord& record() { return record_; }

 private:
  ShyupItemRecord record_;
};

class ShyupMiniGameSceneObject : public BaseMiniGameSceneObject {
 public:
  static constexpr const char* factory_name = "class halvo::orlen_vale::ShyupMiniGameSceneObject";
  static constexpr int32_t record_version = 0;
  // "items_count" and a saved item vector are held to 0..max_items: a
  // negative or huge count would otherwise reserve memory without bound.
  static constexpr int32_t max_items = 64;
  static constexpr float fade_in_seconds = 1.0f;
  static constexpr float leave_fade_seconds = 0.5f;
  static constexpr float completion_fade_seconds = 2.0f;

  ShyupMiniGameSceneObject();
  explicit ShyupMiniGameSceneObject(std::string config_name);
  ~ShyupMiniGameSceneObject() override;

  // int32 0, the mini-game base part, activated and left (bytes), the items
  // (int32 count, then each record), one byte: finished or completing.
  // Reading accepts the marked container form; a version other than 0 or
  // more than max_items items fail the stream and leave the object as it was.
  void write(halvo::io::OStream& stream) const override;
  void read(halvo::io::IStream& stream) override;

  void update(float seconds) override;
  void on_activate() override;
  void on_deactivate() override;

  // "root/scenes/<scene>/mini_games/<configuration name>"; empty outside a scene.
  std::string config_path() const;
  // The scene's name (the property manager of its level); empty outside one.
  std::string manager_id() const;
  OrlenValeScene* game_scene() const;

  size_t item_count() const { return items_.size(); }
  // The item in place: the control's drags change it.
  ShyupItem& item(size_t index) { return items_[index]; }
  const ShyupItem& item(size_t index) const { return items_[index]; }
  const std::vector<ShyupItem>& items() const { return items_; }
  // Not empty and every item on its own slot.
  bool all_placed() const;

  bool finished() const { return finished_; }
  bool loaded() const { return loaded_; }
  bool activated() const { return activated_; }
  bool left() const { return left_; }
  const std::shared_ptr<ShyupMiniGameControl>& control() const { return control_; }
  const std::shared_ptr<AlphaFaderImageRenderable>& fade_in() const { return fade_in_; }
  const std::shared_ptr<AlphaFaderImageRenderable>& completion_fade() const {
    return completion_fade_;
  }
  const std::shared_ptr<AlphaFaderImageRenderable>& leave_fade() const { return leave_fade_; }

 private:
  // The "items_count" updater: the items anew, then the control reads them.
  void set_items_count(int count);
  void run_completion_actions();
  void start_fade_in();

  std::vector<ShyupItem> items_;
  bool finished_ = false;
  std::shared_ptr<AlphaFaderImageRenderable> fade_in_;
  std::shared_ptr<AlphaFaderImageRenderable> completion_fade_;
  std::shared_ptr<AlphaFaderImageRenderable> leave_fade_;
  std::shared_ptr<ShyupMiniGameControl> control_;
  std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> game_properties_;
  bool loaded_ = false;
  bool activated_ = false;
  bool left_ = false;
  SceneClickBlock click_block_;
};

}  // namespace halvo::orlen_vale
