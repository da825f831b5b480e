// The skin on values, texts and manifest files written by the tests, over a
// headless application and the two layout managers: the property-first
// getters and their parse rules, paths, existence, texts with their
// substitutions, images and resources by id, frame data, the process-wide
// skins, and two threads on one skin.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/base/Color.h"
#include "framework/display/DDImage.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/image_files_support.h"
#include "halvo/Path.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/ResourceManager.h"
#include "halvo/mobrin/a3d/AnimationRender.h"
#include "halvo/mobrin/a3d/TextureCache.h"
#include "halvo/mobrin/particles/ParticleDescription.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "engine/mobrin/skin/skin_test_support.h"
#include "halvo/mobrin/spots/AnimationData.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "platform/fs.h"

namespace {

using halvo::math::Dimensions2;
using halvo::math::Point2;
using halvo::math::Vector2;
using halvo::mobrin::Skin;

// Colours are packed with alpha in the top byte, then red, green and blue, so 0xFFFF0000 is opaque
// red. The same constants fill the written pixels and build the expected Kovra::Color.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// The application's image loading, counted per path.
class CountingApp : public Kovra::KovraAppBase {
 public:
  // The count goes up before the load is tried, so a file that turns out to be missing is counted
  // too; the cache tests rely on that for misses. The guard sits in its own block so that the base
  // class loads without the lock held and two threads can load at once.
  std::unique_ptr<Kovra::DDImage> LoadImageFile(const std::string& path, bool commitBits) override {
    {
      std::lock_guard<std::mutex> guard(lock);
      ++loads[path];
    }
    return Kovra::KovraAppBase::LoadImageFile(path, commitBits);
  }
  // Indexing the map adds a zero entry for a path that was never loaded. That leaves total_loads
  // unchanged, so asking has no effect on later comparisons.
  int loads_of(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    return loads[path];
  }
  // Tests take this sum before and after a lookup. An equal sum shows that no load was tried under
  // any path, without the test having to know which names a lookup goes through.
  int total_loads() {
    std::lock_guard<std::mutex> guard(lock);
    int total = 0;
    for (const auto& entry : loads) total += entry.second;
    return total;
  }

  // Guards loads, which is changed from worker threads in the two-thread test. Go through the
  // counting methods and don't touch the map directly.
  std::mutex lock;
  std::map<std::string, int> loads;
};

// The skin environment over an application that counts its image loads.
class SkinTest : public ::testing::Test, public skin_test::SkinEnvironment<CountingApp> {
 protected:
  // The image has one solid colour, so checking pixel (0, 0) is enough to tell which file was
  // loaded. The cast to size_t comes before the multiplication, so the pixel count is not computed
  // in int.
  void WriteImage(const std::string& name, uint32_t colour, int width = 2, int height = 2) const {
    image_files::Tga tga;
    tga.width = width;
    tga.height = height;
    tga.pixels.assign(static_cast<size_t>(width) * height, colour);
    Write(name, image_files::TgaBytes(tga));
  }
  // A skin of the language manager over "values.xml" and "texts.xml" (each
  // written first when a body is given).
  std::unique_ptr<Skin> MakeSkin(const std::string& values, const std::string& texts = "",
                                 bool common = false) {
    // An empty body means "leave the file alone", not "write an empty file". The skin is still
    // given both file names, so with no texts body it is built over a texts.xml that may not
    // exist.
    if (!values.empty()) Write("values.xml", values);
    if (!texts.empty()) Write("texts.xml", texts);
    return std::make_unique<Skin>(manager.get(), "values.xml", "en", "texts.xml", common);
  }

