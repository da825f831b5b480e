// The skin's texts (the texts document, changed and saved at run time), key
// replacement and file-name suffixes.
#include "halvo/Path.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/xml/Xml.h"

namespace halvo::mobrin {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr std::string_view kAttributeMark = "/@";

// The keys are applied one after another in map order, so a later key also sees what an earlier
// one put in: with a→b and b→c, the text "a" first becomes "b" and then "c".
template <class String>
String replace_keys_in(const String& text, const std::map<String, String>& keys) {
  String result = text;
  for (const auto& [key, value] : keys) {
    // An empty key would match at every position without end.
    if (key.empty()) continue;
    size_t from = 0;
    while ((from = result.find(key, from)) != String::npos) {
      result.replace(from, key.size(), value);
      // The search goes on behind the inserted value, so a value that contains its own key, such
      // as a→aa, is not replaced again and the loop ends.
      from += value.size();
    }
  }
  return result;
}

}  // namespace

std::string replace_keys(const std::string& text, const std::map<std::string, std::string>& keys) {
  return replace_keys_in(text, keys);
}

std::wstring replace_keys(const std::wstring& text,
                          const std::map<std::wstring, std::wstring>& keys) {
  return replace_keys_in(text, keys);
}

// With the suffix "over", "button.png" becomes "button_over.png" and "button" becomes
// "button_over".
std::string insert_suffix(const std::string& file_name, const std::string& suffix) {
  // The parts point into file_name's own characters, which is why the extension's position can be
  // taken as a distance from file_name.data(). The insertion is done on a copy.
  const SplitPath parts = split_path(StringRange(file_name.data(), file_name.size()));
  // Before the extension's dot, or at the end without one.
  const size_t at = parts.extension.empty()
                        ? file_name.size()
                        : static_cast<size_t>(parts.extension.begin - file_name.data());
  std::string result = file_name;
  result.insert(at, "_" + suffix);
  return result;
}

// The last "/@" separates node from attribute: "menu/title/@hint" gives "menu/title" here and
// "hint" from attribute_name(). A path without the mark is a node path as a whole.
std::string Skin::node_path(const std::string& path) {
  const size_t at = path.rfind(kAttributeMark);
  return at == std::string::npos ? path : path.substr(0, at);
}

std::string Skin::attribute_name(const std::string& path) {
  const size_t at = path.rfind(kAttributeMark);
  return at == std::string::npos ? std::string() : path.substr(at + kAttributeMark.size());
}

// The caller must hold lock_. A missing text comes back as the path itself, and found tells the
// two cases apart, so an existing but empty text stays empty.
std::wstring Skin::text_locked_(const std::string& path, bool& found) const {
  found = false;
  std::wstring text;
  if (path.find(kAttributeMark) == std::string::npos) {
    if (const xml::NodePtr node = texts_->find_node(path)) {
      found = true;
      text = node->text;
    }
  } else {
    found = texts_->attribute_value(node_path(path), attribute_name(path), text);
  }
  return found ? text : to_wide(path);
}

std::wstring Skin::text(const std::string& path) const {
  Lock guard(lock_);
  bool found = false;
  return text_locked_(path, found);
}

std::wstring Skin::formatted_text(const std::string& path,
                                  const Substitutions& substitutions) const {
  Lock guard(lock_);
  bool found = false;
  const std::wstring text = text_locked_(path, found);
  // Keys are replaced only in a text that was found; the path standing in for a missing one is
  // returned unchanged.
  return found ? replace_keys(text, substitutions) : text;
}

void Skin::set_text(const std::string& path, const std::wstring& text) {
  if (path.empty()) return;
  Lock guard(lock_);
  const bool attribute = path.find(kAttributeMark) != std::string::npos;
  // A missing attribute is added complete with its text and the work ends there. A missing node is
  // only created here and gets its text further down, together with nodes that already existed.
  if (!text_exists_locked_(path)) {
    if (attribute) {
      const std::string name = attribute_name(path);
      // A new attribute given an empty text takes its own name as text; an existing one is really
      // set to empty below.
      texts_->add_attribute(node_path(path), name,
                            text.empty() ? to_wide(name) : text_as_stored(path, text));
      return;
    }
    texts_->add_node(path);
  }
  if (!attribute) {
    if (const xml::NodePtr node = texts_->find_node(path)) node->text = text;
    return;
  }
  const xml::NodePtr node = texts_->find_node(node_path(path));
  if (!node) return;
  const std::string name = attribute_name(path);
  // The old entry goes first, so that the name does not keep its former text beside or instead of
  // the new one.
  node->remove_attribute(name);
  node->attributes.insert(xml::Attribute(name, text_as_stored(path, text)));
}

std::wstring Skin::text_as_stored(const std::string& path, const std::wstring& text) {
  // An attribute is stored as the 8-bit code page can hold it, like every
  // attribute text read back.
  if (path.find(kAttributeMark) == std::string::npos) return text;
  return to_wide(to_narrow(text));
}

void Skin::remove_attribute(const std::string& node_path, const std::string& attribute_name) {
  Lock guard(lock_);
  texts_->remove_attribute(node_path, attribute_name);
}

// The caller must hold lock_. For an attribute path, the node has to exist before its attribute is
// looked for.
bool Skin::text_exists_locked_(const std::string& path) const {
  if (path.find(kAttributeMark) == std::string::npos) return texts_->find_node(path) != nullptr;
  const xml::NodePtr node = texts_->find_node(node_path(path));
  return node && node->find_attribute(attribute_name(path)) != nullptr;
}

bool Skin::text_exists(const std::string& path) const {
  Lock guard(lock_);
  return text_exists_locked_(path);
}

bool Skin::text_exists(const std::string& path, const std::string& name) const {
  return text_exists(path + "/@" + name);
}

}  // namespace halvo::mobrin
