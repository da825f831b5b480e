// Reading an object stream from arbitrary bytes, as the game reads its saved
// games, player files and animations. The first input byte chooses how the
// stream is read (Mode below): through a seekable memory buffer, one that
// cannot tell positions, the core library's file stream or the engine's
// package stream, with the stream's exceptions on (13) or masked off (0), and
// whether all roots are read or only the first two. The rest is the stream,
// read as the roots of small test classes that use what
// real files hold: values, strings, every container, math values and the
// game's save records, shared and weak pointers, counted references (in maps
// and vectors too), raw object pointers, derived classes read through a base
// pointer, and objects that refer to each other.
//
// A read may end in the core library's failure, nothing else (and masked off,
// not even that); it never crashes, leaks, frees an object twice, hangs or
// allocates without bound. What was read is written back; when the read
// succeeded, reading that output through the same kind of buffer and writing
// it again must give the same bytes.
//
// The normal build replays the seed corpus as a test. A longer run, with a
// folder of your own (WORK below) first, since libFuzzer adds the inputs it
// finds to the first folder and the seed folder must stay as it is:
//   make fuzz
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_object_stream -max_total_time=60 WORK fuzz/corpus/fuzz_object_stream
//
// The seed corpus is what object_stream_seeds() below writes, plus the
// streams named by kept_seed_names() (a selector byte, then the stream as it
// was found). The stream bad-input test checks that the files match, and
// rewrites the generated ones when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_stream_bad_input_test --gtest_filter='FuzzSeeds.*'

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "halvo/AbstractFactory.h"
#include "halvo/Exception.h"
#include "halvo/FileStream.h"
#include "halvo/Log.h"
#include "halvo/Refs.h"
#include "halvo/RefsIo.h"
#include "halvo/Registry.h"
#include "halvo/math/MathIo.h"
#include "halvo/mobrin/PakIFStream.h"
#include "halvo/orlen_vale/SaveRecords.h"
#include "halvo/stream.h"

namespace fuzz_object_stream {

using halvo::Refs;
using halvo::io::IStream;
using halvo::io::Object;
using halvo::io::OStream;
namespace math = halvo::math;
namespace records = halvo::orlen_vale;

// ---- how a stream is read -------------------------------------------------------------

enum class BufferKind : uint8_t { seekable, sequential, file, package };

// How one input is read, from its first byte: the value modulo 4 is the
// buffer kind, the bit of 4 masks the exceptions off, the bit of 8 reads only
// the shared and the counted root (the layout of streams kept from before the
// other roots were added); higher bits are ignored.
struct Mode {
  BufferKind kind = BufferKind::seekable;
  bool exceptions = true;
  bool two_roots = false;
};

Mode mode_of(uint8_t selector) {
  return Mode{static_cast<BufferKind>(selector % 4), (selector & 4) == 0, (selector & 8) != 0};
}
uint8_t selector_of(const Mode& mode) {
  return static_cast<uint8_t>(static_cast<uint8_t>(mode.kind) + (mode.exceptions ? 0 : 4) +
                              (mode.two_roots ? 8 : 0));
}

// A memory buffer that cannot tell or set positions, as a pipe: reading a
// stream through it reads no size prefixes it cannot check, writing one
// writes none.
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

// The file the file and package streams read: in the fuzz scratch folder,
// unless a test gives a folder of its own.
std::string scratch_folder;

void use_scratch_folder(const std::string& folder) { scratch_folder = folder; }

std::string scratch_file() {
  if (!scratch_folder.empty()) return scratch_folder + "/input.bin";
  return fuzz_support::ScratchFolder("fuzz_object_stream") + "input.bin";
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) std::abort();
}

// ---- the classes ------------------------------------------------------------------------

// The literal names the classes are registered under.
namespace names {
constexpr const char* node = "class fuzz_object_stream::Node";
constexpr const char* leaf = "class fuzz_object_stream::Leaf";
constexpr const char* sprout = "class fuzz_object_stream::Sprout";
constexpr const char* shape = "class fuzz_object_stream::Shape";
constexpr const char* circle = "class fuzz_object_stream::Circle";
}  // namespace names

class Node;
class Leaf;
class Shape;
// Every object alive, so the cycles a stream can build are broken after each
// input and anything left over shows up. Each class is owned one way only
// (an object owned by shared pointers and counted references at once would
// be destroyed twice); the class checks of the readers keep it so.
std::set<Node*> live_nodes;
std::set<Leaf*> live_leaves;
std::set<Shape*> live_shapes;

