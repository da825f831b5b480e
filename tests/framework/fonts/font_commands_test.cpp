// The commands of the font descriptor language, run on token trees built by
// hand: parameter counts and kinds, every command's effect, the message each
// failure reports, layer images through the host with their cache, glyph
// rectangles against the image, and kerning.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/base/Utils.h"
#include "framework/fonts/DescParser.h"
#include "framework/fonts/FontData.h"
#include "framework/fonts/FontHost.h"
#include "framework/fonts/font_test_host.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SharedImage.h"
#include "core/log_test_support.h"

// Its own namespace: the program compiles its test files a few to a unit.
namespace font_commands_test {

namespace {

using Kovra::CharData;
using Kovra::Color;
using Kovra::DataElement;
using Kovra::FontData;
using Kovra::FontLayer;
using Kovra::ListDataElement;
using Kovra::Rect;
using Kovra::SingleDataElementW;

using font_test::TestHost;

// A token tree written inline: a string is one token as the tokeniser
// leaves it (quotes kept), braces make a list.
struct Tok {
  // Because the conversion is implicit, a row can be written as {L"Define", L"X", L"5"}. isList
  // keeps its default of false here, so the text is the whole token.
  Tok(const wchar_t* token) : text(token) {}  // NOLINT: implicit on purpose
  // A braced group picks this constructor even with one element, so {L"a"} is a list holding one
  // token and not the token itself. An empty pair of braces also ends up here, since Tok has no
  // default constructor; that is how the cases pass an empty list.
  Tok(std::initializer_list<Tok> elements) : items(elements), isList(true) {}

  // Walks the tree and allocates new elements on every call, so the same Tok can be built again
  // for another run. Children are added in written order, which matters because the commands pair
  // their lists by position.
  DataElement* Build() const {
    if (!isList) return new SingleDataElementW(text);
    auto* list = new ListDataElement();
    for (const Tok& item : items) list->elements.push_back(item.Build());
    return list;
  }

  // Read only when isList is false.
  std::wstring text;
  std::vector<Tok> items;
  // The kind has its own flag because an empty items vector cannot tell: a list with no elements
  // is a valid value and must not be built as a single empty token.
  bool isList = false;
};
using Cmd = std::vector<Tok>;

// The text form of a value, to compare defines with.
std::wstring Show(const DataElement* value) {
  // A null pointer is what the lookup gives for a name with no define. It gets its own text so
  // that a test can tell it from an empty list, which shows as "()".
  if (value == nullptr) return L"<undefined>";
  // isList decides which of the two casts is valid. The token is shown as stored, quotes included,
  // so 'x' and x stay distinguishable in the expectations.
  if (!value->isList) return static_cast<const SingleDataElementW*>(value)->text;
  std::wstring out = L"(";
  const auto& elements = static_cast<const ListDataElement*>(value)->elements;
  // Nested lists recurse, and the comma goes before every element but the first. A list of two
  // rectangles becomes "((5, -1, -3, 2), (2, -1, 4, 2))".
  for (size_t i = 0; i < elements.size(); ++i) out += (i ? L", " : L"") + Show(elements[i]);
  return out + L")";
}

class CommandTest : public ::testing::Test {
 public:
  CommandTest() {
    // Must be set before the first command runs. Without a host, images cannot be loaded and a
    // failure reaches errorText but no message box.
    font.app = &host;
    // The glyph rectangle cases are computed against this size of 64 by 32; changing it moves
    // their edges.
    host.AddImage("img.png", 64, 32);
    host.AddImage("other.png", 16, 16);
    // An EXPECT and not an ASSERT, because the ASSERT macros return from the function and cannot
    // be used in a constructor.
    EXPECT_TRUE(Run({L"CreateLayer", L"Main"}));
  }

  // Builds the command as one list whose first element is the command name and hands it to the
  // font. The list object lives only for this call, while the tests read defines and layers after
  // it has returned. The result is false when the command failed, but a true result may still come
  // with a message.
  bool Run(const Cmd& command) {
    ListDataElement list;
    for (const Tok& token : command) list.elements.push_back(token.Build());
    return font.HandleCommand(list);
  }

  // The key must be given in upper case, since the map is searched directly and not through a
  // command. An unknown name throws, which the test framework reports as a failure of the running
  // test, instead of dereferencing the end iterator.
  FontLayer& Layer(const std::wstring& name) {
    const auto found = font.layerMap.find(name);
    if (found == font.layerMap.end()) throw std::runtime_error("no such layer");
    return *found->second;
  }
  FontLayer& Main() { return Layer(L"MAIN"); }

  // Takes the name in either case, as the font does the lookup. An undefined name comes back as
  // "<undefined>".
  std::wstring Define(const std::wstring& name) { return Show(font.GetDefine(name)); }

