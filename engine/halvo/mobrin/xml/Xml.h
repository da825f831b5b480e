#pragma once
// The engine's XML element tree: the files it reads by path and edits
// (skins, layout property files, the texts file) are kept in memory as shared
// nodes, looked up and changed by slash-separated paths and written back in
// one fixed layout: two-space indentation, one attribute per line, CR LF.
//
// Names are 8-bit (Windows-1251) strings; texts and values are wide strings
// of UTF-16 units. A document remembers its encoding: a file that begins with
// the UTF-8 mark is saved as UTF-8 with the mark, every other file as
// windows-1251 without one.
//
// Loading fails as a whole: a file with a syntax error leaves the document
// empty, so a partial tree is never saved back over the file. Saving writes a
// temporary file beside the target, flushes it to the disk and renames it
// over the target, so an interrupted save leaves the old file.
//
// Documents are independent: several may be loaded on different threads at
// once. The overlay registry is shared and locked.
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::mobrin::xml {

class Attribute {
 public:
  explicit Attribute(std::string name, std::wstring value = std::wstring());

  const std::string& name() const { return name_; }
  const std::wstring& value() const { return value_; }
  void set_value(std::wstring value) { value_ = std::move(value); }

  // The value as the C library reads it: leading blanks and a sign, digits up
  // to the first other character, 0 without a number; clamped to int.
  int as_int() const;
  // The C library's wide-string-to-double reading, narrowed to float.
  float as_float() const;
  // True exactly for "true".
  bool as_bool() const;

 private:
  // The name orders the attributes of a node; it never changes.
  std::string name_;
  std::wstring value_;
};

// Attributes are ordered by name, byte by byte (a prefix first), and compare
// by name only; lookups take a plain name.
struct AttributeOrder {
  using is_transparent = void;
  bool operator()(const Attribute& a, const Attribute& b) const { return a.name() < b.name(); }
  bool operator()(const Attribute& a, std::string_view b) const { return a.name() < b; }
  bool operator()(std::string_view a, const Attribute& b) const { return a < b.name(); }
};
using Attributes = std::set<Attribute, AttributeOrder>;

struct Node;
using NodePtr = std::shared_ptr<Node>;
using NodeList = std::vector<NodePtr>;

struct Node {
  std::string name;
  std::wstring text;  // empty when none
  Attributes attributes;
  NodeList children;  // in document order

  // Appends a new child of that name and returns it.
  NodePtr add_child(std::string child_name);
  // The attribute inside the node (its value may be changed through it), or
  // null.
  Attribute* find_attribute(std::string_view attribute_name);
  const Attribute* find_attribute(std::string_view attribute_name) const;
  void remove_attribute(std::string_view attribute_name);
};

class Document {
 public:
  enum Encoding { windows_1251 = 0, utf8 = 1 };

  Document() = default;
  // Loads the file when the path is not empty; the result is not kept (the
  // document is simply empty when loading failed).
  explicit Document(const std::string& path);

  // Replaces the content with the file's tree, read through the package
  // files or from disk ("/" and "\" both separate). False, with an empty
  // document, for an empty path, a file that cannot be opened or a syntax
  // error (logged with the line). Overlays registered for the path are
  // merged afterwards.
  bool load(const std::string& path);
  // Writes the tree atomically, making missing folders. False (the old file
  // untouched) when the file cannot be written or a node or attribute name
  // cannot be written so that it reads back (whitespace, markup characters,
  // "&", "/", "="); a node with an empty name is skipped with its children.
  bool save(const std::string& path) const;
  // The saved form of the document, as save writes it; false for the same
  // unwritable names.
  bool to_text(std::string& out) const;

  NodeList& top_nodes() { return nodes_; }
  const NodeList& top_nodes() const { return nodes_; }
  // The document is its top-level list wherever a node list is taken.
  operator NodeList&() { return nodes_; }              // NOLINT: implicit on purpose
  operator const NodeList&() const { return nodes_; }  // NOLINT: implicit on purpose

  int encoding() const { return encoding_; }
  void set_encoding(int encoding) { encoding_ = encoding; }

  // The node at the path, or empty. "\" counts as "/"; each segment takes the
  // first node of that exact name, so an empty path, a leading slash or a
  // doubled slash finds nothing.
  NodePtr find_node(std::string_view path) const;
  static NodePtr find_node_in(const NodeList& nodes, std::string_view path);

  // Walks the path taking the first node of each name and making the
  // missing ones; the last segment always gets a new node (a path ending in
  // "/" reuses its last named node instead). Empty for a path of no names.
  NodePtr add_node(std::string_view path);

  // True and the value set when the node at the path has the attribute;
  // otherwise false and value untouched.
  bool attribute_value(std::string_view path, std::string_view name, std::wstring& value) const;
  // The node at the path (made when missing) with the attribute inserted; an
  // attribute already there keeps its value.
  NodePtr add_attribute(std::string_view path, std::string_view name, std::wstring value);
  void remove_attribute(std::string_view path, std::string_view name);

  // Registers an overlay file for a document path: after every later load
  // of that path the overlay's elements are merged in by path (attributes
  // added or replaced, missing elements made). An overlay that cannot be
  // read, or has a syntax error, is skipped.
  static void add_overlay(const std::string& document_path, const std::string& overlay_path);
  static void clear_overlays();

 private:
  NodeList nodes_;
  int encoding_ = windows_1251;
};

}  // namespace halvo::mobrin::xml
