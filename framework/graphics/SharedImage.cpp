#include "framework/graphics/SharedImage.h"

#include "framework/graphics/MemoryImage.h"

namespace Kovra {

SharedImageEntry::~SharedImageEntry() { delete image; }

namespace {

void AddReference(SharedImageEntry* entry) {
  if (entry != nullptr) entry->refCount.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

SharedImageHandle::SharedImageHandle(SharedImageEntry* entry) : entry_(entry) {
  AddReference(entry_);
}

SharedImageHandle::SharedImageHandle(const SharedImageHandle& other)
    : entry_(other.entry_), unsharedImage_(other.unsharedImage_) {
  AddReference(entry_);
}

SharedImageHandle::~SharedImageHandle() { Release(); }

void SharedImageHandle::Release() {
  unsharedImage_ = nullptr;
  if (entry_ == nullptr) return;
  SharedImageEntry* entry = entry_;
  entry_ = nullptr;
  // Only the release that takes the count from 1 to 0 asks for the purge.
  if (entry->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && entry->purgeFlag != nullptr)
    entry->purgeFlag->store(true);
}

// The new reference is taken before the old one is given back, so assigning
// a handle to itself (or to another handle on the same entry) never lets
// the count touch 0 on the way.
SharedImageHandle& SharedImageHandle::operator=(const SharedImageHandle& other) {
  SharedImageEntry* entry = other.entry_;
  AddReference(entry);
  Release();
  entry_ = entry;
  return *this;
}

SharedImageHandle& SharedImageHandle::operator=(SharedImageEntry* entry) {
  AddReference(entry);
  Release();
  entry_ = entry;
  return *this;
}

SharedImageHandle& SharedImageHandle::operator=(MemoryImage* image) {
  Release();
  unsharedImage_ = image;
  return *this;
}

MemoryImage* SharedImageHandle::GetMemoryImage() const {
  if (unsharedImage_ != nullptr) return unsharedImage_;
  return entry_ != nullptr ? entry_->image : nullptr;
}

DDImage* SharedImageHandle::GetDDImage() const {
  return entry_ != nullptr ? entry_->ddImage : nullptr;
}

}  // namespace Kovra