  // Members are destroyed in reverse order of declaration, so the font and its image handles go
  // first. Swapping these two lines would leave the handles pointing into a destroyed host.
  TestHost host;  // outlives the font, whose handles point into it
  FontData font;
};

// The record of c; a missing one fails the test without crashing it.
const CharData& Rec(FontLayer& layer, wchar_t c) {
  // Static, because the function returns a reference that has to stay valid after it returns.
  static const CharData kMissing;
  // Null means that the character's page was never written. On a page that exists, an unwritten
  // character still has a record, with default values.
  const CharData* record = layer.FindChar(c);
  if (record == nullptr) {
    // Records the failure without returning, so it can be used in a function that has a result.
    // The character is printed as a number because it may not be printable in the log.
    ADD_FAILURE() << "no record for character " << static_cast<int>(c);
    return kMissing;
  }
  return *record;
}

// Unlike Rec, this does not fail the test when there is no record, so a test can expect the
// absence itself. The value -999 then differs from 0, the width of a record that exists but was
// never written.
int Width(FontLayer& layer, wchar_t c) {
  const CharData* record = layer.FindChar(c);
  return record ? record->width : -999;
}

// One row of a table: the setup commands run first, then the command under test, whose result,
// messages and effects are compared.
struct CommandCase {
  const char* what;
  std::vector<Cmd> setup;  // each must succeed
  Cmd command;
  bool result;
  // The complete list of expected messages in order. An empty list states that nothing was
  // reported, and a command that succeeds may still have an entry here.
  std::vector<std::string> messages;
  // Gets the fixture, so it can look at any layer or define after the command. It may be nullptr
  // when result and messages say enough.
  std::function<void(CommandTest&)> check;
};

// These texts are compared whole with what the host received, so they must match the commands'
// messages letter for letter.
constexpr const char* kType = "Invalid Paramater Type";
constexpr const char* kCount = "Invalid Number of Parameters";
constexpr const char* kMismatch = "List Size Mismatch";
// In the tables this is followed by kType: the layer lookup reports the unknown name, and the
// command then reports its parameter as invalid.
constexpr const char* kNoLayer = "Undefined Layer";

// Lets a table create the fixture by hand, once per row, instead of having the test framework
// create it once per test.
class CommandTable : public CommandTest {
 public:
  // The base class leaves this function pure virtual, so it needs a body before an object can be
  // created. RunCase does the work instead.
  void TestBody() override {}
  // Returns void because ASSERT leaves the function on failure. That ends only the current case;
  // RunTable goes on with the next one.
  void RunCase(const CommandCase& c) {
    // Adds the description of the case to each failure reported below, as all rows share the same
    // source lines.
    SCOPED_TRACE(c.what);
    for (const Cmd& command : c.setup) ASSERT_TRUE(Run(command));
    // The setup may not report anything, so every message compared further down comes from the
    // command under test.
    ASSERT_TRUE(host.boxes.empty());
    EXPECT_EQ(Run(c.command), c.result);
    EXPECT_EQ(host.boxes, c.messages);
    // Reached even if the result or the messages were wrong, so one run shows all differences of a
    // case. An empty function is skipped, as calling it would throw.
    if (c.check) c.check(*this);
  }
};

void RunTable(const std::vector<CommandCase>& cases) {
  // Rows do not depend on each other and can be added, removed or reordered, because no font or
  // host is carried over.
  for (const CommandCase& c : cases) {
    CommandTable table;  // a fresh font data with a layer "Main" per case
    table.RunCase(c);
  }
}

TEST(FontCommands, NamesCountsAndDefines) {
  // The cases follow the order of the checks: name, parameter count, parameter kinds, effect.
  // LayerSetAscent with "Nowhere", "x" and "y" is wrong in several ways but reports only the
  // count. For Define the old value goes first and the new one is read afterwards, so a failed
  // Define leaves the name undefined. Inside a list, a name gives its stored token with quotes,
  // while a quoted literal loses them: with A as 'x', the list {A, 'y'} becomes ('x', y).
  RunTable({
      {"names are case-insensitive",
       {},
       {L"dEfInE", L"x", L"5"},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.Define(L"X"), L"5"); }},
      {"the same command upper-cased",
       {},
       {L"DEFINE", L"X", L"5"},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.Define(L"x"), L"5"); }},
      {"a name of no command", {}, {L"Frobnicate", L"1"}, false, {"Unknown Command"}, nullptr},
      {"a command name must be whole",
       {},
       {L"CreateLayerX", L"A"},
       false,
       {"Unknown Command"},
       nullptr},
      {"a list in place of the name",
       {},
       {{L"Define"}, L"x", L"1"},
       false,
       {"Unknown Command"},
       nullptr},
      {"too few parameters",
       {},
       {L"Define", L"X"},
       false,
       {kCount},
       [](CommandTest& t) { EXPECT_EQ(t.Define(L"X"), L"<undefined>"); }},
      {"too many parameters: nothing runs",
       {},
       {L"CreateLayer", L"A", L"B"},
       false,
       {kCount},
       [](CommandTest& t) { EXPECT_EQ(t.font.layers.size(), 1u); }},
      {"a count error comes before a kind error",
       {},
       {L"LayerSetAscent", L"Nowhere", L"x", L"y"},
       false,
       {kCount},
       nullptr},
      {"an immediate name", {}, {L"Define", L"5x", L"1"}, false, {kType}, nullptr},
      {"a quoted name is immediate", {}, {L"Define", L"'a'", L"1"}, false, {kType}, nullptr},
      {"a name with a sign is immediate", {}, {L"Define", L"-a", L"1"}, false, {kType}, nullptr},
      {"a list as the name", {}, {L"Define", {L"a"}, L"1"}, false, {kType}, nullptr},
      {"a quoted value keeps its quotes",
       {},
       {L"Define", L"A", L"'x'"},
       true,
       {},
       [](CommandTest& t) {
         // The quotes stay on the stored token, and it is DataToString that strips them. A later
         // command can therefore still tell the string 'x' from a name x.
         EXPECT_EQ(t.Define(L"A"), L"'x'");
         std::wstring text;
         EXPECT_TRUE(t.font.DataToString(t.font.GetDefine(L"A"), &text));
         EXPECT_EQ(text, L"x");
       }},
      {"a list value is resolved when defined, names by their stored tokens",
       {{L"Define", L"A", L"'x'"}},
       {L"Define", L"B", {L"A", L"'y'", L"3", {L"A"}}},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.Define(L"B"), L"('x', y, 3, ('x'))"); }},
      {"a later change of a name used in a list does not reach the list",
       {{L"Define", L"A", L"1"}, {L"Define", L"B", {L"A"}}, {L"Define", L"A", L"2"}},
       {L"Define", L"C", L"B"},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.Define(L"C"), L"(1)"); }},
      {"a single value naming a list define copies the list",
       {{L"Define", L"L", {L"1", L"2"}}},
       {L"Define", L"M", L"l"},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.Define(L"M"), L"(1, 2)"); }},
      {"an undefined name in a list removes the old value",
       {{L"Define", L"A", L"1"}},
       {L"Define", L"A", {L"B", L"C"}},
       false,
       {"Unable to Dereference \"B\""},
       [](CommandTest& t) { EXPECT_EQ(t.Define(L"A"), L"<undefined>"); }},
      {"a define of itself is removed before the value is read",
       {{L"Define", L"X", L"7"}},
       {L"Define", L"X", L"X"},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.Define(L"X"), L"X"); }},
      {"a new value replaces the old",
       {{L"Define", L"X", {L"1", L"2"}}},
       {L"Define", L"x", L"'z'"},
       true,
       {},
       [](CommandTest& t) {
         EXPECT_EQ(t.Define(L"X"), L"'z'");
         // One entry proves that "x" and "X" share a key; otherwise the old list would still be
         // there under the other spelling.
         EXPECT_EQ(t.font.defines.size(), 1u);
       }},
  });
}

TEST(FontCommands, SpanListsPointSizeAndCharacterMap) {
  // CreateHorzSpanRectList takes a start rectangle and a list of widths and gives one rectangle
  // per width, moving x by each width in turn. SetDefaultPointSize reads its token as it stands,
  // with no defines and no unquoting. SetCharMap pairs two lists by position and keeps only the
  // low byte of each character, so 0x141 to 0x462 is written as 0x41 to 0x62. Unequal lengths are
  // refused before any entry is written.
  RunTable({
      {"rectangles side by side",
       {},
       {L"CreateHorzSpanRectList", L"Digits", {L"0", L"10", L"0", L"20"}, {L"8", L"9", L"9"}},
       true,
       {},
       [](CommandTest& t) {
         // The x values are running sums: 0, then 0 + 8 = 8, then 8 + 9 = 17. The y of 10 and the
         // height of 20 are the same in each rectangle.
         EXPECT_EQ(t.Define(L"DIGITS"), L"((0, 10, 8, 20), (8, 10, 9, 20), (17, 10, 9, 20))");
       }},
      {"the rectangle's own width is not used; the start moves by the widths",
       {},
       {L"CreateHorzSpanRectList", L"s", {L"5", L"-1", L"100", L"2"}, {L"-3", L"4"}},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.Define(L"S"), L"((5, -1, -3, 2), (2, -1, 4, 2))"); }},
      {"no widths give an empty list",
       {},
       {L"CreateHorzSpanRectList", L"E", {L"0", L"0", L"0", L"0"}, {}},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.Define(L"E"), L"()"); }},
      {"the name is not tested for being immediate",
       {},
       {L"CreateHorzSpanRectList", L"5x", {L"0", L"0", L"0", L"0"}, {L"1"}},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.Define(L"5X"), L"((0, 0, 1, 0))"); }},
      {"an earlier define is replaced",
       {{L"Define", L"R", L"1"}},
       {L"CreateHorzSpanRectList", L"R", {L"0", L"0", L"0", L"0"}, {L"2"}},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.Define(L"R"), L"((0, 0, 2, 0))"); }},
      {"lists given through defines",
       {{L"Define", L"Box", {L"1", L"2", L"3", L"4"}}, {L"Define", L"W", {L"5"}}},
       {L"CreateHorzSpanRectList", L"R", L"Box", L"W"},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.Define(L"R"), L"((1, 2, 5, 4))"); }},
      {"a rectangle of three values",
       {},
       {L"CreateHorzSpanRectList", L"R", {L"0", L"0", L"0"}, {L"1"}},
       false,
       {kType},
       [](CommandTest& t) { EXPECT_EQ(t.Define(L"R"), L"<undefined>"); }},
      {"a width that is no number",
       {},
       {L"CreateHorzSpanRectList", L"R", {L"0", L"0", L"0", L"0"}, {L"'w'"}},
       false,
       {kType},
       nullptr},
      {"a list as the name",
       {},
       {L"CreateHorzSpanRectList", {L"R"}, {L"0", L"0", L"0", L"0"}, {L"1"}},
       false,
       {kType},
       nullptr},
      {"default point size",
       {},
       {L"SetDefaultPointSize", L"12"},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.font.defaultPointSize, 12); }},
      {"hexadecimal raw integer",
       {},
       {L"SetDefaultPointSize", L"0x10"},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.font.defaultPointSize, 16); }},
      {"raw integers read no defines",
       {{L"Define", L"S", L"12"}},
       {L"SetDefaultPointSize", L"S"},
       false,
       {kType},
       [](CommandTest& t) { EXPECT_EQ(t.font.defaultPointSize, 0); }},
      {"raw integers are not unquoted",
       {},
       {L"SetDefaultPointSize", L"'12'"},
       false,
       {kType},
       nullptr},
      {"a raw integer may not be a list",
       {},
       {L"SetDefaultPointSize", {L"12"}},
       false,
       {kType},
       nullptr},
      {"a character map entry",
       {},
       {L"SetCharMap", {L"'a'"}, {L"'b'"}},
       true,
       {},
       [](CommandTest& t) {
         // The map is indexed by character code: 97 is 'a' and now gives 98, 'b'. Entry 98 still
         // gives itself, because the map starts out mapping each of these characters to itself.
         EXPECT_EQ(t.font.charMap[97], 98);
         EXPECT_EQ(t.font.charMap[98], 98);
       }},
      {"characters above 255 map by their low bytes",
       {},
       {L"SetCharMap", {L"'\u0141'"}, {L"'\u0462'"}},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.font.charMap[0x41], 0x62); }},
      {"a bad entry spoils the command but not the other entries",
       {},
       {L"SetCharMap", {L"'a'", L"'bc'", L"'d'"}, {L"'x'", L"'y'", L"'z'"}},
       false,
       {kType},
       [](CommandTest& t) {
         // 'bc' is not a single character, so that pair is left out. The pairs after it keep their
         // positions: 'd' gets 'z' and does not slip to 'y'.
         EXPECT_EQ(t.font.charMap['a'], 'x');
         // Still itself: the skipped string must not be taken for its first character.
         EXPECT_EQ(t.font.charMap['b'], 'b');
         EXPECT_EQ(t.font.charMap['d'], 'z');
       }},
      {"lists of different lengths write nothing",
       {},
       {L"SetCharMap", {L"'a'", L"'b'"}, {L"'x'"}},
       false,
       {kMismatch},
       [](CommandTest& t) { EXPECT_EQ(t.font.charMap['a'], 'a'); }},
      {"a kind error comes before a size mismatch",
       {},
       {L"SetCharMap", {L"'a'", L"'b'"}, L"'x'"},
       false,
       {"Unable to Dereference \"'x'\"", kType},
       nullptr},
  });
}

