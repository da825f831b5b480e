#pragma once
// What the sample-content tests share: generating the game's packages into
// a folder with the project's own generator, and where a control stands on
// the screen. The including program defines CONTENT_PYTHON,
// CONTENT_GENERATOR, CONTENT_PAK_TOOL and CONTENT_A3D_TOOL.
#include <cstdlib>
#include <string>

#include "halvo/math/Point2.h"
#include "halvo/mobrin/gui/Control.h"

namespace content_support {

// The generator's exit status (0 when every package was written).
inline int Generate(const std::string& folder) {
  const std::string command = std::string("'") + CONTENT_PYTHON + "' '" + CONTENT_GENERATOR +
                              "' --out '" + folder + "' --pak '" + CONTENT_PAK_TOOL +
                              "' --a3d-tool '" + CONTENT_A3D_TOOL + "'";
  return std::system(command.c_str());
}

// The middle of a control on the screen.
inline halvo::math::Point2<int> Middle(const halvo::mobrin::Control& control) {
  const auto at = control.absolute_position();
  const auto size = control.dimensions();
  return {at.x + size.width / 2, at.y + size.height / 2};
}

}  // namespace content_support
