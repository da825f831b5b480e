// The text-spot bundle: its style read from layout properties (checked in
// drawn pixels), its text from the skin's texts file, the value selecters it
// offers in design mode, and in-place editing as the overlay's listener
// drives it, checked in the texts the skin stores.
#include "halvo/mobrin/spots/TextSpotProp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/base/Color.h"
#include "framework/base/Rect.h"
#include "framework/widgets/WidgetManager.h"
#include "halvo/mobrin/Config.h"
#include "halvo/mobrin/gui/VisualHolders.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/PropertyWindow.h"
#include "halvo/mobrin/properties/RectanglePropertyHolders.h"
#include "halvo/mobrin/properties/ValueSelecterRegistry.h"
#include "engine/mobrin/properties/fake_property_wnd.h"
#include "halvo/mobrin/skin/Skin.h"
#include "engine/mobrin/skin/skin_test_support.h"
#include "halvo/mobrin/spots/TextSpot.h"
#include "engine/mobrin/spots/spots_test_support.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "platform/clipboard.h"
#include "platform/dynamic_library.h"
#include "support/FuzzCorpus.h"

namespace {

using halvo::mobrin::RectHorAligmentPropertyValueSelecter;
using halvo::mobrin::RectVerAligmentPropertyValueSelecter;
using halvo::mobrin::TextSpotProp;
using halvo::mobrin::TextSpotPropEventListener;
using halvo::mobrin::UniversalFontLoader;
using Kovra::Rect;
using spots_test::Canvas;
using spots_test::GlyphFont;

constexpr const char* kLang = halvo::mobrin::lang_property_manager_id;
constexpr const char* kCommon = halvo::mobrin::common_property_manager_id;
// A text key. Make also uses it as the default path of the bundle's properties, which is a
// separate thing: the path says where the style lives, the key which text is shown.
constexpr const char* kCaption = "root/caption";

// Virtual-key codes.
constexpr int kBack = 0x08;
constexpr int kReturn = 0x0D;
constexpr int kEnd = 0x23;
constexpr int kHome = 0x24;
constexpr int kLeft = 0x25;
constexpr int kRight = 0x27;
constexpr int kDelete = 0x2E;
constexpr int kV = 0x56;
constexpr int kZ = 0x5A;
// 0x76 and 0x7A are also the character codes of lower-case 'v' and 'z'. A handler that compared
// key codes with those letters would take F7 for paste and F11 for undo, which one of the editing
// cases checks.
constexpr int kF7 = 0x76;
constexpr int kF11 = 0x7A;

// The nodes are reached by keys such as "root/other", and the attribute by "root/menu/@title",
// where '@' marks an attribute. The two kinds store unusual characters differently, so some cases
// run on both.
const char* const kTexts =
    "<root>\n"
    "  <caption>Hello</caption>\n"
    "  <other>Other</other>\n"
    "  <menu title=\"Start\"/>\n"
    "</root>\n";

// Every glyph 10 pixels wide, drawn as a 9-pixel bar 12 high; lines 15 apart.
spots_test::GlyphFontSpec GlyphSpec() { return spots_test::FixedWidthSpec(10, 10, 12, 3); }

// Gives the glyph font for "glyphs" and nothing for other names.
class GlyphLoader : public TextSpotProp::FontLoader {
 public:
  // Every request is recorded, including those that get null, so a test can see which names were
  // asked for and how often. The loader owns the font it returns, so it has to outlive the spots
  // that draw with it.
  Kovra::Font* load(const std::string& name) override {
    names.push_back(name);
    return name == "glyphs" ? font.font.get() : nullptr;
  }
  GlyphFont font{GlyphSpec()};
  std::vector<std::string> names;
};

// Gives each test a skin over two small files. The member initialiser saves the current texts file
// name before the body replaces it, and the destructor puts it back.
class TextSpotPropTest : public ::testing::Test,
                         public skin_test::SkinEnvironment<Kovra::KovraAppBase> {
 protected:
  TextSpotPropTest() : texts_file_(halvo::mobrin::skin_texts_file()) {
    // The files are written and named before create_skin, so that the skin is made over these
    // texts.
    Write("values.xml", "<root/>");
    Write("texts.xml", kTexts);
    halvo::mobrin::set_skin_values_file("values.xml");
    halvo::mobrin::set_skin_texts_file("texts.xml");
    halvo::mobrin::create_skin(manager.get());
  }
  ~TextSpotPropTest() override {
    // The clipboard outlives the fixture, so text pasted in one test is removed before the next.
    platform::set_clipboard_wide_text(L"");
    halvo::mobrin::set_skin_texts_file(texts_file_);
  }

  // Both the rectangle and the style properties go to the language manager here. Tests that need a
  // font loader or two different managers construct the bundle themselves.
  static std::unique_ptr<TextSpotProp> Make(const std::string& key,
                                            const std::string& path = kCaption) {
    return std::make_unique<TextSpotProp>(nullptr, path, key, kLang, kLang);
  }
  // The text as the skin holds it: during editing it contains the cursor character, and an escaped
  // line break is still a backslash and an 'n'.
  static std::wstring Stored(const std::string& key) { return halvo::mobrin::skin().text(key); }
  static std::string Value(bool common, const std::string& path, const std::string& name) {
    const halvo::properties::Properties* set =
        halvo::mobrin::property_manager(common)->find_properties(path);
    const halvo::properties::Property* property = set == nullptr ? nullptr : set->find_own(name);
    return property == nullptr ? "<none>" : property->value();
  }

 private:
  std::string texts_file_;
};

// ---- In-place editing, step by step ---------------------------------------------------------

struct Step {
  enum Kind { kSelect, kDeselect, kChar, kKey };
  Kind kind;
  // A virtual-key code for kKey and one UTF-16 unit for kChar; selecting and deselecting ignore
  // it.
  int code;
  bool ctrl;
  bool shift;
  // The stored text afterwards.
  std::wstring stored;
};

Step Select(std::wstring stored) { return {Step::kSelect, 0, false, false, std::move(stored)}; }
Step Deselect(std::wstring stored) { return {Step::kDeselect, 0, false, false, std::move(stored)}; }
Step Char(int c, std::wstring stored, bool ctrl = false, bool shift = false) {
  return {Step::kChar, c, ctrl, shift, std::move(stored)};
}
Step Key(int key, std::wstring stored, bool ctrl = false, bool shift = false) {
  return {Step::kKey, key, ctrl, shift, std::move(stored)};
}
Step Ctrl(int key, std::wstring stored) { return Key(key, std::move(stored), true); }
Step CtrlShift(int key, std::wstring stored) { return Key(key, std::move(stored), true, true); }

// One editing session: the initial text is stored before the bundle is made, the clipboard is set
// once, and each step names the stored text expected right after it.
struct EditCase {
  const char* name;
  std::string key;
  std::wstring initial;
  std::wstring clipboard;
  std::vector<Step> steps;
};

// While a text is edited, the cursor is a '_' inside the stored text itself, so each expected
// string shows the text and the cursor place together. An escaped line break counts as one
// character: from "ab\nc_" with a literal backslash, Left moves the cursor over 'c', and Backspace
// then removes both the backslash and the 'n', leaving "ab_c".
TEST_F(TextSpotPropTest, EditsTheStoredTextInPlace) {
  // Undo restores the text but not the cursor's place, and leaves the cursor at the end: after
  // Home and a typed 'x', "x_Hello!" goes back to "Hello!_" and not to "_Hello!". Moving the
  // cursor adds no history, so undo after Home and End alone changes nothing. Undo and redo with
  // nothing left are repeated to show that they leave the text as it is.
  const EditCase cases[] = {
      {"typing shows the cursor and deselecting takes it out",
       kCaption,
       L"Hello",
       L"",
       {Select(L"Hello_"), Char('!', L"Hello!_"), Deselect(L"Hello!")}},
      {"an attribute text",
       "root/menu/@title",
       L"Start",
       L"",
       {Select(L"Start_"), Char('!', L"Start!_"), Deselect(L"Start!")}},
      {"backspace removes an escaped line break whole",
       kCaption,
       L"ab\\nc",
       L"",
       {Select(L"ab\\nc_"), Key(kLeft, L"ab\\n_c"), Key(kBack, L"ab_c"), Key(kBack, L"a_c"),
        Deselect(L"ac")}},
      {"left and right step over an escaped line break",
       kCaption,
       L"ab\\nc",
       L"",
       {Select(L"ab\\nc_"), Key(kLeft, L"ab\\n_c"), Key(kLeft, L"ab_\\nc"), Key(kLeft, L"a_b\\nc"),
        Key(kRight, L"ab_\\nc"), Key(kRight, L"ab\\n_c"), Key(kRight, L"ab\\nc_"),
        Key(kRight, L"ab\\nc_")}},
      {"delete removes the character after the cursor or an escaped line break",
       kCaption,
       L"ab\\nc",
       L"",
       {Select(L"ab\\nc_"), Key(kHome, L"_ab\\nc"), Key(kDelete, L"_b\\nc"), Key(kRight, L"b_\\nc"),
        Key(kDelete, L"b_c"), Key(kDelete, L"b_"), Key(kDelete, L"b_"), Deselect(L"b")}},
      {"return inserts a line feed before the cursor",
       kCaption,
       L"ab",
       L"",
       {Select(L"ab_"), Key(kLeft, L"a_b"), Key(kReturn, L"a\n_b"), Deselect(L"a\nb")}},
      {"home and end move without history; backspace at the start does nothing",
       kCaption,
       L"abc",
       L"",
       {Select(L"abc_"), Key(kHome, L"_abc"), Key(kBack, L"_abc"), Key(kEnd, L"abc_"),
        Ctrl(kZ, L"abc_")}},
      {"ctrl with the arrows still moves the cursor",
       kCaption,
       L"abc",
       L"",
       {Select(L"abc_"), Ctrl(kLeft, L"ab_c"), Ctrl(kHome, L"_abc")}},
      {"undo restores the text before the edit and redo the edit",
       kCaption,
       L"Hello",
       L"",
       {Select(L"Hello_"), Char('!', L"Hello!_"), Char('?', L"Hello!?_"), Ctrl(kZ, L"Hello!_"),
        Ctrl(kZ, L"Hello_"), Ctrl(kZ, L"Hello_"), CtrlShift(kZ, L"Hello!_"),
        CtrlShift(kZ, L"Hello!?_"), CtrlShift(kZ, L"Hello!?_"), Ctrl(kZ, L"Hello!_"),
        Key(kHome, L"_Hello!"), Char('x', L"x_Hello!"), CtrlShift(kZ, L"x_Hello!"),
        Ctrl(kZ, L"Hello!_"), Deselect(L"Hello!")}},
      {"undo covers backspace, delete, return and paste",
       kCaption,
       L"ab",
       L"Z",
       {Select(L"ab_"), Key(kBack, L"a_"), Key(kReturn, L"a\n_"), Ctrl(kV, L"a\nZ_"),
        Key(kHome, L"_a\nZ"), Key(kDelete, L"_\nZ"), Ctrl(kZ, L"a\nZ_"), Ctrl(kZ, L"a\n_"),
        Ctrl(kZ, L"a_"), Ctrl(kZ, L"ab_"), Ctrl(kZ, L"ab_")}},
      {"paste and undo answer to V and Z only, not to F7 and F11",
       kCaption,
       L"ab",
       L"XY",
       {Select(L"ab_"), Char('!', L"ab!_"), Ctrl(kF11, L"ab!_"), CtrlShift(kF11, L"ab!_"),
        Ctrl(kF7, L"ab!_"), Ctrl(kV, L"ab!XY_"), Ctrl(kZ, L"ab!_"), CtrlShift(kZ, L"ab!XY_")}},
      {"paste inserts at the cursor",
       kCaption,
       L"ab",
       L"x\ny",
       {Select(L"ab_"), Key(kLeft, L"a_b"), Ctrl(kV, L"ax\ny_b"), Deselect(L"ax\nyb")}},
      {"an empty clipboard pastes nothing and adds no history",
       kCaption,
       L"ab",
       L"",
       {Select(L"ab_"), Ctrl(kV, L"ab_"), Ctrl(kZ, L"ab_")}},
      {"characters are typed except backspace, control characters and ctrl chords",
       kCaption,
       L"ab",
       L"",
       {Select(L"ab_"), Char(8, L"ab_"), Char('x', L"ab_", true), Char(13, L"ab_"),
        Char(27, L"ab_"), Char(9, L"ab_"), Char(0x44F, L"ab\x44F_"), Char('_', L"ab\x44F__"),
        Char('C', L"ab\x44F_C_", false, true), Deselect(L"ab\x44F_C")}},
      {"shift leaves the keys to the overlay",
       kCaption,
       L"ab",
       L"Q",
       {Select(L"ab_"), Key(kLeft, L"ab_", false, true), Key(kBack, L"ab_", false, true),
        Key(kReturn, L"ab_", false, true), Key(kHome, L"ab_", false, true),
        Key(kV, L"abQ_", true, true)}},
      {"nothing is edited before selecting",
       kCaption,
       L"ab",
       L"Q",
       {Char('x', L"ab"), Key(kLeft, L"ab"), Key(kReturn, L"ab"), Ctrl(kV, L"ab"), Ctrl(kZ, L"ab"),
        Deselect(L"ab")}},
      {"a surrogate pair is one character",
       kCaption,
       L"a\xD83D\xDE00",
       L"",
       {Select(L"a\xD83D\xDE00_"), Key(kLeft, L"a_\xD83D\xDE00"), Key(kDelete, L"a_"),
        Char(0xD83D, L"a\xD83D_"), Char(0xDE00, L"a\xD83D\xDE00_"), Key(kBack, L"a_")}},
      {"selecting again keeps one cursor; a new selection starts at the end",
       kCaption,
       L"ab",
       L"",
       {Select(L"ab_"), Select(L"ab_"), Key(kLeft, L"a_b"), Deselect(L"ab"), Deselect(L"ab"),
        Select(L"ab_")}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The text is stored before the bundle exists, so the bundle starts from it and this change is
    // not part of its history.
    halvo::mobrin::skin().set_text(c.key, c.initial);
    platform::set_clipboard_wide_text(c.clipboard);
    auto bundle = Make(c.key);
    TextSpotPropEventListener listener(bundle.get());
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      // Both modifiers are set anew at each step, so a chord in one step does not carry over into
      // the next.
      listener.set_control_down(step.ctrl);
      listener.set_shift_down(step.shift);
      switch (step.kind) {
        case Step::kSelect:
          listener.on_select(&bundle->rectangle_holder());
          break;
        case Step::kDeselect:
          listener.on_deselect(&bundle->rectangle_holder());
          break;
        case Step::kChar:
          // The listener takes one UTF-16 unit at a time, so a surrogate pair is typed as two
          // steps. After the first, the stored text holds half a pair; Backspace after the second
          // removes both halves.
          listener.on_char(&bundle->rectangle_holder(), static_cast<char16_t>(step.code));
          break;
        case Step::kKey:
          listener.on_key_down(&bundle->rectangle_holder(), step.code);
          break;
      }
      EXPECT_EQ(Stored(c.key), step.stored);
      // The cursor stands where the stored text shows it.
      const size_t cursor_at = step.stored.rfind(L'_');
      // The last '_' is taken because one case types that character as text: in "ab\x44F__" the
      // typed one is at index 3 and the cursor at 4. Without a shown cursor the position is -1.
      if (bundle->cursor_shown()) {
        EXPECT_EQ(static_cast<size_t>(bundle->cursor()), cursor_at);
      } else {
        EXPECT_EQ(bundle->cursor(), -1);
      }
    }
    // Some cases end while the cursor is still shown. Destroying the bundle takes it out of the
    // stored text, so this comes before the caption is put back.
    bundle.reset();
    halvo::mobrin::skin().set_text(kCaption, L"Hello");
  }
}

// The spot gets the stored text with backslash-n turned into a real line feed, and shows the
// cursor as part of its text while editing.
TEST_F(TextSpotPropTest, TheSpotShowsTheStoredTextWithItsEscapes) {
  halvo::mobrin::skin().set_text(kCaption, L"a\\nb");
  auto bundle = Make(kCaption);
  int changes = 0;
  bundle->set_spot_callback([&] { ++changes; });
  EXPECT_EQ(bundle->text_spot()->text(), L"a\nb");
  bundle->on_select();
  EXPECT_EQ(bundle->text_spot()->text(), L"a\nb_");
  bundle->on_char(u'c', false);
  EXPECT_EQ(bundle->text_spot()->text(), L"a\nbc_");
  // Showing the cursor and typing 'c' are two changes of the shown text, and they bring two
  // callbacks. The count is read before deselecting, which changes the text once more.
  EXPECT_EQ(changes, 2);
  bundle->on_deselect();
  EXPECT_EQ(bundle->text_spot()->text(), L"a\nbc");
}

TEST_F(TextSpotPropTest, AnEmptyKeyNeverEdits) {
  // The clipboard is filled so that Ctrl+V below has something to insert; with nothing to paste,
  // an unchanged text would prove little.
  platform::set_clipboard_wide_text(L"pasted");
  auto bundle = Make("");
  EXPECT_EQ(bundle->text_spot()->text(), L"");
  TextSpotPropEventListener listener(bundle.get());
  listener.on_select(&bundle->rectangle_holder());
  EXPECT_EQ(bundle->cursor(), -1);
  EXPECT_FALSE(bundle->cursor_shown());
  listener.on_char(&bundle->rectangle_holder(), u'x');
  for (int key : {kBack, kReturn, kHome, kEnd, kLeft, kRight, kDelete}) {
    listener.on_key_down(&bundle->rectangle_holder(), key);
  }
  listener.set_control_down(true);
  listener.on_key_down(&bundle->rectangle_holder(), kV);
  EXPECT_EQ(bundle->cursor(), -1);
  // Neither typing, the editing keys nor the paste may leave an entry in the history, since there
  // is no text that undo could restore.
  EXPECT_FALSE(bundle->history()->can_undo());
  EXPECT_EQ(bundle->text_spot()->text(), L"");
}

// A key change first takes the cursor out of the old text, keeping what was typed ("Hello!_"
// becomes "Hello!"), and then shows the new text without starting to edit it.
TEST_F(TextSpotPropTest, ChangingTheKeyEndsEditingAndDropsTheHistory) {
  auto bundle = Make(kCaption);
  bundle->on_select();
  bundle->on_char(u'!', false);
  ASSERT_EQ(Stored(kCaption), L"Hello!_");

  bundle->set_text_key("root/other");
  EXPECT_EQ(Stored(kCaption), L"Hello!");
  EXPECT_EQ(Stored("root/other"), L"Other");
  EXPECT_EQ(bundle->text_spot()->text(), L"Other");
  EXPECT_EQ(bundle->cursor(), -1);
  EXPECT_FALSE(bundle->cursor_shown());
  // Neither typing nor undo reaches either text until selected again.
  bundle->on_char(u'x', false);
  // Undo, then redo, as the arguments after the key are ctrl and shift. The history held the
  // caption's earlier text, so had it survived the key change, undo could write "Hello" into
  // "root/other".
  bundle->on_key_down(kZ, true, false);
  bundle->on_key_down(kZ, true, true);
  EXPECT_EQ(Stored(kCaption), L"Hello!");
  EXPECT_EQ(Stored("root/other"), L"Other");

  bundle->on_select();
  EXPECT_EQ(Stored("root/other"), L"Other_");
  // The same key again changes nothing.
  bundle->set_text_key("root/other");
  // Setting the current key does not count as a change, so editing goes on and the cursor stays in
  // the text.
  EXPECT_EQ(Stored("root/other"), L"Other_");
  // An empty key ends editing too.
  bundle->set_text_key("");
  EXPECT_EQ(Stored("root/other"), L"Other");
  EXPECT_EQ(bundle->cursor(), -1);
}

TEST_F(TextSpotPropTest, DestroyingTheBundleTakesTheCursorOut) {
  auto bundle = Make(kCaption);
  bool called = false;
  bundle->set_spot_callback([&] { called = true; });
  bundle->on_select();
  bundle->on_key_down(kLeft, false, false);
  ASSERT_EQ(Stored(kCaption), L"Hell_o");
  // Selecting and moving the cursor may already have set the flag. It is cleared here so that it
  // tells about the destruction alone.
  called = false;
  bundle.reset();
  EXPECT_EQ(Stored(kCaption), L"Hello");
  // The owner hears nothing while the bundle goes.
  EXPECT_FALSE(called);
}

// Characters a text cannot keep as they are go in as the skin stores them,
// pasted or typed: in an attribute whatever the code page has not becomes
// '?', a surrogate pair one '?'. The cursor stands where the stored text
// shows it, typing goes where the cursor shows, and whichever way editing
// ends (deselecting, a key change, destruction) no cursor character stays.
// The clipboard carries UTF-8: a lone surrogate comes back from it as three
// U+FFFD, and NUL ends its text.
TEST_F(TextSpotPropTest, PastedCharactersTheSkinChangesLeaveNoCursorBehind) {
  // The length is given because the literal contains NUL, where the constructor would otherwise
  // stop. The nine units are two lone high surrogates, one surrogate pair, U+FFFF twice, NUL and
  // two more characters that the clipboard drops with it.
  const std::wstring found(L"\xD800\xD8D8\xD8D8\xDCD8\xFFFF\xFFFF\0\x0208\x0400", 9);
  // Each of the two lone surrogates comes back as three U+FFFD, hence six. With the pair and the
  // two U+FFFF that makes ten units. In an attribute they are stored as nine '?', because the pair
  // becomes a single one.
  const std::wstring found_pasted = std::wstring(6, L'\xFFFD') + L"\xD8D8\xDCD8\xFFFF\xFFFF";
  const std::string title = "root/menu/@title";
  struct Case {
    const char* name;
    std::string key;
    std::wstring clipboard;
    // The UTF-16 unit typed right after the paste. It shows whether typing goes on at the place
    // where the stored text has its cursor.
    int typed;
    // The stored text after selecting, Left, Ctrl+V and typing, and after
    // editing ends.
    std::wstring editing;
    std::wstring ended;
  };
  // With the first clipboard the paste is ten units long but takes nine in the attribute. A cursor
  // moved on by the pasted length from index 4 would be at 14, while the stored text shows it at
  // 13, and taking it out later would then hit the wrong character.
  const Case cases[] = {
      {"the clipboard the fuzz target found, in an attribute", title, found, '!',
       L"Star" + std::wstring(9, L'?') + L"!_t", L"Star" + std::wstring(9, L'?') + L"!t"},
      {"the same clipboard in a node's text", kCaption, found, '!', L"Hell" + found_pasted + L"!_o",
       L"Hell" + found_pasted + L"!o"},
      {"a surrogate pair in an attribute is one '?'", title, L"\xD83D\xDE00x", '!', L"Star?x!_t",
       L"Star?x!t"},
      {"a surrogate pair in a node's text stays", kCaption, L"\xD83D\xDE00x", '!',
       L"Hell\xD83D\xDE00x!_o", L"Hell\xD83D\xDE00x!o"},
      {"text after NUL is not pasted", kCaption, std::wstring(L"x\0y", 3), '!', L"Hellx!_o",
       L"Hellx!o"},
      {"U+FFFF typed into an attribute", title, L"a", 0xFFFF, L"Stara?_t", L"Stara?t"},
      {"a lone surrogate typed into an attribute", title, L"\xD83D\xDE00", 0xD83D, L"Star??_t",
       L"Star??t"},
      {"a lone surrogate typed into a node's text", kCaption, L"a", 0xDE00, L"Hella\xDE00_o",
       L"Hella\xDE00o"},
  };
  enum class End { deselect, key_change, destruction };
  for (const Case& c : cases) {
    // Each case is run from the start once per ending, since each way of ending editing has to
    // find the cursor in the changed text.
    for (End end : {End::deselect, End::key_change, End::destruction}) {
      SCOPED_TRACE(std::string(c.name) + ", ending by " +
                   (end == End::deselect     ? "deselecting"
                    : end == End::key_change ? "a key change"
                                             : "destruction"));
      // Both texts are put back because the previous run left its pasted characters in one of
      // them.
      halvo::mobrin::skin().set_text(kCaption, L"Hello");
      halvo::mobrin::skin().set_text("root/menu/@title", L"Start");
      platform::set_clipboard_wide_text(c.clipboard);
      auto bundle = Make(c.key);
      // Selecting "Start" gives "Start_" and Left gives "Star_t", so the paste lands inside the
      // text. A misplaced cursor therefore shows between known characters on both sides.
      bundle->on_select();
      bundle->on_key_down(kLeft, false, false);
      bundle->on_key_down(kV, true, false);
      bundle->on_char(static_cast<char16_t>(c.typed), false);
      const std::wstring stored = Stored(c.key);
      EXPECT_EQ(stored, c.editing);
      // These two checks stop the test because the next line indexes the text with the cursor. A
      // cursor of -1 would turn into a huge size_t, which the range check also catches.
      ASSERT_TRUE(bundle->cursor_shown());
      ASSERT_LT(static_cast<size_t>(bundle->cursor()), stored.size());
      EXPECT_EQ(stored[static_cast<size_t>(bundle->cursor())], TextSpotProp::cursor_char);
      switch (end) {
        case End::deselect:
          bundle->on_deselect();
          break;
        case End::key_change:
          bundle->set_text_key("root/other");
          break;
        case End::destruction:
          bundle.reset();
          break;
      }
      // Read through the skin and not the bundle, which no longer exists after the third ending.
      EXPECT_EQ(Stored(c.key), c.ended);
    }
  }
}

// A text has at most one cursor. Selecting the second bundle while the first is editing has no
// effect: its cursor stays at -1 and its typing is ignored. Once the first is deselected, the
// second can be selected and edits the text as the first one left it.
TEST_F(TextSpotPropTest, TwoBundlesOverOneTextEditItOneAtATime) {
  auto first = Make(kCaption);
  auto second = Make(kCaption, "root/second");
  first->on_select();
  second->on_select();
  EXPECT_EQ(Stored(kCaption), L"Hello_");
  EXPECT_EQ(second->cursor(), -1);
  second->on_char(u'x', false);
  EXPECT_EQ(Stored(kCaption), L"Hello_");
  first->on_char(u'!', false);
  EXPECT_EQ(Stored(kCaption), L"Hello!_");

  first->on_deselect();
  second->on_select();
  EXPECT_EQ(Stored(kCaption), L"Hello!_");
  // The first one's editing is over; destroying it leaves the other's cursor.
  first.reset();
  // The cursor in the text now belongs to the second bundle. If the destroyed first one had
  // removed it, this '?' could not give "Hello!?_".
  second->on_char(u'?', false);
  EXPECT_EQ(Stored(kCaption), L"Hello!?_");
  second.reset();
  EXPECT_EQ(Stored(kCaption), L"Hello!?");
}

// Making a bundle for a key that the skin does not have creates an empty entry, so the text can be
// edited at once.
TEST_F(TextSpotPropTest, AMissingTextGetsAnEmptyEntry) {
  ASSERT_FALSE(halvo::mobrin::skin().text_exists("root/fresh"));
  auto bundle = Make("root/fresh");
  EXPECT_TRUE(halvo::mobrin::skin().text_exists("root/fresh"));
  EXPECT_EQ(Stored("root/fresh"), L"");
  EXPECT_EQ(bundle->text_spot()->text(), L"");

  // assign_text_key shows a text without making its entry.
  bundle->assign_text_key("root/absent");
  EXPECT_FALSE(halvo::mobrin::skin().text_exists("root/absent"));
  // With no entry behind it, the spot shows the key itself in place of a text.
  EXPECT_EQ(bundle->text_spot()->text(), L"root/absent");
  EXPECT_EQ(bundle->text_key(), "root/absent");
}

// ---- Undo and redo ------------------------------------------------------------------------

TEST(TextSpotPropUndoRedo, RedoBringsBackWhatUndoReplaced) {
  // The caller passes the text before an edit to push, and its current text to undo and redo. Each
  // of these returns a text to show and keeps the current one for the opposite direction, so the
  // history never has to read the skin.
  TextSpotProp::UndoRedo history;
  EXPECT_FALSE(history.can_undo());
  EXPECT_FALSE(history.can_redo());
  history.push(L"a");
  history.push(L"ab");
  EXPECT_TRUE(history.can_undo());
  EXPECT_FALSE(history.can_redo());
  // With "a" and "ab" pushed and "abc" current, the first undo returns "ab" and keeps "abc" for
  // redo. The second returns "a" and keeps "ab". The two redo calls then hand them back in reverse
  // order, "ab" before "abc".
  EXPECT_EQ(history.undo(L"abc"), L"ab");
  EXPECT_EQ(history.undo(L"ab"), L"a");
  EXPECT_FALSE(history.can_undo());
  EXPECT_EQ(history.redo(L"a"), L"ab");
  EXPECT_EQ(history.redo(L"ab"), L"abc");
  EXPECT_FALSE(history.can_redo());
  EXPECT_EQ(history.current(), L"abc");
  EXPECT_EQ(history.undo(L"abc"), L"ab");
  // A new edit ends the redo line.
  history.push(L"ab");
  EXPECT_FALSE(history.can_redo());
  // The redo of "abc" was dropped by the push, so "abx" is now the text that a redo would bring
  // back.
  EXPECT_EQ(history.undo(L"abx"), L"ab");
  EXPECT_EQ(history.undo(L"ab"), L"a");
  // Nothing left: an empty text, the lists unchanged.
  EXPECT_EQ(history.undo(L"a"), L"");
  // The undo that found nothing did not add "a" to the redo list either. A text in the history may
  // itself be empty, so can_undo and can_redo tell whether there is a step, not the returned text.
  EXPECT_TRUE(history.can_redo());
  history.clear();
  EXPECT_FALSE(history.can_redo());
  EXPECT_EQ(history.redo(L"x"), L"");
}

// ---- Style --------------------------------------------------------------------------------

TEST_F(TextSpotPropTest, StyleDefaultsAreStoredInTheirManagers) {
  auto loader = std::make_shared<GlyphLoader>();
  // The last two arguments name the managers of the rectangle holder and of the style holder, in
  // that order. They differ here so that a property stored in the wrong one is noticed.
  TextSpotProp bundle(nullptr, "root/styled", loader, kCaption, kLang, kCommon);
  // Font, colour and line alignment belong to the style holder's manager;
  // the rectangle and its alignments to the rectangle holder's.
  EXPECT_EQ(Value(true, "root/styled", "font"), "");
  EXPECT_EQ(Value(true, "root/styled", "color"), "0; 0; 0; 255");
  EXPECT_EQ(Value(true, "root/styled", "align"), "left");
  EXPECT_EQ(Value(false, "root/styled", "position"), "0; 0");
  EXPECT_EQ(Value(false, "root/styled", "dimensions"), "50; 50");
  EXPECT_EQ(Value(false, "root/styled", "rect_alignment_hor"), "left");
  EXPECT_EQ(Value(false, "root/styled", "rect_alignment_ver"), "top");
  EXPECT_EQ(Value(false, "root/styled", "font"), "<none>");
  // Even the default font name goes to the loader, once. This loader returns null for it, so the
  // spot is left without a font.
  EXPECT_EQ(loader->names, std::vector<std::string>{""});
  EXPECT_EQ(bundle.text_spot()->rect(), Rect(0, 0, 50, 50));
  EXPECT_EQ(bundle.text_spot()->font(), nullptr);
  EXPECT_EQ(bundle.text_spot()->color(), Kovra::Color(0, 0, 0, 255));
}

struct AlignCase {
  const char* name;
  const char* align;
  const char* horizontal;
  const char* vertical;
  std::wstring text;
  // What the spot should have been given.
  int line;
  // In these three fields 0 stands for left or top, 1 for the centre and 2 for right or bottom.
  int block_horizontal;
  int block_vertical;
};

// The bundle's spot draws exactly as a spot set up by hand with the font,
// colour, rectangle and alignments its properties name.
TEST_F(TextSpotPropTest, StylePropertiesReachTheSpot) {
  const AlignCase cases[] = {
      {"defaults", "left", "left", "top", L"ab", 0, 0, 0},
      {"centred block", "left", "center", "center", L"ab", 0, 1, 1},
      {"right and bottom", "left", "right", "bottom", L"ab", 0, 2, 2},
      {"centred lines", "center", "left", "top", L"aaaa\\nb", 1, 0, 0},
      {"right lines", "right", "center", "bottom", L"aaaa\\nb", 2, 1, 2},
      {"unknown texts change nothing", "middle", "centre", "up", L"aaaa\\nb", 0, 0, 0},
  };
  for (const AlignCase& c : cases) {
    SCOPED_TRACE(c.name);
    halvo::mobrin::skin().set_text(kCaption, c.text);
    // The index of the case makes a path of its own, so no case sees properties stored by an
    // earlier one.
    const std::string path = std::string("root/styled_") + std::to_string(&c - cases);
    // The properties are stored before the bundle is made, so this checks what it reads at
    // construction. Later changes have a separate test.
    SetProperty(false, path, "position", "0; 0");
    SetProperty(false, path, "dimensions", "100; 50");
    SetProperty(false, path, "font", "glyphs");
    SetProperty(false, path, "color", "10; 20; 30");
    SetProperty(false, path, "align", c.align);
    SetProperty(false, path, "rect_alignment_hor", c.horizontal);
    SetProperty(false, path, "rect_alignment_ver", c.vertical);
    auto loader = std::make_shared<GlyphLoader>();
    TextSpotProp bundle(nullptr, path, loader, kCaption, kLang, kLang);
    Canvas drawn(100, 50);
    bundle.text_spot()->draw(drawn.g());

    halvo::mobrin::TextSpot by_hand;
    // Both spots draw with the same font object, so a difference in the pixels can come just from
    // the colour, rectangle, alignments or text.
    by_hand.set_font(loader->font.font.get());
    by_hand.set_color(Kovra::Color(10, 20, 30));
    by_hand.set_rect(Rect(0, 0, 100, 50));
    by_hand.set_line_alignment(c.line);
    by_hand.set_horizontal_alignment(c.block_horizontal);
    by_hand.set_vertical_alignment(c.block_vertical);
    by_hand.set_text(c.text);
    Canvas expected(100, 50);
    by_hand.draw(expected.g());

    // Two empty canvases would compare equal, so the expected drawing has to contain something
    // first.
    ASSERT_NE(expected.changed(), Rect());
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 100; ++x) {
        if (drawn.at(x, y) != expected.at(x, y)) {
          ADD_FAILURE() << "first difference at " << x << ", " << y;
          // Ends the outer loop as well, so a wrong drawing is reported once and not for each of
          // its pixels.
          y = 50;
          break;
        }
      }
    }
  }
}