TEST(FontCommands, Layers) {
  // Layers are found by the upper-cased raw token, so "main" finds Main but the quoted 'Main' does
  // not. A command with a bad parameter leaves the layer's fields as they were. Colour components
  // are multiplied by 255 and cut to an integer, so 0.5 gives 127.5 and then 127; a product
  // outside the 32-bit range stops at its limit, as 99999999999 does at INT32_MAX.
  RunTable({
      {"a new layer with defaults",
       {},
       {L"CreateLayer", L"outline"},
       true,
       {},
       [](CommandTest& t) {
         FontLayer& layer = t.Layer(L"OUTLINE");
         EXPECT_EQ(layer.owner, &t.font);
         // The command accepts only 0 and 1, so -1 marks a draw mode that was never set.
         EXPECT_EQ(layer.drawMode, -1);
         EXPECT_EQ(layer.minPointSize, -1);
         EXPECT_EQ(layer.maxPointSize, -1);
         // A component of 1 in the descriptor is stored as 255, so these defaults equal a
         // multiplier of 1 and an addend of 0.
         EXPECT_EQ(layer.colorMult, Color(255, 255, 255, 255));
         EXPECT_EQ(layer.colorAdd, Color(0, 0, 0, 0));
         // Pages come into being with the first write to one of their characters; a new layer has
         // none.
         EXPECT_FALSE(layer.HasPage(0));
         // Compares addresses: the list and the name map lead to the same object, and a new layer
         // goes to the end of the list.
         EXPECT_EQ(&t.font.layers.back(), &layer);
       }},
      {"a quoted layer name keeps its quotes",
       {},
       {L"CreateLayer", L"'q'"},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.font.layerMap.count(L"'Q'"), 1u); }},
      {"a name in use: reported, the first layer kept, the command succeeds",
       {},
       {L"CreateLayer", L"main"},
       true,
       {"Layer Already Exists"},
       [](CommandTest& t) {
         // The list grows even though the name was taken, while the map keeps leading to the first
         // layer. The number of layers can therefore be larger than the number of names.
         EXPECT_EQ(t.font.layers.size(), 2u);
         EXPECT_EQ(&t.Main(), &t.font.layers.front());
       }},
      {"a list as the name",
       {},
       {L"CreateLayer", {L"A"}},
       false,
       {kType},
       [](CommandTest& t) { EXPECT_EQ(t.font.layers.size(), 1u); }},
      {"a copy under a new name",
       {{L"LayerSetAscent", L"Main", L"7"}},
       {L"CreateLayerFrom", L"Shadow", L"main"},
       true,
       {},
       [](CommandTest& t) {
         EXPECT_EQ(t.Layer(L"SHADOW").ascent, 7);
         // Different addresses: the new name stands for an object of its own and is not a second
         // key for Main.
         EXPECT_NE(&t.Layer(L"SHADOW"), &t.Main());
       }},
      {"a copy of an undefined layer",
       {},
       {L"CreateLayerFrom", L"Shadow", L"Nowhere"},
       false,
       {kNoLayer, kType},
       [](CommandTest& t) {
         // A failed copy leaves nothing behind, neither in the list nor under the new name.
         EXPECT_EQ(t.font.layers.size(), 1u);
         EXPECT_EQ(t.font.layerMap.count(L"SHADOW"), 0u);
       }},
      {"the source is looked up before the new name is taken",
       {},
       {L"CreateLayerFrom", L"Copy", L"Copy"},
       false,
       {kNoLayer, kType},
       nullptr},
      {"a list as the new name: the source is not looked up",
       {},
       {L"CreateLayerFrom", {L"Copy"}, L"Nowhere"},
       false,
       {kType},
       nullptr},
      {"a copy under a name in use",
       {},
       {L"CreateLayerFrom", L"Main", L"Main"},
       true,
       {"Layer Already Exists"},
       [](CommandTest& t) { EXPECT_EQ(t.font.layers.size(), 2u); }},
      {"layer names are the raw token: a quoted name is another layer",
       {},
       {L"LayerSetAscent", L"'Main'", L"1"},
       false,
       {kNoLayer, kType},
       nullptr},
      {"a layer given as a list is a kind error without the layer message",
       {},
       {L"LayerSetAscent", {L"Main"}, L"1"},
       false,
       {kType},
       nullptr},
      {"required tags are upper-cased and accumulate",
       {{L"LayerRequireTags", L"Main", {L"'bold'"}}},
       {L"LayerRequireTags", L"Main", {L"'big'", L"'Bold'"}},
       true,
       {},
       [](CommandTest& t) {
         // The tag from the setup comes first and the new ones are appended in order. Duplicates
         // are kept, so BOLD appears twice.
         EXPECT_EQ(t.Main().requiredTags, (std::vector<std::wstring>{L"BOLD", L"BIG", L"BOLD"}));
         EXPECT_TRUE(t.Main().excludedTags.empty());
       }},
      {"excluded tags",
       {},
       {L"LayerExcludeTags", L"Main", {L"'small'"}},
       true,
       {},
       [](CommandTest& t) {
         EXPECT_EQ(t.Main().excludedTags, std::vector<std::wstring>{L"SMALL"});
         EXPECT_TRUE(t.Main().requiredTags.empty());
       }},
      {"a tag list given as a single must name a define",
       {},
       {L"LayerRequireTags", L"Main", L"'bold'"},
       false,
       {"Unable to Dereference \"'bold'\"", kType},
       [](CommandTest& t) { EXPECT_TRUE(t.Main().requiredTags.empty()); }},
      {"a name in a tag list must be defined",
       {},
       {L"LayerRequireTags", L"Main", {L"bold"}},
       false,
       {"Unable to Dereference \"bold\"", kType},
       nullptr},
      {"tags of an undefined layer",
       {},
       {L"LayerExcludeTags", L"Other", {L"'a'"}},
       false,
       {kNoLayer, kType},
       nullptr},
      {"point range",
       {},
       {L"LayerPointRange", L"Main", L"10", L"20"},
       true,
       {},
       [](CommandTest& t) {
         EXPECT_EQ(t.Main().minPointSize, 10);
         EXPECT_EQ(t.Main().maxPointSize, 20);
       }},
      {"point range set together or not at all",
       {},
       {L"LayerPointRange", L"Main", L"10", L"x"},
       false,
       {kType},
       [](CommandTest& t) {
         // Both numbers are read before either is stored. Storing the first at once would leave 10
         // here.
         EXPECT_EQ(t.Main().minPointSize, -1);
         EXPECT_EQ(t.Main().maxPointSize, -1);
       }},
      {"draw mode additive",
       {},
       {L"LayerSetDrawMode", L"Main", L"1"},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.Main().drawMode, 1); }},
      {"draw mode normal",
       {},
       {L"LayerSetDrawMode", L"Main", L"0"},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.Main().drawMode, 0); }},
      {"draw mode 2 is refused",
       {},
       {L"LayerSetDrawMode", L"Main", L"2"},
       false,
       {kType},
       [](CommandTest& t) { EXPECT_EQ(t.Main().drawMode, -1); }},
      {"draw mode -1 is refused",
       {},
       {L"LayerSetDrawMode", L"Main", L"-1"},
       false,
       {kType},
       nullptr},
      {"colour multiplier: times 255, truncated",
       {},
       {L"LayerSetColorMult", L"Main", {L"1", L"0.5", L"0", L"1"}},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.Main().colorMult, Color(255, 127, 0, 255)); }},
      {"colour addend: not clamped, truncated toward zero",
       {},
       {L"LayerSetColorAdd", L"Main", {L"2", L"-0.5", L"0.25", L"0.999"}},
       true,
       {},
       [](CommandTest& t) {
         // Worked out: 2 * 255 = 510, -0.5 * 255 = -127.5 gives -127, 0.25 * 255 = 63.75 gives 63,
         // and 0.999 * 255 = 254.745 gives 254. Rounding to the nearest would have given 64 and
         // 255 for the last two.
         EXPECT_EQ(t.Main().colorAdd, Color(510, -127, 63, 254));
         EXPECT_EQ(t.Main().colorMult, Color(255, 255, 255, 255));
       }},
      {"colour components far beyond the int range saturate",
       {},
       {L"LayerSetColorMult", L"Main", {L"99999999999", L"-99999999999", L"0", L"0"}},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.Main().colorMult, Color(INT32_MAX, INT32_MIN, 0, 0)); }},
      {"a colour of three values",
       {},
       {L"LayerSetColorMult", L"Main", {L"1", L"1", L"1"}},
       false,
       {kType},
       [](CommandTest& t) { EXPECT_EQ(t.Main().colorMult, Color(255, 255, 255, 255)); }},
      {"a colour with an exponent",
       {},
       {L"LayerSetColorAdd", L"Main", {L"1e0", L"0", L"0", L"0"}},
       false,
       {kType},
       nullptr},
      {"layer offset",
       {},
       {L"LayerSetOffset", L"Main", {L"3", L"-4"}},
       true,
       {},
       [](CommandTest& t) {
         EXPECT_EQ(t.Main().offsetX, 3);
         EXPECT_EQ(t.Main().offsetY, -4);
       }},
      {"an offset of three values",
       {},
       {L"LayerSetOffset", L"Main", {L"1", L"2", L"3"}},
       false,
       {kType},
       [](CommandTest& t) { EXPECT_EQ(t.Main().offsetX, 0); }},
      {"a number field from a bad number",
       {},
       {L"LayerSetAscent", L"Main", L"1.5"},
       false,
       {kType},
       [](CommandTest& t) { EXPECT_EQ(t.Main().ascent, 0); }},
  });
}

