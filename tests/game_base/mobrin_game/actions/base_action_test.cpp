// The payload of an action keeps its type: read as anything else it is
// refused, never handed out as raw memory; a copied action carries its own
// payload.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin_game/actions/ActionDispatcher.h"
#include "halvo/mobrin_game/actions/ActionNames.h"
#include "halvo/mobrin_game/actions/BaseAction.h"
#include "halvo/mobrin_game/actions/NamedProperties.h"

namespace {

namespace names = halvo::mobrin_game::action_names;
using halvo::mobrin_game::ActionDispatcher;
using halvo::mobrin_game::NamedProperties;
using halvo::mobrin_game::logic::ActionPayloadError;
using halvo::mobrin_game::logic::AddRenderableParameter;
using halvo::mobrin_game::logic::BaseAction;
using halvo::mobrin_game::logic::ParamAction;

// Both ways of asking refuse a payload of another type.
template <class T>
bool refused(const BaseAction& action) {
  // The flag starts false, so a parameter<T>() that returns normally makes the answer false even
  // if find_parameter gives null. An exception of another type is not caught here and fails the
  // calling test.
  bool thrown = false;
  try {
    (void)action.parameter<T>();
  } catch (const ActionPayloadError&) {
    thrown = true;
  }
  return thrown && action.find_parameter<T>() == nullptr;
}

TEST(BaseAction, APayloadReadAsAnotherTypeIsRefused) {
  // The literal 7 makes the payload an int. The rows below ask for unsigned, long long and float,
  // which an int would convert to in plain C++, so they show that the match is on the exact type.
  const auto count = BaseAction::make(names::set_cursor, 7);
  const auto cursor = BaseAction::make(names::set_cursor, "hand");
  const auto custom = BaseAction::make(names::custom_action, NamedProperties("execute"));
  const BaseAction none(names::pause);
  // The payload is the shared pointer itself, not the int it owns. shared_ptr<int> converts to
  // shared_ptr<const int> in ordinary code, yet that counts as another type here.
  const auto shared = BaseAction::make(names::attach_game, std::make_shared<int>(3));
  const struct {
    const char* what;
    // std::function hides the template argument, so checks for different types fit in one table.
    // The lambdas capture by reference, so the actions above must outlive the table.
    std::function<bool()> is_refused;
  } cases[] = {
      {"int as unsigned", [&] { return refused<unsigned>(count); }},
      {"int as long long", [&] { return refused<long long>(count); }},
      {"int as float", [&] { return refused<float>(count); }},
      {"text as const char*", [&] { return refused<const char*>(cursor); }},
      {"record as text", [&] { return refused<std::string>(custom); }},
      {"no payload as int", [&] { return refused<int>(none); }},
      {"no payload as record", [&] { return refused<NamedProperties>(none); }},
      {"shared int as shared const int",
       [&] { return refused<std::shared_ptr<const int>>(shared); }},
      {"shared int as raw pointer", [&] { return refused<int*>(shared); }},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.is_refused()) << c.what;

  // Their own types read back.
  EXPECT_EQ(count.parameter<int>(), 7);
  EXPECT_EQ(cursor.parameter<std::string>(), "hand");  // a literal travels as a std::string
  EXPECT_EQ(custom.parameter<NamedProperties>().name(), "execute");
  EXPECT_EQ(*shared.parameter<std::shared_ptr<int>>(), 3);
  EXPECT_FALSE(none.has_parameter());
  EXPECT_TRUE(count.has_parameter());
}

TEST(BaseAction, CopiesPointAtTheirOwnPayload) {
  auto original = BaseAction::make(names::set_cursor, std::string("arrow"));
  ParamAction<std::string> copied(original);
  // This action and move_assigned start with another name and text, so the assignment has to
  // replace both the name and the payload.
  ParamAction<std::string> assigned(names::pause, "x");
  assigned = original;
  ParamAction<std::string> moved_from(original);
  ParamAction<std::string> moved(std::move(moved_from));
  ParamAction<std::string> move_assigned(names::pause, "y");
  move_assigned = ParamAction<std::string>(original);

  // The source changes only after the copies exist. A copy whose base still pointed into original
  // would now read "changed" instead of "arrow".
  original.value = "changed";
  // The loop goes over pointers because a list of values would copy the actions again and test
  // those new copies instead.
  for (const ParamAction<std::string>* action : {&copied, &assigned, &moved, &move_assigned}) {
    const BaseAction& base = *action;
    EXPECT_EQ(base.name, names::set_cursor);
    // Equal text could also come from another object, so the address is compared: the base must
    // find the value member of the same action.
    EXPECT_EQ(&base.parameter<std::string>(), &action->value);
    EXPECT_EQ(base.parameter<std::string>(), "arrow");
  }
  EXPECT_EQ(static_cast<const BaseAction&>(original).parameter<std::string>(), "changed");
}

TEST(BaseAction, MadeActionsCarryTheirNamesAndPayloads) {
  const auto add = BaseAction::make_add_renderable(nullptr, 2, 5);
  EXPECT_EQ(add.name, names::add_renderable);
  EXPECT_EQ(add.parameter<AddRenderableParameter>().render_set, 2);
  EXPECT_EQ(add.parameter<AddRenderableParameter>().layer, 5);
  const auto attach = BaseAction::make_attach_control(nullptr, 1, -3);
  EXPECT_EQ(attach.name, names::attach_control);
  EXPECT_EQ(attach.parameter<halvo::mobrin_game::logic::AttachControlParameter>().order, -3);
  const auto click = BaseAction::make_click_material_object(nullptr);
  EXPECT_EQ(click.name, names::click_material_object);
  // find_parameter returns the address of the payload, so it is non-null when the type matches,
  // even though the shared pointer stored there was made from nullptr.
  EXPECT_TRUE(click.find_parameter<std::shared_ptr<halvo::mobrin_game::logic::BaseSceneObject>>());

  // Through a dispatcher, the handler sees the payload of the action posted.
  ActionDispatcher dispatcher;
  // This stays empty if the handler is not called or finds another payload type. It is read right
  // after dispatch returns, so the handler must run within that call.
  std::string seen;
  dispatcher.subscribe(names::custom_action, [&](const BaseAction& action) {
    if (const auto* record = action.find_parameter<NamedProperties>()) seen = record->name();
  });
  dispatcher.dispatch(BaseAction::make(names::custom_action, NamedProperties("set_global_mark")));
  EXPECT_EQ(seen, "set_global_mark");
}

}  // namespace
