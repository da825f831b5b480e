#include "halvo/orlen_vale/hints/TooltipPicture.h"

#include "framework/graphics/MemoryImage.h"

namespace halvo::orlen_vale {

std::shared_ptr<Kovra::MemoryImage> render_tooltip_picture(const halvo::mobrin_game::GameResources*,
                                                           const std::string&, const std::string&,
                                                           const Kovra::Color&, const std::string&,
                                                           int) {
  return nullptr;
}

int tooltip_picture_max_width() { return 1024; }

}  // namespace halvo::orlen_vale