// The commands that store one raw integer in a field of the layer.
TEST(FontCommands, NumberFields) {
  // Ties a command name to the member it sets, so one loop can test them all. The pointer type
  // requires the fields to be int32_t.
  struct Field {
    const wchar_t* command;
    int32_t FontLayer::*field;
  };
  // The table is used twice, for the command under test and for the fields that must stay
  // untouched. A command added here is covered by both checks.
  const Field fields[] = {
      {L"LayerSetPointSize", &FontLayer::pointSize},
      {L"LayerSetAscent", &FontLayer::ascent},
      {L"LayerSetAscentPadding", &FontLayer::ascentPadding},
      {L"LayerSetLineSpacingOffset", &FontLayer::lineSpacingOffset},
      {L"LayerSetSpacing", &FontLayer::spacing},
      {L"LayerSetBaseOrder", &FontLayer::baseOrder},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(testing::Message() << "command " << Kovra::WStringToString(f.command));
    // New for each field, so that neither stored values nor messages of the previous command
    // remain.
    CommandTable t;
    // A layer that no command has touched; it supplies the default values to compare the other
    // fields with.
    FontLayer before(&t.font);
    // The negative value shows that the sign survives, and the lower-case "main" that the layer is
    // found regardless of case.
    EXPECT_TRUE(t.Run({f.command, L"main", L"-31"}));
    EXPECT_EQ(t.Main().*f.field, -31);
    // No other field moves.
    for (const Field& other : fields)
      if (other.field != f.field) {
        EXPECT_EQ(t.Main().*other.field, before.*other.field);
      }
    // The two heights are not in the table, so they are checked separately: none of these commands
    // may change them.
    EXPECT_EQ(t.Main().height, 0);
    EXPECT_EQ(t.Main().defaultHeight, 0);

    // A raw integer is not unquoted, so '3' is no number for these commands.
    EXPECT_FALSE(t.Run({f.command, L"Main", L"'3'"}));
    EXPECT_FALSE(t.Run({f.command, L"Nowhere", L"3"}));
    // Still the value of the first run: a failed command does not write.
    EXPECT_EQ(t.Main().*f.field, -31);
    // The first kType belongs to the quoted number. The unknown layer gives the other two, first
    // from the lookup and then from the command.
    EXPECT_EQ(t.host.boxes, (std::vector<std::string>{kType, kNoLayer, kType}));
  }
}

