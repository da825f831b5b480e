#pragma once
// The tutorial's timed tooltip over the task list: once the player has done
// nothing useful for a while and the hint battery is full, a framed text
// picture fades in at a fixed place, stays and fades out; it appears a
// limited number of times. A click on a task object or a hint request ends
// a show within half a second and starts the waiting anew.
#include <memory>
#include <string>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/orlen_vale/hints/TooltipPicture.h"

namespace halvo::mobrin_game::logic {
class BaseSceneObject;
}

namespace halvo::orlen_vale {

class TutorialItemInTaskHint {
 public:
  // Reads the property set at path (common manager) with live updaters.
  TutorialItemInTaskHint(halvo::mobrin_game::logic::BaseGameSession* session,
                         const std::string& path);
  ~TutorialItemInTaskHint();
  TutorialItemInTaskHint(const TutorialItemInTaskHint&) = delete;
  TutorialItemInTaskHint& operator=(const TutorialItemInTaskHint&) = delete;

  void set_shows_left(int count) { shows_left_ = count; }
  int shows_left() const { return shows_left_; }
  bool is_showing() const { return show_.is_shown(); }

  void update(float seconds);
  // A show in progress fades out within half a second; the waiting restarts.
  void restart();
  // A click on an item by type, or on an item by name the scene's task list
  // holds, restarts; other clicks change nothing.
  void on_object_clicked(const std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>& object);
  // Ends a show at once, without a fade.
  void hide();

  // Renders the tooltip picture anew (none with an empty tooltip_base).
  void build_picture();

  float idle_left() const { return idle_left_; }
  const std::shared_ptr<Kovra::MemoryImage>& picture() const { return picture_.kept_picture(); }
  const std::shared_ptr<halvo::mobrin_game::ImageRenderable>& renderable() const {
    return show_.renderable();
  }

 private:
  void show();
  const halvo::mobrin_game::GameResources* resources() const;

  halvo::mobrin_game::logic::BaseGameSession* session_;
  halvo::mobrin::MobrinPropertyHolder common_holder_;
  halvo::mobrin::MobrinPropertyHolder language_holder_;
  int shows_left_ = 0;
  float time_to_hint_;
  float time_to_hint_remove_;
  TooltipPictureSettings picture_;
  TooltipShow show_;
  float idle_left_;
};

}  // namespace halvo::orlen_vale
