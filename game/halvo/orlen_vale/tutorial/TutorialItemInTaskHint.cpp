#include "halvo/orlen_vale/tutorial/TutorialItemInTaskHint.h"

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/controllers/AlphaImageRenderableController.h"
#include "halvo/mobrin_game/logic/ObjectQueries.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "halvo/orlen_vale/hints/TooltipPicture.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/ItemByTypeSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::AlphaImageRenderableController;
using halvo::mobrin_game::ImageRenderable;
using halvo::mobrin_game::logic::BaseAction;
using halvo::properties::make_property_value_updater;

// The fade in of a show, and the last stretch of one that fades it out.
constexpr float fade_seconds = 0.5f;

}  // namespace

TutorialItemInTaskHint::TutorialItemInTaskHint(halvo::mobrin_game::logic::BaseGameSession* session,
                                               const std::string& path)
    : session_(session),
      color_(255, 255, 255, 255),
      common_holder_(path, halvo::mobrin::common_property_manager_id),
      language_holder_(path, halvo::mobrin::lang_property_manager_id) {
  time_to_hint_ = common_holder_.get_float(
      "time_to_hint", time_to_hint_,
      make_property_value_updater<float>([this](float value) { time_to_hint_ = value; }));
  time_to_hint_remove_ = common_holder_.get_float(
      "time_to_hint_remove", time_to_hint_remove_,
      make_property_value_updater<float>([this](float value) { time_to_hint_remove_ = value; }));
  const auto dropping = [this](std::string* field) {
    return make_property_value_updater<const std::string&>([this, field](const std::string& value) {
      *field = value;
      picture_.reset();
    });
  };
  tooltip_base_ =
      common_holder_.get_string("tooltip_base", tooltip_base_, dropping(&tooltip_base_));
  // Only stored: the picture keeps its font until another input changes.
  font_ = common_holder_.get_string("font", font_,
                                    make_property_value_updater<const std::string&>(
                                        [this](const std::string& value) { font_ = value; }));
  text_key_ = common_holder_.get_string("text_key", text_key_, dropping(&text_key_));
  color_ = common_holder_.get_color(
      "color", color_,
      make_property_value_updater<const Kovra::Color&>([this](const Kovra::Color& value) {
        color_ = value;
        picture_.reset();
      }));
  width_ =
      common_holder_.get_int("width", width_, make_property_value_updater<int>([this](int value) {
                               width_ = value;
                               picture_.reset();
                             }));
  position_ = common_holder_.get_point(
      "position", position_,
      make_property_value_updater<const halvo::math::Point2<int>&>(
          [this](const halvo::math::Point2<int>& value) { position_ = value; }));
  idle_left_ = time_to_hint_;
  shown_left_ = time_to_hint_remove_;
}

TutorialItemInTaskHint::~TutorialItemInTaskHint() { hide(); }

void TutorialItemInTaskHint::update(float seconds) {
  if (renderable_) {
    shown_left_ -= seconds;
    if (shown_left_ <= 0.0f) {
      hide();
    } else if (!fading_ && shown_left_ <= fade_seconds) {
      fading_ = true;
      controllers_.add(std::make_shared<AlphaImageRenderableController>(
          renderable_, renderable_->alpha(), 0.0f, shown_left_));
    }
  } else if (shows_left_ > 0) {
    idle_left_ -= seconds;
    if (idle_left_ <= 0.0f) {
      const std::shared_ptr<HintGameObject> battery = session_ != nullptr && session_->game()
                                                          ? find_hint_game_object(*session_->game())
                                                          : nullptr;
      if (battery && battery->level() != 1.0f) {
        // The show waits for a full battery.
        idle_left_ = 0.0f;
      } else {
        fading_ = false;
        --shows_left_;
        idle_left_ = time_to_hint_;
        shown_left_ = time_to_hint_remove_;
        show();
      }
    }
  }
  controllers_.update(seconds);
}

void TutorialItemInTaskHint::restart() {
  shown_left_ = fade_seconds;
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
  for (size_t i = 0; i < list->task_item_count(); ++i) {
    if (list->task_item_at(i).get() == object.get()) {
      restart();
      return;
    }
  }
}

void TutorialItemInTaskHint::hide() {
  if (renderable_) renderable_->remove();
  renderable_.reset();
}

void TutorialItemInTaskHint::build_picture() {
  picture_.reset();
  if (tooltip_base_.empty()) return;
  const auto& resources = session_ != nullptr ? session_->game_resources() : nullptr;
  picture_ =
      render_tooltip_picture(resources.get(), tooltip_base_, font_, color_, text_key_, width_);
}

void TutorialItemInTaskHint::show() {
  if (!picture_) build_picture();
  if (!picture_) return;
  hide();
  renderable_ = std::make_shared<ImageRenderable>(picture_);
  renderable_->set_position(position_);
  renderable_->set_alpha(0.0f);
  if (session_ != nullptr)
    session_->actions().dispatch(BaseAction::make_add_renderable(renderable_, 1, 0));
  controllers_.add(
      std::make_shared<AlphaImageRenderableController>(renderable_, 0.0f, 1.0f, fade_seconds));
}

}  // namespace halvo::orlen_vale
