#pragma once
// Liveness tokens: a holder keeps a VitalityPtr to an object that may be
// destroyed behind its back and asks, before each use, whether it still
// lives. The object derives from VitalityInformer.
//
// Main thread only: the count and the flag are plain values.

namespace halvo {

// Shared between an informer and the pointers to it. Lives until the
// informer is gone and the last pointer has let go.
struct VitalityToken {
  int count;
  bool alive;
};

// Drops one reference; frees the token when none is left. Null is allowed.
void release_vitality_token(VitalityToken* token);

// Tokens made and not yet freed in this process (diagnostics and tests).
int live_vitality_tokens();

class VitalityInformer {
 public:
  VitalityInformer() = default;
  // A copy is another object with a liveness of its own: it never shares
  // the original's token (sharing it would release it twice).
  VitalityInformer(const VitalityInformer&) noexcept {}
  VitalityInformer& operator=(const VitalityInformer&) noexcept { return *this; }
  ~VitalityInformer();

  // The token with one more reference; made (count 2: ours and the
  // caller's) on the first request.
  VitalityToken* vitality_token();

 private:
  VitalityToken* token_ = nullptr;
};

// A checked pointer to a T that derives from VitalityInformer:
//   halvo::VitalityPtr<Control> p(control);
//   ...
//   if (Control* c = p.get()) c->handle(event);
template <class T>
class VitalityPtr {
 public:
  VitalityPtr() noexcept = default;

  explicit VitalityPtr(T* object)
      : informer_(object),
        token_(object ? informer_->vitality_token() : nullptr),
        object_(object) {}

  // A copy of a live pointer takes its own reference from the informer; a
  // copy of a dead one keeps only the object pointer (and stays dead).
  VitalityPtr(const VitalityPtr& other) : object_(other.object_) {
    if (other.alive()) {
      informer_ = other.informer_;
      token_ = informer_->vitality_token();
    }
  }

  VitalityPtr(VitalityPtr&& other) noexcept
      : informer_(other.informer_), token_(other.token_), object_(other.object_) {
    other.informer_ = nullptr;
    other.token_ = nullptr;
    other.object_ = nullptr;
  }

  VitalityPtr& operator=(const VitalityPtr& other) {
    VitalityPtr copy(other);
    swap(copy);
    return *this;
  }

  VitalityPtr& operator=(VitalityPtr&& other) noexcept {
    VitalityPtr moved(static_cast<VitalityPtr&&>(other));
    swap(moved);
    return *this;
  }

  ~VitalityPtr() { release_vitality_token(token_); }

  void swap(VitalityPtr& other) noexcept {
    VitalityInformer* informer = informer_;
    VitalityToken* token = token_;
    T* object = object_;
    informer_ = other.informer_;
    token_ = other.token_;
    object_ = other.object_;
    other.informer_ = informer;
    other.token_ = token;
    other.object_ = object;
  }

  bool alive() const noexcept { return token_ != nullptr && token_->alive; }

  // The object while it lives, else null.
  T* get() const noexcept { return alive() ? object_ : nullptr; }

  // References on the token this pointer holds (0 without a token).
  int use_count() const noexcept { return token_ != nullptr ? token_->count : 0; }

 private:
  VitalityInformer* informer_ = nullptr;
  VitalityToken* token_ = nullptr;
  T* object_ = nullptr;
};

}  // namespace halvo