  // Looks straight into the layout manager, because the skin's own getters may create the property
  // they are asked for. The two markers keep three states apart: no set for the path, a set
  // without this property, and a property whose value is an empty string.
  static std::string Property(bool common, const std::string& path, const std::string& name) {
    halvo::mobrin::MobrinPropertyManager* layout = halvo::mobrin::property_manager(common);
    halvo::properties::Properties* set = layout->find_properties(path);
    if (set == nullptr) return "<no set>";
    halvo::properties::Property* property = set->find_own(name);
    return property == nullptr ? "<no property>" : property->value();
  }
};

const char* const kButtonValues =
    "<root>\n"
    "  <gui>\n"
    "    <button position=\"10; 20\" color=\"255; 0; 0\" dimensions=\"30; 40\" offset=\"-1; 2\"/>\n"
    "  </gui>\n"
    "</root>\n";

// ---- Typed values ------------------------------------------------------------------------

TEST_F(SkinTest, TheFileValueBecomesAPropertyThatWinsFromThenOn) {
  // Building the skin creates no properties. The set for root/gui/button appears with the first
  // getter call, which is why the check for "<no set>" has to come before position().
  auto skin = MakeSkin(kButtonValues);
  EXPECT_EQ(Property(false, "root/gui/button", "position"), "<no set>");
  EXPECT_EQ(skin->position("root/gui/button"), Point2<int>(10, 20));
  EXPECT_EQ(Property(false, "root/gui/button", "position"), "10; 20");
  EXPECT_EQ(skin->color("root/gui/button"), Kovra::Color(255, 0, 0, 255));
  // The file gives three numbers, 255; 0; 0. The missing alpha is filled in as 255, and the
  // property stores all four.
  EXPECT_EQ(Property(false, "root/gui/button", "color"), "255; 0; 0; 255");
  EXPECT_EQ(skin->dimensions("root/gui/button"), Dimensions2<int>(30, 40));
  EXPECT_EQ(skin->offset("root/gui/button"), Vector2<int>(-1, 2));
  EXPECT_EQ(Property(false, "root/gui/button", "offset"), "-1; 2");
  // Nothing went into the common manager.
  EXPECT_EQ(Property(true, "root/gui/button", "position"), "<no set>");

  // The designers change the property; the file still says 10; 20.
  SetProperty(false, "root/gui/button", "position", "30; 40");
  SetProperty(false, "root/gui/button", "color", "1; 2; 3; 4");
  EXPECT_EQ(skin->position("root/gui/button"), Point2<int>(30, 40));
  EXPECT_EQ(skin->color("root/gui/button"), Kovra::Color(1, 2, 3, 4));
  // read_position goes to the file even when a property exists, so it still gives 10; 20 after the
  // property became 30; 40. It also leaves the property as it was, as the next line checks.
  EXPECT_EQ(skin->read_position("root/gui/button"), Point2<int>(10, 20));
  EXPECT_EQ(Property(false, "root/gui/button", "position"), "30; 40");
}

// The same file and path as in the previous test, with only the last constructor flag changed. The
// flag alone decides which of the two managers receives the property.
TEST_F(SkinTest, TheCommonSkinWritesIntoTheCommonManager) {
  auto skin = MakeSkin(kButtonValues, "", true);
  EXPECT_EQ(skin->position("root/gui/button"), Point2<int>(10, 20));
  EXPECT_EQ(Property(true, "root/gui/button", "position"), "10; 20");
  EXPECT_EQ(Property(false, "root/gui/button", "position"), "<no set>");
}

// One text is given to four attributes. Position, dimensions and offset need exactly two integers;
// a colour needs at least three, takes alpha 255 if there is no fourth and ignores a fifth. Other
// counts give zeros, or opaque black for a colour.
TEST_F(SkinTest, IntegerListsAndColoursParseByTheTable) {
  struct Case {
    const char* text;
    Point2<int> position;
    Kovra::Color colour;
  };
  const Kovra::Color black(0, 0, 0, 255);
  // The separator may be any single character after optional blanks. In "10 25" the blank is
  // skipped, the 2 is taken as the separator and 5 is the second number, giving 10 and 5. In "10
  // 5" the 5 itself is used up as the separator, so only one number is left and the result is
  // zero. A number too large for int, as in "99999999999;1", spoils the whole list.
  const Case cases[] = {
      {"10;20;30", {0, 0}, {10, 20, 30, 255}},
      {"10", {0, 0}, black},
      {"10 5", {0, 0}, black},
      {"", {0, 0}, black},
      {"10,20", {10, 20}, black},
      {"10 25", {10, 5}, black},
      {"10; 20", {10, 20}, black},
      {" -7 ; +8 ", {-7, 8}, black},
      {"1,2,3,4,5", {0, 0}, {1, 2, 3, 4}},
      {"1;2", {1, 2}, black},
      {"1;2;3", {0, 0}, {1, 2, 3, 255}},
      {"1;2;3;4", {0, 0}, {1, 2, 3, 4}},
      {"x;1", {0, 0}, black},
      {"99999999999;1", {0, 0}, black},
  };
  std::string values = "<root>\n";
  // Each case gets an element of its own, e0, e1 and so on. Getters store what they read, so a
  // shared path would let the first case answer for the later ones.
  for (size_t i = 0; i < std::size(cases); ++i)
    values += "<e" + std::to_string(i) + " position=\"" + cases[i].text + "\" dimensions=\"" +
              cases[i].text + "\" offset=\"" + cases[i].text + "\" color=\"" + cases[i].text +
              "\"/>\n";
  values += "</root>\n";
  auto skin = MakeSkin(values);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.text);
    const std::string path = "root/e" + std::to_string(i);
    // The order matters: read_position looks at the file, the first position() call reads the file
    // and stores the property, and the position() call further down is then answered from that
    // property.
    EXPECT_EQ(skin->read_position(path), c.position);
    EXPECT_EQ(skin->position(path), c.position);
    EXPECT_EQ(skin->dimensions(path), Dimensions2<int>(c.position.x, c.position.y));
    EXPECT_EQ(skin->offset(path), Vector2<int>(c.position.x, c.position.y));
    EXPECT_EQ(skin->read_color(path), c.colour);
    EXPECT_EQ(skin->color(path), c.colour);
    // What the file gave is stored in the property's own form and reads
    // back the same.
    EXPECT_EQ(Property(false, path, "position"),
              std::to_string(c.position.x) + "; " + std::to_string(c.position.y));
    // This second read checks the round trip. For " -7 ; +8 " the property holds "-7; 8", which
    // must parse to the same point as the original text.
    EXPECT_EQ(skin->position(path), c.position);
    EXPECT_EQ(skin->color(path), c.colour);
  }
  // A path the file lacks reads as zero.
  EXPECT_EQ(skin->position("root/missing"), Point2<int>(0, 0));
  EXPECT_EQ(skin->color("root/missing"), Kovra::Color(0, 0, 0, 255));
}