// Held by counted references only; may refer to another leaf, or itself.
// The damaged seeds are written for this body: value, words, peer.
class Leaf : public Object {
 public:
  Leaf() { live_leaves.insert(this); }
  ~Leaf() override { live_leaves.erase(this); }
  void write(OStream& out) const override { out << value << words << peer; }
  void read(IStream& in) override { in >> value >> words >> peer; }

  // Lets go of the reference this leaf holds; the leaf may be destroyed on
  // return, so it is not touched afterwards.
  static void break_links(Leaf* leaf) {
    Refs<Leaf> peer = leaf->peer;
    leaf->peer.reset();
  }

  int32_t value = 0;
  std::vector<std::string> words;
  Refs<Leaf> peer;
};

// A leaf with more to it, read through Refs<Leaf>.
class Sprout : public Leaf {
 public:
  void write(OStream& out) const override {
    Leaf::write(out);
    out << notes << tip << owner;
  }
  void read(IStream& in) override {
    Leaf::read(in);
    in >> notes >> tip >> owner;
  }

  std::list<std::string> notes;
  math::Point3<float> tip{};
  std::weak_ptr<Node> owner;
};

// Held by raw pointers, which own nothing: the harness frees every shape
// after each input, as a scene frees the objects it lists.
class Shape : public Object {
 public:
  Shape() { live_shapes.insert(this); }
  ~Shape() override { live_shapes.erase(this); }
  void write(OStream& out) const override { out << corners << next << mark; }
  void read(IStream& in) override { in >> corners >> next >> mark; }

  int32_t corners = 0;
  Shape* next = nullptr;
  Refs<Leaf> mark;
};

// A shape with more to it, read through Shape*.
class Circle : public Shape {
 public:
  void write(OStream& out) const override {
    Shape::write(out);
    out << centre << radius << arcs;
  }
  void read(IStream& in) override {
    Shape::read(in);
    in >> centre >> radius >> arcs;
  }

  math::Vector2<float> centre{};
  float radius = 0;
  std::set<int32_t> arcs;
};

// Held by shared pointers only.
class Node : public Object {
 public:
  Node() { live_nodes.insert(this); }
  ~Node() override { live_nodes.erase(this); }
  void write(OStream& out) const override {
    out << int32_t{1} << id << label << wide << numbers << names << next << back << children << leaf
        << history << tags << keyed << leaves << shape << at << heading << turn << bounds << extent
        << contexts << particles << stages << sky << puzzle;
  }
  void read(IStream& in) override {
    int32_t version = 0;
    in >> version >> id >> label >> wide >> numbers >> names >> next >> back >> children >> leaf >>
        history >> tags >> keyed >> leaves >> shape >> at >> heading >> turn >> bounds >> extent >>
        contexts >> particles >> stages >> sky >> puzzle;
  }

  static void break_links(Node* node) {
    auto next_node = std::move(node->next);
    auto child_nodes = std::move(node->children);
    auto keyed_leaves = std::move(node->keyed);
    auto listed_leaves = std::move(node->leaves);
    auto task_contexts = std::move(node->contexts);
    auto cat_stages = std::move(node->stages);
    Refs<Leaf> own_leaf = node->leaf;
    node->back.reset();
    node->leaf.reset();
    // The node may go with the locals; it is not touched again.
  }

  int32_t id = 0;
  std::string label;
  std::wstring wide;
  std::vector<int32_t> numbers;
  std::map<int32_t, std::string> names;
  std::shared_ptr<Node> next;
  std::weak_ptr<Node> back;
  std::vector<std::shared_ptr<Node>> children;
  Refs<Leaf> leaf;
  std::list<int32_t> history;
  std::set<std::string> tags;
  std::map<int32_t, Refs<Leaf>> keyed;
  std::vector<Refs<Leaf>> leaves;
  Shape* shape = nullptr;
  math::Point2<int> at{};
  math::Vector3<float> heading{};
  math::Quaternion<float> turn{};
  math::Box2 bounds{};
  math::Dimensions2<int> extent{};
  std::map<std::string, records::TaskContextRecord<Node>> contexts;
  std::map<std::string, records::AttachedParticlesRecord> particles;
  std::vector<records::CatStageRecord<Node>> stages;
  std::vector<records::ConstellationRecord> sky;
  std::list<records::ShyupItemRecord> puzzle;
};

