#include "halvo/CopyContext.h"

#include <new>

#include "halvo/stream.h"

namespace halvo {

namespace {
thread_local CopyContext* current_context = nullptr;

// Storage and an object that the factory is about to build in it, not yet
// owned by anyone: freed unless released.
struct PendingStorage {
  void* storage;
  ~PendingStorage() {
    // Factories allocate with the global operator new and have no call to
    // free storage they never constructed in.
    if (storage) ::operator delete(storage);
  }
};

// Storage for a copy of the source from the factory registered under its
// class name, or the factory exception.
std::pair<AbstractFactory*, void*> storage_for(const io::Object& source,
                                               CopyContext::NameFunction name) {
  const char* class_name = name(source);
  AbstractFactory* factory = find_factory(class_name ? class_name : "");
  if (!factory) throw_factory_exception(class_name ? class_name : "");
  void* storage = factory->allocate();
  if (!storage) throw_factory_exception(factory->name());
  return {factory, storage};
}

// Builds the copy in storage recorded for the source beforehand, so that
// references back to the source met while copying resolve to the copy.
io::Object* build_copy(CopyContext& context, const io::Object& source, AbstractFactory* factory,
                       void* storage) {
  PendingStorage pending{storage};
  // io::Object is the first base of every class that is copied this way, so
  // the storage's address is the copy's.
  context.record(&source, static_cast<io::Object*>(storage));
  void* made = nullptr;
  try {
    made = factory->uninitialized_copy(storage, const_cast<io::Object*>(&source));
  } catch (...) {
    context.record(&source, nullptr);
    throw;
  }
  pending.storage = nullptr;
  auto* copy = static_cast<io::Object*>(made);
  context.record(&source, copy);
  return copy;
}
}  // namespace

const char* CopyContext::class_name(const io::Object& object) {
  return type_name_of(typeid(object));
}

CopyContext::CopyContext() : previous_(current_context) { current_context = this; }

CopyContext::~CopyContext() {
  current_context = previous_;
  for (auto& entry : counted_) {
    if (entry.second.block) entry.second.block->release();
  }
}

CopyContext* CopyContext::current() { return current_context; }

void CopyContext::record(const io::Object* source, io::Object* copy) {
  if (!source) return;
  if (copy) {
    copies_[source] = copy;
  } else {
    copies_.erase(source);
  }
}

io::Object* CopyContext::copy_of(const io::Object* source) const {
  const auto found = copies_.find(source);
  return found == copies_.end() ? nullptr : found->second;
}

io::Object* CopyContext::clone(const io::Object& source, NameFunction name, CopyContext& context) {
  const auto [factory, storage] = storage_for(source, name);
  return build_copy(context, source, factory, storage);
}

CopyContext::Counted CopyContext::copy_counted_object(const io::Object& source, NameFunction name,
                                                      PtrRefs* (*make_block)(io::Object*)) {
  const auto known = counted_.find(&source);
  if (known != counted_.end()) return known->second;

  AbstractFactory* factory = nullptr;
  io::Object* copy = copy_of(&source);
  const bool made_here = copy == nullptr;
  if (made_here) {
    const auto [found, storage] = storage_for(source, name);
    factory = found;
    copy = build_copy(*this, source, factory, storage);
    // A reference back to the source met while it was copied has joined a
    // block already.
    const auto joined = counted_.find(&source);
    if (joined != counted_.end()) return joined->second;
  }
  PtrRefs* block = nullptr;
  try {
    block = make_block(copy);
  } catch (...) {
    block = nullptr;
  }
  if (!block) {
    if (made_here) {
      record(&source, nullptr);
      factory->delete_obj(copy);
    }
    throw_exception("Copy of a counted reference is not of the referenced class.");
  }
  block->add_ref();  // the context's own count, returned when it ends
  const Counted counted{copy, block};
  try {
    counted_.emplace(&source, counted);
  } catch (...) {
    block->release();
    throw;
  }
  return counted;
}

io::Object* clone_in_fresh_context(const io::Object& source, CopyContext::NameFunction name) {
  CopyContext context;
  return CopyContext::clone(source, name, context);
}

}  // namespace halvo