TEST_F(SkinTest, BoolValuesAreTrueOnlyForTrueInAnyCase) {
  auto skin =
      MakeSkin("<root><w upper=\"TRUE\" mixed=\"True\" yes=\"yes\" one=\"1\" empty=\"\"/></root>");
  // The attribute is absent, so the default is returned and also written to the property as
  // "false". From then on a different default passed for this name has no effect.
  EXPECT_FALSE(skin->bool_value("root/w", "multi_instances", false));
  EXPECT_EQ(Property(false, "root/w", "multi_instances"), "false");
  EXPECT_TRUE(skin->bool_value("root/w", "other", true));
  EXPECT_EQ(Property(false, "root/w", "other"), "true");
  EXPECT_TRUE(skin->bool_value("root/w", "upper", false));
  // The text from the file is stored as it was written, not turned into "true". The comparison
  // that ignores case therefore has to be done when a property is read as well.
  EXPECT_EQ(Property(false, "root/w", "upper"), "TRUE");
  EXPECT_TRUE(skin->bool_value("root/w", "mixed", false));
  // The default is only for absent or empty values. "yes" and "1" are present but are not "true",
  // so they give false although the default passed is true; the empty attribute below does take
  // its default.
  EXPECT_FALSE(skin->bool_value("root/w", "yes", true));
  EXPECT_FALSE(skin->bool_value("root/w", "one", true));
  EXPECT_TRUE(skin->bool_value("root/w", "empty", true));
  // From now on the property decides, in any case as well.
  SetProperty(false, "root/w", "multi_instances", "tRuE");
  EXPECT_TRUE(skin->bool_value("root/w", "multi_instances", false));
}

// "Whole" refers to the text, not to the number: the entire attribute must be one number, while
// fractions such as 1.5 are accepted. The integer getter reads the same text and drops the
// fraction.
TEST_F(SkinTest, FloatAndIntValuesTakeWholeNumbersOnly) {
  struct Case {
    const char* text;
    bool number;
    float value;
    int truncated;
  };
  // Truncation goes towards zero, so -2.9 gives -2. Values outside the int range stop at its ends:
  // 3e9 becomes INT_MAX, which is 2147483647. Blanks on either side, trailing characters, two
  // signs, hexadecimal, nan and inf are refused, and so is 1e99, which is beyond the range of
  // float.
  const Case cases[] = {
      {"1.5", true, 1.5f, 1},
      {"-2.9", true, -2.9f, -2},
      {"+3", true, 3.0f, 3},
      {"1e3", true, 1000.0f, 1000},
      {".25", true, 0.25f, 0},
      {"3e9", true, 3e9f, INT_MAX},
      {"-3e9", true, -3e9f, INT_MIN},
      {"abc", false, 0, 0},
      {"", false, 0, 0},
      {" 1", false, 0, 0},
      {"1 ", false, 0, 0},
      {"1.5x", false, 0, 0},
      {"+-1", false, 0, 0},
      {"nan", false, 0, 0},
      {"inf", false, 0, 0},
      {"1e99", false, 0, 0},
      {"0x10", false, 0, 0},
  };
  std::string values = "<root>\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    values += "<e" + std::to_string(i) + " speed=\"" + cases[i].text + "\"/>\n";
  values += "</root>\n";
  auto skin = MakeSkin(values);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.text);
    const std::string path = "root/e" + std::to_string(i);
    // No element of this name exists in the file. It gives the integer default a path of its own,
    // since root/e of the same number already holds the float default 2.5 by then.
    const std::string other = "root/i" + std::to_string(i);
    if (c.number) {
      EXPECT_FLOAT_EQ(skin->float_value(path, "speed"), c.value);
      EXPECT_EQ(skin->int_value(path, "speed"), c.truncated);
      continue;
    }
    // A plain EXPECT_THROW would not look at the message, which has to name both the parameter and
    // the path. ADD_FAILURE is reached only when nothing was thrown.
    try {
      skin->float_value(path, "speed");
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), ("Attempt to read incorrect value of parameter 'speed' on a "
                                    "path '" +
                                    path + "'")
                                       .c_str());
    }
    // The failed reads must leave no property behind. A stored bad text would make the call with a
    // default below throw as well, as the last check of this test shows for "fast".
    EXPECT_THROW(skin->int_value(path, "speed"), std::runtime_error);
    // With a default the default is taken and stored.
    EXPECT_FLOAT_EQ(skin->float_value(path, "speed", 2.5f), 2.5f);
    EXPECT_EQ(Property(false, path, "speed"), "2.5");
    EXPECT_FLOAT_EQ(skin->float_value(path, "speed"), 2.5f);
    EXPECT_EQ(skin->int_value(other, "speed", -7), -7);
    EXPECT_EQ(Property(false, other, "speed"), "-7");
  }
  // A property text that is no number fails even with a default.
  SetProperty(false, "root/e0", "speed", "fast");
  EXPECT_THROW(skin->float_value("root/e0", "speed", 1.0f), std::runtime_error);
}

