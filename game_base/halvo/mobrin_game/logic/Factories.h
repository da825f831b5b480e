#pragma once
// The class factories of the game logic's stream classes, registered at
// start-up under the literal names written in saved games. Logic objects are
// never copied (a copy would claim its owner's back pointer), so their
// factories make and destroy objects but refuse to copy them.
#include <cstddef>
#include <typeinfo>

#include "halvo/AbstractFactory.h"
#include "halvo/stream.h"

namespace halvo::mobrin_game::logic {

// Factory<T, 3> without the copy: registers T under the literal name.
template <class T>
class ObjectFactory : public halvo::AbstractFactory {
 public:
  explicit ObjectFactory(const char* type_name)
      : halvo::AbstractFactory(type_name), literal_(type_name) {
    halvo::detail::record_type_name(typeid(T), literal_);
  }
  ~ObjectFactory() override { halvo::detail::forget_type_name(typeid(T), literal_); }

  void* allocate() override { return ::operator new(sizeof(T)); }
  void delete_obj(void* object) override {
    delete static_cast<T*>(static_cast<halvo::io::Object*>(object));
  }
  void* create_obj() override { return static_cast<halvo::io::Object*>(new T()); }
  void* uninitialized_copy(void*, const void*) override {
    halvo::throw_factory_exception(literal_);
  }

 private:
  const char* literal_;
};

struct FactoryEntry {
  const char* name;
  halvo::AbstractFactory* factory;
};

// BaseScene and BaseGame.
inline constexpr size_t factory_count = 2;
const FactoryEntry* logic_factories();

}  // namespace halvo::mobrin_game::logic