TEST(FontCommands, PerCharacterLists) {
  // Characters and values are paired by position. A pair of the wrong form is skipped, the others
  // are written, and the command still returns false with one message, however many pairs were
  // bad. Lists of unequal length are refused before anything is written. The high byte of a
  // character selects its page and the low byte the record on it.
  RunTable({
      {"digits need no quotes",
       {},
       {L"LayerSetCharWidths", L"Main", {L"0", L"1", L"2"}, {L"8", L"8", L"8"}},
       true,
       {},
       [](CommandTest& t) {
         for (wchar_t c : {L'0', L'1', L'2'}) EXPECT_EQ(Width(t.Main(), c), 8);
         EXPECT_EQ(Width(t.Main(), L'3'), 0);  // same page, never written
       }},
      {"widths through defines",
       {{L"Define", L"Chars", {L"'a'", L"'b'"}}, {L"Define", L"W", {L"4", L"5"}}},
       {L"LayerSetCharWidths", L"Main", L"Chars", L"W"},
       true,
       {},
       [](CommandTest& t) {
         EXPECT_EQ(Width(t.Main(), L'a'), 4);
         EXPECT_EQ(Width(t.Main(), L'b'), 5);
       }},
      {"a string of two characters is skipped, the others are written",
       {},
       {L"LayerSetCharWidths", L"Main", {L"'a'", L"'bc'", L"'d'"}, {L"5", L"6", L"7"}},
       false,
       {kType},
       [](CommandTest& t) {
         EXPECT_EQ(Width(t.Main(), L'a'), 5);
         // Neither character of 'bc' received the 6. Both have a record because writing 'a'
         // created page 0, which holds them too.
         EXPECT_EQ(Width(t.Main(), L'b'), 0);
         EXPECT_EQ(Width(t.Main(), L'c'), 0);
         EXPECT_EQ(Width(t.Main(), L'd'), 7);
       }},
      {"a string of three characters is skipped",
       {},
       {L"LayerSetCharOrders", L"Main", {L"'abc'", L"'e'"}, {L"1", L"2"}},
       false,
       {kType},
       [](CommandTest& t) { EXPECT_EQ(Rec(t.Main(), L'e').order, 2); }},
      {"lists of different lengths write nothing, not even a page",
       {},
       {L"LayerSetCharWidths", L"Main", {L"'a'", L"'b'"}, {L"1"}},
       false,
       {kMismatch},
       [](CommandTest& t) { EXPECT_FALSE(t.Main().HasPage(0)); }},
      {"a value that is no number",
       {},
       {L"LayerSetCharWidths", L"Main", {L"'a'"}, {L"'x'"}},
       false,
       {kType},
       [](CommandTest& t) { EXPECT_FALSE(t.Main().HasPage(0)); }},
      {"a character above 255 goes to its own page",
       {},
       {L"LayerSetCharWidths", L"Main", {L"'\u0416'", L"'\u04FF'"}, {L"9", L"3"}},
       true,
       {},
       [](CommandTest& t) {
         // 0x0416 splits into page 4 and record 0x16, and 0x04FF into page 4 and record 0xFF, the
         // last one of that page.
         EXPECT_TRUE(t.Main().HasPage(4));
         EXPECT_FALSE(t.Main().HasPage(0));
         EXPECT_EQ(t.Main().pages[4]->at(0x16).width, 9);
         EXPECT_EQ(t.Main().pages[4]->at(0xFF).width, 3);
         EXPECT_EQ(Width(t.Main(), L'\u0516'), -999);  // page 5 never written
       }},
      {"draw orders",
       {},
       {L"LayerSetCharOrders", L"Main", {L"'a'", L"'b'"}, {L"-1", L"2"}},
       true,
       {},
       [](CommandTest& t) {
         EXPECT_EQ(Rec(t.Main(), L'a').order, -1);
         EXPECT_EQ(Rec(t.Main(), L'b').order, 2);
         // Setting the order leaves the other values of a new record at their defaults.
         EXPECT_EQ(Rec(t.Main(), L'a').width, 0);
       }},
      {"offsets",
       {},
       {L"LayerSetCharOffsets", L"Main", {L"'a'", L"'b'"}, {{L"1", L"-2"}, {L"3", L"4"}}},
       true,
       {},
       [](CommandTest& t) {
         EXPECT_EQ(Rec(t.Main(), L'a').offsetX, 1);
         EXPECT_EQ(Rec(t.Main(), L'a').offsetY, -2);
         EXPECT_EQ(Rec(t.Main(), L'b').offsetX, 3);
       }},
      {"an offset of the wrong shape is skipped",
       {},
       {L"LayerSetCharOffsets",
        L"Main",
        {L"'a'", L"'b'", L"'c'"},
        {{L"1", L"2", L"3"}, L"4", {L"5", L"6"}}},
       false,
       {kType},
       [](CommandTest& t) {
         // 'a' was given three numbers and 'b' a single token, so both keep 0. Their records exist
         // only because 'c' was written to the same page.
         EXPECT_EQ(Rec(t.Main(), L'a').offsetX, 0);
         EXPECT_EQ(Rec(t.Main(), L'b').offsetX, 0);
         EXPECT_EQ(Rec(t.Main(), L'c').offsetX, 5);
       }},
      {"offsets of different lengths",
       {},
       {L"LayerSetCharOffsets", L"Main", {L"'a'"}, {}},
       false,
       {kMismatch},
       nullptr},
      {"per-character command on an undefined layer",
       {},
       {L"LayerSetCharWidths", L"Other", {L"'a'"}, {L"1"}},
       false,
       {kNoLayer, kType},
       nullptr},
  });
}

TEST(FontCommands, Kerning) {
  // A pair is stored in the record of its first character, under the second one. This command
  // never creates a page, so another per-character command has to write to the first character's
  // page beforehand. Two kinds of trouble differ: a string that is not two characters long is
  // skipped and makes the command fail, while an absent page ends the list and the command still
  // succeeds.
  RunTable({
      {"pairs whose first page was never written: nothing applied, success",
       {},
       {L"LayerSetKerningPairs", L"Main", {L"'AV'", L"'To'"}, {L"-2", L"-1"}},
       true,
       {},
       [](CommandTest& t) { EXPECT_FALSE(t.Main().HasPage(0)); }},
      {"once the page exists both pairs are set, also on a character with no data",
       {{L"LayerSetCharWidths", L"Main", {L"'A'"}, {L"9"}}},
       {L"LayerSetKerningPairs", L"Main", {L"'AV'", L"'To'"}, {L"-2", L"-1"}},
       true,
       {},
       [](CommandTest& t) {
         EXPECT_EQ(Rec(t.Main(), L'A').kerningOffsets, (std::map<wchar_t, int8_t>{{L'V', -2}}));
         // 'T' had nothing written to it, but it shares page 0 with 'A', so its record is there to
         // take the pair.
         EXPECT_EQ(Rec(t.Main(), L'T').kerningOffsets, (std::map<wchar_t, int8_t>{{L'o', -1}}));
         EXPECT_EQ(Rec(t.Main(), L'T').width, 0);
       }},
      {"values keep their low byte as a signed byte",
       {{L"LayerSetCharWidths", L"Main", {L"'A'"}, {L"9"}}},
       {L"LayerSetKerningPairs",
        L"Main",
        {L"'AB'", L"'AC'", L"'AD'", L"'AE'"},
        {L"200", L"-129", L"0x17F", L"127"}},
       true,
       {},
       [](CommandTest& t) {
         // Reduced to a signed byte: 200 - 256 = -56, -129 + 256 = 127, and 0x17F keeps 0x7F,
         // which is 127. The value 127 fits as it is.
         EXPECT_EQ(Rec(t.Main(), L'A').kerningOffsets,
                   (std::map<wchar_t, int8_t>{{L'B', -56}, {L'C', 127}, {L'D', 127}, {L'E', 127}}));
       }},
      {"a pair that is no pair is skipped",
       {{L"LayerSetCharWidths", L"Main", {L"'A'"}, {L"9"}}},
       {L"LayerSetKerningPairs", L"Main", {L"'A'", L"'ABC'", L"'AV'"}, {L"1", L"2", L"3"}},
       false,
       {kType},
       [](CommandTest& t) {
         // 'A' has one character too few and 'ABC' one too many. 'AV' keeps its own value of 3,
         // the third in the list.
         EXPECT_EQ(Rec(t.Main(), L'A').kerningOffsets, (std::map<wchar_t, int8_t>{{L'V', 3}}));
       }},
      {"a missing page ends the list: later pairs are dropped, earlier ones stay",
       {{L"LayerSetCharWidths", L"Main", {L"'A'"}, {L"9"}}},
       {L"LayerSetKerningPairs", L"Main", {L"'AV'", L"'\u0416A'", L"'AW'"}, {L"1", L"2", L"3"}},
       true,
       {},
       [](CommandTest& t) {
         // 'AV' was stored before the list ended. 'AW' is dropped although page 0 exists, because
         // it comes after the pair whose page 4 does not.
         EXPECT_EQ(Rec(t.Main(), L'A').kerningOffsets, (std::map<wchar_t, int8_t>{{L'V', 1}}));
         EXPECT_FALSE(t.Main().HasPage(4));
       }},
      {"the second character of a pair may lie on any page",
       {{L"LayerSetCharWidths", L"Main", {L"'A'"}, {L"9"}}},
       {L"LayerSetKerningPairs", L"Main", {L"'A\u0416'"}, {L"-3"}},
       true,
       {},
       [](CommandTest& t) {
         // Only the page of the first character matters, as the second is just a key in the map.
         EXPECT_EQ(Rec(t.Main(), L'A').kerningOffsets,
                   (std::map<wchar_t, int8_t>{{L'\u0416', -3}}));
         EXPECT_FALSE(t.Main().HasPage(4));
       }},
      {"kerning lists of different lengths",
       {{L"LayerSetCharWidths", L"Main", {L"'A'"}, {L"9"}}},
       {L"LayerSetKerningPairs", L"Main", {L"'AV'"}, {L"1", L"2"}},
       false,
       {kMismatch},
       [](CommandTest& t) { EXPECT_TRUE(Rec(t.Main(), L'A').kerningOffsets.empty()); }},
  });
}