TEST_F(SkinTest, StringsAndPathsReadTheirText) {
  auto skin = MakeSkin(
      "<root><w title=\"Hello\" empty=\"\" path=\"images/a.png\" up=\"x\"/>"
      "<up path=\"../secret.png\"/><abs path=\"/etc/passwd\"/><drive path=\"c:/x.png\"/>"
      "<folder path=\"sounds/\"/></root>");
  EXPECT_EQ(skin->string_value("root/w", "title", "d"), "Hello");
  EXPECT_EQ(skin->string_value("root/w", "empty", "d"), "d");
  EXPECT_EQ(skin->string_value("root/w", "missing", "d"), "d");
  EXPECT_EQ(Property(false, "root/w", "missing"), "d");
  // With no stored path the result is the data folder itself. The property keeps the empty string
  // without the folder, so the prefix is added on reading.
  EXPECT_EQ(skin->path("root/missing"), "data/");
  EXPECT_EQ(Property(false, "root/missing", "path"), "");
  EXPECT_EQ(skin->path("root/w"), "data/images/a.png");
  EXPECT_EQ(skin->path("root/folder"), "data/sounds/");
  // Stored paths may only name something inside the data folder.
  EXPECT_EQ(skin->path("root/up"), "data/");
  // A path that climbs out with "..", starts at the root or names a drive is dropped completely,
  // leaving only the folder. A caller sees the same result as for an empty path, with no
  // exception.
  EXPECT_EQ(skin->path("root/abs"), "data/");
  EXPECT_EQ(skin->path("root/drive"), "data/");
  halvo::mobrin::set_data_folder("assets");
  EXPECT_EQ(halvo::mobrin::data_folder(), "assets/");
  // The path property was created while the folder was still data/, yet the result follows the new
  // folder. This works because the stored text is only images/a.png.
  EXPECT_EQ(skin->path("root/w"), "assets/images/a.png");
  halvo::mobrin::set_data_folder("assets\\");
  // A closing slash is added when the folder has none, as with "assets" above. A closing backslash
  // already counts as one, so nothing is appended here.
  EXPECT_EQ(halvo::mobrin::data_folder(), "assets\\");

  std::string out = "unchanged";
  // Unlike string_value there is no default here. The return value reports the miss and the
  // caller's string keeps its old content.
  EXPECT_FALSE(skin->try_string_value("root/w", "nothing", out));
  EXPECT_EQ(out, "unchanged");
  EXPECT_TRUE(skin->try_string_value("root/w", "title", out));
  EXPECT_EQ(out, "Hello");
}

TEST_F(SkinTest, ValueExistFindsTheFileAndAddsTheProperty) {
  auto skin = MakeSkin(kButtonValues);
  // Both spellings are accepted: one key with "/@" before the attribute name, or the path and the
  // name apart. A hit in the file also creates the property, as a getter would.
  EXPECT_TRUE(skin->value_exist("root/gui/button/@position"));
  EXPECT_EQ(Property(false, "root/gui/button", "position"), "10; 20");
  EXPECT_TRUE(skin->value_exist("root/gui/button", "color"));
  EXPECT_FALSE(skin->value_exist("root/gui/button", "missing"));
  // A miss creates nothing, so asking whether a value exists can't make it exist. This differs
  // from the getters with a default, which store what they return.
  EXPECT_EQ(Property(false, "root/gui/button", "missing"), "<no property>");
  // A property alone counts, also one that lived in the other manager.
  SetProperty(false, "root/only", "here", "1");
  EXPECT_TRUE(skin->value_exist("root/only", "here"));
  // The property exists only in the common manager, while this skin belongs to the language
  // manager. The lookup finds it there and brings it into its own manager with the value
  // unchanged.
  SetProperty(true, "root/moved", "there", "2");
  EXPECT_TRUE(skin->value_exist("root/moved", "there"));
  EXPECT_EQ(Property(false, "root/moved", "there"), "2");
  // A key without "@" names no attribute and is a caller's mistake, so it throws. "@x" does have
  // an attribute name but no element path, and simply doesn't exist.
  EXPECT_THROW(skin->value_exist("root/gui/button/position"), std::runtime_error);
  EXPECT_FALSE(skin->value_exist("@x"));
}

TEST_F(SkinTest, TheValuesFileKeysFollowTheElementPath) {
  auto skin = MakeSkin(
      "<root version=\"3\"><app title=\"Game\">caption</app>"
      "<a><b x=\"1\"/><b x=\"2\"/></a></root>");
  // The leading slash makes no difference to the lookup. "-" is passed as the default because no
  // attribute here has that value, so getting it back means nothing was found.
  EXPECT_EQ(skin->attribute("/root", "version", "-"), "3");
  // Attributes and text content are kept apart: the app element has both a title and the text
  // "caption", and asking for title returns only the attribute.
  EXPECT_EQ(skin->attribute("root/app", "title", "-"), "Game");
  // A later element of the same path replaces the earlier value.
  EXPECT_EQ(skin->attribute("root/a/b", "x", "-"), "2");
  EXPECT_EQ(skin->attribute("root/a/b", "y", "-"), "-");
  // Missing and broken files give no values.
  auto missing = std::make_unique<Skin>(manager.get(), "nowhere.xml", "en", "", false);
  EXPECT_EQ(missing->attribute("root/app", "title", "-"), "-");
  // The file ends inside the value of y. The constructor still succeeds and y reads as absent
  // instead of as an empty or partial value.
  Write("broken.xml", "<root><a x=\"1\"/><b y=\"");
  auto broken = std::make_unique<Skin>(manager.get(), "broken.xml", "en", "", false);
  EXPECT_EQ(broken->attribute("root/b", "y", "-"), "-");
}

// ---- Texts --------------------------------------------------------------------------------

const char* const kTexts =
    "<root>\n"
    "  <app title=\"The Game\"/>\n"
    "  <intro>Hello %name%, %name%!</intro>\n"
    "  <loop>a-b-a</loop>\n"
    "</root>\n";

