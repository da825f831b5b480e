#pragma once
// What design mode offers the designers' property window: the lists of
// allowed values (script action and condition names, mini-game kinds, object
// types, cursors, task contexts) and the on-screen object picker. The makers
// are called by the code that reads a property, which registers the result;
// outside design mode nothing here is made.
#include <memory>
#include <string>
#include <vector>

#include "halvo/properties/PropertyValueSelecter.h"

namespace halvo::orlen_vale {

// A fixed list with fixed answers.
class FixedListPropertyValueSelecter : public halvo::properties::StringListPropertyValueSelecter {
 public:
  FixedListPropertyValueSelecter(const std::vector<std::string>& items, bool first, bool second,
                                 bool third)
      : items_(items), first_(first), second_(second), third_(third) {}

  bool first_option() override { return first_; }
  bool second_option() override { return second_; }
  bool third_option() override { return third_; }
  int count() override { return static_cast<int>(items_.size()); }
  // Null for an index outside the list.
  const char* item(int index) override;

 private:
  const std::vector<std::string>& items_;
  bool first_;
  bool second_;
  bool third_;
};

// The script action type names (false, true, true).
class ActionsPropertyValueSelecter : public FixedListPropertyValueSelecter {
 public:
  ActionsPropertyValueSelecter();
};
// The condition names (true, false, false).
class ConditionsPropertyValueSelecter : public FixedListPropertyValueSelecter {
 public:
  ConditionsPropertyValueSelecter();
};
// The mini-game kinds (false, false, true).
class MiniGamePropertyValueSelecter : public FixedListPropertyValueSelecter {
 public:
  MiniGamePropertyValueSelecter();
};
// The scene object types the builder offers (false, false, false).
class ObjectTypePropertyValueSelecter : public FixedListPropertyValueSelecter {
 public:
  ObjectTypePropertyValueSelecter();
};

// The names below "cursors/" among the game resources of the current scene's
// game. The first answer refills the list (then answers false); count and
// item read it as it is.
class CursorsPropertyValueSelecter : public halvo::properties::StringListPropertyValueSelecter {
 public:
  bool first_option() override;
  int count() override { return static_cast<int>(names_.size()); }
  const char* item(int index) override;

 private:
  std::vector<std::string> names_;
};

// The distinct "task_context" values of the current scene's takeable
// objects, ascending; count refills the list.
class TaskContextsPropertyValueSelecter
    : public halvo::properties::StringListPropertyValueSelecter {
 public:
  int count() override;
  const char* item(int index) override;

 private:
  std::vector<std::string> contexts_;
};

// The fixed lists, in the order offered.
const std::vector<std::string>& action_type_names();  // 53
const std::vector<std::string>& condition_names();    // 12
const std::vector<std::string>& mini_game_kind_names();  // 6
const std::vector<std::string>& object_types();       // 13

// One shared instance each, made on first use and kept until exit.
std::shared_ptr<halvo::properties::PropertyValueSelecter> make_actions_selecter();
std::shared_ptr<halvo::properties::PropertyValueSelecter> make_conditions_selecter();
std::shared_ptr<halvo::properties::PropertyValueSelecter> make_mini_game_selecter();
std::shared_ptr<halvo::properties::PropertyValueSelecter> make_object_type_selecter();
// A new one per registration.
std::shared_ptr<halvo::properties::PropertyValueSelecter> make_cursors_selecter();
std::shared_ptr<halvo::properties::PropertyValueSelecter> make_task_contexts_selecter();

// Hands the script loader the selecters of its action parameters, so that
// design mode registers them per (set path, parameter).
void install_script_pickers();

}  // namespace halvo::orlen_vale
