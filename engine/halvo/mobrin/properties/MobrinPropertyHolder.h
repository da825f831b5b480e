#pragma once
// The holder the engine and the game use: bound by id to a manager of the
// layout registry, with getters for positions, sizes, vectors and colours.
// A holder of the common or the language manager first pulls a value it
// reads out of the other of the two, so that each value lives in one file.
//
// A holder whose manager id is not registered (or made without a registry)
// is unbound and answers with its defaults.
#include <memory>
#include <string>

#include "halvo/properties/PropertyHolder.h"

namespace Kovra {
class Color;
}

namespace halvo::math {
template <class T>
struct Point2;
template <class T>
struct Dimensions2;
template <class T>
struct Vector2;
}  // namespace halvo::math

namespace halvo::mobrin {

class MobrinPropertyHolder : public properties::PropertyHolder {
 public:
  // The common manager when the flag is set, else the language manager.
  MobrinPropertyHolder(const std::string& path, bool common);
  MobrinPropertyHolder(const std::string& path, const std::string& manager_id);
  // Without it a literal id would choose the common-flag form.
  MobrinPropertyHolder(const std::string& path, const char* manager_id)
      : MobrinPropertyHolder(path, std::string(manager_id)) {}
  // A holder over a set of the manager on behalf of owner_holder (see
  // PropertyHolder).
  MobrinPropertyHolder(PropertyHolder* owner_holder, properties::Properties* set,
                       const std::string& manager_id);
  ~MobrinPropertyHolder() override;

  std::string get_string(const std::string& name, const std::string& default_text,
                         const UpdaterPtr& updater = {}) override;
  using PropertyHolder::get_bool;
  using PropertyHolder::get_float;
  using PropertyHolder::get_int;

  // The stored "x; y" (a text of fewer than two integers reads as the
  // default; more are ignored). The default is stored when missing.
  math::Point2<int> get_point(const std::string& name, const math::Point2<int>& default_value,
                              const UpdaterPtr& updater = {});
  math::Dimensions2<int> get_dimensions(const std::string& name,
                                        const math::Dimensions2<int>& default_value,
                                        const UpdaterPtr& updater = {});
  math::Vector2<int> get_vector(const std::string& name, const math::Vector2<int>& default_value,
                                const UpdaterPtr& updater = {});
  // The stored "red; green; blue; alpha" (alpha 255 when there are three
  // integers; opaque black when there are fewer).
  Kovra::Color get_color(const std::string& name, const Kovra::Color& default_value,
                         const UpdaterPtr& updater = {});

  // A holder over the set named by the property (made when missing, like the
  // property), with this holder as owner holder; empty when unbound.
  std::shared_ptr<MobrinPropertyHolder> base_holder(const std::string& name,
                                                    const std::string& default_text);
  std::shared_ptr<MobrinPropertyHolder> linked_holder(const std::string& name,
                                                      const std::string& default_text) {
    return base_holder(name, default_text);
  }

  const std::string& manager_id() const { return manager_id_; }

 private:
  // The first two integers of the stored text, or false.
  bool get_pair(const std::string& name, int first, int second, const UpdaterPtr& updater,
                int& out_first, int& out_second);

  std::string manager_id_;
};

}  // namespace halvo::mobrin