TEST_F(SkinTest, TextsComeFromNodesAndAttributesOrShowTheirKey) {
  auto skin = MakeSkin("<root/>", kTexts);
  EXPECT_EQ(skin->text("root/app/@title"), L"The Game");
  EXPECT_EQ(skin->text("root/intro"), L"Hello %name%, %name%!");
  // A missing text returns its full key, "@" included, so it shows up on screen instead of leaving
  // a blank. The result alone therefore can't prove that a text exists; text_exists is the way to
  // ask.
  EXPECT_EQ(skin->text("root/app/@missing"), L"root/app/@missing");
  EXPECT_EQ(skin->text("root/nothing"), L"root/nothing");
  EXPECT_TRUE(skin->text_exists("root/app", "title"));
  EXPECT_FALSE(skin->text_exists("root/app/@missing"));
  EXPECT_EQ(Skin::node_path("root/app/@title"), "root/app");
  EXPECT_EQ(Skin::attribute_name("root/app/@title"), "title");
  // A key without "@" is all node path and its attribute name is empty. That empty name is how a
  // node's own text is told from an attribute.
  EXPECT_EQ(Skin::node_path("root/app"), "root/app");
  EXPECT_EQ(Skin::attribute_name("root/app"), "");
}

TEST_F(SkinTest, FormattedTextReplacesEveryOccurrenceOnce) {
  auto skin = MakeSkin("<root/>", kTexts);
  // One pair replaces both occurrences of %name% in the text.
  EXPECT_EQ(skin->formatted_text("root/intro", {{L"%name%", L"Ann"}}), L"Hello Ann, Ann!");
  // A value holding its own key is not replaced again.
  EXPECT_EQ(skin->formatted_text("root/intro", {{L"%name%", L"<%name%>"}}),
            L"Hello <%name%>, <%name%>!");
  // Keys go in order: the second sees what the first inserted.
  EXPECT_EQ(skin->formatted_text("root/loop", {{L"a", L"b"}, {L"b", L"c"}}), L"c-c-c");
  // An empty key is skipped instead of matching for ever.
  EXPECT_EQ(skin->formatted_text("root/loop", {{L"", L"x"}, {L"b", L"B"}}), L"a-B-a");
  // A missing text is its key, unreplaced.
  EXPECT_EQ(skin->formatted_text("root/gone/@a", {{L"a", L"b"}}), L"root/gone/@a");
  // The function behind the substitution also takes narrow strings. Each x grows to xx and the
  // search goes on after the inserted text; otherwise the new x would match again without end.
  EXPECT_EQ(halvo::mobrin::replace_keys(std::string("x.y.x"), {{"x", "xx"}, {"", "?"}}), "xx.y.xx");
}

TEST_F(SkinTest, SetTextCreatesReplacesAndSaves) {
  auto skin = MakeSkin("<root/>", kTexts);
  // A new attribute with an empty text gets its own name.
  skin->set_text("root/object_names/hall/@lamp", L"");
  EXPECT_EQ(skin->text("root/object_names/hall/@lamp"), L"lamp");
  skin->set_text("root/object_names/hall/@lamp", L"Brass lamp");
  EXPECT_EQ(skin->text("root/object_names/hall/@lamp"), L"Brass lamp");
  // Characters the 8-bit code page lacks become its default character.
  skin->set_text("root/object_names/hall/@lamp", L"\x4E2D");
  EXPECT_EQ(skin->text("root/object_names/hall/@lamp"), L"?");
  skin->set_text("root/new/node", L"Node text");
  EXPECT_EQ(skin->text("root/new/node"), L"Node text");
  skin->set_text("root/intro", L"Changed");
  EXPECT_EQ(skin->text("root/intro"), L"Changed");
  // An empty key names no node. The call is accepted without an exception, and so is removing an
  // attribute from a node that doesn't exist, further down.
  skin->set_text("", L"nothing");
  skin->set_text("root/object_names/hall/@vase", L"Vase");
  skin->remove_attribute("root/object_names/hall", "vase");
  EXPECT_FALSE(skin->text_exists("root/object_names/hall/@vase"));
  skin->remove_attribute("root/none", "vase");

  skin->save();
  // A second skin on the same file shows what was really written. The lamp text comes back as "?",
  // so a character lost in the conversion is lost for good, while the untouched title survives the
  // save.
  Skin reread(manager.get(), "", "en", "texts.xml", false);
  EXPECT_EQ(reread.text("root/object_names/hall/@lamp"), L"?");
  EXPECT_EQ(reread.text("root/new/node"), L"Node text");
  EXPECT_EQ(reread.text("root/app/@title"), L"The Game");
  // A skin without a texts file writes nothing.
  Skin plain(manager.get(), "", "en", "", false);
  plain.set_text("root/a/@b", L"c");
  plain.save();
  EXPECT_EQ(plain.text("root/a/@b"), L"c");
}

