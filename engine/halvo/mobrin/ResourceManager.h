#pragma once
// The engine's resource manager: the framework's manager, with two things on
// top. Before an image, font or sound of a manifest loads, the language data
// folder is searched for a copy of its file (localized_data_path), and that
// copy wins when it exists. And one group can be loaded step by step with
// counters for a progress display.
//
// Two small file tests support the lookup; a directory search with a filter
// for files and folders lies under the first.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "framework/resources/ResourceManager.h"
#include "platform/fs.h"

namespace Kovra {
class DDImage;
class ResourceHost;
}  // namespace Kovra

namespace halvo::mobrin {

// Whether resources load on first use instead of group by group
// (debug/@resource_delay_load). Off until set; start-up sets it.
void set_resource_delay_load(bool delay);
bool resource_delay_load();

// The entries of one folder that match a pattern ("*" and "?" as the file
// system matches them, letter case ignored) and pass a filter. The folder is
// read once, when the search is made.
class FileFind {
 public:
  // Filter bits.
  static constexpr int folders = 1;
  static constexpr int files = 2;

  class iterator {
   public:
    const platform::fs::Entry& operator*() const { return (*entries_)[index_]; }
    const platform::fs::Entry* operator->() const { return &(*entries_)[index_]; }
    iterator& operator++();
    bool operator==(const iterator& other) const { return index_ == other.index_; }
    bool operator!=(const iterator& other) const { return index_ != other.index_; }

   private:
    friend class FileFind;
    iterator(const std::vector<platform::fs::Entry>* entries, size_t index, int filter);
    // Moves on to the first entry from index_ that passes the filter.
    void skip_rejected();

    const std::vector<platform::fs::Entry>* entries_;
    size_t index_;
    int filter_;
  };

  FileFind(const std::string& pattern, int filter);

  iterator begin() const { return iterator(&entries_, 0, filter_); }
  iterator end() const { return iterator(&entries_, entries_.size(), filter_); }
  // The folder part of the pattern, with its separator ("" for none).
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  int filter_;
  std::vector<platform::fs::Entry> entries_;
};

// True when a file of the path exists on disk: the file itself when its name
// has an extension, else a file of that name with any extension. Every
// character of the name counts as itself ("*" and "?" are no wildcards);
// letter case is ignored. Package files are not looked into.
bool file_exists_any_extension(const std::string& path);
// True when the file opens for reading through the package-aware file
// functions: an entry of a package, or a file on disk.
bool file_opens(const std::string& path);

class ResourceManager : public Kovra::ResourceManager {
 public:
  explicit ResourceManager(Kovra::ResourceHost* app);
  ~ResourceManager() override;

  // Each loader first looks for the language copy of the entry's file; when
  // there is one, the entry keeps that path (later reloads use it too).
  bool DoLoadImage(ImageRes* res) override;
  bool DoLoadFont(FontRes* res) override;
  bool DoLoadSound(SoundRes* res) override;

  // Selects the group for step-by-step loading with a fresh error state;
  // returns its number of images, sounds and fonts (the total).
  int start_loading(const std::string& group);
  // Loads the next resource of the group: true while one was loaded, false
  // once the group is complete (then loaded equals total and the group is
  // marked loaded). With delayed loading nothing is loaded: loaded becomes
  // total at once and the result is false. A failed load raises
  // std::runtime_error "Can't load resources" with the error text appended;
  // the counters keep their values.
  bool load_next();
  int loaded_count() const { return loaded_; }
  int total_count() const { return total_; }

  // The image file decoded into a new display image: the language copy when
  // there is one, else the path as given; null when neither decodes.
  std::unique_ptr<Kovra::DDImage> load_image_file(const std::string& path);

 private:
  // The entry's path replaced by its language copy when that exists.
  static void use_localized_copy(BaseRes* res);

  // The group start_loading selected (the base's current group also changes
  // while a manifest is read).
  std::string group_;
  bool started_ = false;
  int total_ = 0;
  int loaded_ = 0;
};

}  // namespace halvo::mobrin
