#pragma once
// The pre-transformed vertex of the 3D back-end and the list that holds one
// polygon of them. Clipping passes read one list and append to another, so a
// list keeps its first 100 vertices inside itself and allocates only for
// larger polygons.
#include <algorithm>
#include <memory>

#include "platform/device3d.h"

namespace Kovra {

using ScreenVertex = platform::ScreenVertex;
// The same record under the name the clipper gives it.
using D3DTLVertex = ScreenVertex;

class VertexList {
 public:
  static constexpr int kInlineCapacity = 100;

  VertexList() = default;
  VertexList(const VertexList& other) { *this = other; }
  VertexList& operator=(const VertexList& other) {
    if (this == &other) return *this;
    Clear();
    Reserve(other.count_);
    std::copy_n(other.Data(), other.count_, Data());
    count_ = other.count_;
    return *this;
  }

  void Append(const ScreenVertex& vertex) {
    if (count_ == capacity_) Reserve(capacity_ * 2);
    Data()[count_++] = vertex;
  }
  void Clear() { count_ = 0; }

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  bool OnHeap() const { return heap_ != nullptr; }
  ScreenVertex* Data() { return heap_ ? heap_.get() : inline_; }
  const ScreenVertex* Data() const { return heap_ ? heap_.get() : inline_; }
  ScreenVertex& operator[](int i) { return Data()[i]; }
  const ScreenVertex& operator[](int i) const { return Data()[i]; }

 private:
  // Room for at least `wanted` vertices, keeping those held.
  void Reserve(int wanted) {
    if (wanted <= capacity_) return;
    int capacity = capacity_;
    while (capacity < wanted) capacity *= 2;
    std::unique_ptr<ScreenVertex[]> grown(new ScreenVertex[static_cast<size_t>(capacity)]);
    std::copy_n(Data(), count_, grown.get());
    heap_ = std::move(grown);
    capacity_ = capacity;
  }

  ScreenVertex inline_[kInlineCapacity];
  std::unique_ptr<ScreenVertex[]> heap_;
  int count_ = 0;
  int capacity_ = kInlineCapacity;
};

}  // namespace Kovra