TEST_F(SkinTest, InsertSuffixGoesBeforeTheExtension) {
  struct Case {
    const char* name;
    const char* suffix;
    const char* result;
  };
  // Only a dot after the last slash or backslash starts an extension, so "a.b/file" gets its
  // suffix at the end. With several dots the last one counts: "file.tar.gz" becomes
  // "file.tar_fr.gz".
  const Case cases[] = {
      {"xml/resources.xml", "en", "xml/resources_en.xml"},
      {"xml/resources", "en", "xml/resources_en"},
      {"a.b/file", "de", "a.b/file_de"},
      {"a\\b.c\\file.tar.gz", "fr", "a\\b.c\\file.tar_fr.gz"},
      {"file.", "x", "file_x."},
      {"", "en", "_en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(halvo::mobrin::insert_suffix(c.name, c.suffix), c.result);
  }
}

// ---- Images, resources and frames --------------------------------------------------------------

TEST_F(SkinTest, AnImagePresentOrMissingIsLoadedOnce) {
  WriteImage("data/images/plain.tga", kBlue);
  WriteImage("data/images/both.tga", kBlue);
  WriteImage("data/en/images/both.tga", kRed);
  // The stored path leaves out the data folder. path_image adds it and so arrives at the same
  // cache entry as the full name used with get_image.
  auto skin = MakeSkin("<root><w path=\"images/plain.tga\"/></root>");

  const Skin::ImagePtr plain = skin->get_image("data/images/plain.tga");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetWidth(), 2);
  // The number is taken after the first load. Both the direct lookup and the one through the
  // property must then return the same pointer without another attempt.
  const int loads = app->total_loads();
  EXPECT_EQ(skin->get_image("data/images/plain.tga"), plain);
  EXPECT_EQ(skin->path_image("root/w"), plain);
  EXPECT_EQ(app->total_loads(), loads);

  // The language copy wins.
  const Skin::ImagePtr both = skin->get_image("data/images/both.tga");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->GetPixelColor(0, 0), Kovra::Color(kRed));

  // A missing file is looked up once, even after it appears.
  EXPECT_FALSE(skin->get_image("data/images/late.tga"));
  const int after_miss = app->total_loads();
  WriteImage("data/images/late.tga", kBlue);
  EXPECT_FALSE(skin->get_image("data/images/late.tga"));
  EXPECT_EQ(app->total_loads(), after_miss);

  // Without the cache every call loads, and nothing is stored.
  const Skin::ImagePtr once = skin->get_image("data/images/fresh.tga", true);
  EXPECT_FALSE(once);
  WriteImage("data/images/fresh.tga", kBlue);
  EXPECT_TRUE(skin->get_image("data/images/fresh.tga", true));
  EXPECT_TRUE(skin->get_image("data/images/fresh.tga"));
}

TEST_F(SkinTest, ResourcesByIdUseFetchWhenDelayedAndPeekOtherwise) {
  WriteImage("data/images/logo.tga", kBlue);
  WriteImage("data/images/extra.tga", kRed);
  // Group g can be loaded, while group bad names an image that is not on disk. Image paths carry
  // no extension, although the files written above end in .tga.
  Write("xml/resources.xml",
        "<ResourceManifest>\n<Resources id=\"g\">\n"
        "<Image id=\"logo\" path=\"data/images/logo\" nopal=\"\"/>\n"
        "</Resources>\n<Resources id=\"bad\">\n"
        "<Image id=\"broken\" path=\"data/images/none\" nopal=\"\"/>\n"
        "</Resources>\n</ResourceManifest>\n");
  Write("xml/resources_en.xml",
        "<ResourceManifest>\n<Resources id=\"g2\">\n"
        "<Image id=\"extra\" path=\"data/images/extra\" nopal=\"\"/>\n"
        "</Resources>\n</ResourceManifest>\n");
  Write("values.xml", "<root><label id=\"\"/><title id=\"nofont\"/></root>");
  // This setting must come before the skin is built, because the constructor reads the manifests.
  // The language one is found by adding the suffix: resources.xml gives resources_en.xml.
  halvo::mobrin::set_skin_resources_file("xml/resources.xml");
  // The language skin reads both manifests.
  Skin skin(manager.get(), "values.xml", "en", "");
  EXPECT_EQ(manager->imageMap.count("logo"), 1u);
  EXPECT_EQ(manager->imageMap.count("extra"), 1u);

  // Not loaded yet: Peek finds nothing.
  EXPECT_EQ(skin.find_image("logo"), nullptr);
  try {
    skin.image("logo");
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "Image resource not found: logo");
  }
  EXPECT_THROW(skin.font("nofont"), std::runtime_error);
  EXPECT_EQ(skin.find_font("nofont"), nullptr);
  // An empty id means that no font is wanted and gives null. An id that is set but unknown is an
  // error and throws, unlike find_font with the same id.
  EXPECT_EQ(skin.path_font("root/label"), nullptr);
  EXPECT_THROW(skin.path_font("root/title"), std::runtime_error);

  EXPECT_TRUE(skin.load_resources("g"));
  ASSERT_NE(skin.find_image("logo"), nullptr);
  EXPECT_EQ(skin.image("logo")->GetWidth(), 2);
  // Unloading brings back the state before load_resources: the id is still known but find_image
  // gives null again. Pointers got from the group should not be used after this.
  skin.unload_resources("g");
  EXPECT_EQ(skin.find_image("logo"), nullptr);

  // A failing group throws the manager's error text.
  try {
    skin.load_resources("bad");
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_EQ(std::string(failure.what()), manager->GetErrorText());
    EXPECT_NE(std::string(failure.what()).find("data/images/none"), std::string::npos);
  }

  // Delayed: nothing loads by group, every lookup loads on first use.
  halvo::mobrin::set_resource_delay_load(true);
  EXPECT_TRUE(skin.load_resources("bad"));
  ASSERT_NE(skin.find_image("extra"), nullptr);
  EXPECT_EQ(skin.image("extra")->GetPixelColor(0, 0), Kovra::Color(kRed));
  EXPECT_EQ(skin.find_image("unknown"), nullptr);
}

