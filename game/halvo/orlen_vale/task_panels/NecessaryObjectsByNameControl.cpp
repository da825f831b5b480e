#include "halvo/orlen_vale/task_panels/NecessaryObjectsByNameControl.h"

#include "framework/graphics/MemoryImage.h"
#include "halvo/mobrin/gui/Events.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/spots/TextSpotProp.h"
#include "halvo/orlen_vale/scene_objects/ItemByNameSceneObject.h"
#include "halvo/orlen_vale/scene_objects/NecessaryObjectsByNameSceneObject.h"

namespace halvo::orlen_vale {

void NecessaryObjectsByNameControl::NameData::set_size(const Dimensions& dimensions) {
  size = dimensions;
  text_image.reset();
}
void NecessaryObjectsByNameControl::NameData::set_font(Kovra::Font* new_font) {
  font = new_font;
  text_image.reset();
}
void NecessaryObjectsByNameControl::NameData::set_color(const Kovra::Color& new_color) {
  color = new_color;
  text_image.reset();
}
NecessaryObjectsByNameControl::Dimensions NecessaryObjectsByNameControl::NameData::natural_size() {
  return Dimensions(0, 0);
}
void NecessaryObjectsByNameControl::NameData::render() {}
void NecessaryObjectsByNameControl::NameData::draw(Kovra::Graphics&) {}

NecessaryObjectsByNameControl::NecessaryObjectsByNameControl(
    NecessaryObjectsByNameSceneObject* task_list)
    : task_list_(task_list) {}

NecessaryObjectsByNameControl::~NecessaryObjectsByNameControl() = default;

void NecessaryObjectsByNameControl::update(float) {}

std::shared_ptr<NecessaryObjectsByNameControl::NameData> NecessaryObjectsByNameControl::cell_at(
    int index) const {
  if (index < 0 || index >= cell_count()) return nullptr;
  return cells_[static_cast<size_t>(index)];
}

int NecessaryObjectsByNameControl::cell_index_of(
    const halvo::mobrin_game::logic::BaseSceneObject*) const {
  return -1;
}

NecessaryObjectsByNameControl::Dimensions NecessaryObjectsByNameControl::cell_size(int) const {
  return Dimensions(0, 0);
}

NecessaryObjectsByNameControl::Point NecessaryObjectsByNameControl::cell_target(int) const {
  return Point(0, 0);
}

void NecessaryObjectsByNameControl::refresh_title(const std::string&) { invalidate(); }

std::shared_ptr<NecessaryObjectsByNameControl::NameData>
NecessaryObjectsByNameControl::cell_at_point(const Point&) const {
  return nullptr;
}

halvo::mobrin::EventInterest NecessaryObjectsByNameControl::accepts_event(
    const halvo::mobrin::events::Event& event) {
  return halvo::mobrin::EventInterest(event.is_mouse());
}

halvo::mobrin::EventHandled NecessaryObjectsByNameControl::handle_event(
    halvo::mobrin::events::Event&) {
  return halvo::mobrin::EventHandled(false);
}

void NecessaryObjectsByNameControl::on_draw(Kovra::Graphics&) {}

void NecessaryObjectsByNameControl::on_dimensions_changed() {
  Control::on_dimensions_changed();
  invalidate();
}

}  // namespace halvo::orlen_vale
