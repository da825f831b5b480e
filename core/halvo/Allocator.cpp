#include "halvo/Allocator.h"

#include <new>

#include "halvo/Exception.h"

namespace halvo {

namespace {
// Null until an allocator other than the default is constructed.
Allocator* current_allocator = nullptr;
}  // namespace

Allocator::Allocator(DefaultTag) : previous_(this) {}

Allocator& Allocator::default_allocator() {
  // Made once (the language makes the first use thread-safe) and never
  // destroyed, so memory can be given back during the static destructors of
  // other files too.
  alignas(Allocator) static unsigned char storage[sizeof(Allocator)];
  static Allocator* made = ::new (storage) Allocator(DefaultTag{});
  return *made;
}

Allocator::Allocator() {
  default_allocator();
  previous_ = &current();
  current_allocator = this;
}

Allocator::~Allocator() {
  default_allocator();
  if (previous_ && previous_ != this) current_allocator = previous_;
}

Allocator& Allocator::current() {
  return current_allocator ? *current_allocator : default_allocator();
}

void* Allocator::allocate(size_t size) {
  void* pointer = current().do_allocate(size);
  if (!pointer) {
    Exception failure("Allocator: Memory allocation failed.");
    // The reported location is a fixed text of the failure log, the same in
    // every build: a literal, not this file's own position.
    report_failure(SourceLocation{"..\\src\\halvo\\Allocator", 25, "halvo::Allocator::allocate"},
                   failure);
    throw failure;
  }
  return pointer;
}

void Allocator::free(void* pointer) { current().do_free(pointer); }

void* Allocator::do_allocate(size_t size) { return ::operator new(size); }

void Allocator::do_free(void* pointer) { ::operator delete(pointer); }

}  // namespace halvo