// The properties are changed after the bundle is made, with no further call to the bundle: each
// set_value has to reach the spot by itself.
TEST_F(TextSpotPropTest, StyleUpdatersFollowLaterChanges) {
  auto loader = std::make_shared<GlyphLoader>();
  SetProperty(false, kCaption, "font", "glyphs");
  TextSpotProp bundle(nullptr, kCaption, loader, kCaption, kLang, kLang);
  Kovra::Font* const glyphs = loader->font.font.get();
  ASSERT_EQ(bundle.text_spot()->font(), glyphs);

  halvo::properties::Properties* set =
      halvo::mobrin::lang_property_manager()->find_properties(kCaption);
  ASSERT_NE(set, nullptr);
  // A font the loader does not know leaves the spot's font alone.
  set->find_own("font")->set_value("missing");
  EXPECT_EQ(bundle.text_spot()->font(), glyphs);
  // The loader is asked again when the name changes. Its null answer for "missing" is ignored, so
  // a mistyped name does not make the text disappear.
  EXPECT_EQ(loader->names, (std::vector<std::string>{"glyphs", "missing"}));
  set->find_own("color")->set_value("200; 100; 50; 128");
  EXPECT_EQ(bundle.text_spot()->color(), Kovra::Color(200, 100, 50, 128));
  set->find_own("position")->set_value("7; 9");
  set->find_own("dimensions")->set_value("80; 20");
  EXPECT_EQ(bundle.text_spot()->rect(), Rect(7, 9, 80, 20));
  set->find_own("color")->set_value("255; 255; 255");
  set->find_own("rect_alignment_hor")->set_value("right");
  // Right alignment puts the five 10-pixel glyphs at 7 + 80 - 50 = 37. The last bar is one pixel
  // narrower than its glyph, so 49 columns change and not 50.
  Canvas canvas(100, 40);
  bundle.text_spot()->draw(canvas.g());
  // "Hello" is 50 wide: right-aligned in the 80-wide spot at x = 7.
  EXPECT_EQ(canvas.changed(), Rect(37, 9, 49, 12));
}

