#pragma once
// The scene's zoomed close-ups: framed panels opened over the scene by the
// script, each with a close button and, when its properties ask for one, a
// dark fader over the whole screen that closes it when clicked. A close-up
// is known by the property path of the scene object that describes it.
// Closing is queued and done at the scene's next update, so a button may
// ask for it from its own click.
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin/gui/Control.h"

namespace Kovra {
class DDImage;
class Graphics;
}  // namespace Kovra

namespace halvo::mobrin {
class ImagePushButton;
class MobrinPropertyHolder;
class PropertyControlHolder;
class Tooltip;
}  // namespace halvo::mobrin

namespace halvo::orlen_vale {

class OrlenValeScene;

// Darkens what lies below it and swallows every event no control above it
// took, so nothing reaches the scene; a left press calls the callback.
class FaderControl : public halvo::mobrin::Control {
 public:
  using Callback = std::function<void()>;

  explicit FaderControl(Callback on_click = {});
  ~FaderControl() override;

  halvo::mobrin::EventInterest accepts_event(const halvo::mobrin::events::Event& event) override;
  halvo::mobrin::EventHandled handle_event(halvo::mobrin::events::Event& event) override;
  // Black at alpha 150 over the whole rectangle.
  void on_draw(Kovra::Graphics& graphics) override;

 private:
  Callback on_click_;
};

class ZoomObjectsManager {
 public:
  // Where close-ups take their shared look: the frame's skin path and the
  // set of "frame_image" and "close_button_right_offset".
  static constexpr const char* style_path = "root/common/tooltips/zoomable_object";

  // One open close-up.
  struct ZoomedObject {
    ZoomedObject();
    ~ZoomedObject();
    ZoomedObject(const ZoomedObject&) = delete;
    ZoomedObject& operator=(const ZoomedObject&) = delete;

    // The framed content (the content is its child).
    std::shared_ptr<halvo::mobrin::Tooltip> frame;
    // Follows the close-up's "allow_hint".
    bool allow_hint = false;
    // Places the frame from the close-up's "position".
    std::shared_ptr<halvo::mobrin::PropertyControlHolder> frame_holder;
    std::shared_ptr<halvo::mobrin::ImagePushButton> close_button;
    // Empty without a fader.
    std::shared_ptr<FaderControl> fader;
    // Keeps the "allow_hint" updater registered.
    std::shared_ptr<halvo::mobrin::MobrinPropertyHolder> holder;
    // The game's pictures the frame and the button draw without owning.
    std::vector<std::shared_ptr<Kovra::DDImage>> images;
  };
  using ZoomedObjects = std::map<std::string, std::shared_ptr<ZoomedObject>>;

  explicit ZoomObjectsManager(OrlenValeScene* scene);
  ~ZoomObjectsManager();
  ZoomObjectsManager(const ZoomObjectsManager&) = delete;
  ZoomObjectsManager& operator=(const ZoomObjectsManager&) = delete;

  // Opens the close-up described at the path: nothing opens and nothing is
  // posted when the game has no content factory or the factory makes no
  // content for the "content_type". One already open there is replaced.
  void zoom_object(const std::string& path);
  // Closes it at the next update (a path not open is then ignored).
  void queue_close(const std::string& path);
  // Queues every open close-up, in path order.
  void close_all();
  // Closes what is queued.
  void update(float seconds);
  // Forgets every close-up and the queue at once.
  void clear();
  // True when every open close-up allows hints (also when none is open).
  bool hint_allowed() const;

  OrlenValeScene* scene() const { return scene_; }
  const ZoomedObjects& zoomed_objects() const { return zoomed_objects_; }
  const std::list<std::string>& close_queue() const { return close_queue_; }

 private:
  OrlenValeScene* scene_;
  ZoomedObjects zoomed_objects_;
  std::list<std::string> close_queue_;
};

}  // namespace halvo::orlen_vale
