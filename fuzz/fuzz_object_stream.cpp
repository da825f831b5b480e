// Reading an object stream from arbitrary bytes. The input is read as a
// stream of small test classes (values, strings, containers, shared and weak
// pointers, counted references, cycles); a read may end in the core
// library's exception, nothing else, and never crashes, leaks, hangs or
// allocates without bound. What was read is written back; when the read
// succeeded, reading and writing that output again must give the same bytes.
//
// The normal build replays the seed corpus as a test. A longer run, with a
// folder of your own (WORK below) first, since libFuzzer adds the inputs it
// finds to the first folder and the seed folder must stay as generated:
//   make fuzz
//   mkdir -p WORK
//   build-fuzz/bin/fuzz_object_stream -max_total_time=60 WORK fuzz/corpus/fuzz_object_stream
//
// The seed corpus is what object_stream_seeds() below writes; the stream
// bad-input test checks that the files match it, and rewrites them when run as
//   HALVO_WRITE_FUZZ_SEEDS=1 build/bin/halvo_stream_bad_input_test --gtest_filter='FuzzSeeds.*'
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "halvo/AbstractFactory.h"
#include "halvo/Log.h"
#include "halvo/Refs.h"
#include "halvo/RefsIo.h"
#include "halvo/Registry.h"
#include "halvo/stream.h"

namespace fuzz_object_stream {

using halvo::Refs;
using halvo::io::IStream;
using halvo::io::Object;
using halvo::io::OStream;

// The literal names the classes are registered under.
namespace names {
constexpr const char* node = "class fuzz_object_stream::Node";
constexpr const char* leaf = "class fuzz_object_stream::Leaf";
}  // namespace names

class Node;
class Leaf;
// Every object alive, so the cycles a stream can build are broken after each
// input and anything left over shows up.
std::set<Node*> live_nodes;
std::set<Leaf*> live_leaves;

// Held by counted references only; may refer to another leaf, or itself.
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

// Held by shared pointers only (a class is owned one way: an object owned by
// shared pointers and counted references at once would be destroyed twice).
class Node : public Object {
 public:
  Node() { live_nodes.insert(this); }
  ~Node() override { live_nodes.erase(this); }
  void write(OStream& out) const override {
    out << int32_t{1} << id << label << wide << numbers << names << next << back << children
        << leaf;
  }
  void read(IStream& in) override {
    int32_t version = 0;
    in >> version >> id >> label >> wide >> numbers >> names >> next >> back >> children >> leaf;
  }

  static void break_links(Node* node) {
    auto next = std::move(node->next);
    auto children = std::move(node->children);
    Refs<Leaf> leaf = node->leaf;
    node->back.reset();
    node->leaf.reset();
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
};

halvo::Factory<Node, 3> node_factory{names::node};
halvo::Factory<Leaf, 3> leaf_factory{names::leaf};

// What one pass reads: a shared root and a counted one.
struct Roots {
  std::shared_ptr<Node> shared;
  Refs<Leaf> counted;
};

// Reads one input, writes back what was read and checks that nothing was
// lost; aborts on a fault. True when the read succeeded.
bool check_input(const std::string& bytes);

// Reads the roots and writes them back; false when the read failed (the
// roots then hold what came before the failure).
bool read_roots(const std::string& bytes, Roots& roots, std::string& written) {
  std::stringbuf input(bytes, std::ios_base::in | std::ios_base::binary);
  IStream in(&input);
  in.set_exceptions(13);
  bool read = false;
  try {
    in.read_header();
    in >> roots.shared;
    in >> roots.counted;
    read = in.good();
  } catch (const halvo::io::Failure&) {
  } catch (const halvo::Exception&) {
  }
  // Written while the input stream still keeps the objects it reached only
  // through weak pointers.
  std::stringbuf output(std::ios_base::out | std::ios_base::binary);
  OStream out(&output);
  out.write_header();
  out << roots.shared << roots.counted;
  written = output.str();
  return read;
}

void break_cycles() {
  const std::vector<Node*> nodes(live_nodes.begin(), live_nodes.end());
  for (Node* node : nodes) {
    if (live_nodes.count(node)) Node::break_links(node);
  }
  const std::vector<Leaf*> leaves(live_leaves.begin(), live_leaves.end());
  for (Leaf* leaf : leaves) {
    if (live_leaves.count(leaf)) Leaf::break_links(leaf);
  }
}

// ---- seeds ---------------------------------------------------------------------------

std::string write_roots(const Roots& roots, bool legacy = false) {
  std::stringbuf output(std::ios_base::out | std::ios_base::binary);
  halvo::io::Registry1 legacy_registry;
  OStream out(&output, legacy ? &legacy_registry : nullptr);
  if (legacy) {
    out.set_flags(0);  // a legacy stream has no header and no size prefixes
  } else {
    out.write_header();
  }
  out << roots.shared << roots.counted;
  return output.str();
}

// The seed corpus: small streams the system itself writes, named by file.
std::vector<std::pair<std::string, std::string>> object_stream_seeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  {
    Roots empty;
    seeds.emplace_back("empty_roots", write_roots(empty));
  }
  {
    Roots one;
    one.shared = std::make_shared<Node>();
    one.shared->id = 7;
    one.shared->label = "seven";
    one.shared->wide = L"w";
    one.shared->numbers = {1, -2};
    one.shared->names = {{1, "a"}, {2, "b"}};
    one.shared->leaf.reset(new Leaf);
    one.shared->leaf->value = 3;
    one.shared->leaf->words = {"x", ""};
    seeds.emplace_back("one_node", write_roots(one));
    seeds.emplace_back("one_node_legacy", write_roots(one, true));
  }
  {
    // Shared children pointing back, one leaf through two references, and a
    // leaf that refers to itself.
    Roots graph;
    graph.shared = std::make_shared<Node>();
    graph.shared->id = 2;
    auto child = std::make_shared<Node>();
    child->back = graph.shared;
    graph.shared->children = {child, child};
    graph.shared->next = child;
    graph.counted.reset(new Leaf);
    graph.counted->peer = graph.counted;
    child->leaf = graph.counted;
    seeds.emplace_back("shared_graph", write_roots(graph));
  }
  break_cycles();
  return seeds;
}

}  // namespace fuzz_object_stream

namespace fuzz_object_stream {

bool check_input(const std::string& bytes) {
  std::string first;
  bool read = false;
  {
    Roots roots;
    read = read_roots(bytes, roots, first);
  }
  if (read) {
    // What the system wrote it reads back, and writes again the same.
    std::string second;
    Roots again;
    if (!read_roots(first, again, second) || second != first) std::abort();
  }
  break_cycles();
  // Every object is gone once its links are broken; one left over was lost.
  if (!live_nodes.empty() || !live_leaves.empty()) std::abort();
  return read;
}

}  // namespace fuzz_object_stream

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Failures are reported to the log; nothing of it is wanted here.
  static const bool silenced = (halvo::set_log_limit(7, -2147483647), true);
  (void)silenced;
  fuzz_object_stream::check_input(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