// ---- Fonts by name ----------------------------------------------------------------------------

TEST_F(TextSpotPropTest, UniversalLoaderKeepsFileFontsAndOpensOnlyPlainRelativeNames) {
  Write("fonts/plain.txt", "CreateLayer Main;\nLayerSetAscent Main 10;\n");
  UniversalFontLoader loader;
  Kovra::Font* const font = loader.load("fonts/plain.txt");
  ASSERT_NE(font, nullptr);
  // Loaded once: every spot given the name draws with the same font.
  EXPECT_EQ(loader.load("fonts/plain.txt"), font);
  EXPECT_NE(loader.load("fonts/plain.txt"), nullptr);
  // Names are refused by how they are spelled, not by where they lead: "fonts/../fonts/plain.txt"
  // resolves to the file that has just been loaded and still gives null. An empty name and a
  // missing file give null as well.
  const std::string names[] = {"", "fonts/none.txt", "../fonts/plain.txt",
                               env.root() + "/fonts/plain.txt", "fonts/../fonts/plain.txt"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(loader.load(name), nullptr);
  }
}

// ---- Value selecters ------------------------------------------------------------------------

TEST(TextSpotPropSelecters, AlignmentSelectersListThreeItems) {
  RectHorAligmentPropertyValueSelecter horizontal;
  RectVerAligmentPropertyValueSelecter vertical;
  struct Case {
    halvo::properties::StringListPropertyValueSelecter* selecter;
    std::vector<std::string> items;
  };
  // These are the words that the alignment properties accept, in the order of the values 0, 1 and
  // 2 used in the style cases above.
  const Case cases[] = {{&horizontal, {"left", "center", "right"}},
                        {&vertical, {"top", "center", "bottom"}}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.selecter->count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.selecter->item(i), c.items[static_cast<size_t>(i)]);
    // An index past either end gives null, so a caller can walk the list until it ends.
    EXPECT_EQ(c.selecter->item(3), nullptr);
    EXPECT_EQ(c.selecter->item(-1), nullptr);
    EXPECT_TRUE(c.selecter->fourth_option());
    EXPECT_FALSE(c.selecter->first_option());
  }
}

