#include "halvo/orlen_vale/hints/BaloonHint.h"

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/controllers/AlphaImageRenderableController.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/hints/TooltipPicture.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

using halvo::mobrin_game::AlphaImageRenderableController;
using halvo::mobrin_game::ImageRenderable;
using halvo::mobrin_game::logic::BaseAction;
using halvo::properties::make_property_value_updater;

// How long the fades in and out last, and what hide_soon leaves.
constexpr float fade_seconds = 0.5f;

}  // namespace

BaloonHint::BaloonHint(halvo::mobrin_game::logic::BaseGameSession* session,
                       const std::string& property_path)
    : session_(session), holder_(property_path, halvo::mobrin::common_property_manager_id) {
  time_to_hint_remove_ = holder_.get_float(
      "time_to_hint_remove", time_to_hint_remove_,
      make_property_value_updater<float>([this](float value) { time_to_hint_remove_ = value; }));
  remaining_ = time_to_hint_remove_;
  tooltip_base_ = holder_.get_string(
      "tooltip_base", tooltip_base_,
      make_property_value_updater<const std::string&>([this](const std::string& value) {
        tooltip_base_ = value;
        image_.reset();
      }));
  // Only stored: the picture keeps its font until another input changes.
  font_ = holder_.get_string("font", font_,
                             make_property_value_updater<const std::string&>(
                                 [this](const std::string& value) { font_ = value; }));
  text_key_ = holder_.get_string(
      "text_key", text_key_,
      make_property_value_updater<const std::string&>([this](const std::string& value) {
        text_key_ = value;
        image_.reset();
      }));
  color_ = holder_.get_color(
      "color", color_,
      make_property_value_updater<const Kovra::Color&>([this](const Kovra::Color& value) {
        color_ = value;
        image_.reset();
      }));
  width_ = holder_.get_int("width", width_, make_property_value_updater<int>([this](int value) {
                             width_ = value;
                             image_.reset();
                           }));
  position_ =
      holder_.get_point("position", position_,
                        make_property_value_updater<const halvo::math::Point2<int>&>(
                            [this](const halvo::math::Point2<int>& value) { position_ = value; }));
}

BaloonHint::~BaloonHint() { remove_renderable_(); }

void BaloonHint::update(float seconds) {
  if (renderable_) {
    remaining_ -= seconds;
    if (remaining_ <= 0.0f) {
      remove_renderable_();
    } else if (!fading_ && remaining_ <= fade_seconds) {
      fading_ = true;
      controllers_.add(std::make_shared<AlphaImageRenderableController>(
          renderable_, renderable_->alpha(), 0.0f, remaining_));
    }
  } else if (show_requested_) {
    show_requested_ = false;
    fading_ = false;
    remaining_ = time_to_hint_remove_;
    show_();
  }
  controllers_.update(seconds);
}

void BaloonHint::request_show() { show_requested_ = true; }

void BaloonHint::hide_soon() { remaining_ = fade_seconds; }

void BaloonHint::show_() {
  if (!image_) render_();
  if (!image_) return;
  remove_renderable_();
  renderable_ = std::make_shared<ImageRenderable>(image_, 0);
  renderable_->set_position(position_);
  // The fade-in sets it from the first update; until then nothing shows.
  renderable_->set_alpha(0.0f);
  if (session_ != nullptr)
    session_->actions().dispatch(BaseAction::make_add_renderable(renderable_, 1, 0));
  controllers_.add(
      std::make_shared<AlphaImageRenderableController>(renderable_, 0.0f, 1.0f, fade_seconds));
}

void BaloonHint::render_() {
  image_.reset();
  image_ = render_tooltip_picture(session_ != nullptr ? session_->game_resources().get() : nullptr,
                                  tooltip_base_, font_, color_, text_key_, width_);
}

void BaloonHint::remove_renderable_() {
  if (!renderable_) return;
  renderable_->remove();
  renderable_.reset();
}

}  // namespace halvo::orlen_vale
