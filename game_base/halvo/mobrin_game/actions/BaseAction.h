#pragma once
// What subscribers are handed: the action's name and, for a parameterised
// action, one payload whose type the name fixes ("add_renderable" carries a
// renderable and two ints, "custom_action" a NamedProperties record, ...).
// The payload keeps its type: a subscriber reading it as another type is
// refused, never handed raw memory.
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "halvo/Exception.h"
#include "halvo/mobrin_game/actions/ActionName.h"

namespace halvo::mobrin {
class Control;
}  // namespace halvo::mobrin

namespace halvo::mobrin_game {
class BaseRenderable;
}  // namespace halvo::mobrin_game

namespace halvo::mobrin_game::logic {

class BaseSceneObject;

// A payload asked for with a type other than the one it was made with (or
// of an action that has none).
class ActionPayloadError : public halvo::Exception {
 public:
  ActionPayloadError(const ActionName& name, const std::type_info& asked);
};

// The payload of "add_renderable": the render set of the game screen (0, 1
// or 2) and the layer inside it.
struct AddRenderableParameter {
  std::shared_ptr<BaseRenderable> renderable;
  int render_set = 0;
  int layer = 0;
};

// The payload of "attach_control": where the game screen stacks the control
// (0, 1 or 2) and its order value there. The control is not owned.
struct AttachControlParameter {
  halvo::mobrin::Control* control = nullptr;
  int place = 0;
  int order = 0;
};

template <class T>
class ParamAction;

// The payload type make() stores for a value: a text literal becomes the
// std::string that text payloads ("set_cursor") are read as, never a
// pointer that every reader would refuse.
template <class T>
using payload_type_t = std::conditional_t<std::is_same_v<std::decay_t<T>, const char*> ||
                                              std::is_same_v<std::decay_t<T>, char*>,
                                          std::string, std::decay_t<T>>;

class BaseAction {
 public:
  explicit BaseAction(ActionName action_name) : name(action_name) {}

  // The payload as a T; ActionPayloadError when it is not one.
  template <class T>
  const T& parameter() const {
    if (const T* value = find_parameter<T>()) return *value;
    throw ActionPayloadError(name, typeid(T));
  }
  // The payload as a T, or null when the action carries no T.
  template <class T>
  const T* find_parameter() const {
    if (payload_type_ == nullptr || *payload_type_ != typeid(T)) return nullptr;
    return static_cast<const T*>(payload_);
  }
  bool has_parameter() const { return payload_ != nullptr; }

  // An action of that name carrying the value.
  template <class T>
  static ParamAction<payload_type_t<T>> make(ActionName action_name, T&& value);

  // "add_renderable" (renderable, render set, layer).
  static ParamAction<AddRenderableParameter> make_add_renderable(
      std::shared_ptr<BaseRenderable> renderable, int render_set, int layer);
  // "attach_control" (control, place, order value).
  static ParamAction<AttachControlParameter> make_attach_control(halvo::mobrin::Control* control,
                                                                 int place, int order);
  // "click_material_object" carrying the clicked scene object.
  static ParamAction<std::shared_ptr<BaseSceneObject>> make_click_material_object(
      std::shared_ptr<BaseSceneObject> object);

  ActionName name;

 protected:
  // Copies and moves are the derived action's: it points the copy at its own
  // payload.
  BaseAction(const BaseAction&) = default;
  BaseAction& operator=(const BaseAction&) = default;

  void set_payload(const void* payload, const std::type_info& type) {
    payload_ = payload;
    payload_type_ = &type;
  }

 private:
  const void* payload_ = nullptr;
  const std::type_info* payload_type_ = nullptr;
};

// A parameterised action: the name, then the payload, held by value.
template <class T>
class ParamAction : public BaseAction {
 public:
  ParamAction(ActionName action_name, T payload)
      : BaseAction(action_name), value(std::move(payload)) {
    set_payload(&value, typeid(T));
  }
  ParamAction(const ParamAction& other) : BaseAction(other), value(other.value) {
    set_payload(&value, typeid(T));
  }
  ParamAction(ParamAction&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
      : BaseAction(other), value(std::move(other.value)) {
    set_payload(&value, typeid(T));
  }
  ParamAction& operator=(const ParamAction& other) {
    name = other.name;
    value = other.value;
    return *this;
  }
  ParamAction& operator=(ParamAction&& other) noexcept(std::is_nothrow_move_assignable_v<T>) {
    name = other.name;
    value = std::move(other.value);
    return *this;
  }

  T value;
};

template <class T>
ParamAction<payload_type_t<T>> BaseAction::make(ActionName action_name, T&& value) {
  return ParamAction<payload_type_t<T>>(action_name, payload_type_t<T>(std::forward<T>(value)));
}

}  // namespace halvo::mobrin_game::logic