TEST_F(TextSpotPropTest, DesignModeOffersSelectersForTheStyle) {
  {
    // Outside design mode there is no registry, and none is made.
    ASSERT_EQ(halvo::mobrin::value_selecter_registry(), nullptr);
    auto bundle = Make(kCaption, "root/plain");
    EXPECT_EQ(halvo::mobrin::value_selecter_registry(), nullptr);
  }
  // Bundles register their selecters while they are being constructed, so the registry has to
  // exist before the next one is made. The bundle above was made without it and had nowhere to
  // register.
  halvo::mobrin::create_value_selecter_registry();
  const auto registry = halvo::mobrin::value_selecter_registry();
  ASSERT_NE(registry, nullptr);
  {
    auto bundle = Make(kCaption, "root/designed");
    // The casts check the type of the registered object, as each bundle may have selecters of its
    // own.
    EXPECT_NE(std::dynamic_pointer_cast<RectHorAligmentPropertyValueSelecter>(
                  registry->find("root/designed", "rect_alignment_hor")),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<RectVerAligmentPropertyValueSelecter>(
                  registry->find("root/designed", "rect_alignment_ver")),
              nullptr);
    // Line alignment takes the same three words as the horizontal alignment of the block, so it
    // gets the same type of selecter.
    EXPECT_NE(std::dynamic_pointer_cast<RectHorAligmentPropertyValueSelecter>(
                  registry->find("root/designed", "align")),
              nullptr);
    // No font selecter was set.
    EXPECT_EQ(registry->find("root/designed", "font"), nullptr);
  }
  const auto fonts = halvo::properties::make_strings_selecter("a;b", true, false, false);
  // The font selecter belongs to the class and not to one bundle. A bundle made afterwards
  // registers this very object under its own path.
  TextSpotProp::set_font_selecter(fonts);
  {
    auto bundle = Make(kCaption, "root/fonts");
    EXPECT_EQ(registry->find("root/fonts", "font"), fonts);
  }
  // Being shared by the whole class, the selecter would otherwise stay for bundles in later tests.
  TextSpotProp::set_font_selecter(nullptr);
  EXPECT_EQ(TextSpotProp::font_selecter(), nullptr);
}

