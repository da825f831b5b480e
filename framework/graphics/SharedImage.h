#pragma once
// Shared images: the application keeps one entry per file name and variant,
// and everyone who draws the image holds a handle that counts as one
// reference on that entry. A handle may instead carry a plain memory image
// that nobody shares, so that one field can refer to either kind. Handles
// take no lock: the count is atomic, and the entry is deleted later by its
// owner, only while its count is 0.
#include <atomic>
#include <thread>

namespace Kovra {

class DDImage;
class MemoryImage;

// The owner's record of one shared image. The owner, which sees both image
// types, fills both pointers with the same object: `ddImage` is what
// GetDDImage hands out, `image` is how the entry owns it (deleted through
// the virtual destructor with the entry).
struct SharedImageEntry {
  SharedImageEntry() = default;
  SharedImageEntry(const SharedImageEntry&) = delete;
  SharedImageEntry& operator=(const SharedImageEntry&) = delete;
  ~SharedImageEntry();

  DDImage* ddImage = nullptr;
  MemoryImage* image = nullptr;  // owned
  std::atomic<int> refCount{0};
  // Set when a release brings the count to 0, so that the owner's next
  // purge looks for entries to delete. The entry points at its own owner's
  // flag rather than calling through the process-wide image host: a handle
  // released on a loading thread, or after another host took over in a
  // test, still tells the owner that actually holds the entry.
  std::atomic<bool>* purgeFlag = nullptr;

  // While the first caller decodes the image, later callers for the same
  // name wait until it is filled. Guarded by the owner's loading lock.
  bool loading = false;
  std::thread::id loader;
};

class SharedImageHandle {
 public:
  SharedImageHandle() = default;
  // Takes one reference on the entry (nothing for a null entry).
  explicit SharedImageHandle(SharedImageEntry* entry);
  // The same entry with a reference of its own, and the same unshared image.
  SharedImageHandle(const SharedImageHandle& other);
  ~SharedImageHandle();

  // Forgets the unshared image (never deletes it) and gives back the
  // reference on the entry; the last one asks the owner to purge.
  void Release();

  // Each releases first. Copying a handle takes over its entry only: the
  // unshared image stays with the source.
  SharedImageHandle& operator=(const SharedImageHandle& other);
  SharedImageHandle& operator=(SharedImageEntry* entry);
  SharedImageHandle& operator=(MemoryImage* image);

  // The unshared image when there is one, else the entry's image.
  MemoryImage* GetMemoryImage() const;
  operator MemoryImage*() const { return GetMemoryImage(); }
  // The entry's image, or null without an entry.
  DDImage* GetDDImage() const;
  SharedImageEntry* GetEntry() const { return entry_; }

 private:
  SharedImageEntry* entry_ = nullptr;
  MemoryImage* unsharedImage_ = nullptr;
};

}  // namespace Kovra
