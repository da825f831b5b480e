// The generated sample game: content/generate.py is run into the test's own
// folder, and what it packs must be what the system's readers take. Every
// file of every package is read through its reader (images, fonts with every
// character of the alphabet, sounds, animations written back byte for byte
// with their textures, XML, layouts, the manifests and the texts), names
// follow the packages' rules, and two runs give the same bytes.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/fonts/FontData.h"
#include "framework/fonts/FontHost.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/SharedImage.h"
#include "framework/imagelib/ImageLib.h"
#include "framework/pak/PakFile.h"
#include "framework/pak/PakInterface.h"
#include "framework/pak/pak_test_support.h"
#include "framework/resources/ResourceManager.h"
#include "framework/sound/SoundManager.h"
#include "halvo/Exception.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/Sound.h"
#include "halvo/mobrin/a3d/Animation.h"
#include "halvo/mobrin/a3d/Loader.h"
#include "halvo/mobrin/a3d/TextureCache.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin/xml/Xml.h"
#include "halvo/stream.h"
#include "platform/fake_window.h"
#include "platform/fs.h"
#include "platform/sound_device.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

const char* const kPackages[] = {"xml", "xml_en", "data", "data_en", "data_logo"};

// The names a package holds, as `pak list` shows them (the last field).
std::vector<std::string> StoredNames(const std::string& package) {
  std::vector<std::string> names;
  const std::string command = std::string("'") + CONTENT_PAK_TOOL + "' list '" + package + "'";
  FILE* listing = popen(command.c_str(), "r");
  if (listing == nullptr) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, listing) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t at = text.rfind("  ");
    if (at == std::string::npos || text.find(" entries, ") != std::string::npos) continue;
    names.push_back(text.substr(at + 2));
  }
  pclose(listing);
  return names;
}

// Runs the generator into folder; the exit status.
int Generate(const std::string& folder) {
  const std::string command = std::string("'") + CONTENT_PYTHON + "' '" + CONTENT_GENERATOR +
                              "' --out '" + folder + "' --pak '" + CONTENT_PAK_TOOL +
                              "' --a3d-tool '" + CONTENT_A3D_TOOL + "'";
  return std::system(command.c_str());
}

