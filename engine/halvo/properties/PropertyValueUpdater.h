#pragma once
// Updaters carry a property's text to the object that depends on it: the
// property system calls update with the current text when the updater is
// attached and again with every new text. A ValueUpdater stores the parsed
// value into a variable (then calls an optional change callback); a
// PropertyValueUpdater hands it to a setter.
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/base/Color.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"

namespace halvo {

// "true" or "false".
std::string to_string(bool value);

}  // namespace halvo

namespace halvo::properties {

// Reads ints separated by any one character each ("12; 34", "12;34"); stops
// at the first text that is not an int. values is emptied first. A
// separator may be a digit: "12 34" gives 12 and 4.
void read_int_list(const std::string& text, std::vector<int>& values);

// Text conversions shared by both kinds of updater. Each returns false when
// the text is to be ignored; the scalar kinds always convert.
namespace conversion {
bool parse(const std::string& text, bool& value);               // only "true" is true
bool parse(const std::string& text, int& value);                // as atoi, clamped to the int range
bool parse(const std::string& text, unsigned int& value);       // the int's bit pattern
bool parse(const std::string& text, float& value);              // as atof
bool parse(const std::string& text, std::string& value);        // the text itself
bool parse(const std::string& text, math::Point2<int>& value);  // exactly 2 ints
bool parse(const std::string& text, math::Vector2<int>& value);      // exactly 2 ints
bool parse(const std::string& text, math::Dimensions2<int>& value);  // exactly 2 ints
// Red, green, blue and an optional alpha (255 when absent). A stored colour
// takes exactly 3 or 4 numbers; a colour handed to a setter takes 3 or more
// and ignores the rest. Nothing is clamped.
bool parse_stored_color(const std::string& text, Kovra::Color& value);
bool parse_passed_color(const std::string& text, Kovra::Color& value);
}  // namespace conversion

class PropertyValueUpdaterBase {
 public:
  virtual ~PropertyValueUpdaterBase();
  virtual void update(const std::string& text);
};

template <class T>
class ValueUpdater : public PropertyValueUpdaterBase {
 public:
  // target must outlive every property the updater is attached to.
  ValueUpdater(T* target, std::function<void()> on_change)
      : target_(target), on_change_(std::move(on_change)) {}

  void update(const std::string& text) override {
    T value{};
    bool applies;
    if constexpr (std::is_same_v<T, Kovra::Color>) {
      applies = conversion::parse_stored_color(text, value);
    } else {
      applies = conversion::parse(text, value);
    }
    if (!applies) return;
    *target_ = std::move(value);
    if (on_change_) on_change_();
  }

 private:
  T* target_;
  std::function<void()> on_change_;
};

// T is the setter's parameter type: a value type, or a constant reference to
// one (const math::Point2<int>&, const Kovra::Color&, ...).
template <class T>
class PropertyValueUpdater : public PropertyValueUpdaterBase {
 public:
  using Value = std::remove_cvref_t<T>;
  using Setter = std::function<void(T)>;

  explicit PropertyValueUpdater(Setter setter) : setter_(std::move(setter)) {}

  // An empty setter throws std::bad_function_call once a value applies.
  void update(const std::string& text) override {
    Value value{};
    bool applies;
    if constexpr (std::is_same_v<Value, Kovra::Color>) {
      applies = conversion::parse_passed_color(text, value);
    } else {
      applies = conversion::parse(text, value);
    }
    if (applies) setter_(value);
  }

 private:
  Setter setter_;
};

// target (not null) must outlive every property the updater is attached to.
template <class T>
std::shared_ptr<PropertyValueUpdaterBase> make_value_updater(T* target,
                                                             std::function<void()> on_change = {}) {
  return std::make_shared<ValueUpdater<T>>(target, std::move(on_change));
}

template <class T>
std::shared_ptr<PropertyValueUpdaterBase> make_property_value_updater(
    std::function<void(T)> setter) {
  return std::make_shared<PropertyValueUpdater<T>>(std::move(setter));
}

// Any callable taking a T (typically an operation bound to its object):
// make_property_value_updater<const math::Point2<int>&>(std::bind(&X::set_position, this, _1)).
template <class T, class F>
requires(!std::is_same_v<std::decay_t<F>, std::function<void(T)>> && std::invocable<F&, T>)
    std::shared_ptr<PropertyValueUpdaterBase> make_property_value_updater(F&& callable) {
  return make_property_value_updater<T>(std::function<void(T)>(std::forward<F>(callable)));
}

}  // namespace halvo::properties
