#pragma once
// The engine's property manager: its sets live in an XML layout file
// (properties.xml, properties_<lang>.xml, the level files). Elements nest by
// the components of the set names and carry the sets' properties as
// attributes. Sibling sets named "<name>.<number>" are written as elements
// named "<name>." and numbered again, 00001 upwards, when read back.
//
// Saving writes "<file>.tmp", flushes it and renames it over the file,
// keeping the old content as "<file>.bak"; a save that fails leaves the old
// file as it was and says so in a message box.
#include <string>

#include "halvo/properties/PropertyManager.h"

namespace halvo::mobrin {

class MobrinPropertyManager : public properties::PropertyManager {
 public:
  MobrinPropertyManager() = default;
  // Saves the file when it is modified and saving is allowed; never writes
  // the base class's binary form over it.
  ~MobrinPropertyManager() override;

  // Adds a set for every element with attributes that the manager lacks. A
  // missing or unreadable file adds nothing; an unreadable one is kept as
  // "<file>.bad" by the next save instead of being rotated away.
  void load(const std::string& file_name) override;
  // Writes every set that is not transient and has properties. A file that
  // cannot be written is reported to the user and the old one stays.
  void save(const std::string& file_name) override;

  // The bytes save writes; false when a name cannot be written so that it
  // reads back.
  bool layout_text(std::string& out) const;

 private:
  bool unreadable_file_ = false;
};

}  // namespace halvo::mobrin
