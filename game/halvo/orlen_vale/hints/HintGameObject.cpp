#include "halvo/orlen_vale/hints/HintGameObject.h"

#include <algorithm>
#include <cstdint>

#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/scene/PacketRenderables.h"
#include "halvo/stream.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<HintGameObject> factory{HintGameObject::factory_name};
}  // namespace

HintGameObject::HintGameObject() = default;
HintGameObject::~HintGameObject() = default;

void HintGameObject::write(io::OStream& stream) const { stream << int32_t{0} << level_; }

void HintGameObject::read(io::IStream& stream) {
  int32_t version = 0;
  float level = 1.0f;
  stream >> version >> level;
  set_level(level);
}

void HintGameObject::set_level(float level) {
  // A NaN read from a damaged save counts as empty.
  level_ = level >= 0.0f ? std::min(level, 1.0f) : 0.0f;
}

void HintGameObject::update(float) {}
void HintGameObject::on_activate() { BaseGameObject::on_activate(); }
void HintGameObject::on_deactivate() { BaseGameObject::on_deactivate(); }
void HintGameObject::on_action(const halvo::mobrin_game::logic::BaseAction&) {}
void HintGameObject::on_custom_action(const halvo::mobrin_game::NamedProperties&) {}
void HintGameObject::want_hint(const std::shared_ptr<RenderableSceneObject>&) {}
void HintGameObject::hint_object(const std::string&, bool) {}
void HintGameObject::charge_hint(float) {}
void HintGameObject::fast_remove_hints() {}

}  // namespace halvo::orlen_vale
