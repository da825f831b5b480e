#pragma once
// The framed text picture the hint balloon and the tutorial tooltip show:
// a Tooltip frame from a skin path around a centred StaticText, drawn once
// into a transparent memory image.
#include <memory>
#include <string>

#include "framework/base/Color.h"

namespace Kovra {
class MemoryImage;
}

namespace halvo::mobrin_game {
class GameResources;
}

namespace halvo::orlen_vale {

// Null when `tooltip_base` is empty or the picture would have no area.
// The frame image is the interface image named by "frame_image" of the
// property set `tooltip_base` (common manager); the font comes from the
// game resources' font table. Missing resources (or no resources at all)
// leave the frame without an image or the text without a font. `width` is
// held within 1..the application's screen width, so a wild layout value
// cannot make a giant picture.
std::shared_ptr<Kovra::MemoryImage> render_tooltip_picture(
    const halvo::mobrin_game::GameResources* resources, const std::string& tooltip_base,
    const std::string& font, const Kovra::Color& color, const std::string& text_key, int width);

// The widest text a tooltip picture lays out: the application's screen
// width.
int tooltip_picture_max_width();

}  // namespace halvo::orlen_vale