// ---- Through the overlay -------------------------------------------------------------------

// The bundle made while the overlay exists, with the stand-in property
// window loaded from the program's folder in design mode reporting the
// bundle's set as selected; keys and characters go through the widget
// manager as the application sends them.
class OverlayEditingTest : public TextSpotPropTest {
 protected:
  OverlayEditingTest() {
    halvo::mobrin::PropertyWindow::release();
    // The copy's file name is the one that "property_wnd" stands for below, so the property window
    // and this fixture open the same library and share its state.
    std::filesystem::copy_file(FAKE_PROPERTY_WND_MODULE,
                               env.programFolder() + "/libproperty_wnd.so",
                               std::filesystem::copy_options::overwrite_existing);
    halvo::mobrin::app_config()->write("debug/@design_mode", true);
    fake = platform::DynamicLibrary::load_beside_program("property_wnd");
    const auto entry =
        fake.function<fake_property_wnd::StateEntry>(fake_property_wnd::state_entry_name);
    // Fatal assertions cannot be used in a constructor, so a missing library or entry just leaves
    // state null here, and SetUp then fails the test before its body runs.
    if (entry != nullptr) state = entry();
    // The library may still be loaded from an earlier test, together with the selection that test
    // made.
    if (state != nullptr) state->reset();
    overlay = std::make_unique<halvo::mobrin::MobrinVisualHoldersManager>();
    halvo::mobrin::set_visual_holders_manager(overlay.get());
  }
  // Undoes the setup in an order that matters: the overlay is hidden while the bundle still
  // exists, and the bundle goes while the overlay is still registered. The global pointer is
  // cleared before the overlay itself is destroyed.
  ~OverlayEditingTest() override {
    overlay->hide();
    bundle.reset();
    halvo::mobrin::set_visual_holders_manager(nullptr);
    overlay.reset();
    halvo::mobrin::PropertyWindow::release();
    halvo::mobrin::app_config()->write("debug/@design_mode", false);
    SetCanEditText(false);
  }
  void SetUp() override {
    ASSERT_NE(state, nullptr) << "the stand-in window library is missing";
    ASSERT_TRUE(halvo::mobrin::PropertyWindow::instance().is_available());
  }
  // The value is reloaded after the write and then checked, so a test cannot go on with the switch
  // in the wrong position.
  static void SetCanEditText(bool on) {
    halvo::mobrin::app_config()->write("debug/@can_edit_text", on);
    halvo::mobrin::app_config()->load_values();
    ASSERT_EQ(halvo::mobrin::config_can_edit_text(), on);
  }
  // Sets what the property window will report as selected. The tests call this before showing the
  // overlay, which is when the selected bundle starts editing.
  void MakeSelectedBundle() {
    bundle = Make(kCaption);
    state->selected = {bundle->rectangle_holder().properties()};
  }
  Kovra::WidgetManager& widgets() { return *app->widgetManager; }
  // The keys go down in the given order and come up in reverse, so modifiers named first are held
  // while the last key is pressed. {Ctrl, Z} is sent as Ctrl down, Z down, Z up, Ctrl up.
  void Press(std::initializer_list<int> keys) {
    for (int key : keys) widgets().KeyDown(key);
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) widgets().KeyUp(*key);
  }

  // Declared first and so unloaded last: state was obtained from this library and is used through
  // the whole test.
  platform::DynamicLibrary fake;
  fake_property_wnd::State* state = nullptr;
  std::unique_ptr<halvo::mobrin::MobrinVisualHoldersManager> overlay;
  std::unique_ptr<TextSpotProp> bundle;
};

