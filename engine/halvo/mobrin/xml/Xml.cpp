#include "halvo/mobrin/xml/Xml.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "framework/pak/PakFile.h"
#include "framework/xml/XMLParser.h"
#include "halvo/Log.h"
#include "halvo/Path.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "platform/text.h"

namespace halvo::mobrin::xml {

namespace {

LogChannel& xml_log() {
  static LogChannel channel("MobrinWrapper.xml", log_kind::error, 0);
  return channel;
}

// ---- characters --------------------------------------------------------------------

// The reader's whitespace: it drops these around texts and turns every run of
// them inside a text into one space.
bool is_reader_space(wchar_t c) {
  if (c <= 0xFF) return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0xA0;
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Names are stored 8-bit, so only what a name can hold is checked: the bytes
// that would end or change the element or attribute when read back.
bool is_writable_name(std::string_view name) {
  if (name.empty() || name.front() == '?' || name.front() == '!') return false;
  for (char ch : name) {
    const auto b = static_cast<unsigned char>(ch);
    if (b <= 0x20 || b == 0xA0) return false;
    switch (b) {
      case '<':
      case '>':
      case '"':
      case '\'':
      case '/':
      case '=':
      case '&':
        return false;
      default:
        break;
    }
  }
  return true;
}

// ---- loading -----------------------------------------------------------------------

class KovraXMLParser : public Kovra::XMLParser {
 public:
  ~KovraXMLParser() override = default;
};

enum class Source { bytes, utf8, utf16 };

// The reader picks its character reader from the first bytes; the same test
// here tells how its units are to be taken.
bool probe_source(const std::string& file, Source& source) {
  PakFileHandle* handle = PakFOpen(file, "rb");
  if (handle == nullptr) return false;
  unsigned char head[3] = {};
  const size_t got = PakFRead(head, 1, sizeof head, handle);
  PakFClose(handle);
  source = Source::bytes;
  if (got >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)))
    source = Source::utf16;
  else if (got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
    source = Source::utf8;
  return true;
}

class TreeReader {
 public:
  TreeReader(KovraXMLParser& parser, bool bytes_are_cp1251)
      : parser_(parser), bytes_are_cp1251_(bytes_are_cp1251) {}

  // The top-level elements up to the end of the file. False on a syntax
  // error or an element left open at the end; error() tells which.
  bool read_all(NodeList& nodes) {
    for (;;) {
      NodePtr node;
      switch (read_element(nullptr, node)) {
        case Got::node:
          nodes.push_back(std::move(node));
          break;
        case Got::end_of_file:
          return true;
        case Got::end_tag:  // the reader refuses an end tag at the top
        case Got::failed:
          return false;
      }
    }
  }

  const std::string& error() const { return error_; }

 private:
  enum class Got { node, end_tag, end_of_file, failed };

  // A file without a mark is windows-1251: the reader hands its bytes over
  // one unit each.
  void decode(std::wstring& text) const {
    if (!bytes_are_cp1251_) return;
    for (wchar_t& c : text)
      if (c >= 0x80 && c <= 0xFF) c = platform::cp1251_to_unit(static_cast<unsigned char>(c));
  }

  std::string narrow(std::wstring& text) const {
    decode(text);
    return platform::utf16_to_cp1251(text);
  }

  Got fail(const std::string& text) {
    error_ = text;
    return Got::failed;
  }

  Got read_element(Node* parent, NodePtr& out) {
    for (;;) {
      if (!parser_.NextElement(&element_)) {
        if (parser_.HasFailed())
          return fail(platform::utf16_to_cp1251(parser_.GetErrorText()) + " on line " +
                      std::to_string(parser_.GetCurrentLineNum()));
        return Got::end_of_file;
      }
      switch (element_.kind) {
        case Kovra::XMLElement::KIND_START_TAG:
          return read_children(out);
        case Kovra::XMLElement::KIND_TEXT:
          // With several runs of text in one element the last one stays.
          if (parent != nullptr) {
            parent->text.swap(element_.value);
            decode(parent->text);
          }
          break;
        case Kovra::XMLElement::KIND_END_TAG:
          return Got::end_tag;
        default:
          break;  // instructions
      }
    }
  }

