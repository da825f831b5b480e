// Interned action names: ids in the order texts are first met, one id per
// text, and the stream form that carries the text (never the id).
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "halvo/mobrin_game/actions/ActionName.h"
#include "halvo/stream.h"

namespace {

using halvo::mobrin_game::ActionName;
using halvo::mobrin_game::ActionNameTable;

std::string i32(int32_t value) {
  std::string bytes(4, '\0');
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(bits >> (8 * i));
  return bytes;
}
std::string str(const std::string& text) { return i32(static_cast<int32_t>(text.size())) + text; }

std::string write_name(const ActionName& name) {
  std::stringbuf buffer;
  halvo::io::OStream out(&buffer);
  out << name;
  EXPECT_TRUE(out.good());
  return buffer.str();
}

TEST(ActionNameTable, IdsStartAtZeroAndFollowTheOrderOfFirstUse) {
  ActionNameTable table;
  // Each row interns a text; a text met before keeps its first id.
  const struct {
    std::string_view text;
    int32_t id;
  } rows[] = {{"attach_game", 0}, {"pause", 1}, {"attach_game", 0}, {"", 2}, {"Pause", 3},
              {"pause", 1},       {"", 2},      {"pause ", 4}};
  for (const auto& row : rows) EXPECT_EQ(table.intern(row.text), row.id) << '"' << row.text << '"';
  EXPECT_EQ(table.size(), 5);
  EXPECT_EQ(table.name(0), "attach_game");
  EXPECT_EQ(table.name(3), "Pause");
  EXPECT_EQ(table.name(5), "");  // never handed out
  EXPECT_EQ(table.name(-1), "");
}

TEST(ActionName, OneTextOneIdWhicheverWayItIsMade) {
  const std::string text = "action_name_test_one_text";
  const ActionName from_literal("action_name_test_one_text");
  EXPECT_EQ(ActionName(text), from_literal);
  EXPECT_EQ(ActionName(std::string_view(text)), from_literal);
  EXPECT_EQ(ActionName(from_literal.name()), from_literal);
  EXPECT_EQ(from_literal.name(), text);
  EXPECT_NE(ActionName("action_name_test_other_text"), from_literal);
  EXPECT_EQ(ActionName(), ActionName(""));
  EXPECT_EQ(ActionName().name(), "");
}

TEST(ActionName, StreamCarriesTheTextAndReadingInternsIt) {
  // Golden: version 0, then the text as a string.
  EXPECT_EQ(write_name(ActionName("attach_game")), i32(0) + str("attach_game"));

  // A known name and one this run has never met: both come back with the
  // table's id for their text, the new one taking the next id.
  const std::string unseen = "action_name_test_met_first_in_a_stream";
  for (const std::string& text : {std::string("attach_game"), unseen}) {
    const bool is_new = text == unseen;
    std::stringbuf buffer(i32(0) + str(text));
    halvo::io::IStream in(&buffer);
    ActionName read;  // the empty text, interned before counting
    const int32_t before = ActionNameTable::instance().size();
    in >> read;
    ASSERT_TRUE(in.good()) << text;
    EXPECT_EQ(read.name(), text);
    EXPECT_EQ(ActionNameTable::instance().size(), before + (is_new ? 1 : 0)) << text;
    if (is_new) {
      EXPECT_EQ(read.id, before);
    }
    EXPECT_EQ(read, ActionName(text));
    // And back out: the same bytes.
    EXPECT_EQ(write_name(read), i32(0) + str(text));
  }
}

TEST(ActionName, FailedReadLeavesTheNameAsItWas) {
  const std::vector<std::string> damaged = {
      "",                                // nothing at all
      i32(0),                            // no string
      i32(0) + i32(12) + "short",        // the text ends early
      i32(0) + i32(-5) + "attach_game",  // a negative length
      i32(0) + i32(0x7fffffff) + "x",    // a length no data backs
  };
  for (const std::string& bytes : damaged) {
    std::stringbuf buffer(bytes);
    halvo::io::IStream in(&buffer);
    in.set_exceptions(0);
    ActionName name("action_name_test_kept");
    in >> name;
    EXPECT_FALSE(in.good()) << bytes.size();
    EXPECT_EQ(name.name(), "action_name_test_kept") << bytes.size();
  }
}

}  // namespace