TEST_F(SkinTest, FrameDataIsCachedByImagePath) {
  WriteImage("data/anim/sheet.tga", kBlue, 8, 4);
  auto skin = MakeSkin("<root/>");
  // An image without a file: its own grid, never cached.
  Kovra::MemoryImage loose;
  loose.width = 8;
  loose.height = 4;
  loose.numCols = 4;
  loose.numRows = 2;
  const Skin::AnimationDataPtr grid = skin->animation_data(loose);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->frame_count(), 8);
  EXPECT_EQ(grid->frame_size(), Dimensions2<int>(2, 2));
  EXPECT_NE(skin->animation_data(loose), grid);

  const Skin::AnimationDataPtr by_path = skin->animation_data("data/anim/sheet.tga");
  ASSERT_TRUE(by_path);
  // The file carries no grid, so the whole 8 by 4 picture is one frame.
  EXPECT_EQ(by_path->frame_count(), 1);
  EXPECT_EQ(by_path->frame_size(), Dimensions2<int>(8, 4));
  EXPECT_FALSE(skin->animation_data("data/anim/missing.tga"));

  // No file of this name exists: the 8 frames come from the 4 by 2 grid in the arguments alone.
  // The call returns data all the same, unlike the lookup by path only.
  const Skin::AnimationDataPtr sheet =
      skin->animation_data("data/anim/other.tga", Dimensions2<int>(256, 128), 4, 2);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->frame_count(), 8);
  // The path is the whole cache key. The different size and grid are ignored, so the first caller
  // for a path decides the frames for those that follow.
  EXPECT_EQ(skin->animation_data("data/anim/other.tga", Dimensions2<int>(1, 1), 1, 1), sheet);
  // An empty path can't be a key, and the last argument of the calls below turns the cache off.
  // Either way two equal calls give two separate objects.
  EXPECT_NE(skin->animation_data("", Dimensions2<int>(256, 128), 4, 2),
            skin->animation_data("", Dimensions2<int>(256, 128), 4, 2));
  EXPECT_NE(skin->animation_data("data/anim/third.tga", Dimensions2<int>(4, 4), 2, 2, true),
            skin->animation_data("data/anim/third.tga", Dimensions2<int>(4, 4), 2, 2, true));

  // A frame cache file beside the image is preferred.
  halvo::mobrin::AnimationOptimizedData stored;
  halvo::mobrin::AnimationFrame frame;
  frame.offset = Vector2<int>(1, 2);
  frame.rect = Kovra::Rect(3, 4, 5, 6);
  stored.add_frame(frame);
  stored.set_frame_size(Dimensions2<int>(7, 8));
  // The name is that of the image with "_anim.dat" in place of the extension: cached.tga goes with
  // cached_anim.dat. It has to be on disk before the first lookup.
  ASSERT_TRUE(stored.save(env.root() + "/data/anim/cached_anim.dat"));
  WriteImage("data/anim/cached.tga", kBlue, 8, 4);
  const Skin::AnimationDataPtr from_file = skin->animation_data("data/anim/cached.tga");
  ASSERT_TRUE(from_file);
  EXPECT_EQ(from_file->frame_count(), 1);
  // The count alone proves nothing, since a plain image also has one frame. Only the odd offset
  // and rectangle show that the frame came from the stored file.
  EXPECT_EQ(from_file->frame(0), frame);
  EXPECT_EQ(skin->animation_data("data/anim/cached.tga"), from_file);
}

TEST_F(SkinTest, AnimationsAndParticlesOfMissingFilesAreEmpty) {
  auto skin = MakeSkin("<root><a path=\"anim/none.a3d\" psi=\"fx/none.psi\"/><b/></root>");
  // Asked twice on purpose: the second call must give the same empty result after the failed first
  // one.
  EXPECT_FALSE(skin->get_a3d_animation("data/anim/none.a3d"));
  EXPECT_FALSE(skin->get_a3d_animation("data/anim/none.a3d"));
  // path_animation hands back an object even when there is nothing to play, so callers test
  // has_animation() and not the pointer. get_a3d_animation above returns an empty pointer instead.
  EXPECT_FALSE(skin->path_animation("root/a")->has_animation());
  EXPECT_FALSE(skin->path_animation("root/b")->has_animation());
  // Element b has no path attribute, and reading it created an empty property. The manager now
  // lists a path for b although the file has none.
  EXPECT_EQ(Property(false, "root/b", "path"), "");
  const halvo::mobrin::ParticleDescription none = skin->psi("root/a");
  EXPECT_FALSE(none.normal_blending());
  EXPECT_EQ(Property(false, "root/a", "psi"), "fx/none.psi");
  EXPECT_FALSE(skin->get_font(""));
  EXPECT_FALSE(skin->get_font("data/fonts/none.txt"));
}

// ---- Process-wide skins -------------------------------------------------------------------------

