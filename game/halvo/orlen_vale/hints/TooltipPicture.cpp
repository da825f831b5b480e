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
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/lookups/GameLookups.h"

namespace halvo::orlen_vale {

namespace {

// The program's client width, for a picture made without a running
// application.
constexpr int default_client_width = 1024;

}  // namespace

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
  content->set_dimensions(
      m::Control::Dimensions(std::clamp(width, 1, tooltip_picture_max_width()), 0));
  content->set_font(text_font.get());
  content->set_color(color);
  content->set_text(m::skin().text(text_key));
  content->fit_to_text();
  tooltip->set_content(content);

  const m::Control::Dimensions size = tooltip->dimensions();
  if (size.width <= 0 || size.height <= 0) return nullptr;
  return render_control_to_image(*tooltip);
}

}  // namespace halvo::orlen_vale