// Virtual-key codes, as sent to the widget manager. EditScript has an enumerator that is also
// called kShiftKey, but that one is an index (13) and not a key code.
constexpr int kShiftKey = 16;
constexpr int kCtrlKey = 17;

// Showing the overlay selects the bundle and puts the cursor in; hiding it deselects the bundle
// and takes the cursor out, while the typed text stays.
TEST_F(OverlayEditingTest, ShowingTypingAndHidingEditTheText) {
  SetCanEditText(true);
  MakeSelectedBundle();
  overlay->show();
  EXPECT_EQ(Stored(kCaption), L"Hello_");
  widgets().KeyChar(L'!');
  EXPECT_EQ(Stored(kCaption), L"Hello!_");
  Press({kCtrlKey, kZ});
  EXPECT_EQ(Stored(kCaption), L"Hello_");
  Press({kShiftKey, kCtrlKey, kZ});
  EXPECT_EQ(Stored(kCaption), L"Hello!_");
  // Return comes as a key and as character 13: one line feed only.
  widgets().KeyDown(kReturn);
  widgets().KeyChar(L'\r');
  widgets().KeyUp(kReturn);
  EXPECT_EQ(Stored(kCaption), L"Hello!\n_");
  overlay->hide();
  EXPECT_EQ(Stored(kCaption), L"Hello!\n");
}