TEST_F(SkinTest, TheProcessWideSkinsFollowTheSettings) {
  // Nothing builds these skins on demand: using them before they are created throws. The check
  // needs a process where no skin is left over, which is why the test destroys both at its end.
  EXPECT_THROW(halvo::mobrin::skin(), std::logic_error);
  EXPECT_THROW(halvo::mobrin::common_skin(), std::logic_error);
  Write("xml_en/values_en.xml", "<root><w position=\"1; 2\"/></root>");
  Write("xml/values.xml", "<root><w position=\"3; 4\"/></root>");
  Write("xml_en/en.xml", kTexts);
  // The paths are set before init_skin and create_second_skin. The two values files differ, 1; 2
  // against 3; 4, so a result tells where it came from.
  halvo::mobrin::set_lang_properties_path("xml_en/values_en.xml");
  halvo::mobrin::set_properties_path("xml/values.xml");
  halvo::mobrin::set_lang_strings_path("xml_en/en.xml");
  EXPECT_EQ(halvo::mobrin::skin_values_file(), "xml_en/values_en.xml");
  EXPECT_EQ(halvo::mobrin::skin_texts_file(), "xml_en/en.xml");
  EXPECT_TRUE(halvo::mobrin::set_language("en"));
  // The language becomes part of folder and file names, so a value with path characters is refused
  // and reported by the return value.
  EXPECT_FALSE(halvo::mobrin::set_language("../en"));

  EXPECT_TRUE(halvo::mobrin::init_skin(manager.get(), "none"));
  halvo::mobrin::create_second_skin(manager.get());
  EXPECT_EQ(halvo::mobrin::skin().position("root/w"), Point2<int>(1, 2));
  EXPECT_EQ(halvo::mobrin::skin().text("root/app/@title"), L"The Game");
  // The common skin has no texts from en.xml, so it returns the key itself.
  EXPECT_EQ(halvo::mobrin::common_skin().text("root/app/@title"), L"root/app/@title");
  EXPECT_EQ(Property(false, "root/w", "position"), "1; 2");
  // The common skin pulls the value over into its own manager.
  EXPECT_EQ(halvo::mobrin::common_skin().position("root/w"), Point2<int>(1, 2));
  EXPECT_EQ(Property(true, "root/w", "position"), "1; 2");
  EXPECT_EQ(Property(false, "root/w", "position"), "<no set>");
  // Asked again now that the value is in the common manager, which must give the same point.
  EXPECT_EQ(halvo::mobrin::common_skin().position("root/w"), Point2<int>(1, 2));

  halvo::mobrin::set_screen_dimensions(1024, 768);
  EXPECT_EQ(halvo::mobrin::screen_dimensions(), Dimensions2<int>(1024, 768));

  // 3D textures load through the language skin, without its cache.
  WriteImage("data/en/anim/wood.tga", kRed);
  auto& cache = halvo::mobrin::a3d::TextureCache::instance();
  const int before = app->loads_of("data/en/anim/wood");
  const auto texture =
      cache.acquire("wood.png", "data/anim/", halvo::mobrin::a3d::missing_texture::report_log);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->GetPixelColor(0, 0), Kovra::Color(kRed));
  EXPECT_EQ(app->loads_of("data/en/anim/wood"), before + 1);
  // Pairs with acquire above and uses the same name and folder. The texture cache is shared by the
  // process, so an entry left here would outlast the test.
  cache.release("wood.png", "data/anim/");

  // The skins and the settings below belong to the process and not to the fixture. They are put
  // back by hand so that tests run later don't start with these files.
  halvo::mobrin::destroy_skin();
  halvo::mobrin::destroy_common_skin();
  EXPECT_THROW(halvo::mobrin::skin(), std::logic_error);
  halvo::mobrin::set_lang_properties_path("");
  halvo::mobrin::set_properties_path("");
  halvo::mobrin::set_lang_strings_path("");
  halvo::mobrin::set_skin_resources_path("properties/resources.xml");
}

// ---- Two threads ------------------------------------------------------------------------------

TEST_F(SkinTest, TwoThreadsShareOneSkin) {
  constexpr int kImages = 40;
  // Only even numbers get a file, so half of the 40 lookups are hits and half are misses, and both
  // kinds are raced.
  for (int i = 0; i < kImages; i += 2) WriteImage("data/t/i" + std::to_string(i) + ".tga", kBlue);
  auto skin = MakeSkin(kButtonValues, kTexts);
  // Each thread appends to its own vector, so the test needs no lock of its own. The vectors are
  // read only after both threads have been joined.
  std::vector<Skin::ImagePtr> seen[2];
  // Holds both workers until the second thread exists. Otherwise the first could finish its rounds
  // alone and the two would hardly overlap.
  std::atomic<bool> go{false};
  auto worker = [&](int index) {
    while (!go) std::this_thread::yield();
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < kImages; ++i) {
        const Skin::ImagePtr image = skin->get_image("data/t/i" + std::to_string(i) + ".tga");
        // Only the first round is recorded, when both threads may load the same path at the same
        // moment. The later rounds keep up the load on a filled cache.
        if (round == 0) seen[index].push_back(image);
        // Each thread writes under a node of its own, t0 or t1, so the final texts don't depend on
        // timing. Both nodes belong to the same document, which formatted_text reads at the same
        // time.
        skin->set_text("root/t" + std::to_string(index) + "/@k" + std::to_string(i), L"v");
        skin->formatted_text("root/intro", {{L"%name%", L"x"}});
        skin->animation_data("data/t/s" + std::to_string(i) + ".tga", Dimensions2<int>(4, 4), 2, 2);
      }
    }
  };
  std::thread first(worker, 0);
  std::thread second(worker, 1);
  go = true;
  // The lambda uses the skin, the flag and the vectors by reference, so both threads must end
  // before these go out of scope.
  first.join();
  second.join();
  // Both threads were handed the one stored image of each path.
  for (int i = 0; i < kImages; ++i) {
    SCOPED_TRACE(i);
    // Equal pointers mean that one thread's image was kept and given to both, even if each of them
    // loaded the file. For odd numbers both are empty, which the next line checks separately.
    EXPECT_EQ(seen[0][i], seen[1][i]);
    EXPECT_EQ(static_cast<bool>(seen[0][i]), i % 2 == 0);
  }
  // No write may get lost: 40 attributes under each of the two nodes makes 80 texts. A lost one
  // would read as its own key instead of "v".
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < kImages; ++i)
      EXPECT_EQ(skin->text("root/t" + std::to_string(t) + "/@k" + std::to_string(i)), L"v");
}

}  // namespace
