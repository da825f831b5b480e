/*
 * Builds a framed text picture by laying out controls and rendering them to an image, keeps it
 * beside the settings it came from, and shows a picture for a limited time. TooltipPictureSettings
 * fills its fields from a property holder, whose updaters later store new values and, for some
 * inputs, drop the kept picture so that the next request renders again. TooltipShow puts a picture
 * into the render layers through an action. Its time runs down in count_down while the alpha moves
 * in run_fades, so its user must call both with the elapsed time.
 */
#include "halvo/orlen_vale/hints/TooltipPicture.h"

#include <algorithm>

#include "framework/app/KovraAppBase.h"
#include "framework/display/DDImage.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/controls/Statics.h"
#include "halvo/mobrin/controls/Tooltip.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/controllers/AlphaImageRenderableController.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/mobrin_game/session/BaseGameSession.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"
#include "halvo/properties/PropertyValueUpdater.h"

namespace halvo::orlen_vale {

namespace {

// The program's client width, for a picture made without a running
// application.
constexpr int default_client_width = 1024;

// How long a show fades in, and the last stretch of it that fades out.
constexpr float fade_seconds = 0.5f;

}  // namespace

// The result is at least 1 even when the application has no width yet, which the clamp in
// render_tooltip_picture needs: its upper bound must not lie below its lower one.
int tooltip_picture_max_width() {
  const auto* app = Kovra::gKovraApp;
  return app != nullptr && app->width > 0 ? app->width : default_client_width;
}

std::shared_ptr<Kovra::MemoryImage> render_tooltip_picture(
    const halvo::mobrin_game::GameResources* resources, const std::string& tooltip_base,
    const std::string& font, const Kovra::Color& color, const std::string& text_key, int width) {
  if (tooltip_base.empty()) return nullptr;
  namespace m = halvo::mobrin;

  m::MobrinPropertyHolder frame_holder(tooltip_base, m::common_property_manager_id);
  const std::string frame_name = frame_holder.get_string("frame_image", std::string());
  // The tooltip and the text only borrow these: they must outlive the
  // drawing below.
  const std::shared_ptr<Kovra::DDImage> frame =
      resources != nullptr ? resources->image(frame_name) : nullptr;
  const std::shared_ptr<Kovra::ImageFont> text_font =
      resources != nullptr ? resources->font(font) : nullptr;

  auto tooltip = std::make_shared<m::Tooltip>(tooltip_base);
  if (frame) tooltip->set_frame_image(frame.get());

  auto content = std::make_shared<m::StaticText>();
  content->spot().set_horizontal_alignment(1);
  content->spot().set_vertical_alignment(1);
  // The width is held in range and the height left to fit_to_text: 0 becomes 1, and 5000 on a
  // screen 1024 wide becomes 1024.
  content->set_dimensions(
      m::Control::Dimensions(std::clamp(width, 1, tooltip_picture_max_width()), 0));
  content->set_font(text_font.get());
  content->set_color(color);
  content->set_text(m::skin().text(text_key));
  // The order matters: the font and the text are in place before the fitting, and the content is
  // complete before the tooltip takes it and its size is read.
  content->fit_to_text();
  tooltip->set_content(content);

  const m::Control::Dimensions size = tooltip->dimensions();
  if (size.width <= 0 || size.height <= 0) return nullptr;
  return render_control_to_image(*tooltip);
}

TooltipPictureSettings::TooltipPictureSettings(halvo::mobrin::MobrinPropertyHolder& holder) {
  using halvo::properties::make_property_value_updater;
  // Makes an updater that stores the value and drops the picture. It captures this and the address
  // of a field, so the settings must stay where they are while the holder can call it.
  const auto dropping = [this](auto* field) {
    using Value = std::remove_reference_t<decltype(*field)>;
    return make_property_value_updater<const Value&>([this, field](const Value& value) {
      *field = value;
      picture_.reset();
    });
  };
  tooltip_base_ = holder.get_string("tooltip_base", tooltip_base_, dropping(&tooltip_base_));
  font_ = holder.get_string("font", font_,
                            make_property_value_updater<const std::string&>(
                                [this](const std::string& value) { font_ = value; }));
  text_key_ = holder.get_string("text_key", text_key_, dropping(&text_key_));
  color_ = holder.get_color("color", color_, dropping(&color_));
  // Written out by hand because dropping makes updaters that take a const reference, while this
  // one takes the int by value.
  width_ = holder.get_int("width", width_, make_property_value_updater<int>([this](int value) {
                            width_ = value;
                            picture_.reset();
                          }));
  position_ =
      holder.get_point("position", position_,
                       make_property_value_updater<const halvo::math::Point2<int>&>(
                           [this](const halvo::math::Point2<int>& value) { position_ = value; }));
}

const std::shared_ptr<Kovra::MemoryImage>& TooltipPictureSettings::picture(
    const halvo::mobrin_game::GameResources* resources) {
  // A null result is not remembered: with an empty tooltip_base each call tries to render again
  // and returns null, so callers must be ready for null.
  if (!picture_) render(resources);
  return picture_;
}

void TooltipPictureSettings::render(const halvo::mobrin_game::GameResources* resources) {
  picture_.reset();
  picture_ = render_tooltip_picture(resources, tooltip_base_, font_, color_, text_key_, width_);
}

TooltipShow::~TooltipShow() { hide(); }

void TooltipShow::start(halvo::mobrin_game::logic::BaseGameSession* session,
                        const std::shared_ptr<Kovra::MemoryImage>& picture,
                        const halvo::math::Point2<int>& position, float seconds) {
  using halvo::mobrin_game::AlphaImageRenderableController;
  hide();
  remaining_ = seconds;
  // Without this, a show started while the last one was fading out would never begin its own
  // fade-out.
  fading_ = false;
  renderable_ = std::make_shared<halvo::mobrin_game::ImageRenderable>(picture, 0);
  renderable_->set_position(position);
  // The fade-in sets it from the first update; until then nothing shows.
  renderable_->set_alpha(0.0f);
  if (session != nullptr) {
    session->actions().dispatch(
        halvo::mobrin_game::logic::BaseAction::make_add_renderable(renderable_, 1, 0));
  }
  controllers_.add(
      std::make_shared<AlphaImageRenderableController>(renderable_, 0.0f, 1.0f, fade_seconds));
}

bool TooltipShow::count_down(float seconds) {
  if (!renderable_) return false;
  remaining_ -= seconds;
  if (remaining_ <= 0.0f) {
    hide();
  } else if (!fading_ && remaining_ <= fade_seconds) {
    // The flag lets the fade-out start once per show. It runs from the present alpha over the time
    // really left: with 0.6 s left and a step of 0.2 it takes 0.4 s. A show shortened during its
    // fade-in therefore fades from the alpha it had reached instead of jumping to full.
    fading_ = true;
    controllers_.add(std::make_shared<halvo::mobrin_game::AlphaImageRenderableController>(
        renderable_, renderable_->alpha(), 0.0f, remaining_));
  }
  // The call that ends the show still returns true; the one after it returns false.
  return true;
}

// Dropping the pointer is what makes is_shown false. With no show in progress this does nothing,
// so start and the destructor can call it unconditionally.
void TooltipShow::hide() {
  if (renderable_) renderable_->remove();
  renderable_.reset();
}

}  // namespace halvo::orlen_vale
