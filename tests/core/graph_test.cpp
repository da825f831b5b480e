// Object graphs through a stream: shared objects, weak links, cycles and
// counted references keep their identities, read back byte for byte, and a
// stream cut short anywhere fails cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/stream_test_support.h"
#include "platform/leak_check.h"


namespace {

using namespace halvo_test;
using halvo::io::Failure;

// Every node reachable from the root, through strong and weak links, each
// held by a shared pointer.
std::vector<std::shared_ptr<Node>> reachable(const std::shared_ptr<Node>& root) {
  std::set<Node*> seen;
  std::vector<std::shared_ptr<Node>> found;
  std::vector<std::shared_ptr<Node>> todo;
  if (root) todo.push_back(root);
  while (!todo.empty()) {
    std::shared_ptr<Node> node = todo.back();
    todo.pop_back();
    if (!seen.insert(node.get()).second) continue;
    found.push_back(node);
    if (node->next) todo.push_back(node->next);
    if (auto back = node->back.lock()) todo.push_back(back);
    for (const auto& child : node->children)
      if (child) todo.push_back(child);
  }
  return found;
}

// Shared pointers in a cycle keep each other alive: the graph's owner breaks
// them when it is done.
void break_cycles(const std::shared_ptr<Node>& root) {
  const auto nodes = reachable(root);
  for (const auto& node : nodes) {
    node->next.reset();
    node->children.clear();
  }
}

// root -> children {a, b, a}; a.next = b; b.back = root (weak); a.back =
// lonely (weak, held by nothing else in the graph); root and a share one
// counted Leaf. With cyclic, b.next = root closes a strong cycle.
struct Graph {
  explicit Graph(bool cyclic) {
    root = std::make_shared<Node>(1, "root");
    auto a = std::make_shared<Node>(2, "a");
    auto b = std::make_shared<Node>(3, "b");
    lonely = std::make_shared<Node>(4, "weak only");
    root->children = {a, b, a};
    a->next = b;
    b->back = root;
    a->back = lonely;
    root->counted.reset(new Leaf(9));
    a->counted = root->counted;
    if (cyclic) b->next = root;
  }
  ~Graph() { break_cycles(root); }

  std::string bytes() const {
    Written w;
    w.out << root;
    return w.bytes();
  }

  std::shared_ptr<Node> root;
  std::shared_ptr<Node> lonely;
};

void expect_shape(const std::shared_ptr<Node>& root, bool cyclic) {
  ASSERT_TRUE(root);
  EXPECT_EQ(root->label, "root");
  ASSERT_EQ(root->children.size(), 3u);
  const auto& a = root->children[0];
  const auto& b = root->children[1];
  ASSERT_TRUE(a && b);
  EXPECT_EQ(root->children[2], a);
  EXPECT_EQ(a->label, "a");
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->back.lock(), root);
  auto lonely = a->back.lock();
  ASSERT_TRUE(lonely);
  EXPECT_EQ(lonely->label, "weak only");
  EXPECT_EQ(lonely->id, 4);
  if (cyclic)
    EXPECT_EQ(b->next, root);
  else
    EXPECT_FALSE(b->next);
  // One counted object, one block, two references.
  ASSERT_TRUE(root->counted);
  EXPECT_EQ(root->counted.get(), a->counted.get());
  EXPECT_EQ(root->counted.block(), a->counted.block());
  EXPECT_EQ(root->counted.use_count(), 2);
  EXPECT_EQ(root->counted->value, 9);
}

class StreamGraph : public ::testing::TestWithParam<bool> {};

TEST_P(StreamGraph, ReadsBackWithItsIdentitiesAndWritesTheSameBytes) {
  const bool cyclic = GetParam();
  Graph graph(cyclic);
  const std::string bytes = graph.bytes();

  std::shared_ptr<Node> back;
  std::weak_ptr<Node> lonely;
  {
    Reading r(bytes);
    r.in >> back;
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(r.in.state(), 0);
    expect_shape(back, cyclic);
    lonely = back->children[0]->back;

    // Written again while the reading stream keeps the weak-only node.
    Written again;
    again.out << back;
    EXPECT_EQ(hex(again.bytes()), hex(bytes));
  }
  // Reached only through a weak link: gone with the stream.
  EXPECT_TRUE(lonely.expired());
  break_cycles(back);
}

