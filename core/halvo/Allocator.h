#pragma once
// The core library's replaceable source of raw memory. Allocators nest: the
// one constructed last and still alive is current; when none lives, the
// default (global new and delete) is.
#include <cstddef>

namespace halvo {

class Allocator {
 public:
  // Becomes the current allocator; the one current before is remembered.
  Allocator();
  // The remembered allocator becomes current again.
  virtual ~Allocator();
  Allocator(const Allocator&) = delete;
  Allocator& operator=(const Allocator&) = delete;

  // The current allocator's memory; a null result is reported and thrown as
  // halvo::Exception "Allocator: Memory allocation failed.".
  static void* allocate(size_t size);
  static void free(void* pointer);

  static Allocator& current();
  Allocator* previous() const { return previous_; }

 protected:
  // Global operator new and delete.
  virtual void* do_allocate(size_t size);
  virtual void do_free(void* pointer);

 private:
  struct DefaultTag {};
  explicit Allocator(DefaultTag);
  static Allocator& default_allocator();

  Allocator* previous_;
};

}  // namespace halvo
