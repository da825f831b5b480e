#pragma once
// Counted references through object streams. A Refs<T> travels as two
// references by identity: its object, then its count block as the shared
// plain value "long" (4 bytes, always 0 in the stream), so Refs that shared
// an object and a block when written share them again when read back.
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "halvo/AbstractFactory.h"
#include "halvo/Refs.h"
#include "halvo/Registry.h"
#include "halvo/stream.h"

namespace halvo {

// The source of a count block's storage while a Refs<T> is read: never
// registered, empty name; the block it makes owns the object being read.
template <class T>
class RefsIoFactory : public AbstractFactory {
 public:
  using Block = typename Refs<T>::Block;

  explicit RefsIoFactory(T* object) : object_(object) {}

  void* allocate() override { return ::operator new(sizeof(Block)); }

  // Releases the block once, as a Refs does.
  void delete_obj(void* data) override {
    if (data) static_cast<PtrRefs*>(static_cast<PtrRefsData*>(data))->release();
  }

  // A block with counts 0, 0 that owns the factory's object; the address of
  // its PtrRefsData is where the stream puts the stored count.
  void* create_obj() override {
    made_ = new Block(0, 0, object_);
    return static_cast<PtrRefsData*>(made_);
  }

  void* uninitialized_copy(void*, const void*) override {
    throw_factory_exception(
        "h::Factory::uninitialized_copy(): The factory does not support this method.");
  }

  // The two counts; a longer stored value is refused by the stream.
  int32_t value_capacity() const override { return static_cast<int32_t>(sizeof(PtrRefsData)); }

  // The block create_obj made, or null.
  PtrRefs* made() const { return made_; }

 private:
  T* object_;
  PtrRefs* made_ = nullptr;
};

namespace io {

namespace detail {
// Writes the count block as "long", holding 0 while it is written (the live
// count is restored also when the write throws). Null writes tag 0.
void write_count_block(OStream& out, PtrRefs* block);
// Checks what a counted reference read: an object and its count block must
// belong together (a new block may take charge only of an object no other
// block holds; a known block must be the one made for that object). Gives
// the block to join, or null after failing the stream as a format error; a
// fresh object that no block holds is then destroyed.
PtrRefs* check_count_block(IStream& in, Object* object, bool created, PtrRefsData* data,
                           PtrRefs* made);
// Destroys an object made by this read that no block holds (the read failed).
void drop_unclaimed(IStream& in, Object* object, bool created);
}  // namespace detail

// The object reference (never inline, named by the object's registered
// class), then the count block.
template <class T>
requires std::is_base_of_v<Object, T> OStream& operator<<(OStream& out, const Refs<T>& refs) {
  T* object = refs.get();
  out.write_object(object, object ? type_name_of(typeid(*object)) : "", false);
  detail::write_count_block(out, refs.block());
  return out;
}

// Reads the object, then its count block, and joins the target to them. When
// the read fails the target is left empty: it is never given an object that
// the failure destroyed.
template <class T>
requires std::is_base_of_v<Object, T> IStream& operator>>(IStream& in, Refs<T>& target) {
  // The block made below is pinned until the outermost read ends.
  IStream::ReadScope scope(in);
  if (!in.registry()) in.create_default_registry();
  bool created = false;
  Object* found = nullptr;
  try {
    found = in.read_object(nullptr, &detail::is_a<T>, &created);
  } catch (...) {
    target.reset();
    throw;
  }
  T* object = found ? dynamic_cast<T*>(found) : nullptr;
  RefsIoFactory<T> factory(object);
  void* data = nullptr;
  try {
    data = in.read_block(&factory);
  } catch (...) {
    target.reset();
    detail::drop_unclaimed(in, found, created);
    throw;
  }
  PtrRefs* block = nullptr;
  try {
    block = detail::check_count_block(in, found, created, static_cast<PtrRefsData*>(data),
                                      factory.made());
  } catch (...) {
    target.reset();
    throw;
  }
  if (block) {
    target.reset(object, block);
  } else {
    target.reset();
  }
  return in;
}

}  // namespace io

}  // namespace halvo