// Everything is as in the previous test except for the switch, so neither the cursor nor the typed
// character may reach the text.
TEST_F(OverlayEditingTest, WithoutTheSwitchTheOverlayLeavesTextsAlone) {
  SetCanEditText(false);
  MakeSelectedBundle();
  overlay->show();
  widgets().KeyChar(L'!');
  overlay->hide();
  EXPECT_EQ(Stored(kCaption), L"Hello");
}

TEST_F(OverlayEditingTest, DestroyingTheBundleWhileSelectedLeavesNoCursor) {
  SetCanEditText(true);
  MakeSelectedBundle();
  overlay->show();
  ASSERT_EQ(Stored(kCaption), L"Hello_");
  bundle.reset();
  // The bundle takes its own cursor out when it is destroyed, even though the overlay is still
  // shown and never deselected it.
  EXPECT_EQ(Stored(kCaption), L"Hello");
  // The overlay no longer reaches the bundle's listener.
  state->selected.clear();
  // A listener still registered with the overlay would be called here for a bundle that is gone.
  // The selection is cleared first because it named that bundle's properties.
  widgets().KeyChar(L'x');
  overlay->hide();
  EXPECT_EQ(Stored(kCaption), L"Hello");
}

// ---- Seeds of the editing fuzz target --------------------------------------------------------

// The records of fuzz_text_editing (see its input layout).
class EditScript {
 public:
  // Indexes into the target's key tables.
  enum KeyIndex {
    // The position in this list is the byte written to the file, so the order has to agree with
    // the target's table. Inserting an entry in the middle would change what existing corpus files
    // mean.
    kBackKey,
    kReturnKey,
    kEndKey,
    kHomeKey,
    kLeftKey,
    kRightKey,
    kDeleteKey,
    kVKey,
    kZKey,
    kF7Key,
    kF11Key,
    kAKey,
    kUpKey,
    kShiftKey
  };
  // Written as numbers too, 0 to 7, which fit in the three bits that create leaves above the slot.
  enum TextKey { kTextA, kTextB, kMenuTitle, kHint, kEmpty, kDeep, kMissing, kMenu };