  // The start tag just read, then its content up to its end tag.
  Got read_children(NodePtr& out) {
    auto node = std::make_shared<Node>();
    node->name = narrow(element_.value);
    for (auto& [name, value] : element_.attributes) {
      std::wstring attribute_name = name;
      std::wstring attribute_value = value;
      decode(attribute_value);
      node->attributes.emplace(narrow(attribute_name), std::move(attribute_value));
    }
    for (;;) {
      NodePtr child;
      switch (read_element(node.get(), child)) {
        case Got::node:
          node->children.push_back(std::move(child));
          break;
        case Got::end_tag:
          out = std::move(node);
          return Got::node;
        case Got::end_of_file:
          return fail("element \"" + node->name + "\" is not closed at the end of the file");
        case Got::failed:
          return Got::failed;
      }
    }
  }

  KovraXMLParser& parser_;
  const bool bytes_are_cp1251_;
  Kovra::XMLElement element_;
  std::string error_;
};

// Reads a whole file into nodes; false (nodes untouched) on any failure.
bool read_file(const std::string& file, NodeList& nodes, int& encoding, std::string& error) {
  try {
    Source source;
    if (!probe_source(file, source)) {
      error = "cannot be opened";
      return false;
    }
    KovraXMLParser parser;
    if (!parser.OpenFile(file)) {
      error = "cannot be opened";
      return false;
    }
    TreeReader reader(parser, source == Source::bytes);
    NodeList read;
    if (!reader.read_all(read)) {
      error = reader.error();
      return false;
    }
    nodes = std::move(read);
    encoding = source == Source::utf8 ? Document::utf8 : Document::windows_1251;
    return true;
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  } catch (const std::exception& e) {
    error = e.what();
  }
  return false;
}

// ---- overlays ----------------------------------------------------------------------

std::mutex& overlay_lock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, std::vector<std::string>>& overlay_registry() {
  static std::map<std::string, std::vector<std::string>> registry;
  return registry;
}

std::string with_backslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

NodePtr first_named(const NodeList& nodes, std::string_view name) {
  for (const NodePtr& node : nodes)
    if (node && node->name == name) return node;
  return nullptr;
}

// Gives the target the overlay node's attributes and merges its children,
// each into the first child of its name (which is the node the child's full
// path finds) or into a new child.
void merge_into(Node& target, const Node& overlay) {
  for (const Attribute& attribute : overlay.attributes) {
    auto it = target.attributes.find(attribute.name());
    if (it != target.attributes.end())
      const_cast<Attribute&>(*it).set_value(attribute.value());
    else
      target.attributes.insert(attribute);
  }
  for (const NodePtr& child : overlay.children) {
    NodePtr into = first_named(target.children, child->name);
    if (!into) into = target.add_child(child->name);
    merge_into(*into, *child);
  }
}

void apply_overlay(NodeList& nodes, const NodeList& overlay) {
  for (const NodePtr& element : overlay) {
    NodePtr merged = first_named(nodes, element->name);
    if (!merged) {
      merged = std::make_shared<Node>();
      merged->name = element->name;
    }
    merge_into(*merged, *element);
    // The merged element takes the place of the first top-level node.
    if (!nodes.empty()) nodes.erase(nodes.begin());
    nodes.erase(std::remove(nodes.begin(), nodes.end(), merged), nodes.end());
    nodes.push_back(merged);
  }
}

// ---- saving ------------------------------------------------------------------------

class TreeWriter {
 public:
  TreeWriter(std::string& out, int encoding) : out_(out), utf8_(encoding == Document::utf8) {}