halvo::Factory<Node, 3> node_factory{names::node};
halvo::Factory<Leaf, 3> leaf_factory{names::leaf};
halvo::Factory<Sprout, 3> sprout_factory{names::sprout};
halvo::Factory<Shape, 3> shape_factory{names::shape};
halvo::Factory<Circle, 3> circle_factory{names::circle};

// What one pass reads, in this order: a shared root, a counted one, counted
// ones in a map and in a vector, and a raw one; with two_roots only the
// first two.
struct Roots {
  std::shared_ptr<Node> shared;
  Refs<Leaf> counted;
  std::map<int32_t, Refs<Leaf>> keyed;
  std::vector<Refs<Leaf>> listed;
  Shape* shape = nullptr;
};

void write_roots(OStream& out, const Roots& roots, bool two_roots) {
  out << roots.shared << roots.counted;
  if (!two_roots) out << roots.keyed << roots.listed << roots.shape;
}

void read_roots(IStream& in, Roots& roots, bool two_roots) {
  in >> roots.shared >> roots.counted;
  if (!two_roots) in >> roots.keyed >> roots.listed >> roots.shape;
}

// Frees the shapes and breaks every cycle; what is left alive afterwards was
// lost by the stream.
size_t release_all() {
  const std::vector<Shape*> shapes(live_shapes.begin(), live_shapes.end());
  for (Shape* shape : shapes) delete shape;
  const std::vector<Node*> nodes(live_nodes.begin(), live_nodes.end());
  for (Node* node : nodes) {
    if (live_nodes.count(node)) Node::break_links(node);
  }
  const std::vector<Leaf*> leaves(live_leaves.begin(), live_leaves.end());
  for (Leaf* leaf : leaves) {
    if (live_leaves.count(leaf)) Leaf::break_links(leaf);
  }
  return live_nodes.size() + live_leaves.size() + live_shapes.size();
}

// ---- one pass -----------------------------------------------------------------------

// An input stream of the kind over the bytes, header read (the file streams
// read it when they open). Exceptions from it are the caller's to catch.
struct Source {
  std::unique_ptr<std::streambuf> buffer;
  std::unique_ptr<IStream> stream;
};

void open_source(Source& source, const std::string& bytes, BufferKind kind, int32_t exceptions) {
  switch (kind) {
    case BufferKind::seekable:
    case BufferKind::sequential:
      if (kind == BufferKind::seekable)
        source.buffer = std::make_unique<std::stringbuf>(bytes, std::ios_base::in);
      else
        source.buffer = std::make_unique<SequentialBuf>(bytes);
      source.stream = std::make_unique<IStream>(source.buffer.get());
      source.stream->set_exceptions(exceptions);
      source.stream->read_header();
      return;
    case BufferKind::file: {
      const std::string path = scratch_file();
      write_file(path, bytes);
      auto file = std::make_unique<halvo::io::IFStream>();
      source.stream = std::move(file);
      static_cast<halvo::io::IFStream&>(*source.stream)
          .open(path.c_str(), std::ios_base::in, exceptions);
      return;
    }
    case BufferKind::package: {
      const std::string path = scratch_file();
      write_file(path, bytes);
      auto package = std::make_unique<halvo::mobrin::PakIFStream>();
      package->set_exceptions(exceptions);
      halvo::mobrin::PakIFStream& opened = *package;
      source.stream = std::move(package);
      opened.open(path);
      if (!opened.is_open()) std::abort();
      return;
    }
  }
}

struct Pass {
  bool read = false;    // every root read and the stream still good
  bool raised = false;  // the stream raised the core library's failure
  std::string written;  // what was read, written back
};

// Reads the roots and writes back what was read (also after a failure).
Pass read_pass(const std::string& bytes, const Mode& mode, Roots& roots) {
  Pass pass;
  Source source;
  try {
    open_source(source, bytes, mode.kind, mode.exceptions ? 13 : 0);
    read_roots(*source.stream, roots, mode.two_roots);
    pass.read = source.stream->good();
  } catch (const halvo::Exception&) {
    pass.raised = true;
  }
  // Written while the input stream still keeps the objects it reached only
  // through weak pointers. Through a buffer that cannot seek, as a pipe's
  // writer would, so that it reads back through one.
  if (mode.kind == BufferKind::sequential) {
    SequentialBuf output;
    OStream out(&output);
    out.write_header();
    write_roots(out, roots, mode.two_roots);
    pass.written = output.written();
  } else {
    std::stringbuf output(std::ios_base::out);
    OStream out(&output);
    out.write_header();
    write_roots(out, roots, mode.two_roots);
    pass.written = output.str();
  }
  return pass;
}

