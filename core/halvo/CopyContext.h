#pragma once
// Deep copies of object graphs whose members point at each other (a
// controller at its target, the target owning the controller). A CopyContext
// is the scope of one copy: it remembers, for every object copied so far, its
// copy, so that a second path to an object reaches the same copy and cycles
// end. Objects are cloned through the factory registered under their class
// name.
//
// The current context is per thread: copies on two threads do not see each
// other's contexts.
#include <typeinfo>
#include <unordered_map>

#include "halvo/AbstractFactory.h"
#include "halvo/Refs.h"

namespace halvo {

namespace io {
class Object;
}

class CopyContext {
 public:
  // The name of an object's own class: the name its factory is registered
  // under.
  using NameFunction = const char* (*)(const io::Object& object);
  // The registered name of the object's dynamic class.
  static const char* class_name(const io::Object& object);

  // Becomes this thread's current context, remembering the previous one.
  CopyContext();
  // Makes the previous context current again.
  ~CopyContext();
  CopyContext(const CopyContext&) = delete;
  CopyContext& operator=(const CopyContext&) = delete;

  // This thread's current context, or null outside copies.
  static CopyContext* current();

  // Notes the copy of a source object. An object under construction records
  // itself before copying its members, so references back to the source
  // made while it is copied resolve to it.
  void record(const io::Object* source, io::Object* copy);
  // The recorded copy of the source, or null.
  io::Object* copy_of(const io::Object* source) const;

  // A copy of the source made by its class's factory (found through the name
  // function), recorded before it is constructed. The caller owns it.
  // Throws FactoryExc when no factory carries the name or the factory gives
  // no storage.
  static io::Object* clone(const io::Object& source, NameFunction name, CopyContext& context);

  // The deep copy of a counted reference: null for a null (or unused)
  // source; otherwise every reference to one source object, within one
  // context, becomes a reference to one copy through one count block. Runs
  // in the current context, or in a fresh one when there is none.
  template <class T>
  static Refs<T> copy_counted(const Refs<T>& source, NameFunction name = &class_name);

 private:
  struct Counted {
    io::Object* object;
    PtrRefs* block;
  };
  // The copy of a counted reference's object, with the block every copied
  // reference to it joins. The context holds one count of each block it
  // made until it ends, so the copy lives while the copy operation runs.
  Counted copy_counted_object(const io::Object& source, NameFunction name,
                              PtrRefs* (*make_block)(io::Object*));

  CopyContext* previous_;
  std::unordered_map<const io::Object*, io::Object*> copies_;
  std::unordered_map<const io::Object*, Counted> counted_;
};

// clone in a new context that is current for the duration of the copy.
io::Object* clone_in_fresh_context(const io::Object& source,
                                   CopyContext::NameFunction name = &CopyContext::class_name);

template <class T>
Refs<T> CopyContext::copy_counted(const Refs<T>& source, NameFunction name) {
  Refs<T> result;
  if (!source || source.use_count() <= 0) return result;
  // The block takes charge of the copy as a T, as every Refs<T> joining it
  // would delete it; a copy that is no T gets no block.
  PtrRefs* (*make_block)(io::Object*) = [](io::Object* copy) -> PtrRefs* {
    T* typed = dynamic_cast<T*>(copy);
    return typed ? new typename Refs<T>::Block(0, 0, typed) : nullptr;
  };
  const io::Object& object = *source.get();
  if (CopyContext* context = current()) {
    const Counted counted = context->copy_counted_object(object, name, make_block);
    result.reset(dynamic_cast<T*>(counted.object), counted.block);
    return result;
  }
  CopyContext fresh;
  const Counted counted = fresh.copy_counted_object(object, name, make_block);
  result.reset(dynamic_cast<T*>(counted.object), counted.block);
  return result;
}

}  // namespace halvo
