/*
 * Builds the actions whose payload has a fixed shape, pairing each name with its payload type in
 * one place so that senders and subscribers agree on it, and words the error for a mismatched
 * read.
 */
#include "halvo/mobrin_game/actions/BaseAction.h"

#include <string>

#include "halvo/mobrin_game/actions/ActionNames.h"

namespace halvo::mobrin_game::logic {

namespace {
std::string payload_message(const ActionName& name, const std::type_info& asked) {
  // The type's text comes from type_info::name(), so its spelling depends on the compiler.
  return "Action \"" + name.name() + "\" carries no payload of the type asked for (" +
         asked.name() + ")";
}
}  // namespace

ActionPayloadError::ActionPayloadError(const ActionName& name, const std::type_info& asked)
    : halvo::Exception(payload_message(name, asked).c_str()) {}

ParamAction<AddRenderableParameter> BaseAction::make_add_renderable(
    std::shared_ptr<BaseRenderable> renderable, int render_set, int layer) {
  // Neither int is range-checked here; both reach the subscribers as given.
  return ParamAction<AddRenderableParameter>(
      action_names::add_renderable,
      AddRenderableParameter{std::move(renderable), render_set, layer});
}

ParamAction<AttachControlParameter> BaseAction::make_attach_control(halvo::mobrin::Control* control,
                                                                    int place, int order) {
  // Only the pointer is stored, so the control must live for as long as subscribers use it.
  return ParamAction<AttachControlParameter>(action_names::attach_control,
                                             AttachControlParameter{control, place, order});
}

ParamAction<std::shared_ptr<BaseSceneObject>> BaseAction::make_click_material_object(
    std::shared_ptr<BaseSceneObject> object) {
  // The action shares ownership, keeping the object alive while it is dispatched.
  return ParamAction<std::shared_ptr<BaseSceneObject>>(action_names::click_material_object,
                                                       std::move(object));
}

}  // namespace halvo::mobrin_game::logic
