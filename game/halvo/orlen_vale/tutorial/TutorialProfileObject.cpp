#include "halvo/orlen_vale/tutorial/TutorialProfileObject.h"

#include <cstdint>

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin_game/actions/PacketActionRegistrator.h"
#include "halvo/mobrin_game/logic/Factories.h"
#include "halvo/orlen_vale/tutorial/TutorialItemInTaskHint.h"

namespace halvo::orlen_vale {

namespace {
halvo::mobrin_game::logic::ObjectFactory<TutorialProfileObject> factory{
    TutorialProfileObject::factory_name};
}  // namespace

TutorialProfileObject::TutorialProfileObject() : BaseProfileObject(profile_key) {}
TutorialProfileObject::~TutorialProfileObject() = default;

void TutorialProfileObject::write(io::OStream& stream) const { stream << int32_t{0}; }

void TutorialProfileObject::read(io::IStream& stream) {
  int32_t version = 0;
  stream >> version;
}

void TutorialProfileObject::update(float) {}
void TutorialProfileObject::on_attached() {}
void TutorialProfileObject::on_detached() {}
bool TutorialProfileObject::is_complete() const { return false; }
void TutorialProfileObject::on_action(const halvo::mobrin_game::logic::BaseAction&) {}
void TutorialProfileObject::release_input_blocks() {}
void TutorialProfileObject::release_inventory_holds() {}

bool task_panel_settled(OrlenValeScene&) { return false; }
bool set_scene_input_blocked(OrlenValeScene&, bool) { return false; }
void show_tutorial_dialog(OrlenValeScene&, const std::string&) {}
void cut_hole(Kovra::MemoryImage&, halvo::math::Point2<int>, const Kovra::MemoryImage&) {}

}  // namespace halvo::orlen_vale