INSTANTIATE_TEST_SUITE_P(Graphs, StreamGraph, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Cyclic" : "Acyclic"; });

TEST(StreamGraphs, GraphWrittenTwiceIsStoredOnce) {
  Graph graph(true);
  Written w;
  w.out << graph.root;
  const size_t once = w.bytes().size();
  w.out << graph.root;
  // The second time: the object's tag and its count block's tag (given
  // after the body, so after the identities of everything inside it).
  const std::string again = w.bytes().substr(once);
  ASSERT_EQ(again.size(), 8u);
  EXPECT_EQ(again.substr(0, 4), i32(2));
  int32_t block_tag = 0;
  std::memcpy(&block_tag, again.data() + 4, 4);
  EXPECT_GT(block_tag, 2);

  Reading r(w.bytes());
  std::shared_ptr<Node> first, second;
  r.in >> first >> second;
  EXPECT_EQ(first, second);
  break_cycles(first);
}

TEST(StreamGraphs, SelfReferenceInsideTheBodyResolvesToTheObject) {
  auto node = std::make_shared<Node>(1, "self");
  node->children = {node};
  node->back = node;
  Written w;
  w.out << node;
  std::shared_ptr<Node> back;
  {
    Reading r(w.bytes());
    r.in >> back;
  }
  ASSERT_TRUE(back);
  ASSERT_EQ(back->children.size(), 1u);
  EXPECT_EQ(back->children[0], back);
  EXPECT_EQ(back->back.lock(), back);
  back->children.clear();
  node->children.clear();
}

// ---- Cut short -------------------------------------------------------------------------------

// Reads a stream cut at every length; with the default exceptions each read
// raises a Failure, without them each ends with the stream failed.
void read_every_cut(const std::string& bytes) {
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const std::string part = bytes.substr(0, cut);
    std::shared_ptr<Node> root;
    try {
      Reading r(part);
      r.in >> root;
      ADD_FAILURE() << "no failure";
    } catch (const Failure&) {
    }
    break_cycles(root);

    std::shared_ptr<Node> quiet;
    {
      Reading r(part, true, 0);
      r.in >> quiet;
      EXPECT_FALSE(r.in.good()) << r.in.state();
    }
    break_cycles(quiet);
  }
}

TEST(StreamGraphs, EveryCutOfAGraphFailsCleanly) { read_every_cut(Graph(false).bytes()); }

TEST(StreamGraphs, FailedBodyOfAnObjectItsOwnMembersShareIsDestroyedOnce) {
  // Shared pointers read inside the body own the object before the body
  // fails; the stream then destroys it, and they must not a second time.
  auto node = std::make_shared<Node>(1, "self");
  node->children = {node, node};
  node->next = std::make_shared<Node>(2, "after");
  Written w;
  w.out << node;
  node->children.clear();
  const std::string bytes = w.bytes();
  // Cuts inside the body. (Cut in the last word, the reference to its count
  // block, the object is complete and keeps itself alive through its own
  // members: a strong cycle, which only its owner could break.)
  for (size_t cut = 0; cut + 4 < bytes.size(); ++cut) {
    std::shared_ptr<Node> back;
    try {
      Reading r(bytes.substr(0, cut));
      r.in >> back;
      ADD_FAILURE() << "no failure at " << cut;
    } catch (const Failure&) {
    }
    EXPECT_FALSE(back);
  }
}

TEST(StreamGraphs, EveryCutOfACyclicGraphFailsCleanly) {
  // Nodes completed before the cut may hold each other in a strong cycle
  // that nobody can reach to break any more: such a graph leaks by its own
  // nature, so only crashes and errors are looked for here.
  platform::leak_check::pause();
  read_every_cut(Graph(true).bytes());
  platform::leak_check::resume();
}

TEST(StreamGraphs, EveryCutOfAValueStreamFailsCleanly) {
  Written w;
  w.out << std::string("name") << std::wstring(L"wide") << std::vector<int32_t>{1, 2, 3}
        << std::map<std::string, int32_t>{{"k", 1}} << std::list<std::string>{"x"};
  const std::string bytes = w.bytes();
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    for (int32_t exceptions : {13, 0}) {
      Reading r(bytes.substr(0, cut), false, exceptions);
      std::string name;
      std::wstring wide;
      std::vector<int32_t> numbers;
      std::map<std::string, int32_t> map;
      std::list<std::string> list;
      bool raised = false;
      try {
        r.in.read_header();
        r.in >> name >> wide >> numbers >> map >> list;
      } catch (const Failure&) {
        raised = true;
      }
      EXPECT_EQ(raised, exceptions != 0) << cut;
      EXPECT_FALSE(r.in.good()) << cut;
    }
  }
}


