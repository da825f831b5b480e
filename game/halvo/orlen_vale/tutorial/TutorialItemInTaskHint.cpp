/*
 * Counts idle time down and, when it runs out, starts a timed tooltip show, provided shows are
 * left and the hint battery, if there is one, is full. update drives both the waiting and the
 * fades, so it has to be called every frame. shows_left_ starts at 0, so no show starts until
 * set_shows_left gives a positive count. Clicks on task items go through restart, which shortens a
 * show and refills the idle time.
 */
#include "halvo/orlen_vale/tutorial/TutorialItemInTaskHint.h"

#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

// What a click or a hint request leaves of a show: its fade-out.
constexpr float restart_seconds = 0.5f;
constexpr float default_seconds = 20.0f;

// Returns the starting value and hands over an updater that writes later changes through field.
// That raw pointer leads into the hint object itself, so the object must stay at its address as
// long as the updater can run.
float read_seconds(halvo::mobrin::MobrinPropertyHolder& holder, const char* key, float* field) {
  return holder.get_float(key, default_seconds,
                          halvo::properties::make_property_value_updater<float>(
                              [field](float value) { *field = value; }));
}

}  // namespace

TutorialItemInTaskHint::TutorialItemInTaskHint(halvo::mobrin_game::logic::BaseGameSession* session,
                                               const std::string& path)
    : session_(session),
      common_holder_(path, halvo::mobrin::common_property_manager_id),
      language_holder_(path, halvo::mobrin::lang_property_manager_id),
      time_to_hint_(read_seconds(common_holder_, "time_to_hint", &time_to_hint_)),
      time_to_hint_remove_(
          read_seconds(common_holder_, "time_to_hint_remove", &time_to_hint_remove_)),
      picture_(common_holder_),
      idle_left_(time_to_hint_) {
  show_.shorten(time_to_hint_remove_);
}

TutorialItemInTaskHint::~TutorialItemInTaskHint() = default;

void TutorialItemInTaskHint::update(float seconds) {
  // The wait stands still while count_down returns true or no shows are left.
  if (!show_.count_down(seconds) && shows_left_ > 0) {
    idle_left_ -= seconds;
    if (idle_left_ <= 0.0f) {
      const std::shared_ptr<HintGameObject> battery = session_ != nullptr && session_->game()
                                                          ? find_hint_game_object(*session_->game())
                                                          : nullptr;
      // Without a battery the show goes ahead. Held at 0, idle_left_ is due again on the next
      // update, so the show starts on the first one that finds the level at 1.
      if (battery && battery->level() != 1.0f) {
        // The show waits for a full battery.
        idle_left_ = 0.0f;
      } else {
        --shows_left_;
        idle_left_ = time_to_hint_;
        show();
      }
    }
  }
  show_.run_fades(seconds);
}

void TutorialItemInTaskHint::restart() {
  show_.shorten(restart_seconds);
  // A changed time_to_hint takes effect here or when a show starts; a wait already running keeps
  // its length.
  idle_left_ = time_to_hint_;
}

void TutorialItemInTaskHint::on_object_clicked(
    const std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>& object) {
  if (!object) return;
  if (dynamic_cast<const ItemByTypeSceneObject*>(object.get()) != nullptr) {
    restart();
    return;
  }
  if (dynamic_cast<const ItemByNameSceneObject*>(object.get()) == nullptr) return;
  const auto* scene = dynamic_cast<const OrlenValeScene*>(object->scene());
  if (scene == nullptr) return;
  const auto list =
      halvo::mobrin_game::first_object_of_type<NecessaryObjectsByNameSceneObject>(*scene);
  if (!list) return;
  // Compared by identity, so an item by name outside the list leaves the wait running.
  for (size_t i = 0; i < list->task_item_count(); ++i) {
    if (list->task_item_at(i).get() == object.get()) {
      restart();
      return;
    }
  }
}

// Unlike restart, this leaves idle_left_ as it stands.
void TutorialItemInTaskHint::hide() { show_.hide(); }

void TutorialItemInTaskHint::build_picture() { picture_.render(resources()); }

void TutorialItemInTaskHint::show() {
  // A picture that cannot be made still uses up the show.
  if (const auto& picture = picture_.picture(resources()))
    show_.start(session_, picture, picture_.position(), time_to_hint_remove_);
}

const halvo::mobrin_game::GameResources* TutorialItemInTaskHint::resources() const {
  return session_ != nullptr ? session_->game_resources().get() : nullptr;
}

}  // namespace halvo::orlen_vale
