#include "halvo/orlen_vale/hints/BaloonHint.h"

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin_game/render/ImageRenderable.h"

namespace halvo::orlen_vale {

BaloonHint::BaloonHint(halvo::mobrin_game::logic::BaseGameSession* session,
                       const std::string& property_path)
    : session_(session), holder_(property_path, "common_property_manager_id") {}
BaloonHint::~BaloonHint() = default;
void BaloonHint::update(float) {}
void BaloonHint::request_show() { show_requested_ = true; }
void BaloonHint::hide_soon() { remaining_ = 0.5f; }

}  // namespace halvo::orlen_vale