  // Every record starts with its operation number, followed by its operands. The slot takes the
  // low two bits and the text key the bits above: create(3, kHint) writes 0 and then 3 | 3 << 2 =
  // 15.
  EditScript& create(int slot, TextKey key) { return put(0).put(slot | key << 2); }
  EditScript& destroy(int slot) { return put(1).put(slot); }
  EditScript& select(int slot) { return put(2).put(slot); }
  // Shares operation 2 with select; the bit of value 4 in the slot byte tells them apart.
  EditScript& deselect(int slot) { return put(2).put(slot | 4); }
  // Writes one record for each character, as each is a separate event for the target. "Hi!"
  // becomes three records of four bytes: the operation, the flags and the two bytes of the unit.
  EditScript& type(int slot, const std::wstring& text, bool ctrl = false, bool shift = false) {
    for (wchar_t c : text) put(3).put(flags(slot, ctrl, shift)).unit(c);
    return *this;
  }
  EditScript& key(int slot, KeyIndex key, bool ctrl = false, bool shift = false, int times = 1) {
    for (int i = 0; i < times; ++i) put(4).put(flags(slot, ctrl, shift)).put(key);
    return *this;
  }
  // The length takes one byte and counts units, not bytes. A text of more than 255 units would
  // have its length cut to the low eight bits and the rest read as further records.
  EditScript& clipboard(const std::wstring& text) {
    put(5).put(static_cast<int>(text.size()));
    for (wchar_t c : text) unit(c);
    return *this;
  }
  EditScript& text_key(int slot, TextKey key, bool assign = false) {
    return put(6).put(slot | (assign ? 4 : 0)).put(key);
  }
  // Has no slot, as it names a stored text and not a bundle. That lets a seed change a text while
  // a bundle is editing it.
  EditScript& outside(TextKey key, const std::wstring& text) {
    put(7).put(key).put(static_cast<int>(text.size()));
    for (wchar_t c : text) unit(c);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  // The slot uses values 0 to 3, ctrl adds 4 and shift adds 8, so slot 1 with both modifiers is
  // 13.
  static int flags(int slot, bool ctrl, bool shift) {
    return slot | (ctrl ? 4 : 0) | (shift ? 8 : 0);
  }
  EditScript& put(int v) {
    bytes_.push_back(static_cast<char>(static_cast<uint8_t>(v)));
    return *this;
  }
  // Writes the low byte first and just 16 bits: 0x44F becomes 4F 04. Characters beyond that range
  // have to be given as surrogate pairs.
  EditScript& unit(wchar_t c) { return put(c & 0xFF).put((c >> 8) & 0xFF); }

  std::string bytes_;
};

test_support::Seeds TextEditingSeeds() {
  using S = EditScript;
  test_support::Seeds seeds;
  seeds.emplace_back("typing_and_deselecting", S().create(0, S::kTextB)
                                                   .select(0)
                                                   .type(0, L"Hi!")
                                                   .key(0, S::kBackKey)
                                                   .deselect(0)
                                                   .destroy(0)
                                                   .bytes());
  // Between them these steps use every key index except V, Z, F7 and F11, which the undo and paste
  // seeds cover. The last keys before Ctrl+Left are ones that do not edit.
  seeds.emplace_back("escaped_line_break_every_key", S().create(0, S::kTextA)
                                                         .select(0)
                                                         .key(0, S::kLeftKey, false, false, 5)
                                                         .key(0, S::kBackKey)
                                                         .key(0, S::kDeleteKey)
                                                         .key(0, S::kHomeKey)
                                                         .key(0, S::kRightKey, false, false, 7)
                                                         .key(0, S::kDeleteKey)
                                                         .key(0, S::kEndKey)
                                                         .key(0, S::kReturnKey)
                                                         .key(0, S::kDeleteKey)
                                                         .key(0, S::kAKey)
                                                         .key(0, S::kUpKey)
                                                         .key(0, S::kShiftKey)
                                                         .key(0, S::kLeftKey, true)
                                                         .deselect(0)
                                                         .bytes());
  // Typing "d" after a redo ends the redo line, so the redo that follows finds nothing. At that
  // point there are three edits to undo, and the fourth undo goes past the start of the history.
  // Ctrl+F11 must not act as undo, and the redo after deselecting comes when nothing is edited.
  seeds.emplace_back("undo_and_redo", S().create(1, S::kTextB)
                                          .select(1)
                                          .type(1, L"abc")
                                          .key(1, S::kZKey, true, false, 2)
                                          .key(1, S::kZKey, true, true)
                                          .type(1, L"d")
                                          .key(1, S::kZKey, true, true)
                                          .key(1, S::kZKey, true, false, 4)
                                          .key(1, S::kF11Key, true)
                                          .key(1, S::kF11Key, true, true)
                                          .key(1, S::kZKey, true, true, 3)
                                          .deselect(1)
                                          .key(1, S::kZKey, true, true)
                                          .deselect(1)
                                          .bytes());
  // Pastes line feeds and a carriage return into an attribute, first at the end and then one
  // character before it. The second paste holds shift too, which does not stop it, while Ctrl+F7
  // pastes nothing. The last paste finds the clipboard empty.
  seeds.emplace_back("paste", S().clipboard(L"xy\nz\r\n")
                                  .create(0, S::kMenuTitle)
                                  .select(0)
                                  .key(0, S::kVKey, true)
                                  .key(0, S::kF7Key, true)
                                  .key(0, S::kLeftKey)
                                  .key(0, S::kVKey, true, true)
                                  .key(0, S::kZKey, true)
                                  .clipboard(L"")
                                  .key(0, S::kVKey, true)
                                  .deselect(0)
                                  .bytes());
  // The second bundle is selected and typed into while the first one is editing, then takes its
  // turn, and is destroyed with its cursor still shown. The first one returns with a history that
  // is older than the other's edit.
  seeds.emplace_back("two_bundles_over_one_text", S().create(0, S::kTextA)
                                                      .create(1, S::kTextA)
                                                      .select(0)
                                                      .select(1)
                                                      .type(1, L"x")
                                                      .type(0, L"y")
                                                      .deselect(0)
                                                      .select(1)
                                                      .type(1, L"z")
                                                      .destroy(1)
                                                      .select(0)
                                                      .key(0, S::kZKey, true)
                                                      .bytes());
  // After each key change there is typing or undo that has no selection to act on, until the next
  // select. Both ways of setting a key are used, and the bundle is destroyed at the end without
  // being deselected.
  seeds.emplace_back("key_changes_while_editing", S().create(0, S::kTextB)
                                                      .select(0)
                                                      .type(0, L"q")
                                                      .text_key(0, S::kMissing)
                                                      .type(0, L"r")
                                                      .key(0, S::kZKey, true)
                                                      .select(0)
                                                      .type(0, L"s")
                                                      .text_key(0, S::kEmpty)
                                                      .select(0)
                                                      .text_key(0, S::kDeep, true)
                                                      .select(0)
                                                      .type(0, L"t")
                                                      .text_key(0, S::kMenu, true)
                                                      .destroy(0)
                                                      .bytes());
  // At least two characters stand before the cursor when the text is replaced by the single "Q",
  // so the remembered position lies past the end of the new text. The second replacement comes
  // right after selecting and is longer.
  seeds.emplace_back("outside_changes_under_the_cursor", S().create(0, S::kTextB)
                                                             .select(0)
                                                             .type(0, L"ab")
                                                             .outside(S::kTextB, L"Q")
                                                             .type(0, L"c")
                                                             .key(0, S::kLeftKey)
                                                             .key(0, S::kBackKey)
                                                             .deselect(0)
                                                             .select(0)
                                                             .outside(S::kTextB, L"longer")
                                                             .key(0, S::kDeleteKey)
                                                             .key(0, S::kZKey, true)
                                                             .deselect(0)
                                                             .bytes());
  // Two steps left go back over the last letter and over the whole surrogate pair. The control
  // characters are then sent as typed characters, and the '_' is an ordinary character that looks
  // just like the cursor.
  seeds.emplace_back("surrogates_and_control_characters",
                     S().create(0, S::kMenu)
                         .select(0)
                         .type(0, std::wstring{wchar_t(0xD83D), wchar_t(0xDE00), wchar_t(0x44F)})
                         .key(0, S::kLeftKey, false, false, 2)
                         .type(0, std::wstring{wchar_t(13), wchar_t(27), wchar_t(9), wchar_t(8)})
                         .type(0, L"_")
                         .key(0, S::kBackKey)
                         .key(0, S::kLeftKey, false, true)
                         .type(0, L"k", true)
                         .deselect(0)
                         .bytes());
  seeds.emplace_back("empty_key", S().clipboard(L"p")
                                      .create(2, S::kEmpty)
                                      .select(2)
                                      .type(2, L"x")
                                      .key(2, S::kReturnKey)
                                      .key(2, S::kVKey, true)
                                      .key(2, S::kZKey, true, true)
                                      .deselect(2)
                                      .bytes());
  // Slot 3 is filled again while its first bundle is still being edited, so that bundle goes with
  // its cursor shown. The last select names a slot that has just been emptied.
  seeds.emplace_back("destroyed_while_editing", S().create(3, S::kHint)
                                                    .select(3)
                                                    .type(3, L"!")
                                                    .create(3, S::kTextB)
                                                    .select(3)
                                                    .type(3, L"?")
                                                    .destroy(3)
                                                    .select(3)
                                                    .bytes());
  return seeds;
}

// Kept as the fuzzer found it: a clipboard of lone surrogates, a surrogate
// pair, U+FFFF and NUL pasted into an attribute's text, which the skin stores
// shorter than it was pasted.
const std::vector<std::string> kKeptSeeds = {"paste_shifts_the_cursor"};

// Compares the corpus files with the seeds built above, so a change to a seed or to the byte
// layout has to be followed by writing the files again. The kept names are passed separately
// because the generator does not produce them.
TEST(TextEditingFuzzSeeds, CorpusFilesAreWhatTheGeneratorWrites) {
  test_support::ExpectCorpusIsWhatTheGeneratorWrites(HALVO_FUZZ_TEXT_EDITING_CORPUS,
                                                     TextEditingSeeds(), 1024, kKeptSeeds);
}

}  // namespace
