// High-score files from arbitrary bytes, loaded into the session's table as
// the main menu finds it and drawn on the board, with the new row and an
// out-of-board record taken from the input, over a real catalogue font and
// a 1024 x 768 canvas.
//
// Checked: never a crash, hang or sanitizer report; every time the board
// shows (the rows' and the out-of-board record's, whatever float the input
// holds) reads "<hours>:<mm>:<ss>" with minutes and seconds below 60.
//
// Input: the whole input is the table file; its first four bytes are also
// the out-of-board time (a float, little-endian; any bits, NaN included) and
// its size modulo 12, less one, the highlighted row.
//
// The seeds are written by high_scores_screen_fuzz_seeds_test.cpp; run
//   HALVO_WRITE_FUZZ_SEEDS=1 orlen_vale_menus_test --gtest_filter='HighScoreBoardFuzzSeeds.*'
// to rewrite them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/ImageLib.h"
#include "fuzz_support.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/ResourceManager.h"
#include "halvo/mobrin/properties/MobrinPropertyHolder.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/mobrin_game/resources/GameResources.h"
#include "halvo/orlen_vale/app/OrlenValeApp.h"
#include "halvo/orlen_vale/app/OrlenValeScreenSystem.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/high_scores/HighScoresScreen.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "platform/fs.h"
#include "platform/window.h"

namespace {

namespace fs = std::filesystem;
using halvo::orlen_vale::HighScores;
using halvo::orlen_vale::HighScoresScreen;

constexpr const char* kTarget = "fuzz_high_score_board";

void Check(bool condition, const char* what) { fuzz_support::Check(condition, kTarget, what); }

void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  fuzz_support::WriteFile(kTarget, path, bytes.data(), bytes.size());
}