std::string ReadDiskFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The bytes of a file through the package functions.
std::string ReadPakFile(const std::string& path) {
  PakFileHandle* file = PakFOpen(path, "rb");
  if (file == nullptr) return {};
  std::string bytes;
  char buffer[65536];
  size_t count;
  while ((count = PakFRead(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
  PakFClose(file);
  return bytes;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Every file below the folder, through the package listing ("a/b/c.png").
void ListTree(const std::string& folder, std::vector<std::string>& out) {
  FindFileData data;
  PakFindData* search = PakFindFirstFile(folder + "/*", &data);
  if (search == nullptr) return;
  std::vector<std::pair<std::string, bool>> items;
  do {
    if (data.name == "." || data.name == "..") continue;
    items.emplace_back(data.name, (data.attributes & kFileAttributeDirectory) != 0);
  } while (PakFindNextFile(search, &data));
  PakFindClose(search);
  for (const auto& [name, is_folder] : items) {
    // The packages answer with the names in upper case, as the file system
    // they stand in for would; the game lowers them.
    if (is_folder)
      ListTree(folder + "/" + Lower(name), out);
    else
      out.push_back(folder + "/" + Lower(name));
  }
}

std::string Extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The generator's pixel alphabet: printable ASCII, then Yo, A..ya, yo.
std::vector<wchar_t> Alphabet() {
  std::vector<wchar_t> chars;
  for (wchar_t c = 0x20; c < 0x7F; ++c) chars.push_back(c);
  chars.push_back(0x401);
  for (wchar_t c = 0x410; c < 0x450; ++c) chars.push_back(c);
  chars.push_back(0x451);
  return chars;
}

// Font sheets from image files, through the package functions.
class ImageFileHost : public Kovra::FontHost {
 public:
  Kovra::SharedImageHandle GetSharedImage(const std::string& fileName, const std::string&,
                                          bool* isNew) override {
    auto found = entries_.find(fileName);
    const bool made = found == entries_.end();
    if (made) {
      auto entry = std::make_unique<Kovra::SharedImageEntry>();
      if (auto file = ImageLib::GetImage(fileName, false)) {
        entry->image = new Kovra::MemoryImage(nullptr);
        entry->image->SetBits(file->bits, file->width, file->height);
      }
      found = entries_.emplace(fileName, std::move(entry)).first;
    }
    if (isNew != nullptr) *isNew = made;
    return Kovra::SharedImageHandle(found->second.get());
  }
  void ShowFatalErrorA(const std::string& text) override { boxes.push_back(text); }

  std::vector<std::string> boxes;

 private:
  std::map<std::string, std::unique_ptr<Kovra::SharedImageEntry>> entries_;
};

TEST(SampleContent, TwoRunsGiveTheSameBytes) {
  test_support::TempDir dir;
  ASSERT_EQ(Generate(dir.file("a")), 0);
  ASSERT_EQ(Generate(dir.file("b")), 0);
  for (const char* package : kPackages) {
    SCOPED_TRACE(package);
    const std::string name = std::string("packages/") + package + ".pak";
    const std::string first = ReadDiskFile(dir.file("a/" + name));
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == ReadDiskFile(dir.file("b/" + name)));
  }
  for (const char* loose : {"language_id.xml", "icon.png"})
    EXPECT_EQ(ReadDiskFile(dir.file(std::string("a/") + loose)),
              ReadDiskFile(dir.file(std::string("b/") + loose)))
        << loose;
}

class SampleContentFiles : public ::testing::Test {
 protected:
  SampleContentFiles() {
    platform::set_manual_output(true);
    folder = env.root() + "/game";
    EXPECT_EQ(Generate(folder), 0);
    platform::fs::set_current_directory(folder);
    halvo::mobrin::detail::reset_paths_for_tests();
    for (const char* package : kPackages)
      EXPECT_TRUE(pak.AddPakFile(std::string("packages/") + package + ".pak")) << package;
    app = std::make_unique<Kovra::KovraAppBase>();
    sounds = new Kovra::DSoundManager(&window, false);
    sounds->SetCacheFolder(env.root() + "/cached");
    app->soundManager = sounds;
  }
  ~SampleContentFiles() override {
    halvo::mobrin::detail::release_all_sounds_for_tests();
    app.reset();
    halvo::mobrin::detail::reset_paths_for_tests();
  }

  app_test::AppEnvironment env;
  platform::FakeWindow window{platform::WindowConfig{}};
  std::string folder;
  PakInterface pak;
  pak_test::Published published{&pak};
  std::unique_ptr<Kovra::KovraAppBase> app;
  Kovra::DSoundManager* sounds = nullptr;
};

void CheckPng(const std::string& path) {
  const std::unique_ptr<ImageLib::Image> image = ImageLib::GetImage(path, false);
  ASSERT_NE(image, nullptr);
  EXPECT_GT(image->width, 0);
  EXPECT_GT(image->height, 0);
}

void CheckFont(const std::string& path) {
  ImageFileHost host;
  Kovra::ImageFont font(&host, path);
  ASSERT_TRUE(font.fontData->loaded) << ::testing::PrintToString(host.boxes);
  EXPECT_TRUE(host.boxes.empty()) << ::testing::PrintToString(host.boxes);
  ASSERT_EQ(font.fontData->layers.size(), 1u);
  Kovra::FontLayer& layer = font.fontData->layers.front();
  const Kovra::MemoryImage* sheet = layer.image.GetMemoryImage();
  ASSERT_NE(sheet, nullptr);
  const int sheet_w = sheet->GetWidth();
  const int sheet_h = sheet->GetHeight();
  for (const wchar_t c : Alphabet()) {
    SCOPED_TRACE(static_cast<int>(c));
    const Kovra::CharData* record = layer.FindChar(c);
    ASSERT_NE(record, nullptr);
    EXPECT_GT(record->width, 0);
    const Kovra::Rect& r = record->imageRect;
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= sheet_w &&
                r.y + r.height <= sheet_h);
  }
  EXPECT_GT(font.StringWidth(L"Mistlock \x0416\x044F"), 0);
}

void CheckA3d(const std::string& path) {
  const std::string bytes = ReadPakFile(path);
  std::stringbuf in_buffer(bytes, std::ios_base::in);
  halvo::io::IStream in(&in_buffer);
  in.set_exceptions(13);
  std::shared_ptr<halvo::mobrin::a3d::Animation> animation;
  try {
    animation = halvo::mobrin::a3d::read_a3d(in);
  } catch (const halvo::Exception& failure) {
    FAIL() << failure.what();
  }
  ASSERT_NE(animation, nullptr);
  std::stringbuf out_buffer(std::ios_base::out);
  {
    halvo::io::OStream out(&out_buffer);
    halvo::mobrin::a3d::write_a3d(out, *animation);
  }
  EXPECT_TRUE(out_buffer.str() == bytes) << "written back differs";
  EXPECT_GT(animation->duration(), 0.0f);
  // Its textures lie beside it.
  for (const halvo::mobrin::a3d::MeshObject& object : animation->mesh_objects) {
    std::vector<std::string> names = object.material.texture_names;
    if (names.empty()) names.push_back(object.material.texture_name);
    for (const std::string& name : names)
      EXPECT_NE(ImageLib::GetImage(Folder(path) + "/" + name, false), nullptr) << name;
  }
  const auto loaded = halvo::mobrin::a3d::load_a3d_animation(path, 0);
  ASSERT_NE(loaded, nullptr);
  for (const halvo::mobrin::a3d::MeshObject& object : loaded->mesh_objects)
    EXPECT_NE(object.material.current_texture, nullptr);
}

TEST_F(SampleContentFiles, EveryFileReadsThroughItsReader) {
  std::vector<std::string> files;
  for (const char* package : kPackages) ListTree(package, files);
  ASSERT_FALSE(files.empty());
  std::set<std::string> kinds;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(pak.ExistsInPak(path));
    const std::string extension = Extension(path);
    kinds.insert(extension);
    if (extension == "png") {
      CheckPng(path);
    } else if (extension == "txt") {
      ASSERT_EQ(Folder(path), "data/fonts");
      CheckFont(path);
    } else if (extension == "wav") {
      const std::string name = path.substr(0, path.size() - 4);
      EXPECT_GE(halvo::mobrin::load_sound(name, false), 0);
    } else if (extension == "a3d") {
      // Only in a folder of its own: a folder with one is walked for
      // animations alone.
      EXPECT_NE(Folder(path).find('/'), std::string::npos);
      CheckA3d(path);
    } else if (extension == "xml") {
      halvo::mobrin::xml::Document document;
      EXPECT_TRUE(document.load(path));
      const std::string text = ReadPakFile(path);
      EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                              [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    } else {
      ADD_FAILURE() << "a file no reader takes";
    }
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"a3d", "png", "txt", "wav", "xml"}));
}