// ---- Objects that never form owning cycles ----------------------------------------------------

// A part of an acyclic graph: parts it owns and a weak link up. Counts the
// parts alive.
int parts_alive = 0;

class Part : public Object, public halvo::io::AcyclicObject {
 public:
  Part() { ++parts_alive; }
  explicit Part(int32_t i) : id(i) { ++parts_alive; }
  ~Part() override { --parts_alive; }
  void write(halvo::io::OStream& out) const override { out << id << parts << up; }
  void read(halvo::io::IStream& in) override { in >> id >> parts >> up; }

  int32_t id = 0;
  std::vector<std::shared_ptr<Part>> parts;
  std::weak_ptr<Part> up;
};

halvo::Factory<Part, 3> part_factory{"class graph_test::Part"};

struct PartsCase {
  const char* name;
  // Makes the graph to write from its four parts (made with ids 1 to 4;
  // the first is written).
  std::function<void(const std::vector<std::shared_ptr<Part>>&)> link;
  bool refused;
};

// A graph whose part would own, through its own body, a part that holds it
// is refused as damaged, with the stream's failure or its failed state; what
// was read of it is freed. A graph without such a cycle reads back, and is
// freed once dropped.
TEST(StreamGraphs, AnOwningReferenceToAnAcyclicObjectStillBeingReadIsRefused) {
  const PartsCase cases[] = {
      {"a part among its own parts", [](const auto& p) { p[0]->parts = {p[1], p[0]}; }, true},
      {"two parts owning each other", [](const auto& p) {
         p[0]->parts = {p[1]};
         p[1]->parts = {p[0]};
       },
       true},
      {"a cycle through three parts", [](const auto& p) {
         p[0]->parts = {p[1]};
         p[1]->parts = {p[2]};
         p[2]->parts = {p[3], p[0]};
       },
       true},
      {"weak links up", [](const auto& p) {
         p[0]->parts = {p[1], p[2]};
         p[1]->up = p[0];
         p[2]->up = p[2];
       },
       false},
      {"one part shared by two", [](const auto& p) {
         p[0]->parts = {p[1], p[2], p[3]};
         p[1]->parts = {p[3]};
         p[2]->parts = {p[3], p[1]};
       },
       false},
  };
  for (const PartsCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    {
      std::vector<std::shared_ptr<Part>> parts;
      for (int32_t id = 1; id <= 4; ++id) parts.push_back(std::make_shared<Part>(id));
      c.link(parts);
      Written w;
      w.out << parts[0];
      ASSERT_TRUE(w.out.good());
      bytes = w.bytes();
      for (const auto& part : parts) part->parts.clear();
    }
    ASSERT_EQ(parts_alive, 0);

    for (int32_t exceptions : {13, 0}) {
      SCOPED_TRACE(exceptions);
      std::shared_ptr<Part> root;
      std::string failure = "(no failure)";
      bool good = false;
      {
        Reading r(bytes, true, exceptions);
        failure = failure_text([&] { r.in >> root; });
        good = r.in.good();
      }
      if (c.refused) {
        if (exceptions != 0) {
          EXPECT_NE(failure.find("still being read"), std::string::npos) << failure;
        } else {
          EXPECT_EQ(failure, "(no failure)");
        }
        EXPECT_FALSE(good);
        EXPECT_FALSE(root);
        EXPECT_EQ(parts_alive, 0);
        continue;
      }
      EXPECT_EQ(failure, "(no failure)");
      EXPECT_TRUE(good);
      ASSERT_TRUE(root);
      std::vector<std::weak_ptr<Part>> read;
      read.push_back(root);
      for (const auto& part : root->parts) read.push_back(part);
      root.reset();
      for (const auto& part : read) EXPECT_TRUE(part.expired());
      EXPECT_EQ(parts_alive, 0);
    }
  }
}

}  // namespace