struct Outcome {
  bool read = false;       // every root read and the stream still good
  bool raised = false;     // the read ended in the core library's failure
  bool round_trip = true;  // a sound read wrote what reads back the same
  size_t left_alive = 0;   // objects alive once every reference was let go
};

// One stream (no selector byte) read as the mode says.
Outcome read_through(const std::string& bytes, const Mode& mode) {
  Outcome outcome;
  std::string first;
  {
    Roots roots;
    const Pass pass = read_pass(bytes, mode, roots);
    outcome.read = pass.read;
    outcome.raised = pass.raised;
    first = pass.written;
  }
  if (outcome.read) {
    // What the system wrote it reads back, and writes again the same.
    Roots again;
    const Pass pass = read_pass(first, mode, again);
    outcome.round_trip = pass.read && pass.written == first;
  }
  outcome.left_alive = release_all();
  return outcome;
}

// Reads one input (selector byte, stream) and aborts on a fault. True when
// the read succeeded.
bool check_input(const std::string& bytes) {
  if (bytes.empty()) return false;
  const Mode mode = mode_of(static_cast<uint8_t>(bytes[0]));
  const Outcome outcome = read_through(bytes.substr(1), mode);
  // Masked off, a failing stream never throws.
  if (outcome.raised && !mode.exceptions) std::abort();
  if (!outcome.round_trip) std::abort();
  // Every object is gone once its links are broken; one left over was lost.
  if (outcome.left_alive != 0) std::abort();
  return outcome.read;
}

// ---- seeds ---------------------------------------------------------------------------

// The roots as the system writes them: through a seekable buffer, or one
// that cannot seek (no size prefixes), or as a legacy stream.
std::string write_stream(const Roots& roots, BufferKind kind, bool legacy = false) {
  halvo::io::Registry1 legacy_registry;
  if (kind == BufferKind::sequential) {
    SequentialBuf output;
    OStream out(&output);
    out.write_header();
    write_roots(out, roots, false);
    return output.written();
  }
  std::stringbuf output(std::ios_base::out);
  OStream out(&output, legacy ? &legacy_registry : nullptr);
  if (legacy) {
    out.set_flags(0);  // a legacy stream has no header and no size prefixes
  } else {
    out.write_header();
  }
  write_roots(out, roots, false);
  return output.str();
}

Refs<Leaf> new_leaf(int32_t value, std::vector<std::string> words = {}) {
  Refs<Leaf> leaf(new Leaf);
  leaf->value = value;
  leaf->words = std::move(words);
  return leaf;
}

// Nodes, leaves and shapes that refer to each other: shared children that
// point back, one leaf through two references, leaves that refer to each
// other and to themselves, a derived leaf whose weak owner is a node, and
// shapes in a ring.
void graph_roots(Roots& roots) {
  roots.shared = std::make_shared<Node>();
  roots.shared->id = 2;
  auto child = std::make_shared<Node>();
  child->back = roots.shared;
  roots.shared->children = {child, child};
  roots.shared->next = child;
  roots.counted = new_leaf(1);
  roots.counted->peer = roots.counted;
  child->leaf = roots.counted;
  Refs<Leaf> first = new_leaf(2);
  Refs<Leaf> second = new_leaf(3);
  first->peer = second;
  second->peer = first;
  auto* sprout = new Sprout;
  sprout->owner = child;
  sprout->notes = {"a"};
  sprout->peer = first;
  roots.keyed = {{1, first}, {2, Refs<Leaf>(sprout)}};
  roots.listed = {second, roots.counted};
  auto* ring = new Shape;
  auto* circle = new Circle;
  ring->next = circle;
  circle->next = ring;
  circle->mark = second;
  roots.shape = circle;
  child->shape = ring;
}

