#pragma once
// The designers' HTML report of the items found by name: one bordered table
// per scene and sub-scene, a row per item with its picture, its display name
// and the key of that name.
#include <string>
#include <vector>

namespace halvo::orlen_vale {

struct ObjectNamesEntry {
  // The picture, relative to the report file.
  std::string image_link;
  // The object's node name in the level file.
  std::string object_name;
  // The property key of the display name.
  std::string xml_key;
  // The display name found under that key.
  std::wstring text;
};

struct ObjectNamesGroup {
  // The scene name, or scene + "::" + sub-scene.
  std::string name;
  std::vector<ObjectNamesEntry> entries;
};

// Writes the report to the file, replacing an existing one; a path that
// cannot be opened writes nothing. Texts, keys, links and group names are
// HTML-escaped, so a level's text cannot break the page.
void write_object_names_html(const std::string& path, const std::vector<ObjectNamesGroup>& groups);

// The text with "&", "<", ">", '"' and "'" written as character references.
std::string html_escape(const std::string& text);

}  // namespace halvo::orlen_vale