TEST_F(SampleContentFiles, NamesAreLowerCaseShortAndUniqueIgnoringCase) {
  std::set<std::string> seen;
  size_t count = 0;
  for (const char* package : kPackages) {
    for (const std::string& name : StoredNames(std::string("packages/") + package + ".pak")) {
      SCOPED_TRACE(name);
      ++count;
      EXPECT_EQ(name.rfind(std::string(package) + "\\", 0), 0u);
      EXPECT_EQ(name, Lower(name));
      EXPECT_LE(name.size(), 255u);
      EXPECT_TRUE(seen.insert(Lower(name)).second);
    }
  }
  EXPECT_GT(count, 10u);
}

TEST_F(SampleContentFiles, StartUpFilesHoldWhatStartUpReads) {
  // The loose files of the working folder.
  CheckPng("icon.png");
  halvo::mobrin::xml::Document language;
  ASSERT_TRUE(language.load("language_id.xml"));
  const auto node = language.find_node("root/language");
  ASSERT_TRUE(node);
  ASSERT_NE(node->find_attribute("lang"), nullptr);
  EXPECT_EQ(node->find_attribute("lang")->value(), L"en");

  // Both manifests, as the skin reads them, and the texts.
  Kovra::ResourceManager resources(app.get());
  halvo::mobrin::set_skin_resources_file("xml/resources.xml");
  halvo::mobrin::Skin skin(&resources, "", "en", "xml_en/en.xml");
  EXPECT_FALSE(resources.HadError()) << resources.GetErrorText();
  EXPECT_TRUE(resources.LoadResources("Common")) << resources.GetErrorText();
  EXPECT_NE(skin.find_font("arial12"), nullptr);
  EXPECT_NE(skin.find_image("menu_background"), nullptr);
  EXPECT_EQ(skin.text("root/app/@title"), L"Mistlock Manor");
  EXPECT_EQ(skin.text("root/app/@version"), L"1.000");

  // The layouts.
  halvo::mobrin::MobrinPropertyManager common;
  common.load("xml/properties.xml");
  for (const char* set : {"root/common/default_dialog", "root/common/default_dialog/border",
                          "root/common/default_dialog/padding"})
    EXPECT_NE(common.find_properties(set), nullptr) << set;
  halvo::mobrin::MobrinPropertyManager lang;
  lang.load("xml_en/properties_en.xml");
  for (const char* set : {"root/gui/button_styles/menu", "root/gui/button_styles/select_player",
                          "root/gui/button_styles/logoff"})
    EXPECT_NE(lang.find_properties(set), nullptr) << set;

  // The app identity and the default scores.
  halvo::mobrin::xml::Document app_xml;
  ASSERT_TRUE(app_xml.load("xml/app.xml"));
  const auto app_node = app_xml.find_node("root/app");
  ASSERT_TRUE(app_node);
  for (const char* name : {"product", "version", "publisher"})
    EXPECT_NE(app_node->find_attribute(name), nullptr) << name;
  halvo::mobrin::xml::Document scores;
  ASSERT_TRUE(scores.load("xml_en/default_scores_en.xml"));
  const auto list = scores.find_node("root/scores/orlen_vale");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->children.size(), 3u);
}

