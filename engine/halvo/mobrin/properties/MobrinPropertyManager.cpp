#include "halvo/mobrin/properties/MobrinPropertyManager.h"

#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "halvo/Log.h"
#include "halvo/Path.h"
#include "halvo/mobrin/xml/Xml.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace halvo::mobrin {

namespace {

LogChannel& layout_log() {
  static LogChannel channel("MobrinWrapper.properties", log_kind::error, 0);
  return channel;
}

constexpr std::string_view kDeclaration =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n\r\n";

// A numbered name is "<prefix>.<at least five digits>", as the loader makes
// them; its element is written as the prefix with the dot, so that reading
// numbers it again. Any other name (button.ok, font.12) is written as it is.
constexpr size_t kNumberDigits = 5;

size_t numbered_prefix_length(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot - 1 < kNumberDigits) return 0;
  for (size_t i = dot + 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return 0;
  return dot + 1;
}

std::string_view element_name(std::string_view name) {
  const size_t prefix = numbered_prefix_length(name);
  return prefix == 0 ? name : name.substr(0, prefix);
}

// Siblings are written in byte order of their names, except that numbered
// siblings of one prefix follow their numbers (item.99999 before
// item.100000), so that reading them back gives each its number again.
struct ElementOrder {
  bool operator()(const std::string& a, const std::string& b) const {
    const size_t pa = numbered_prefix_length(a);
    const size_t pb = numbered_prefix_length(b);
    const std::string_view stem_a =
        pa == 0 ? std::string_view(a) : std::string_view(a).substr(0, pa);
    const std::string_view stem_b =
        pb == 0 ? std::string_view(b) : std::string_view(b).substr(0, pb);
    if (stem_a != stem_b) return stem_a < stem_b;
    // Same stem: the plain name first, then the numbers by length and digits.
    const size_t digits_a = pa == 0 ? 0 : a.size() - pa;
    const size_t digits_b = pb == 0 ? 0 : b.size() - pb;
    if (digits_a != digits_b) return digits_a < digits_b;
    return a < b;
  }
};

// One element of the file while saving: the set it carries (null for an
// element that only groups its children) and its children by name.
struct ElementRecord {
  const properties::Properties* set = nullptr;
  std::map<std::string, std::unique_ptr<ElementRecord>, ElementOrder> children;
};

// The record's element and everything below it; null for a record with an
// empty name (a set name with an empty component), which is not written.
xml::NodePtr make_node(const std::string& name, const ElementRecord& record) {
  if (name.empty()) return nullptr;
  auto node = std::make_shared<xml::Node>();
  node->name = std::string(element_name(name));
  if (record.set != nullptr) {
    for (const properties::Property* property : record.set->property_list()) {
      if (property->is_transient()) continue;
      node->attributes.emplace(property->name(), to_wide(property->value()));
    }
  }
  for (const auto& [child_name, child] : record.children)
    if (xml::NodePtr child_node = make_node(child_name, *child))
      node->children.push_back(std::move(child_node));
  return node;
}

// path holds the parent's numbered path; it is given back as it came.
void add_element(std::string& path, const xml::Node& node, properties::PropertyManager& manager,
                 std::unordered_map<std::string, int>& counters) {
  const size_t parent_length = path.size();
  if (parent_length != 0) path += '/';
  path += node.name;
  if (!path.empty() && path.back() == '.') {
    char number[16];
    std::snprintf(number, sizeof number, "%05d", ++counters[path]);
    path += number;
  }
  if (!node.attributes.empty() && manager.find_properties(path) == nullptr) {
    auto set = std::make_shared<properties::Properties>(path);
    manager.add_properties_set(set);
    for (const xml::Attribute& attribute : node.attributes)
      set->add_property(
          std::make_shared<properties::Property>(attribute.name(), to_narrow(attribute.value())));
  }
  for (const xml::NodePtr& child : node.children)
    if (child) add_element(path, *child, manager, counters);
  path.resize(parent_length);
}

void report_not_saved(const std::string& file_name) {
  const std::string text = "Properties was not saved: " + file_name;
  layout_log().line() << text << " (error " << platform::last_error() << ")";
  platform::message_box(nullptr, platform::cp1251_to_utf8(text), "Error",
                        platform::win::MB_OK | platform::win::MB_ICONINFORMATION);
}

}  // namespace

MobrinPropertyManager::~MobrinPropertyManager() {
  try {
    save_if_modified();
  } catch (...) {
    // A destructor reports nothing more; the old file is still there.
  }
  // Whatever happened to the save, the base class must not write its binary
  // form over the layout file.
  set_modified(false);
}

void MobrinPropertyManager::load(const std::string& file_name) {
  unreadable_file_ = false;
  xml::Document document;
  if (!document.load(file_name)) {
    // A file that is there but cannot be read would be lost after two
    // saves; the next save keeps it aside instead.
    const auto attributes = platform::fs::attributes(file_name);
    unreadable_file_ = attributes && !attributes->is_directory;
    if (unreadable_file_)
      layout_log().line() << "Layout file " << file_name << " cannot be read; a save keeps it as "
                          << file_name << ".bad";
    return;
  }
  std::unordered_map<std::string, int> counters;
  std::string path;
  for (const xml::NodePtr& node : document.top_nodes())
    if (node) add_element(path, *node, *this, counters);
}

bool MobrinPropertyManager::layout_text(std::string& out) const {
  try {
    ElementRecord top;
    for (const auto& [name, set] : properties_map()) {
      if (set->is_transient() || set->property_list().empty()) continue;
      ElementRecord* record = &top;
      size_t start = 0;
      for (;;) {
        const size_t slash = name.find('/', start);
        const std::string component =
            name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        auto& child = record->children[component];
        if (!child) child = std::make_unique<ElementRecord>();
        record = child.get();
        if (slash == std::string::npos) break;
        start = slash + 1;
      }
      record->set = set.get();
    }

    std::string text(kDeclaration);
    bool first = true;
    for (const auto& [name, record] : top.children) {
      const xml::NodePtr node = make_node(name, *record);
      if (!node) continue;
      // The tree writer puts top-level elements one after the other; the
      // layout file has an empty line between them.
      xml::Document single;
      single.top_nodes().push_back(node);
      std::string element;
      if (!single.to_text(element) || element.compare(0, kDeclaration.size(), kDeclaration) != 0)
        return false;
      if (!first) text += "\r\n\r\n";
      text.append(element, kDeclaration.size(), std::string::npos);
      first = false;
    }
    out = std::move(text);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void MobrinPropertyManager::save(const std::string& file_name) {
  const auto attributes = platform::fs::attributes(file_name);
  if (attributes && attributes->read_only) platform::fs::set_read_only(file_name, false);

  std::string text;
  if (!layout_text(text)) {
    report_not_saved(file_name);
    return;
  }
  create_directories(file_name.c_str());
  const std::string backup = file_name + (unreadable_file_ ? ".bad" : ".bak");
  if (!platform::fs::write_replacing(file_name, text, file_name + ".tmp", backup)) {
    report_not_saved(file_name);
    return;
  }
  unreadable_file_ = false;
}

}  // namespace halvo::mobrin
