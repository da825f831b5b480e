#pragma once
// Value selecters: what the designers' property window offers for a
// property instead of a free text field, either a list of allowed texts or
// a picker of its own. The window calls these operations; the meaning of
// the option queries is the window's.
#include <memory>
#include <string>
#include <vector>

namespace halvo::properties {

class PropertyValueSelecter {
 public:
  virtual ~PropertyValueSelecter();
};

// A list of texts.
class StringListPropertyValueSelecter : public PropertyValueSelecter {
 public:
  // Three options the window reads; false here.
  virtual bool first_option();
  virtual bool second_option();
  virtual bool third_option();
  // True for every list selecter.
  virtual bool fourth_option();
  virtual int count() = 0;
  // The item's text, valid as long as the selecter lives.
  virtual const char* item(int index) = 0;
};

// A fixed list of texts with fixed answers to the three options.
class StringsContainerPropertyValueSelecter : public StringListPropertyValueSelecter {
 public:
  StringsContainerPropertyValueSelecter(std::vector<std::string> items, bool first_option,
                                        bool second_option, bool third_option);

  bool first_option() override { return first_option_; }
  bool second_option() override { return second_option_; }
  bool third_option() override { return third_option_; }
  int count() override { return static_cast<int>(items_.size()); }
  // Null for an index outside the list.
  const char* item(int index) override;

  const std::vector<std::string>& items() const { return items_; }

 private:
  std::vector<std::string> items_;
  bool first_option_;
  bool second_option_;
  bool third_option_;
};

// A picker of its own, driven by the window.
class CustomPropertyValueSelecter : public PropertyValueSelecter {
 public:
  virtual void begin_edit(const std::string& current_value) = 0;
  virtual void end_edit() = 0;
  virtual bool is_done() = 0;
  virtual std::string value() = 0;
  virtual bool return_focus() = 0;
};

// A list selecter holding a copy of the items.
std::shared_ptr<StringsContainerPropertyValueSelecter> make_strings_selecter(
    const std::vector<std::string>& items, bool first_option, bool second_option,
    bool third_option);
// The items are the text split at every ";" (adjacent separators give empty
// items, an empty text one empty item), each trimmed of white space at both
// ends.
std::shared_ptr<StringsContainerPropertyValueSelecter> make_strings_selecter(
    const std::string& text, bool first_option, bool second_option, bool third_option);

}  // namespace halvo::properties