// Kerning pairs dropped for a missing page leave a warning in the log.
class KerningLogTest : public log_test::ProcessLogTest {};

TEST_F(KerningLogTest, SkippedPairsAreLogged) {
  // Written before the font is created and the command runs, so that the configuration is in place
  // when the warning is issued. It names kovra.fonts, the name searched for in the log below.
  write_config("[!] *\n[kovra.fonts] *\n");
  CommandTable t;
  // Set by hand, because no descriptor file is being parsed. The warning is expected to quote both
  // the file and the line.
  t.font.sourceFile = "fonts/main.txt";
  t.font.currentLine = 4;
  // No width was set, so page 0 does not exist and the first pair already ends the list. The
  // command returns true all the same, which leaves the log as the only sign.
  EXPECT_TRUE(t.Run({L"LayerSetKerningPairs", L"Main", {L"'AV'", L"'To'"}, {L"-2", L"-1"}}));
  const std::string log = log_text();
  EXPECT_NE(log.find("[kovra.fonts]"), std::string::npos) << log;
  EXPECT_NE(log.find("fonts/main.txt"), std::string::npos) << log;
  EXPECT_NE(log.find("line 4"), std::string::npos) << log;
  // The pair named is the one at which the list ended, here the first.
  EXPECT_NE(log.find("\"AV\""), std::string::npos) << log;
  // The count includes that pair and the ones after it: 'AV' and 'To' make 2.
  EXPECT_NE(log.find("2 pairs not applied"), std::string::npos) << log;
}

TEST_F(KerningLogTest, AppliedPairsLeaveNoWarning) {
  write_config("[!] *\n[kovra.fonts] *\n");
  CommandTable t;
  // Creates page 0, which the kerning command needs in order to apply its pair.
  EXPECT_TRUE(t.Run({L"LayerSetCharWidths", L"Main", {L"'A'"}, {L"9"}}));
  EXPECT_TRUE(t.Run({L"LayerSetKerningPairs", L"Main", {L"'AV'"}, {L"-2"}}));
  // Searches for the name kovra.fonts and not for the warning's wording, so any other line under
  // that name would fail the test too.
  EXPECT_EQ(log_text().find("kovra.fonts"), std::string::npos);
}

// ---- layer images ------------------------------------------------------------

TEST_F(CommandTest, ImageIsNamedRelativeToTheDescriptor) {
  // The descriptor's path, the file name in the command, and the name the host should be asked
  // for.
  struct Case {
    const char* source;
    const wchar_t* file;
    const char* requested;
  };
  // A relative name is appended to the directory of the descriptor and keeps that directory's
  // separators. "./" is dropped and ".." removes one directory, so from fonts/big the name
  // ..\art\img.png leads to fonts\art\img.png. A full path is used unchanged.
  const Case cases[] = {
      {"fonts\\big\\main.txt", L"'img.png'", "fonts\\big\\img.png"},
      {"fonts/big/main.txt", L"'img.png'", "fonts/big/img.png"},
      {"fonts/big/main.txt", L"'..\\art\\img.png'", "fonts\\art\\img.png"},
      {"fonts/big/main.txt", L"'./img.png'", "fonts/big/img.png"},
      {"fonts/big/main.txt", L"'C:\\art\\img.png'", "C:\\art\\img.png"},
      {"main.txt", L"'img.png'", "img.png"},
      {"main.txt", L"img.png", "img.png"},  // an undefined name stands for itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    host.requests.clear();
    // The last two rows both ask for img.png. With the cache kept, the second would be answered
    // from it and no request would be recorded.
    font.imageCache.clear();
    font.sourceFile = c.source;
    // The result is not checked, because names such as fonts/big/img.png were not added to the
    // host and do not load. Only the recorded request counts here.
    Run({L"LayerSetImage", L"Main", c.file});
    EXPECT_EQ(host.requests, std::vector<std::string>{std::string(c.requested) + "|"});
  }
}

