#pragma once
// Shared pieces of the object-stream tests: byte builders for golden
// streams, a buffer that cannot tell positions, and small serialisable
// classes registered under literal names.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "halvo/AbstractFactory.h"
#include "halvo/RefsIo.h"
#include "halvo/stream.h"

namespace halvo_test {

using halvo::io::IStream;
using halvo::io::Object;
using halvo::io::OStream;

// ---- Bytes ---------------------------------------------------------------------------

// An int32 as its 4 little-endian bytes.
inline std::string i32(int32_t value) {
  std::string bytes(4, '\0');
  const auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return bytes;
}
inline std::string i16(int16_t value) {
  const auto u = static_cast<uint16_t>(value);
  return std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}
// A length-prefixed name as Registry2 writes a new factory name: 0, length, bytes.
inline std::string new_name(const std::string& name) {
  return i32(0) + i32(static_cast<int32_t>(name.size())) + name;
}
// The 21-byte header: the 17 magic characters, then the writer's flags.
inline std::string header(int32_t flags = 2) {
  return std::string("halvo::io::Stream") + i32(flags);
}

inline std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// ---- Buffers -------------------------------------------------------------------------

// A memory buffer that cannot tell or set positions (every seek gives -1),
// as a pipe or a socket.
class SequentialBuf : public std::streambuf {
 public:
  SequentialBuf() = default;
  explicit SequentialBuf(std::string data) : data_(std::move(data)) {
    setg(data_.data(), data_.data(), data_.data() + data_.size());
  }
  const std::string& written() const { return written_; }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) written_ += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    written_.append(s, static_cast<size_t>(n));
    return n;
  }

 private:
  std::string data_;
  std::string written_;
};

// ---- Serialisable classes ------------------------------------------------------------

// The literal names the test classes are registered under.
namespace names {
constexpr const char* empty = "class halvo_test::Empty";
constexpr const char* leaf = "class halvo_test::Leaf";
constexpr const char* node = "class halvo_test::Node";
constexpr const char* chain = "class halvo_test::Chain";
constexpr const char* holder = "class halvo_test::Holder";
}  // namespace names

// Writes nothing: its body is framed by the size 0.
class Empty : public Object {};

class Leaf : public Object {
 public:
  Leaf() = default;
  explicit Leaf(int32_t v) : value(v) {}
  void write(OStream& out) const override { out << value; }
  void read(IStream& in) override { in >> value; }

  int32_t value = 0;
};

// A graph node: a version word, an id, a label, a shared successor, a weak
// link back, shared children and a counted reference.
class Node : public Object {
 public:
  Node() = default;
  Node(int32_t i, std::string l) : id(i), label(std::move(l)) {}
  void write(OStream& out) const override {
    out << int32_t{1} << id << label << next << back << children << counted;
  }
  void read(IStream& in) override {
    int32_t version = 0;
    in >> version >> id >> label >> next >> back >> children >> counted;
  }

  int32_t id = 0;
  std::string label;
  std::shared_ptr<Node> next;
  std::weak_ptr<Node> back;
  std::vector<std::shared_ptr<Node>> children;
  halvo::Refs<Leaf> counted;
};

// A chain of objects owned by raw pointer, for nesting depth.
class Chain : public Object {
 public:
  ~Chain() override { delete child; }
  void write(OStream& out) const override { out << child; }
  void read(IStream& in) override { in >> child; }

  Chain* child = nullptr;
};

// Holds a Leaf by raw pointer (owned).
class Holder : public Object {
 public:
  ~Holder() override { delete leaf; }
  void write(OStream& out) const override { out << leaf; }
  void read(IStream& in) override { in >> leaf; }

  Leaf* leaf = nullptr;
};

inline halvo::Factory<Empty, 3> empty_factory{names::empty};
inline halvo::Factory<Leaf, 3> leaf_factory{names::leaf};
inline halvo::Factory<Node, 3> node_factory{names::node};
inline halvo::Factory<Chain, 3> chain_factory{names::chain};
inline halvo::Factory<Holder, 3> holder_factory{names::holder};

// ---- Streams -------------------------------------------------------------------------

// Output over a string buffer, header written.
struct Written {
  Written() : out(&buffer) { out.write_header(); }
  std::string bytes() const { return buffer.str(); }

  std::stringbuf buffer{std::ios_base::in | std::ios_base::out | std::ios_base::binary};
  OStream out;
};

// Input over the bytes given.
struct Reading {
  explicit Reading(const std::string& bytes, bool with_header = true, int32_t exceptions = 13)
      : buffer(bytes, std::ios_base::in | std::ios_base::binary), in(&buffer) {
    in.set_exceptions(exceptions);
    if (with_header) in.read_header();
  }
  bool at_end() { return buffer.sgetc() == std::char_traits<char>::eof(); }

  std::stringbuf buffer;
  IStream in;
};

// The message of the stream failure an action raises, or "(no failure)".
inline std::string failure_text(const std::function<void()>& action) {
  try {
    action();
  } catch (const halvo::io::Failure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

}  // namespace halvo_test
