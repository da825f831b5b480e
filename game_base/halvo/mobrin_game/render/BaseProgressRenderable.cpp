/*
 * Clamps a bar's progress; NaN fails the greater-than test and so ends up as 0.
 */
#include "halvo/mobrin_game/render/BaseProgressRenderable.h"

#include <algorithm>

namespace halvo::mobrin_game {

BaseProgressRenderable::~BaseProgressRenderable() = default;

void BaseProgressRenderable::set_progress(float progress) {
  progress_ = progress > 0.0f ? std::min(progress, 1.0f) : 0.0f;
}

}  // namespace halvo::mobrin_game