TEST_F(CommandTest, LayersNamingOneFileShareOneImage) {
  font.sourceFile = "fonts/main.txt";
  host.AddImage("fonts/img.png", 64, 32);
  ASSERT_TRUE(Run({L"CreateLayer", L"Second"}));
  // The second layer gets its file through a define and with a "./" in front. The cache has to
  // work on the resolved name, as the two spellings differ.
  ASSERT_TRUE(Run({L"Define", L"File", L"'./img.png'"}));

  ASSERT_TRUE(Run({L"LayerSetImage", L"Main", L"'img.png'"}));
  ASSERT_TRUE(Run({L"LayerSetImage", L"Second", L"File"}));

  // The second layer came from the cache: the host was asked once.
  EXPECT_EQ(host.requests, std::vector<std::string>{"fonts/img.png|"});
  ASSERT_EQ(font.imageCache.size(), 1u);
  Kovra::SharedImageEntry* entry = host.Entry("fonts/img.png");
  ASSERT_NE(entry, nullptr);
  // Comparing the entries shows that both layers hold the very same image and not two equal ones.
  EXPECT_EQ(Main().image.GetEntry(), entry);
  EXPECT_EQ(Layer(L"SECOND").image.GetEntry(), entry);
  EXPECT_EQ(entry->refCount.load(), 3);  // two layers and the cache
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(CommandTest, OnlyTheCallThatLoadedTheImagePalettizesIt) {
  // Another user of the host loaded the image first: it is not ours to
  // change.
  bool created = false;
  // The handle is kept until the end of the test, so the image has a user outside the font while
  // the command runs. "created" tells a caller whether its own call loaded the image.
  Kovra::SharedImageHandle elsewhere = host.GetSharedImage("other.png", "", &created);
  ASSERT_TRUE(created);
  ASSERT_TRUE(Run({L"LayerSetImage", L"Main", L"'img.png'"}));
  ASSERT_TRUE(Run({L"CreateLayer", L"B"}));
  ASSERT_TRUE(Run({L"LayerSetImage", L"B", L"'other.png'"}));

  // A colour table is the visible trace of palettizing. This image was first loaded by the command
  // itself, so it may be changed.
  EXPECT_NE(host.Entry("img.png")->image->colorTable, nullptr);
  EXPECT_EQ(host.Entry("other.png")->image->colorTable, nullptr);
  // The layer still takes the shared image as it is; it does not get a converted copy.
  EXPECT_EQ(Layer(L"B").image.GetEntry(), host.Entry("other.png"));
}

TEST_F(CommandTest, ImageThatDoesNotLoad) {
  EXPECT_FALSE(Run({L"LayerSetImage", L"Main", L"'missing.png'"}));
  EXPECT_EQ(host.boxes, std::vector<std::string>{"Failed to Load Image"});
  EXPECT_TRUE(font.imageCache.empty());
  // The layer is left without an image after the failure.
  EXPECT_EQ(Main().image.GetMemoryImage(), nullptr);

  // A failure is not cached: the next command asks again.
  EXPECT_FALSE(Run({L"LayerSetImage", L"Main", L"'missing.png'"}));
  // Two requests for two commands; a remembered failure would have left it at one.
  EXPECT_EQ(host.requests.size(), 2u);
}

TEST_F(CommandTest, ImageWithoutHostFailsQuietly) {
  // Done after the fixture's constructor, so the layer Main already exists.
  font.app = nullptr;
  EXPECT_FALSE(Run({L"LayerSetImage", L"Main", L"'img.png'"}));
  // The text is kept in the font, so the reason of the failure can be read even with no host to
  // show it.
  EXPECT_EQ(font.errorText, L"Failed to Load Image");
  EXPECT_TRUE(host.requests.empty());
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(CommandTest, ImageOfAnUndefinedLayerIsNotLoaded) {
  EXPECT_FALSE(Run({L"LayerSetImage", L"Nowhere", L"'img.png'"}));
  EXPECT_EQ(host.boxes, (std::vector<std::string>{kNoLayer, kType}));
  // The layer is looked up before the image, so a wrong layer name costs no load.
  EXPECT_TRUE(host.requests.empty());
}

// ---- glyph rectangles --------------------------------------------------------

TEST(FontCommands, ImageMap) {
  // LayerSetImageMap needs the image first, as every rectangle is tested against its size. The far
  // edges may touch the border: x + width up to 64 and y + height up to 32 are accepted. The row
  // with x = 1 and width 2147483647 guards the addition: in 32 bits the sum would not fit, and a
  // wrapped negative value would pass a plain comparison.
  const Cmd withImage = {L"LayerSetImage", L"Main", L"'img.png'"};  // 64 x 32
  RunTable({
      {"rectangles reaching the right and bottom edges",
       {withImage},
       {L"LayerSetImageMap",
        L"Main",
        {L"'a'", L"'b'"},
        {{L"0", L"0", L"64", L"32"}, {L"60", L"30", L"4", L"2"}}},
       true,
       {},
       [](CommandTest& t) {
         // Both reach the edges exactly: 0 + 64 and 60 + 4 are 64, 0 + 32 and 30 + 2 are 32.
         EXPECT_EQ(Rec(t.Main(), L'a').imageRect, Rect(0, 0, 64, 32));
         EXPECT_EQ(Rec(t.Main(), L'b').imageRect, Rect(60, 30, 4, 2));
         EXPECT_EQ(t.Main().defaultHeight, 32);
       }},
      {"one pixel past the right edge",
       {withImage},
       {L"LayerSetImageMap", L"Main", {L"'a'"}, {{L"1", L"0", L"64", L"1"}}},
       false,
       {"Image rectangle out of bounds"},
       [](CommandTest& t) { EXPECT_FALSE(t.Main().HasPage(0)); }},
      {"one pixel past the bottom edge",
       {withImage},
       {L"LayerSetImageMap", L"Main", {L"'a'"}, {{L"0", L"1", L"1", L"32"}}},
       false,
       {"Image rectangle out of bounds"},
       nullptr},
      {"left of the image",
       {withImage},
       {L"LayerSetImageMap", L"Main", {L"'a'"}, {{L"-1", L"0", L"1", L"1"}}},
       false,
       {"Image rectangle out of bounds"},
       nullptr},
      {"above the image",
       {withImage},
       {L"LayerSetImageMap", L"Main", {L"'a'"}, {{L"0", L"-1", L"1", L"1"}}},
       false,
       {"Image rectangle out of bounds"},
       nullptr},
      {"sums that would overflow an int are still out of bounds",
       {withImage},
       {L"LayerSetImageMap", L"Main", {L"'a'"}, {{L"1", L"0", L"2147483647", L"1"}}},
       false,
       {"Image rectangle out of bounds"},
       nullptr},
      {"a failure keeps the records before it and the old default height",
       {withImage, {L"LayerSetImageMap", L"Main", {L"'z'"}, {{L"0", L"0", L"1", L"5"}}}},
       {L"LayerSetImageMap",
        L"Main",
        {L"'a'", L"'b'", L"'c'"},
        {{L"0", L"0", L"1", L"20"}, {L"0", L"0", L"65", L"1"}, {L"0", L"0", L"1", L"1"}}},
       false,
       {"Image rectangle out of bounds"},
       [](CommandTest& t) {
         // 'a' was stored before 'b' failed with 0 + 65 > 64. Records are written one by one and
         // not taken back.
         EXPECT_EQ(Rec(t.Main(), L'a').imageRect, Rect(0, 0, 1, 20));
         // Its rectangle would have fitted, but a rectangle out of bounds ends the command. The
         // record itself exists because 'a' created the page.
         EXPECT_EQ(Rec(t.Main(), L'c').imageRect, Rect());
         // The 5 comes from the setup. The height is worked out only after the whole list has
         // passed, so the 20 of 'a' has no effect yet.
         EXPECT_EQ(t.Main().defaultHeight, 5);
       }},
      {"a layer without image",
       {},
       {L"LayerSetImageMap", L"Main", {L"'a'"}, {{L"0", L"0", L"1", L"1"}}},
       false,
       {"Layer image not set"},
       [](CommandTest& t) { EXPECT_FALSE(t.Main().HasPage(0)); }},
      {"the size test comes before the image test",
       {},
       {L"LayerSetImageMap", L"Main", {L"'a'"}, {}},
       false,
       {kMismatch},
       nullptr},
      {"rectangles of the wrong shape are skipped",
       {withImage},
       {L"LayerSetImageMap",
        L"Main",
        {L"'a'", L"'b'", L"'cc'", L"'d'"},
        {{L"0", L"0", L"1"}, L"7", {L"0", L"0", L"1", L"1"}, {L"2", L"0", L"3", L"4"}}},
       false,
       {kType},
       [](CommandTest& t) {
         // Three wrong forms: a rectangle of three numbers, a single token in place of a list, and
         // a string of two characters.
         EXPECT_EQ(Rec(t.Main(), L'a').imageRect, Rect());
         EXPECT_EQ(Rec(t.Main(), L'b').imageRect, Rect());
         EXPECT_EQ(Rec(t.Main(), L'c').imageRect, Rect());
         EXPECT_EQ(Rec(t.Main(), L'd').imageRect, Rect(2, 0, 3, 4));
         // Pairs of the wrong form do not end the command, so the height is still worked out from
         // 'd', although the result is false.
         EXPECT_EQ(t.Main().defaultHeight, 4);
       }},
      {"spans made by CreateHorzSpanRectList",
       {withImage,
        {L"CreateHorzSpanRectList", L"Digits", {L"0", L"10", L"0", L"20"}, {L"8", L"9", L"9"}}},
       {L"LayerSetImageMap", L"Main", {L"0", L"1", L"2"}, L"Digits"},
       true,
       {},
       [](CommandTest& t) {
         // The third span starts at 0 + 8 + 9 = 17 and lies inside the image: 17 + 9 = 26 and 10 +
         // 20 = 30.
         EXPECT_EQ(Rec(t.Main(), L'2').imageRect, Rect(17, 10, 9, 20));
         EXPECT_EQ(t.Main().defaultHeight, 20);
       }},
      {"default height: tallest glyph with its offset, over every page",
       {withImage,
        {L"LayerSetCharOffsets", L"Main", {L"'a'", L"'\u0416'"}, {{L"0", L"-10"}, {L"0", L"3"}}},
        {L"LayerSetImageMap", L"Main", {L"'\u0416'"}, {{L"0", L"0", L"1", L"8"}}}},
       {L"LayerSetImageMap",
        L"Main",
        {L"'a'", L"'b'"},
        {{L"0", L"0", L"1", L"30"}, {L"0", L"0", L"1", L"9"}}},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.Main().defaultHeight, 20); }},
      {"records never written count as 0: the height is never negative",
       {withImage, {L"LayerSetCharOffsets", L"Main", {L"'a'"}, {{L"0", L"-10"}}}},
       {L"LayerSetImageMap", L"Main", {L"'a'"}, {{L"0", L"0", L"1", L"4"}}},
       true,
       {},
       [](CommandTest& t) { EXPECT_EQ(t.Main().defaultHeight, 0); }},
  });
}