  bool write_node(const Node& node, int depth, size_t path_length) {
    if (node.name.empty()) return true;
    if (!is_writable_name(node.name)) return refuse("element name \"" + node.name + "\"");
    // The reader refuses a deeper nesting, so such a file could not be read.
    path_length += node.name.size() + (depth > 0 ? 1 : 0);
    if (path_length > Kovra::XMLParser::kMaxPathLength)
      return refuse("element nesting too deep at \"" + node.name + "\"");
    indent(depth);
    out_ += '<';
    write_name(node.name);
    if (!node.attributes.empty()) {
      out_ += "\r\n";
      for (const Attribute& attribute : node.attributes) {
        if (!is_writable_name(attribute.name()))
          return refuse("attribute name \"" + attribute.name() + "\"");
        indent(depth + 1);
        write_name(attribute.name());
        out_ += "=\"";
        write_escaped(attribute.value(), false);
        out_ += "\"\r\n";
      }
      indent(depth);
    }
    if (node.children.empty() && node.text.empty()) {
      out_ += "/>";
      return true;
    }
    out_ += '>';
    for (const NodePtr& child : node.children) {
      if (!child) continue;
      out_ += "\r\n";
      const size_t before = out_.size();
      if (!write_node(*child, depth + 1, path_length)) return false;
      // A child with an empty name writes nothing; nor does its line end.
      if (out_.size() == before) out_.resize(before - 2);
    }
    if (!node.text.empty()) {
      out_ += "\r\n";
      indent(depth + 1);
      write_escaped(node.text, true);
    }
    out_ += "\r\n";
    indent(depth);
    out_ += "</";
    write_name(node.name);
    out_ += '>';
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool refuse(const std::string& what) {
    error_ = "cannot write the " + what;
    return false;
  }

  void indent(int depth) { out_.append(static_cast<size_t>(depth) * 2, ' '); }

  void write_name(const std::string& name) {
    if (utf8_)
      out_ += platform::cp1251_to_utf8(name);
    else
      out_ += name;
  }

  void reference(uint32_t code) {
    out_ += "&#";
    out_ += std::to_string(code);
    out_ += ';';
  }

  void put_code_point(uint32_t code) {
    if (utf8_) {
      if (code < 0x80) {
        out_ += static_cast<char>(code);
      } else if (code < 0x800) {
        out_ += static_cast<char>(0xC0 | (code >> 6));
        out_ += static_cast<char>(0x80 | (code & 0x3F));
      } else if (code < 0x10000) {
        out_ += static_cast<char>(0xE0 | (code >> 12));
        out_ += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out_ += static_cast<char>(0x80 | (code & 0x3F));
      } else {
        out_ += static_cast<char>(0xF0 | (code >> 18));
        out_ += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out_ += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out_ += static_cast<char>(0x80 | (code & 0x3F));
      }
      return;
    }
    unsigned char byte = 0;
    if (code <= 0xFFFF && platform::unit_to_cp1251(static_cast<wchar_t>(code), byte)) {
      out_ += static_cast<char>(byte);
    } else if (code > 0xFF) {
      // Not in the code page: a reference keeps it, and since the reader's
      // units above 0xFF are never taken as code-page bytes it reads back.
      reference(code);
    } else {
      out_ += '?';
    }
  }

  // Markup characters, line ends and ampersands become references, so that
  // the reader (which decodes them) gives the value back. A line feed is
  // written "&#10;": the reader also knows "&cr;", but an XML processor
  // refuses an entity the document does not declare. In a text the
  // reader also drops and merges whitespace: only a single space between
  // other characters is kept as it is. Characters XML cannot hold at all
  // become '?'.
  void write_escaped(const std::wstring& value, bool is_text) {
    const size_t n = value.size();
    for (size_t i = 0; i < n; ++i) {
      const wchar_t c = value[i];
      const auto u = static_cast<uint32_t>(c);
      switch (c) {
        case L'&':
          out_ += "&amp;";
          continue;
        case L'"':
          out_ += "&quot;";
          continue;
        case L'<':
          out_ += "&lt;";
          continue;
        case L'>':
          out_ += "&gt;";
          continue;
        case L'\'':
          out_ += "&apos;";
          continue;
        case L'\n':
        case L'\r':
        case L'\t':
          reference(u);
          continue;
        default:
          break;
      }
      if (u < 0x20 || u == 0xFFFE || u == 0xFFFF) {
        out_ += '?';
        continue;
      }
      if (is_high_surrogate(u) && i + 1 < n &&
          is_low_surrogate(static_cast<uint32_t>(value[i + 1]))) {
        const uint32_t low = static_cast<uint32_t>(value[++i]);
        put_code_point(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        continue;
      }
      if (is_high_surrogate(u) || is_low_surrogate(u)) {
        out_ += '?';
        continue;
      }
      if (is_text && is_reader_space(c)) {
        // A space is judged by what its neighbours are written as, not by
        // what they are: every character of a text but a space is written as
        // something the reader does not take for whitespace (other spaces and
        // line ends as references, controls as '?'), so only a neighbouring
        // space can fold with it.
        const bool kept = c == L' ' && i > 0 && i + 1 < n && value[i - 1] != L' ' &&
                          value[i + 1] != L' ';
        if (!kept) {
          reference(u);
          continue;
        }
      }
      put_code_point(u);
    }
  }

  std::string& out_;
  const bool utf8_;
  std::string error_;
};

// Temporary file beside the target, flushed to the disk, then renamed over
// it: the target is either the old file or the whole new one. The temporary
// file is opened without sharing, so a second save of the same path at the
// same moment fails instead of mixing the two.
bool write_atomically(const std::string& path, const std::string& bytes, std::string& error) {
  if (platform::fs::write_replacing(path, bytes, platform::fs::rewrite_temp_path(path), {}))
    return true;
  error = "cannot write " + path + " (error " + std::to_string(platform::last_error()) + ")";
  return false;
}

}  // namespace

// ---- Attribute ---------------------------------------------------------------------

Attribute::Attribute(std::string name, std::wstring value)
    : name_(std::move(name)), value_(std::move(value)) {}

int Attribute::as_int() const {
  const long long v = std::wcstoll(value_.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

float Attribute::as_float() const {
  return static_cast<float>(std::wcstod(value_.c_str(), nullptr));
}

bool Attribute::as_bool() const { return value_ == L"true"; }

// ---- Node --------------------------------------------------------------------------

NodePtr Node::add_child(std::string child_name) {
  auto child = std::make_shared<Node>();
  child->name = std::move(child_name);
  children.push_back(child);
  return child;
}

Attribute* Node::find_attribute(std::string_view attribute_name) {
  auto it = attributes.find(attribute_name);
  // The name orders the set and cannot be changed through the attribute, so
  // handing out a changeable attribute keeps the order intact.
  return it == attributes.end() ? nullptr : const_cast<Attribute*>(&*it);
}

const Attribute* Node::find_attribute(std::string_view attribute_name) const {
  auto it = attributes.find(attribute_name);
  return it == attributes.end() ? nullptr : &*it;
}

void Node::remove_attribute(std::string_view attribute_name) {
  auto it = attributes.find(attribute_name);
  if (it != attributes.end()) attributes.erase(it);
}

// ---- Document ----------------------------------------------------------------------

Document::Document(const std::string& path) {
  if (!path.empty()) load(path);
}

bool Document::load(const std::string& path) {
  nodes_.clear();
  encoding_ = windows_1251;
  if (path.empty()) return false;
  const std::string file = with_backslashes(path);
  std::string error;
  if (!read_file(file, nodes_, encoding_, error)) {
    xml_log().line() << "XML file " << path << ": " << error;
    return false;
  }

  std::vector<std::string> overlays;
  {
    std::lock_guard<std::mutex> guard(overlay_lock());
    auto it = overlay_registry().find(file);
    if (it != overlay_registry().end()) overlays = it->second;
  }
  for (const std::string& overlay_path : overlays) {
    if (overlay_path.empty()) continue;
    NodeList overlay;
    int overlay_encoding = 0;
    if (!read_file(with_backslashes(overlay_path), overlay, overlay_encoding, error)) {
      xml_log().line() << "XML overlay " << overlay_path << " skipped: " << error;
      continue;
    }
    apply_overlay(nodes_, overlay);
  }
  return true;
}

bool Document::to_text(std::string& out) const {
  std::string error;
  try {
    std::string text;
    if (encoding_ == utf8) text += "\xEF\xBB\xBF";
    text += encoding_ == utf8 ? "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n\r\n"
                              : "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n\r\n";
    TreeWriter writer(text, encoding_);
    for (const NodePtr& node : nodes_) {
      if (node && !writer.write_node(*node, 0, 0)) {
        error = writer.error();
        break;
      }
    }
    if (error.empty()) {
      out = std::move(text);
      return true;
    }
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  }
  xml_log().line() << "XML document not written: " << error;
  return false;
}

bool Document::save(const std::string& path) const {
  if (path.empty()) return false;
  std::string bytes;
  if (!to_text(bytes)) return false;
  halvo::create_directories(path.c_str());
  std::string error;
  if (!write_atomically(path, bytes, error)) {
    xml_log().line() << "XML file not saved: " << error;
    return false;
  }
  return true;
}

NodePtr Document::find_node(std::string_view path) const { return find_node_in(nodes_, path); }

NodePtr Document::find_node_in(const NodeList& nodes, std::string_view path) {
  const NodeList* list = &nodes;
  NodePtr found;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find_first_of("/\\", start);
    const std::string_view segment =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    found = first_named(*list, segment);
    if (!found) return nullptr;
    if (end == std::string_view::npos) return found;
    list = &found->children;
    start = end + 1;
  }
}

NodePtr Document::add_node(std::string_view path) {
  NodeList* list = &nodes_;
  NodePtr node;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find_first_of("/\\", start);
    const bool last = end == std::string_view::npos;
    const std::string_view segment =
        path.substr(start, last ? std::string_view::npos : end - start);
    if (!segment.empty()) {
      NodePtr next = last ? nullptr : first_named(*list, segment);
      if (!next) {
        next = std::make_shared<Node>();
        next->name = std::string(segment);
        list->push_back(next);
      }
      node = std::move(next);
      list = &node->children;
    }
    if (last) return node;
    start = end + 1;
  }
}

bool Document::attribute_value(std::string_view path, std::string_view name,
                               std::wstring& value) const {
  const NodePtr node = find_node(path);
  if (!node) return false;
  const Attribute* attribute = node->find_attribute(name);
  if (attribute == nullptr) return false;
  value = attribute->value();
  return true;
}

NodePtr Document::add_attribute(std::string_view path, std::string_view name, std::wstring value) {
  NodePtr node = find_node(path);
  if (!node) node = add_node(path);
  if (node && node->find_attribute(name) == nullptr)
    node->attributes.emplace(std::string(name), std::move(value));
  return node;
}

void Document::remove_attribute(std::string_view path, std::string_view name) {
  if (NodePtr node = find_node(path)) node->remove_attribute(name);
}

void Document::add_overlay(const std::string& document_path, const std::string& overlay_path) {
  std::lock_guard<std::mutex> guard(overlay_lock());
  overlay_registry()[with_backslashes(document_path)].push_back(overlay_path);
}

void Document::clear_overlays() {
  std::lock_guard<std::mutex> guard(overlay_lock());
  overlay_registry().clear();
}

}  // namespace halvo::mobrin::xml