// Every container, math value and save record, with counted references in
// maps and vectors.
void record_roots(Roots& roots) {
  auto node = std::make_shared<Node>();
  roots.shared = node;
  node->label = "n";
  node->wide = L"w\u00e9";
  node->numbers = {1, -2};
  node->names = {{1, "a"}};
  node->history = {4, 5};
  node->tags = {"x", "y"};
  Refs<Leaf> leaf = new_leaf(6, {"", "z"});
  node->keyed = {{3, leaf}};
  node->leaves = {leaf, new_leaf(7)};
  node->at = {1, 2};
  node->heading = {0.5f, 1, 2};
  node->turn = {0, 0, 0, 1};
  node->bounds = math::Box2(0, 1, 2, 3);
  node->extent = {4, 5};
  auto item = std::make_shared<Node>();
  records::TaskContextRecord<Node> context;
  context.task_list = {item};
  context.pending_items = {item};
  node->contexts = {{"c", context}};
  node->particles = {{"p", {"img", "a.psi", {1, -1}}}};
  records::CatStageRecord<Node> stage;
  stage.object = item;
  stage.delay = 2;
  node->stages = {stage};
  records::ConstellationRecord sky;
  sky.name = "s";
  sky.stars = {"a", "b"};
  sky.links = {{"a", {"b"}}, {"b", {"a"}}};
  node->sky = {sky};
  records::ShyupItemRecord tile;
  tile.path = "p";
  tile.placed = true;
  node->puzzle = {tile};
  roots.counted = leaf;
}

const BufferKind all_kinds[] = {BufferKind::seekable, BufferKind::sequential, BufferKind::file,
                                BufferKind::package};

const char* kind_name(BufferKind kind) {
  switch (kind) {
    case BufferKind::seekable:
      return "seekable";
    case BufferKind::sequential:
      return "sequential";
    case BufferKind::file:
      return "file";
    case BufferKind::package:
      return "package";
  }
  return "";
}

// The generated part of the seed corpus: small streams the system itself
// writes, a selector byte in front, named by file.
std::vector<std::pair<std::string, std::string>> object_stream_seeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  auto add = [&](const std::string& name, BufferKind kind, bool exceptions,
                 const std::string& stream) {
    const Mode mode{kind, exceptions, false};
    seeds.emplace_back(name, std::string(1, static_cast<char>(selector_of(mode))) + stream);
  };
  {
    Roots empty;
    add("empty_roots", BufferKind::seekable, true, write_stream(empty, BufferKind::seekable));
  }
  {
    Roots one;
    one.shared = std::make_shared<Node>();
    one.shared->id = 7;
    one.shared->label = "seven";
    one.shared->leaf = new_leaf(3, {"x", ""});
    add("one_node_legacy", BufferKind::seekable, true,
        write_stream(one, BufferKind::seekable, true));
  }
  for (const BufferKind kind : all_kinds) {
    for (const bool exceptions : {true, false}) {
      const std::string suffix = std::string("_") + kind_name(kind) + (exceptions ? "" : "_masked");
      Roots graph;
      graph_roots(graph);
      add("graph" + suffix, kind, exceptions, write_stream(graph, kind));
      Roots values;
      record_roots(values);
      add("records" + suffix, kind, exceptions, write_stream(values, kind));
    }
  }
  release_all();
  return seeds;
}

// Streams kept in the corpus as they were found, each behind the selector
// byte 8 (seekable, exceptions on, the shared and the counted root only, the
// layout they were found in): counted leaves whose peer refers back to them
// and then fails, and the sound stream of two leaves that refer to each
// other, from which the fuzzer reaches that case.
const std::vector<std::string>& kept_seed_names() {
  static const std::vector<std::string> names = {"ancestor-freed.bin", "ancestor-freed-2.bin",
                                                 "mutual-leaves-sound.bin"};
  return names;
}

}  // namespace fuzz_object_stream

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Failures are reported to the log; nothing of it is wanted here.
  static const bool silenced = (halvo::set_log_limit(7, -2147483647), true);
  (void)silenced;
  // HALVO_FUZZ_MODE=0..7 holds one way of reading (buffer kind and exception
  // mask, as the first byte's low three bits say) for a run of its own.
  static const int held = [] {
    const char* mode = std::getenv("HALVO_FUZZ_MODE");
    return mode && mode[0] >= '0' && mode[0] <= '7' && !mode[1] ? mode[0] - '0' : -1;
  }();
  std::string input(reinterpret_cast<const char*>(data), size);
  if (held >= 0 && !input.empty()) input[0] = static_cast<char>((input[0] & ~7) | held);
  fuzz_object_stream::check_input(input);
  return 0;
}
