#pragma once
// Class factories: create, destroy and copy objects of a class known only by
// its type name. Every class read from object streams registers one
// Factory<T,3> under its type name; a stream's factory references carry that
// name and reading looks the factory up by it.
//
// Object factories hand objects around as io::Object* converted to void*:
// create_obj returns one, delete_obj takes one, uninitialized_copy takes the
// source as one and returns the copy as one.
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "halvo/Exception.h"

namespace halvo {

namespace io {
class Object;
}

class AbstractFactory {
 public:
  // Not registered: an empty name.
  AbstractFactory();
  // Registers under the type name; a factory already registered under it is
  // shadowed until this one goes.
  explicit AbstractFactory(const char* type_name);
  // Unregisters (restoring the shadowed factory) when the name is not empty.
  virtual ~AbstractFactory();
  AbstractFactory(const AbstractFactory&) = delete;
  AbstractFactory& operator=(const AbstractFactory&) = delete;

  // Raw storage for one object (not constructed).
  virtual void* allocate() = 0;
  // Destroys and frees an object create_obj made or a stream read; null does nothing.
  virtual void delete_obj(void* object) = 0;
  // A new default-constructed object.
  virtual void* create_obj() = 0;
  // Constructs a copy of the source in the storage and returns it.
  virtual void* uninitialized_copy(void* storage, const void* source) = 0;

  // How many bytes a stream may read into the storage create_obj returns
  // when it reads a shared plain value through this factory (read_block).
  // Objects are no plain storage: 0 unless a factory says otherwise.
  virtual int32_t value_capacity() const;

  const std::string& name() const { return name_; }
  // The factory registered under the same name before this one, or null.
  AbstractFactory* shadowed() const { return shadowed_; }

 private:
  std::string name_;
  AbstractFactory* shadowed_ = nullptr;
};

// The registered factory of a class, or null. A name that is not registered
// is tried once more with its old namespace names rewritten.
AbstractFactory* find_factory(const std::string& type_name);
AbstractFactory* find_factory(const char* type_name);
// Rewrites the old namespace names ("windows::" -> "win::", "graphics::" ->
// "g::", "mathematics::" -> "math::", "scene_graph::" -> "sg::",
// "direct3d::" -> "d3d::"), every occurrence; true when anything changed.
bool find_factory_alias(std::string& name);

// Reports and throws FactoryExc(name, 0).
[[noreturn]] void throw_factory_exception(const char* name);
[[noreturn]] void throw_factory_exception(const std::string& name);

// The type name a writer must use for an object of this dynamic class: the
// literal its Factory<T,3> registered; for a class without factory, the
// readable run-time name (which no reader will find).
const char* type_name_of(const std::type_info& type);

// A factory that is not registered.
class FactoryExc : public Exception {
 public:
  explicit FactoryExc(std::string name, int code = 0);
  const std::string& factory_name() const { return name_; }
  int code() const { return code_; }

 protected:
  // "Factory<name> not found", cut to the message buffer.
  void fill_message(char* buffer) const override;

 private:
  std::string name_;
  int code_;
};

namespace detail {
// Factory<T,3> records which literal names its class, for type_name_of.
void record_type_name(const std::type_info& type, const char* name);
void forget_type_name(const std::type_info& type, const char* name);
// Number of lookups made in the factory table so far (an absent name without
// old namespace names costs one, one with them two).
uint64_t factory_table_lookups();
}  // namespace detail

template <class T, int V = 3>
class Factory;

// The factory of a serialisable class T, one static instance per class,
// registered under the literal type name given (e.g. "class halvo::g::Foo").
template <class T>
class Factory<T, 3> : public AbstractFactory {
 public:
  explicit Factory(const char* type_name) : AbstractFactory(type_name), literal_(type_name) {
    detail::record_type_name(typeid(T), literal_);
  }
  ~Factory() override { detail::forget_type_name(typeid(T), literal_); }

  void* allocate() override { return ::operator new(sizeof(T)); }

  void delete_obj(void* object) override {
    if (object) delete from_void(object);
  }

  void* create_obj() override { return to_void(new T()); }

  void* uninitialized_copy(void* storage, const void* source) override {
    return to_void(::new (storage) T(*from_void(const_cast<void*>(source))));
  }

 private:
  // Objects travel as io::Object*; other classes as themselves.
  static constexpr bool is_object = std::is_base_of_v<io::Object, T>;
  template <class U = T>
  static void* to_void(U* object) {
    if constexpr (is_object) {
      return static_cast<void*>(static_cast<io::Object*>(object));
    } else {
      return static_cast<void*>(object);
    }
  }
  template <class U = T>
  static U* from_void(void* pointer) {
    if constexpr (is_object) {
      return static_cast<U*>(static_cast<io::Object*>(pointer));
    } else {
      return static_cast<U*>(pointer);
    }
  }

  const char* literal_;
};

}  // namespace halvo
