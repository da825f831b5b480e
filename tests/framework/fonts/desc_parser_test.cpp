// The font descriptor language: reading files in their three encodings,
// splitting them into commands with their line numbers, tokenising, the
// defines and the conversions command handlers use, and the bounds that keep
// a damaged descriptor from exhausting the stack or the memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/base/Utils.h"
#include "framework/fonts/DescParser.h"
#include "framework/fonts/FontData.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "support/TempDir.h"

namespace {

using Kovra::DataElement;
using Kovra::DescParserW;
using Kovra::ListDataElement;
using Kovra::SingleDataElementW;

// Makes wide text readable in failure messages. Codes 0x20 to 0x7E pass through and anything else
// becomes a hexadecimal escape, so a line feed prints as \xA and the euro sign as \x20AC.
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      // Twelve bytes hold the longest escape: a backslash, the x, eight hexadecimal digits and the
      // terminating null make eleven.
      char code[12];
      std::snprintf(code, sizeof code, "\\x%X", static_cast<unsigned>(c));
      out += code;
    }
  }
  return out;
}

// Descriptor text as file bytes.
std::string Bytes8(const std::wstring& text) {
  // Keeps only the low byte of each character, so the text must stay within codes 0 to 255. The
  // euro sign, 0x20AC, would silently become the byte 0xAC.
  std::string out;
  for (wchar_t c : text) out.push_back(static_cast<char>(c & 0xFF));
  return out;
}
// Writes the byte order mark and then two bytes for each character: 0x20AC becomes AC 20 in
// little-endian order and 20 AC in big-endian order. Nothing is split into surrogate pairs, so
// characters above 0xFFFF cannot be used in the test texts.
std::string Utf16(const std::wstring& text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (wchar_t c : text) {
    const char low = static_cast<char>(c & 0xFF);
    const char high = static_cast<char>((c >> 8) & 0xFF);
    // The braces build a string of exactly two bytes. For plain ASCII the high byte is zero, and
    // building from a C string would stop at it.
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return out;
}

// A snapshot of the parser's position at the moment of an error. It has to be copied, because the
// line and command text are cleared again by the time a load returns.
struct Report {
  std::wstring message;
  int32_t line;
  std::wstring command;
};

// Records every command it is handed (in its text form, with the line and
// text the reader was at) and every error. "Fail" fails; "Define" makes a
// define the way the font data does.
class Recorder : public DescParserW {
 public:
  // Takes the snapshot before handing on to the base class, whose result it returns. That keeps
  // the parser's own handling in play: the tests rely on errorText being set and on the command
  // failing.
  bool Error(const std::wstring& message) override {
    errors.push_back({message, currentLine, currentCommand});
    return DescParserW::Error(message);
  }

  // Records before it acts, so a command that fails still appears in the three lists. Only the
  // commands after it are absent.
  bool HandleCommand(const ListDataElement& command) override {
    commands.push_back(DataElementToString(&command));
    lines.push_back(currentLine);
    texts.push_back(currentCommand);
    // The cast needs a first element that is not a list. ParseCommand ensures this: it runs
    // nothing for an empty command and reports "Missing Command" when a list comes first.
    const std::wstring name = static_cast<const SingleDataElementW*>(command.elements[0])->text;
    if (name == L"Fail") return Error(L"Failed");
    // A Define with any other number of elements is only recorded and counts as a success.
    if (name == L"Define" && command.elements.size() == 3) return Define(command);
    return true;
  }

  // Stores the value under the upper-case name. The old value goes first, before the new one is
  // worked out, so a define cannot refer to its own previous value, and one that fails leaves the
  // name undefined. After "Define A 1;", the command "Define A (A 2);" fails, because A no longer
  // exists when the list is resolved.
  bool Define(const ListDataElement& command) {
    const std::wstring name =
        Kovra::WStringToUpper(static_cast<const SingleDataElementW*>(command.elements[1])->text);
    const auto old = defines.find(name);
    if (old != defines.end()) {
      delete old->second;
      defines.erase(old);
    }
    const DataElement* value = command.elements[2];
    if (value->isList) {
      // Names inside the list are replaced by their values now, so redefining one of them later
      // does not change this define. The new list belongs to this method until it is in the table,
      // hence the delete on failure.
      auto* resolved = new ListDataElement;
      if (!ResolveList(*static_cast<const ListDataElement*>(value), resolved)) {
        delete resolved;
        return false;
      }
      defines[name] = resolved;
      return true;
    }
    // A single value may name another define, whose value is then copied; otherwise the token
    // itself becomes the value. Both are duplicated because the table frees what it holds. Only
    // the copy of a define is charged to the load's allowance, since only that can multiply text
    // already read.
    const DataElement* named = GetDefine(static_cast<const SingleDataElementW*>(value)->text);
    if (named != nullptr && !ChargeDefineCopy(named)) return false;
    defines[name] = (named != nullptr ? named : value)->Duplicate();
    return true;
  }

  // Puts a value in the table without running a command, so nothing in it is resolved. The name is
  // used as given and must be in upper case to be found by GetDefine.
  void SetDefine(const std::wstring& name, const std::wstring& valueText) {
    // For a new name the lookup inserts a null pointer, and deleting null does nothing.
    delete defines[name];
    defines[name] = Parse(valueText);
  }

  // The first element of a text tokenised at top level.
  DataElement* Parse(const std::wstring& text) {
    ListDataElement list;
    EXPECT_TRUE(ParseToList(text, &list, false, nullptr)) << Narrow(text);
    EXPECT_EQ(list.elements.size(), 1u) << Narrow(text);
    // Gives the caller an element even after the failed expectation above, so that tests can use
    // and delete the result without checking for null.
    if (list.elements.empty()) return new SingleDataElementW;
    DataElement* first = list.elements[0];
    // Taken out of the local list so that the list's destructor does not free it. The caller owns
    // the returned element and must delete it or hand it over.
    list.elements.erase(list.elements.begin());
    return first;
  }

  // Commands, lines and texts grow together, so the same index in each describes the same command.
  // Errors are counted separately.
  std::vector<std::wstring> commands;
  std::vector<int32_t> lines;
  std::vector<std::wstring> texts;
  std::vector<Report> errors;
};

class DescriptorFile : public ::testing::Test {
 protected:
  // Writes to the same file name each time, so a test can load several descriptors in turn, with
  // the same parser or with a new one.
  bool Load(Recorder& parser, const std::string& bytes) {
    dir_.write("font.txt", bytes);
    return parser.LoadDescriptor(dir_.file("font.txt"));
  }

  test_support::TempDir dir_;
};

// ---- splitting a file into commands -----------------------------------------------

TEST_F(DescriptorFile, CommandsAndTheirLines) {
  struct Case {
    const char* what;
    const wchar_t* text;
    std::vector<std::wstring> commands;
    // One line number for each entry of the commands above, in the same order.
    std::vector<int32_t> lines;
  };
  const Case cases[] = {
      {"two commands on one line", L"A 1; B 2;", {L"(A, 1)", L"(B, 2)"}, {1, 1}},
      {"a command spanning lines has the line of its first character",
       L"\n\nA 1\n  2\n3;\nB;",
       {L"(A, 1, 2, 3)", L"(B)"},
       {3, 6}},
      {"text after the last terminator runs", L"A;\nB 1", {L"(A)", L"(B, 1)"}, {1, 2}},
      {"comments, blank lines and lone terminators run nothing",
       L"# x\n;\n ; ;\n\n\t# y; z\n\n",
       {},
       {}},
      {"a comment may follow a terminator", L"A; # b c\nB;", {L"(A)", L"(B)"}, {1, 2}},
      {"a hash inside a line is a token", L"Cmd a # b;", {L"(Cmd, a, #, b)"}, {1}},
      {"commas and blanks separate alike",
       L"Define,X,5;Define X 5;",
       {L"(Define, X, 5)", L"(Define, X, 5)"},
       {1, 1}},
      {"a run of separators makes no element",
       L"L (1,,2) ( 1  2 );",
       {L"(L, (1, 2), (1, 2))"},
       {1}},
      {"a list after a blank, and a token right after a list",
       L"abc (1);L (1)a;",
       {L"(abc, (1))", L"(L, (1), a)"},
       {1, 1}},
      {"quoted tokens keep their quotes",
       L"A 'x y' \"p q\" ' x\ty ';",
       {L"(A, 'x y', \"p q\", ' x\ty ')"},
       {1}},
      {"a terminator inside quotes is text",
       L"A 'a;b' \"c;d\" \"it's;\";B;",
       {L"(A, 'a;b', \"c;d\", \"it's;\")", L"(B)"},
       {1, 1}},
      {"a backslash makes the next character literal",
       L"A a\\,b c\\)d e\\\\f;",
       {L"(A, a,b, c)d, e\\f)"},
       {1}},
      {"an escaped quote stays inside its quotes",
       L"A 'it\\'s' \"a\\\"b;c\";",
       {L"(A, 'it's', \"a\"b;c\")"},
       {1}},
      {"outside quotes a backslash does not protect a terminator",
       L"A a\\;b;",
       {L"(A, a)", L"(b)"},
       {1, 1}},
      {"a comment line inside quotes is dropped, and leading blanks of the next",
       L"A 'x\n# gone\n   y';",
       {L"(A, 'x\ny')"},
       {1}},
      {"carriage returns are dropped", L"A 1;\r\nB\r\n 2;\r\n", {L"(A, 1)", L"(B, 2)"}, {1, 2}},
      {"a character after a terminator starts the next command on that line",
       L"A;\n B 1; C\n2;",
       {L"(A)", L"(B, 1)", L"(C, 2)"},
       {1, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new parser for each case, since recorded commands, errors and defines would otherwise
    // carry over.
    Recorder parser;
    EXPECT_TRUE(Load(parser, Bytes8(c.text)));
    EXPECT_EQ(parser.commands, c.commands);
    EXPECT_EQ(parser.lines, c.lines);
    EXPECT_TRUE(parser.errors.empty());
    // The position means something only while a command is being read or run. After a load it is
    // back to zero and empty.
    EXPECT_EQ(parser.currentLine, 0);
    EXPECT_TRUE(parser.currentCommand.empty());
  }
}

TEST_F(DescriptorFile, TheHandlerSeesTheCommandTextBeingRun) {
  Recorder parser;
  ASSERT_TRUE(Load(parser, "First 1;  # note\n\n  Second\n  'a;b' ;"));
  // Line feeds inside a command stay in its text; leading blanks of a
  // continuation line do not.
  EXPECT_EQ(parser.texts, (std::vector<std::wstring>{L"First 1", L"Second\n'a;b' "}));
  EXPECT_EQ(parser.lines, (std::vector<int32_t>{1, 3}));
}

TEST_F(DescriptorFile, EveryEncodingGivesTheSameCommands) {
  // The two characters in quotes lie above ASCII but below 0x100, so the 8-bit file can hold them
  // as well as the 16-bit ones.
  const std::wstring text = L"# fonts\r\nDefine E '\xE9\xFF';\r\nLayer Main\r\n  (1 2);\r\nLast";
  const std::vector<std::wstring> commands = {L"(Define, E, '\xE9\xFF')", L"(Layer, Main, (1, 2))",
                                              L"(Last)"};
  const std::vector<int32_t> lines = {2, 3, 5};
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"8-bit", Bytes8(text)},
      {"UTF-16 little-endian", Utf16(text, false)},
      {"UTF-16 big-endian", Utf16(text, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder parser;
    EXPECT_TRUE(Load(parser, c.bytes));
    EXPECT_EQ(parser.commands, commands);
    EXPECT_EQ(parser.lines, lines);
  }
}

TEST_F(DescriptorFile, TheFirstTwoBytesChooseTheEncoding) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::wstring> commands;
  };
  // The characters 0x4142 and 0x20AC read differently when their bytes are swapped, as 0x4241 and
  // 0xAC20, so a wrong byte order cannot go unnoticed. The bytes EF BB BF come out as three
  // ordinary characters: no UTF-8 decoding takes place.
  const Case cases[] = {
      {"little-endian units keep their order",
       Utf16(L"A \x4142\x20AC;", false),
       {L"(A, \x4142\x20AC)"}},
      {"big-endian units are swapped", Utf16(L"A \x4142\x20AC;", true), {L"(A, \x4142\x20AC)"}},
      {"bytes are codes 0 to 255 with no code page",
       "A \x80\x9F\xEF\xBB\xBF;",
       {L"(A, \x80\x9F\xEF\xBB\xBF)"}},
      {"a file starting with FF but not FE is 8-bit", "\xFF\xFF;", {L"(\xFF\xFF)"}},
      {"a lone last byte of a 16-bit file is no character",
       Utf16(L"A 1;", false) + "B",
       {L"(A, 1)"}},
      {"a mark alone is an empty file", "\xFE\xFF", {}},
      {"a single byte is read as 8-bit", "Z", {L"(Z)"}},
      {"an empty file", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder parser;
    EXPECT_TRUE(Load(parser, c.bytes));
    EXPECT_EQ(parser.commands, c.commands);
  }
}

TEST_F(DescriptorFile, AnUnindentedLineCanEndACommand) {
  struct Case {
    const char* what;
    int32_t options;
    const wchar_t* text;
    std::vector<std::wstring> commands;
    std::vector<int32_t> lines;
  };
  const Case cases[] = {
      {"indented lines continue",
       DescParserW::CommandEnd_NewLine,
       L"A 1\n  2\nB 3\n\tC\n\nD",
       {L"(A, 1, 2)", L"(B, 3, C)", L"(D)"},
       {1, 3, 6}},
      {"without option 1 a semicolon is text",
       DescParserW::CommandEnd_NewLine,
       L"A 1; B 2\nC",
       {L"(A, 1;, B, 2)", L"(C)"},
       {1, 2}},
      {"both options",
       DescParserW::CommandEnd_Semicolon | DescParserW::CommandEnd_NewLine,
       L"A 1; B 2\nC\n D;E",
       {L"(A, 1)", L"(B, 2)", L"(C, D)", L"(E)"},
       {1, 1, 2, 3}},
      {"a new line does not end a command under option 1 alone",
       DescParserW::CommandEnd_Semicolon,
       L"A 1\nB 2\n",
       {L"(A, 1, B, 2)"},
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder parser;
    // Has to be set before the load, which splits the file by it. The tests that leave it alone
    // expect semicolons to end commands.
    parser.commandEndOptions = c.options;
    EXPECT_TRUE(Load(parser, Bytes8(c.text)));
    EXPECT_EQ(parser.commands, c.commands);
    EXPECT_EQ(parser.lines, c.lines);
  }
}

// A package entry reports its end as soon as its last byte is read, and its
// character reads skip carriage returns: the commands are the same as from
// the disk, also a last one-character line held back by option 2.
TEST(DescriptorInPackage, ReadsLikeTheDiskFile) {
  test_support::TempDir dir;
  const std::wstring text = L"A 1\r\n  2\r\nB;C\r\nD";
  // The entries are stored in upper case with backslashes but asked for below in lower case with
  // forward slashes, so the lookup has to treat both spellings as the same name.
  pak_test::WritePackage(dir.file("fonts.pak"), {{"FONTS\\BYTES.TXT", Bytes8(text)},
                                                 {"FONTS\\WIDE.TXT", Utf16(text, false)},
                                                 {"FONTS\\SWAPPED.TXT", Utf16(text, true)}});
  PakInterface pak;
  ASSERT_TRUE(pak.AddPakFile(dir.file("fonts.pak")));
  // Declared after the package, so it is destroyed first and the package outlives its publication.
  pak_test::Published published(&pak);
  for (const char* name : {"fonts/bytes.txt", "fonts/wide.txt", "fonts/swapped.txt"}) {
    SCOPED_TRACE(name);
    Recorder parser;
    parser.commandEndOptions = DescParserW::CommandEnd_Semicolon | DescParserW::CommandEnd_NewLine;
    EXPECT_TRUE(parser.LoadDescriptor(name));
    EXPECT_EQ(parser.commands, (std::vector<std::wstring>{L"(A, 1, 2)", L"(B)", L"(C)", L"(D)"}));
    EXPECT_EQ(parser.lines, (std::vector<int32_t>{1, 3, 3, 4}));
  }
}

// ---- errors -----------------------------------------------------------------------

TEST_F(DescriptorFile, AFailingCommandStopsTheFileAndKeepsWhatRanBefore) {
  // Sixty-five levels must be more than kMaxListDepth allows. If that limit is raised to 65 or
  // beyond, this count has to grow with it.
  const std::wstring tooDeep = std::wstring(65, L'(') + std::wstring(65, L')');
  struct Case {
    std::wstring text;  // between "Define Kept 1;\n" and "\nAfter;"
    std::wstring message;
    int32_t line;
    std::wstring command;
  };
  const Case cases[] = {
      {L"B )", L"Unexpected List End", 2, L"B )\nAfter"},
      {L"abc(1);", L"Unexpected List Start", 2, L"abc(1)"},
      {L"A 'x;", L"Unterminated Single Quotes", 2, L"A 'x;\nAfter;"},
      {L"A 'x\";", L"Unterminated Single Quotes", 2, L"A 'x\";\nAfter;"},
      {L"A \"x';", L"Unterminated Double Quotes", 2, L"A \"x';\nAfter;"},
      {L"A (1\n(2);", L"Unterminated List", 2, L"A (1\n(2)"},
      {L"A (1 'x);", L"Unterminated Single Quotes", 2, L"A (1 'x);\nAfter;"},
      {L"\n(A) 1;", L"Missing Command", 3, L"(A) 1"},
      {L"Fail 1;", L"Failed", 2, L"Fail 1"},
      {L"Define L (1 Nowhere);", L"Unable to Dereference \"Nowhere\"", 2, L"Define L (1 Nowhere)"},
      {L"A " + tooDeep + L";", L"List Nesting Too Deep", 2, L"A " + tooDeep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    Recorder parser;
    // A stale text from before, to show that the load replaces it with its own message.
    parser.errorText = L"left over";
    EXPECT_FALSE(Load(parser, Bytes8(L"Define Kept 1;\n" + c.text + L"\nAfter;")));
    // Exactly one report: the callers of the method that found the error pass the failure on
    // without reporting it again.
    ASSERT_EQ(parser.errors.size(), 1u);
    EXPECT_EQ(parser.errors[0].message, c.message);
    EXPECT_EQ(parser.errors[0].line, c.line);
    EXPECT_EQ(parser.errors[0].command, c.command);
    EXPECT_EQ(parser.errorText, c.message);
    EXPECT_EQ(parser.commands.front(), L"(Define, Kept, 1)");
    // A failure does not undo earlier commands, so the define made before it can still be looked
    // up.
    EXPECT_NE(parser.GetDefine(L"kept"), nullptr);
    EXPECT_NE(parser.commands.back(), L"(After)");
    EXPECT_EQ(parser.currentLine, 0);
    EXPECT_TRUE(parser.currentCommand.empty());
  }
}

TEST_F(DescriptorFile, AFileThatCannotBeOpenedReportsNothing) {
  Recorder parser;
  parser.errorText = L"left over";
  // The load fails without calling Error, yet still clears the old errorText. An empty text after
  // a failure thus tells an unopened file from a faulty one.
  EXPECT_FALSE(parser.LoadDescriptor(dir_.file("absent.txt")));
  EXPECT_TRUE(parser.errors.empty());
  EXPECT_TRUE(parser.errorText.empty());
  EXPECT_EQ(parser.currentLine, 0);
}

TEST_F(DescriptorFile, DefinesStayFromOneLoadToTheNext) {
  Recorder parser;
  ASSERT_TRUE(Load(parser, "Define Size 12;"));
  // The name in the list is written differently from its definition and is resolved as the command
  // runs, so the stored list holds 12 rather than the word size.
  ASSERT_TRUE(Load(parser, "Define Sizes (size 14);"));
  ASSERT_NE(parser.GetDefine(L"sizes"), nullptr);
  EXPECT_EQ(DescParserW::DataElementToString(parser.GetDefine(L"SIZES")), L"(12, 14)");
}

// ---- the tokeniser ----------------------------------------------------------------

TEST(DescTokeniser, NestsUpToTheLimitAndNoDeeper) {
  const int limit = DescParserW::kMaxListDepth;
  struct Case {
    int depth;
    bool ok;
  };
  // The limit counts the brackets in the text and not the command's own list. The nest of 200000
  // must be refused as soon as the limit is passed; recursing to its end could exhaust the stack.
  for (const Case c :
       {Case{1, true}, Case{limit, true}, Case{limit + 1, false}, Case{200000, false}}) {
    SCOPED_TRACE(c.depth);
    Recorder parser;
    const std::wstring text =
        L"Cmd " + std::wstring(c.depth, L'(') + L"x" + std::wstring(c.depth, L')');
    EXPECT_EQ(parser.ParseCommand(text), c.ok);
    if (c.ok) {
      // One closing bracket more than the text has, for the list that holds the command itself.
      EXPECT_EQ(parser.commands.back(),
                L"(Cmd, " + std::wstring(c.depth, L'(') + L"x" + std::wstring(c.depth + 1, L')'));
    } else {
      ASSERT_EQ(parser.errors.size(), 1u);
      EXPECT_EQ(parser.errors[0].message, L"List Nesting Too Deep");
    }
  }
  // A nest deeper than the limit that is never closed is refused all the same.
  Recorder parser;
  // The message shows that depth is checked on the way in. If the missing brackets were noticed
  // first, it would be "Unterminated List".
  EXPECT_FALSE(parser.ParseCommand(L"A " + std::wstring(300000, L'(')));
  ASSERT_EQ(parser.errors.size(), 1u);
  EXPECT_EQ(parser.errors[0].message, L"List Nesting Too Deep");
}

TEST(DescTokeniser, ListsReadFromAPosition) {
  Recorder parser;
  ListDataElement list;
  // Starts just past the opening bracket at index 0. The matching bracket is at index 8, so
  // reading ends at 9, and the second call goes on from there at top level and finds only the 4.
  int position = 1;
  // Inside a list, ")" ends it and the position is just past it.
  EXPECT_TRUE(parser.ParseToList(L"(1 (2) 3) 4", &list, true, &position));
  EXPECT_EQ(position, 9);
  EXPECT_EQ(DescParserW::DataElementToString(&list), L"(1, (2), 3)");

  ListDataElement rest;
  EXPECT_TRUE(parser.ParseToList(L"(1 (2) 3) 4", &rest, false, &position));
  EXPECT_EQ(DescParserW::DataElementToString(&rest), L"(4)");
  EXPECT_TRUE(parser.errors.empty());
}

TEST(DescTokeniser, ElementsAreNeverEmpty) {
  struct Case {
    const wchar_t* text;
    const wchar_t* form;
  };
  // Separators make no elements, but a pair of quotes is a token of two characters and so not
  // empty. Quotes in the middle of a token keep the blank between them, as in a'b c'd, and lists
  // need no separator between them.
  const Case cases[] = {
      {L"", L"()"},
      {L" ,\t,\n ", L"()"},
      {L"a\\", L"(a)"},  // a backslash at the very end is dropped
      {L"\\\\", L"(\\)"},
      {L"'' \"\"", L"('', \"\")"},
      {L"a'b c'd e", L"(a'b c'd, e)"},
      {L"(,)()", L"((), ())"},
  };
  for (const Case& c : cases) {
    Recorder parser;
    ListDataElement list;
    EXPECT_TRUE(parser.ParseToList(c.text, &list, false, nullptr)) << Narrow(c.text);
    EXPECT_EQ(DescParserW::DataElementToString(&list), c.form) << Narrow(c.text);
  }
}

TEST(DescTokeniser, AnEmptyCommandRunsNothingAndAListCannotBeACommand) {
  Recorder parser;
  // Success without a call to the handler: a text of separators only is not an error.
  EXPECT_TRUE(parser.ParseCommand(L" , \n"));
  EXPECT_TRUE(parser.commands.empty());
  EXPECT_FALSE(parser.ParseCommand(L"(Define) X 1"));
  EXPECT_TRUE(parser.commands.empty());
  ASSERT_EQ(parser.errors.size(), 1u);
  EXPECT_EQ(parser.errors[0].message, L"Missing Command");
}

// ---- tokens -----------------------------------------------------------------------

TEST(DescTokens, Unquote) {
  struct Case {
    const wchar_t* token;
    const wchar_t* text;
  };
  // The results fit one rule for tokens that begin with a quote: the opening quote goes, and a
  // later quote of the same kind stays only if the character before it is also that quote. In the
  // "say" case the first of the three closing quotes follows the i and is dropped, while the next
  // two follow a quote and stay. Other tokens are unchanged.
  const Case cases[] = {
      {L"'abc'", L"abc"},   {L"'it''s'", L"it's"},
      {L"\"a'b\"", L"a'b"}, {L"''", L"'"},
      {L"\"\"", L"\""},     {L"abc", L"abc"},
      {L"a'b'", L"a'b'"},   {L"", L""},
      {L"'it's'", L"its"},  {L"\"say \"\"hi\"\"\"", L"say \"hi\"\""},
      {L"'a\"b'", L"a\"b"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescParserW::Unquote(c.token), c.text) << Narrow(c.token);
}

TEST(DescTokens, ImmediateTokens) {
  struct Case {
    const wchar_t* token;
    bool immediate;
  };
  // The first character decides: a digit, a sign or either quote. In a list such tokens stand for
  // themselves, while others must name a define, so .5 would be looked up as a name.
  const Case cases[] = {
      {L"0", true},     {L"9px", true}, {L"-x", true},  {L"+", true},   {L"'a'", true},
      {L"\"a\"", true}, {L"", false},   {L"a1", false}, {L".5", false}, {L"(", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DescParserW::IsImmediate(c.token), c.immediate) << Narrow(c.token);
}

// ---- defines and conversions ------------------------------------------------------

enum class Conversion { String, Strings, Ints, Doubles, List };

struct ConversionCase {
  Conversion conversion;
  const wchar_t* parameter;
  bool ok;
  const wchar_t* result;  // the outputs joined by "|", or the list's text form
  const wchar_t* error;   // the one error reported, or null
};

// Puts the bar between values only. An empty vector gives an empty string, which is how the table
// below writes a cleared output.
std::wstring Join(const std::vector<std::wstring>& values) {
  std::wstring out;
  for (size_t i = 0; i < values.size(); ++i) out += (i ? L"|" : L"") + values[i];
  return out;
}

TEST(DescConversions, WithAndWithoutDefines) {
  // Quotes go through two steps. In 'it\'s' the tokeniser drops the backslash, leaving 'it's', and
  // unquoting then drops the inner quote too, giving its. Inside a list only the tokens written
  // there are unquoted: the value of Quoted is copied as stored, so it keeps its quotes.
  const ConversionCase cases[] = {
      // Strings: an undefined name stands for itself; a single define is
      // unquoted; a list fails without a report.
      {Conversion::String, L"'a b'", true, L"a b", nullptr},
      {Conversion::String, L"'it''s'", true, L"it's", nullptr},
      {Conversion::String, L"'it\\'s'", true, L"its", nullptr},
      {Conversion::String, L"plain", true, L"plain", nullptr},
      {Conversion::String, L"n", true, L"5", nullptr},
      {Conversion::String, L"Quoted", true, L"x y", nullptr},
      {Conversion::String, L"Pair", false, L"", nullptr},
      {Conversion::String, L"(1)", false, L"", nullptr},
      // String lists: a list is resolved; a single must name a list define.
      {Conversion::Strings, L"(1 'a' n Quoted)", true, L"1|a|5|'x y'", nullptr},
      {Conversion::Strings, L"pair", true, L"1|2", nullptr},
      {Conversion::Strings, L"Mixed", true, L"'q'|-4", nullptr},
      {Conversion::Strings, L"()", true, L"", nullptr},
      {Conversion::Strings, L"n", false, L"", nullptr},
      {Conversion::Strings, L"'bold'", false, L"", L"Unable to Dereference \"'bold'\""},
      {Conversion::Strings, L"Nowhere", false, L"", L"Unable to Dereference \"Nowhere\""},
      {Conversion::Strings, L"(1 Nowhere)", false, L"", L"Unable to Dereference \"Nowhere\""},
      {Conversion::Strings, L"((1) 2)", false, L"", nullptr},
      {Conversion::Strings, L"(1 Pair)", false, L"", nullptr},
      {Conversion::Strings, L"Nested", false, L"", nullptr},
      // Integers and reals: every string must convert.
      {Conversion::Ints, L"(0x1F -5 - 12 0X0a)", true, L"31|-5|0|12|10", nullptr},
      {Conversion::Ints, L"Pair", true, L"1|2", nullptr},
      {Conversion::Ints, L"(1 n)", true, L"1|5", nullptr},
      {Conversion::Ints, L"(1 +2)", false, L"", nullptr},
      {Conversion::Ints, L"(1 1.5)", false, L"", nullptr},
      {Conversion::Ints, L"('1 ')", false, L"", nullptr},
      {Conversion::Ints, L"(-0x10)", false, L"", nullptr},
      {Conversion::Ints, L"Mixed", false, L"", nullptr},
      {Conversion::Doubles, L"(1.5 -0.25 3 '2.5')", true, L"1.5|-0.25|3|2.5", nullptr},
      {Conversion::Doubles, L"(1e3)", false, L"", nullptr},
      {Conversion::Doubles, L"(+1.0)", false, L"", nullptr},
      {Conversion::Doubles, L"(1.2.3)", false, L"", nullptr},
      // Value lists: names inside are replaced by copies of their values.
      {Conversion::List, L"(1 n (Quoted) 'a''b')", true, L"(1, 5, ('x y'), a'b)", nullptr},
      {Conversion::List, L"(pair Nested)", true, L"((1, 2), (1, (2, 3)))", nullptr},
      {Conversion::List, L"Nested", true, L"(1, (2, 3))", nullptr},
      {Conversion::List, L"n", false, L"()", nullptr},
      {Conversion::List, L"Nowhere", false, L"()", nullptr},
      {Conversion::List, L"(Nowhere)", false, L"()", L"Unable to Dereference \"Nowhere\""},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(Narrow(c.parameter));
    Recorder parser;
    parser.SetDefine(L"N", L"5");
    parser.SetDefine(L"QUOTED", L"'x y'");
    parser.SetDefine(L"PAIR", L"(1 2)");
    parser.SetDefine(L"MIXED", L"('q' -4)");
    parser.SetDefine(L"NESTED", L"(1 (2 3))");
    DataElement* parameter = parser.Parse(c.parameter);
    std::wstring result;
    bool ok = false;
    switch (c.conversion) {
      case Conversion::String:
        ok = parser.DataToString(parameter, &result);
        break;
      case Conversion::Strings: {
        // The outputs start with a leftover value. It must be gone even when the conversion fails,
        // and so must values converted before the failure: (1 +2) leaves an empty vector, not a 1.
        std::vector<std::wstring> out{L"stale"};
        ok = parser.DataToStringVector(parameter, &out);
        result = Join(out);
        break;
      }
      case Conversion::Ints: {
        std::vector<int32_t> out{99};
        ok = parser.DataToIntVector(parameter, &out);
        std::vector<std::wstring> texts;
        for (int32_t v : out) texts.push_back(std::to_wstring(v));
        result = Join(texts);
        break;
      }
      case Conversion::Doubles: {
        std::vector<double> out{99};
        ok = parser.DataToDoubleVector(parameter, &out);
        std::vector<std::wstring> texts;
        for (double v : out) texts.push_back(Kovra::FormatWString(L"%g", v));
        result = Join(texts);
        break;
      }
      case Conversion::List: {
        ListDataElement out;
        ok = parser.DataToList(parameter, &out);
        result = DescParserW::DataElementToString(&out);
        break;
      }
    }
    // The results are already strings of their own, so the parameter can go before they are
    // compared.
    delete parameter;
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(result, c.result);
    // Failing and reporting are separate matters: several cases return false with no error, and a
    // handler that needs a message then has to report one itself.
    if (c.error == nullptr) {
      EXPECT_TRUE(parser.errors.empty());
    } else {
      ASSERT_EQ(parser.errors.size(), 1u);
      EXPECT_EQ(parser.errors[0].message, c.error);
    }
  }
}

TEST(DescConversions, ResolvingCopiesValuesAndEmptiesTheDestination) {
  Recorder parser;
  parser.SetDefine(L"PAIR", L"(1 2)");
  ListDataElement source;
  ASSERT_TRUE(parser.ParseToList(L"pair \"a\"\"b\" '' x", &source, false, nullptr));
  // A single with empty text adds nothing.
  source.elements.insert(source.elements.begin() + 1, new SingleDataElementW);
  // Defined only after the source was tokenised: names are looked up when the list is resolved.
  // The value keeps its quotes, while the literals beside it lose theirs.
  parser.SetDefine(L"X", L"'q'");

  ListDataElement destination;
  destination.elements.push_back(new SingleDataElementW(L"left over"));
  ASSERT_TRUE(parser.ResolveList(source, &destination));
  EXPECT_EQ(DescParserW::DataElementToString(&destination), L"((1, 2), a\"b, ', 'q')");

  // The copies are the destination's own: changing the define leaves them.
  parser.SetDefine(L"PAIR", L"(7)");
  // The second way a shared value would show. PAIR was replaced and its old value freed, whereas X
  // is edited in place.
  static_cast<SingleDataElementW*>(parser.GetDefine(L"x"))->text = L"changed";
  EXPECT_EQ(DescParserW::DataElementToString(&destination), L"((1, 2), a\"b, ', 'q')");
}

TEST(DescConversions, DefineNamesIgnoreCaseAndTheParserOwnsTheValues) {
  Recorder parser;
  parser.SetDefine(L"WIDE", L"(1 2)");
  // Compares pointers, so every spelling must lead to the same stored value and not to a copy.
  EXPECT_EQ(parser.GetDefine(L"wide"), parser.GetDefine(L"WiDe"));
  EXPECT_NE(parser.GetDefine(L"wide"), nullptr);
  EXPECT_EQ(parser.GetDefine(L"narrow"), nullptr);
  // The values left in the table are freed with the parser (the leak checker
  // of the sanitizer build sees it), once also when the font data, which
  // deletes them itself, is the parser.
  Kovra::FontData font;
  font.defines[L"X"] = new SingleDataElementW(L"1");
  font.defines[L"L"] = new ListDataElement;
}

// Names that refer to each other must not build a nest deeper than the
// tokeniser accepts, or values that grow with every step.
TEST_F(DescriptorFile, DefinesCannotGrowWithoutBound) {
  const int limit = DescParserW::kMaxListDepth;
  // One level short of the limit, so that wrapping it in one more list is still allowed.
  const std::wstring deepest = std::wstring(limit - 1, L'(') + L"1" + std::wstring(limit - 1, L')');
  {
    Recorder parser;
    // D is limit - 1 levels deep, E wraps it and reaches the limit, and F copies E without adding
    // a level. G would wrap E once more and must fail, although its own text is only one level
    // deep. The second load relies on the defines kept from the first.
    EXPECT_TRUE(Load(parser, Bytes8(L"Define D " + deepest + L";Define E (D);Define F E;")));
    EXPECT_FALSE(Load(parser, Bytes8(L"Define G (E);")));
    ASSERT_EQ(parser.errors.size(), 1u);
    EXPECT_EQ(parser.errors[0].message, L"List Nesting Too Deep");
    EXPECT_EQ(parser.errors[0].command, L"Define G (E)");
  }
  {
    // Each define holds sixteen copies of the one before.
    std::wstring text = L"Define A0 (1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1);\n";
    // The number of ones grows sixteenfold with each step: 16 in A0, 256 in A1 and 1,048,576 in
    // A4. A11 would hold 16 to the power of 12, about 281 million million, from a text of a few
    // hundred bytes, so the load has to stop early.
    for (int i = 1; i < 12; ++i) {
      std::wstring copies;
      for (int k = 0; k < 16; ++k) copies += L" A" + std::to_wstring(i - 1);
      text += L"Define A" + std::to_wstring(i) + L" (" + copies + L");\n";
    }
    Recorder parser;
    EXPECT_FALSE(Load(parser, Bytes8(text)));
    ASSERT_EQ(parser.errors.size(), 1u);
    EXPECT_EQ(parser.errors[0].message, L"Define Expansion Too Large");
    // The allowance is per load: a later load can copy the largest define
    // again, more than was left of the first load's allowance.
    EXPECT_TRUE(Load(parser, "Define Copy (A4);"));
    // Repeated to show that the allowance starts anew with each load. The earlier Copy is freed as
    // it is redefined, so memory does not pile up.
    EXPECT_TRUE(Load(parser, "Define Copy (A4);"));
  }
}

TEST_F(DescriptorFile, ACommandHasABoundedLength) {
  Recorder parser;
  // One character more than a command may hold.
  std::string text = "First;\nHuge " + std::string(DescParserW::kMaxCommandLength - 4, 'x');
  EXPECT_FALSE(Load(parser, text));
  ASSERT_EQ(parser.errors.size(), 1u);
  EXPECT_EQ(parser.errors[0].message, L"Command Too Long");
  EXPECT_EQ(parser.errors[0].line, 2);
  EXPECT_EQ(parser.commands, std::vector<std::wstring>{L"(First)"});

  Recorder fits;
  // Five characters and kMaxCommandLength - 5 more make exactly the limit. The semicolon does not
  // count towards it.
  text = "Long " + std::string(DescParserW::kMaxCommandLength - 5, 'x') + ";";
  EXPECT_TRUE(Load(fits, text));
  EXPECT_EQ(fits.commands.size(), 1u);
}

// ---- values -----------------------------------------------------------------------

TEST(DescValues, TextForms) {
  struct Case {
    const wchar_t* text;
    const wchar_t* form;
  };
  // The text form is the parser's own and not the source text: elements are joined by a comma and
  // a blank, so (2,3) comes out as (2, 3).
  const Case cases[] = {
      {L"1", L"1"},
      {L"'a b'", L"'a b'"},
      {L"()", L"()"},
      {L"(1 (2,3) 'a b' (()))", L"(1, (2, 3), 'a b', (()))"},
  };
  for (const Case& c : cases) {
    Recorder parser;
    DataElement* value = parser.Parse(c.text);
    EXPECT_EQ(DescParserW::DataElementToString(value), c.form) << Narrow(c.text);
    delete value;
  }
}

TEST(DescValues, CopiesAreDeep) {
  Recorder parser;
  DataElement* parsed = parser.Parse(L"(1 (2 3) 'q')");
  ASSERT_TRUE(parsed->isList);
  auto* original = static_cast<ListDataElement*>(parsed);
  const std::wstring form = L"(1, (2, 3), 'q')";

  // Three ways to copy: Duplicate, the copy constructor, and assignment over a list that already
  // holds something. Only the first result is on the heap and has to be deleted.
  DataElement* duplicate = original->Duplicate();
  ListDataElement copied(*original);
  ListDataElement assigned;
  assigned.elements.push_back(new SingleDataElementW(L"old"));
  assigned = *original;
  for (DataElement* copy :
       {duplicate, static_cast<DataElement*>(&copied), static_cast<DataElement*>(&assigned)}) {
    ASSERT_TRUE(copy->isList);
    EXPECT_EQ(DescParserW::DataElementToString(copy), form);
    auto* inner = static_cast<ListDataElement*>(static_cast<ListDataElement*>(copy)->elements[1]);
    // Changes an element two levels down in each copy. If the inner list were shared, the form of
    // the original, or of the next copy in the loop, would change too.
    static_cast<SingleDataElementW*>(inner->elements[0])->text = L"9";
  }
  EXPECT_EQ(DescParserW::DataElementToString(original), form);
  delete duplicate;

  // Assigning a list to itself, or one of its own elements to it.
  const ListDataElement& same = assigned;
  // Assignment must not free the old elements before it has copied the source, which here is the
  // same list. The 9 in the result comes from the change made in the loop above.
  assigned = same;
  EXPECT_EQ(DescParserW::DataElementToString(&assigned), L"(1, (9, 3), 'q')");
  // The source is owned by the destination and is freed by this very assignment, so it has to be
  // copied in full first.
  assigned = *static_cast<ListDataElement*>(assigned.elements[1]);
  EXPECT_EQ(DescParserW::DataElementToString(&assigned), L"(9, 3)");

  SingleDataElementW single(L"'s'");
  // Copied through the base class pointer, the element must remain a single and keep its quotes.
  DataElement* singleCopy = single.Duplicate();
  EXPECT_FALSE(singleCopy->isList);
  EXPECT_EQ(DescParserW::DataElementToString(singleCopy), L"'s'");
  delete singleCopy;
  delete parsed;
}

}  // namespace