// The program itself on the generated content, under SDL's dummy drivers:
// it comes up (logos, then the intro and the menu behind them), runs a
// while, and ends with status 0 when asked to close, with no message box.
TEST(SampleContentRun, TheProgramStartsOnItAndClosesWithStatusZero) {
  test_support::TempDir dir;
  ASSERT_EQ(Generate(dir.file("game")), 0);
  const std::string program = test_support::CopyProgram(dir, ORLEN_VALE_PROGRAM, "bin");
  test_support::ChildProcess game(
      "/bin/sh", {"-c", "cd \"$0\" && exec \"$1\" 2>&1", dir.file("game"), program},
      test_support::HeadlessEnvironment(dir));
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForOutput("ready\n")) << game.Output();
  // Long enough for the resources, the logos and the intro to load.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_TRUE(game.Signal(SIGTERM));
  const test_support::ChildProcess::Outcome run = game.WaitAtMost(std::chrono::seconds(60));
  const std::string output = game.Output();
  ASSERT_FALSE(run.timedOut) << output;
  ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << output;
  EXPECT_EQ(run.exitCode, 0) << output;
  EXPECT_EQ(output.find("[message box]"), std::string::npos) << output;
  // The product folder is named by our app.xml.
  EXPECT_TRUE(
      std::filesystem::is_directory(dir.file("data/Halvo77/Mistlock Manor/Quillfern Games")));
}

}  // namespace