// A headless application in the scratch folder with its layout managers,
// skins, a catalogue holding the board's font, and the game's screen system;
// made and used with the scratch folder current.
struct World {
  World() : root(fuzz_support::ScratchFolder(kTarget)) {
    for (const char* name : {"config", "data", "run", "bin"}) fs::create_directories(root + name);
    setenv("XDG_CONFIG_HOME", (root + "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "run").c_str(), 1);
    platform::fs::set_module_path_for_tests(root + "bin/program");
    platform::set_backend(platform::Backend::Headless);
    halvo::mobrin::detail::reset_paths_for_tests();
    halvo::mobrin::set_skin_language("en");
    registry = std::make_unique<halvo::mobrin::PropertyManagerRegistry>();
    registry->disable_saving();
    halvo::mobrin::set_property_manager_registry(registry.get());
    registry->add_manager(halvo::mobrin::common_property_manager_id, root + "xml/properties.xml");
    registry->add_manager(halvo::mobrin::lang_property_manager_id,
                          root + "xml_en/properties_en.xml");
    app = std::make_unique<halvo::orlen_vale::OrlenValeApp>();
    manager = std::make_unique<halvo::mobrin::ResourceManager>(app.get());
    halvo::mobrin::set_property_manager_registry(registry.get());
    halvo::mobrin::set_resource_delay_load(true);
    halvo::mobrin::set_screen_dimensions(1024, 768);
    Write(root + "texts.xml",
          "<root><high_scores time=\"%hour%:%min%:%sec%\" out_of_board=\"AB\"/></root>");
    Write(root + "values.xml", "<root/>");
    Write(root + "common.xml", "<root/>");
    halvo::mobrin::set_skin_texts_file("texts.xml");
    halvo::mobrin::set_skin_values_file("values.xml");
    halvo::mobrin::set_common_skin_values_file("common.xml");
    halvo::mobrin::create_skin(manager.get());
    halvo::mobrin::create_common_skin(manager.get());
    app->width = 1024;
    app->height = 768;
    halvo::mobrin::set_path_postfix("Halvo77/HighScoreBoard/pellbrook");
    halvo::orlen_vale::reset_path_caches_for_tests();

    // Two glyphs over a white atlas, and the board naming that font.
    std::vector<uint32_t> white(20 * 12, 0xFFFFFFFFu);
    fs::create_directories(root + "data/fonts");
    Check(ImageLib::WritePNGImage(root + "data/fonts/_board.png",
                                  *ImageLib::Image::Borrow(white.data(), 20, 12)),
          "cannot write the font image");
    Write(root + "data/fonts/board.txt",
          "SetDefaultPointSize 12;\nCreateLayer Main;\nLayerSetImage Main '_board.png';\n"
          "LayerSetPointSize Main 12;\nLayerSetAscent Main 12;\n"
          "LayerSetImageMap Main ('A' 'B') ((0 0 10 12) (10 0 10 12));\n"
          "LayerSetCharWidths Main ('A' 'B') (10 10);\n");
    resources = std::make_shared<halvo::mobrin_game::GameResources>("data", "data_en", "fonts",
                                                                    "gui", "sounds");
    resources->scan();
    resources->load_all();
    halvo::mobrin::MobrinPropertyHolder board("root/gui/high_scores",
                                              halvo::mobrin::lang_property_manager_id);
    board.get_string("font", "board");
    system = std::make_unique<halvo::orlen_vale::OrlenValeScreenSystem>(*app);
    system->init();
    system->session()->set_game_resources(resources);
    canvas = std::make_unique<Kovra::MemoryImage>();
    const std::vector<uint32_t> black(1024 * 768, 0xFF000000u);
    canvas->SetBits(black.data(), 1024, 768);
    graphics = std::make_unique<Kovra::Graphics>(canvas.get());
  }

  HighScores& table() {
    return static_cast<halvo::orlen_vale::OrlenValeGameSession&>(*system->session()).high_scores();
  }

  std::string root;
  std::unique_ptr<halvo::mobrin::PropertyManagerRegistry> registry;
  std::unique_ptr<halvo::orlen_vale::OrlenValeApp> app;
  std::unique_ptr<halvo::mobrin::ResourceManager> manager;
  std::shared_ptr<halvo::mobrin_game::GameResources> resources;
  std::unique_ptr<halvo::orlen_vale::OrlenValeScreenSystem> system;
  std::unique_ptr<Kovra::MemoryImage> canvas;
  std::unique_ptr<Kovra::Graphics> graphics;
};

// "<hours>:<mm>:<ss>", minutes and seconds below 60.
void CheckTime(const std::wstring& text) {
  const size_t first = text.find(L':');
  Check(first != std::wstring::npos && first > 0 && text.size() == first + 6 &&
            text[first + 3] == L':',
        "a time text not shaped hours:mm:ss");
  for (size_t i = 0; i < text.size(); ++i)
    if (i != first && i != first + 3)
      Check(text[i] >= L'0' && text[i] <= L'9', "a time text with a character not a digit");
  Check(text[first + 1] <= L'5' && text[first + 4] <= L'5', "minutes or seconds of 60 or more");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::SilenceLogs();
  const fuzz_support::InFolder here(kTarget, fuzz_support::ScratchFolder(kTarget));
  static World world;
  const std::string table_path = world.root + "profiles/orlen_vale.hs";
  Write(table_path, std::string(reinterpret_cast<const char*>(data), size));
  world.table().load(table_path, world.root + "no_defaults.xml");

  float out_time = 0;
  uint32_t bits = 0;
  for (size_t i = 0; i < 4 && i < size; ++i) bits |= static_cast<uint32_t>(data[i]) << (8 * i);
  std::memcpy(&out_time, &bits, sizeof out_time);

  HighScoresScreen screen(*world.system);
  Check(screen.font() != nullptr, "the board's font was not found");
  screen.set_result_row(static_cast<int>(size % 12) - 1);
  screen.set_out_of_board_result(
      std::make_shared<HighScores::Record>(HighScores::Record{L"AB", out_time}));
  screen.on_draw(*world.graphics);
  for (const HighScores::Record& record : world.table().records())
    CheckTime(screen.high_score_time_text(record.time));
  CheckTime(screen.high_score_time_text(out_time));
  return 0;
}