// LayerSetImageMap works out the default height as the largest sum of rectangle height and
// vertical offset over all records. A height of 30 with an offset of -10 counts as 20. Unwritten
// records contribute 0, so 4 - 10 = -6 gives 0. Offsets therefore have to be set before the image
// map if they are to count.
TEST_F(CommandTest, OffsetsSetAfterTheImageMapLeaveTheDefaultHeight) {
  ASSERT_TRUE(Run({L"LayerSetImage", L"Main", L"'img.png'"}));
  ASSERT_TRUE(Run({L"LayerSetImageMap", L"Main", {L"'a'"}, {{L"0", L"0", L"1", L"10"}}}));
  ASSERT_TRUE(Run({L"LayerSetCharOffsets", L"Main", {L"'a'"}, {{L"0", L"5"}}}));
  // Working it out again after the offset would give 10 + 5 = 15.
  EXPECT_EQ(Main().defaultHeight, 10);
}

// ---- copies of layers ------------------------------------------------------------

TEST_F(CommandTest, CreateLayerFromCopiesDeeply) {
  // Sets nearly everything a layer holds to a value other than its default, so that a member left
  // out of the copy shows up below. The order counts: the image comes before the image map and the
  // widths before the kerning.
  ASSERT_TRUE(Run({L"LayerSetImage", L"Main", L"'img.png'"}));
  ASSERT_TRUE(Run({L"LayerRequireTags", L"Main", {L"'bold'"}}));
  ASSERT_TRUE(Run({L"LayerExcludeTags", L"Main", {L"'tiny'"}}));
  // Two characters on different pages, 0 and 4, to see that more than the first page is copied.
  ASSERT_TRUE(Run({L"LayerSetCharWidths", L"Main", {L"'A'", L"'\u0416'"}, {L"9", L"11"}}));
  ASSERT_TRUE(Run({L"LayerSetKerningPairs", L"Main", {L"'AV'"}, {L"-2"}}));
  ASSERT_TRUE(Run({L"LayerSetImageMap", L"Main", {L"'A'"}, {{L"1", L"2", L"3", L"4"}}}));
  ASSERT_TRUE(Run({L"LayerSetColorMult", L"Main", {L"0", L"1", L"0", L"1"}}));
  ASSERT_TRUE(Run({L"LayerSetColorAdd", L"Main", {L"0", L"0", L"1", L"0"}}));
  ASSERT_TRUE(Run({L"LayerSetDrawMode", L"Main", L"1"}));
  ASSERT_TRUE(Run({L"LayerSetOffset", L"Main", {L"5", L"6"}}));
  ASSERT_TRUE(Run({L"LayerPointRange", L"Main", L"8", L"16"}));
  // The six values differ from one another, so two fields exchanged in the copy would be noticed.
  const std::vector<std::pair<const wchar_t*, const wchar_t*>> numbers = {
      {L"LayerSetSpacing", L"1"},   {L"LayerSetPointSize", L"12"},
      {L"LayerSetAscent", L"13"},   {L"LayerSetAscentPadding", L"2"},
      {L"LayerSetBaseOrder", L"3"}, {L"LayerSetLineSpacingOffset", L"-1"},
  };
  for (const auto& [command, value] : numbers) ASSERT_TRUE(Run({command, L"Main", value}));
  Main().height = 17;  // set by the system font only

  ASSERT_TRUE(Run({L"CreateLayerFrom", L"Copy", L"Main"}));
  FontLayer& source = Main();
  FontLayer& copy = Layer(L"COPY");

  EXPECT_EQ(copy.owner, &font);
  EXPECT_EQ(copy.requiredTags, std::vector<std::wstring>{L"BOLD"});
  EXPECT_EQ(copy.excludedTags, std::vector<std::wstring>{L"TINY"});
  EXPECT_EQ(copy.colorMult, Color(0, 255, 0, 255));
  EXPECT_EQ(copy.colorAdd, Color(0, 0, 255, 0));
  EXPECT_EQ(copy.drawMode, 1);
  EXPECT_EQ(copy.offsetX, 5);
  EXPECT_EQ(copy.offsetY, 6);
  EXPECT_EQ(copy.minPointSize, 8);
  EXPECT_EQ(copy.maxPointSize, 16);
  EXPECT_EQ(copy.spacing, 1);
  EXPECT_EQ(copy.pointSize, 12);
  EXPECT_EQ(copy.ascent, 13);
  EXPECT_EQ(copy.ascentPadding, 2);
  EXPECT_EQ(copy.baseOrder, 3);
  EXPECT_EQ(copy.lineSpacingOffset, -1);
  EXPECT_EQ(copy.height, 17);
  // The height of the rectangle of 'A', which has no vertical offset.
  EXPECT_EQ(copy.defaultHeight, 4);

  // The pages are the copy's own, with every record and its kerning.
  for (int page = 0; page < FontLayer::kPageCount; ++page)
    EXPECT_EQ(copy.HasPage(page), page == 0 || page == 4) << page;
  // Different addresses, since equal contents alone would not rule out a page used by both layers.
  EXPECT_NE(copy.pages[0].get(), source.pages[0].get());
  EXPECT_NE(copy.pages[4].get(), source.pages[4].get());
  EXPECT_EQ(Rec(copy, L'A').width, 9);
  EXPECT_EQ(Rec(copy, L'A').imageRect, Rect(1, 2, 3, 4));
  EXPECT_EQ(Rec(copy, L'\u0416').width, 11);
  EXPECT_EQ(Rec(copy, L'A').kerningOffsets, (std::map<wchar_t, int8_t>{{L'V', -2}}));

  // One image, shared: one more reference on the host's entry.
  EXPECT_EQ(copy.image.GetEntry(), host.Entry("img.png"));
  // The three references are the source layer, the copy and the font's image cache.
  EXPECT_EQ(host.Entry("img.png")->refCount.load(), 3);

  // Later changes to either stay with it.
  ASSERT_TRUE(Run({L"LayerSetCharWidths", L"Copy", {L"'A'", L"'B'"}, {L"1", L"2"}}));
  ASSERT_TRUE(Run({L"LayerSetKerningPairs", L"Copy", {L"'AW'"}, {L"-5"}}));
  ASSERT_TRUE(Run({L"LayerRequireTags", L"Copy", {L"'x'"}}));
  EXPECT_EQ(Rec(source, L'A').width, 9);
  EXPECT_EQ(Rec(source, L'B').width, 0);
  // Only the pair 'AV'; the 'AW' added to the copy must not appear here.
  EXPECT_EQ(Rec(source, L'A').kerningOffsets.size(), 1u);
  EXPECT_EQ(source.requiredTags.size(), 1u);
  EXPECT_TRUE(host.boxes.empty());
}

}  // namespace

}  // namespace font_commands_test
