#pragma once
// halvo::Refs<T>: a counted reference made of the object pointer and a
// separately allocated count block shared by every copy. Counts are plain
// integers: a block and all Refs sharing it belong to one thread at a time.
#include <cstdint>

namespace halvo {

struct PtrRefsData {
  int32_t use_count;   // holders that keep the object alive
  int32_t weak_count;  // holders that keep the block alive
};

// The count block. It owns the object (through dispose) and deletes itself
// when the last weak count goes.
class PtrRefs : public PtrRefsData {
 public:
  // Destroys the owned object.
  virtual void dispose() = 0;
  // Deletes this block.
  virtual void destroy() { delete this; }
  // Never touches the owned object.
  virtual ~PtrRefs() = default;

  void add_ref() {
    ++use_count;
    ++weak_count;
  }
  // Returns the new use count. The block may be gone when this returns.
  int release() {
    const int count = --use_count;
    if (count <= 0) dispose();
    release_weak();
    return count;
  }
  void release_weak() {
    if (--weak_count <= 0) destroy();
  }

 protected:
  PtrRefs(int32_t uses, int32_t weaks) : PtrRefsData{uses, weaks} {}
  PtrRefs(const PtrRefs&) = delete;
  PtrRefs& operator=(const PtrRefs&) = delete;
};

// Deletes through the object's (virtual) destructor; nothing for null.
template <class T>
struct CheckedDeleter {
  void operator()(T* pointer) const {
    static_assert(sizeof(T) > 0, "CheckedDeleter needs a complete type");
    delete pointer;
  }
};

// The only concrete block: the owned pointer and its deleter.
template <class P, class D>
class PtrRefsImpl : public PtrRefs {
 public:
  PtrRefsImpl(int32_t uses, int32_t weaks, P pointer) : PtrRefs(uses, weaks), pointer_(pointer) {}

  void dispose() override {
    deleter_(pointer_);
    pointer_ = nullptr;
  }

  P pointer() const { return pointer_; }

 private:
  P pointer_;
  D deleter_;
};

template <class T>
class Refs {
 public:
  using Block = PtrRefsImpl<T*, CheckedDeleter<T>>;

  Refs() = default;
  // Takes charge of a new object (null gives an empty reference).
  explicit Refs(T* pointer) { reset(pointer); }

  Refs(const Refs& other) : pointer_(other.pointer_), block_(other.block_) {
    if (block_) block_->add_ref();
  }
  template <class U>
  Refs(const Refs<U>& other) : pointer_(other.get()), block_(other.block()) {
    if (block_) block_->add_ref();
  }

  ~Refs() { reset(); }

  // Holding the same pointer already (through whatever block) changes nothing.
  Refs& operator=(const Refs& other) { return assign(other.get(), other.block()); }
  template <class U>
  Refs& operator=(const Refs<U>& other) {
    return assign(other.get(), other.block());
  }

  void reset() {
    if (block_) block_->release();
    block_ = nullptr;
    pointer_ = nullptr;
  }
  // A new object gets a new block with counts 1, 1.
  void reset(T* pointer) { reset(pointer, nullptr); }
  // Joins the given block instead of making one (a null block makes one).
  void reset(T* pointer, PtrRefs* block) {
    if (pointer == pointer_) return;
    if (pointer && !block) {
      reset();
      try {
        block_ = new Block(1, 1, pointer);
      } catch (...) {
        CheckedDeleter<T>()(pointer);  // the object was given to this reference
        throw;
      }
      pointer_ = pointer;
      return;
    }
    assign(pointer, block);
  }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  T& operator*() const { return *pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  PtrRefs* block() const { return block_; }
  int32_t use_count() const { return block_ ? block_->use_count : 0; }

 private:
  // The new block is counted before the old one is released: the reference
  // being joined may live inside the object that the release destroys.
  Refs& assign(T* pointer, PtrRefs* block) {
    if (pointer == pointer_) return *this;
    if (!pointer) block = nullptr;
    if (block) block->add_ref();
    reset();
    if (pointer) {
      pointer_ = pointer;
      block_ = block;
    }
    return *this;
  }

  T* pointer_ = nullptr;
  PtrRefs* block_ = nullptr;
};

}  // namespace halvo
