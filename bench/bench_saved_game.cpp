// The player's saved game: a game of 3 visited scenes with 200 scene
// objects each, saved by the session (the object stream into memory, then
// the file replaced whole: written, synced, renamed, folder synced) and
// loaded back (the file read, the game and its scenes made through their
// factories, each scene's level registered and its resources table built),
// against fwrite + fsync and fread of the same bytes.
//
// The player folders live in a private temporary folder. Goal: within 2 x.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_common.h"
#include "halvo/AbstractFactory.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin_game/logic/BaseSceneObject.h"
#include "halvo/mobrin_game/users/User.h"
#include "halvo/orlen_vale/config/Paths.h"
#include "halvo/orlen_vale/game/OrlenValeGame.h"
#include "halvo/orlen_vale/scene/OrlenValeScene.h"
#include "halvo/orlen_vale/session/OrlenValeGameSession.h"
#include "platform/fs.h"

namespace {

namespace ov = halvo::orlen_vale;
namespace logic = halvo::mobrin_game::logic;

// Three scenes of 200 objects make 600 scene objects in each save and load. At least one scene is
// needed, since the constructor takes the current scene from the visited ones.
constexpr int kScenes = 3;
constexpr int kObjects = 200;

// The session over a private folder with one player and the game to save.
struct World {
  // The data folder variable, the current directory, the path postfix and the property registry
  // are all process-wide. They are set before the session is made, so that anything it takes from
  // them already points into the private folder.
  World() {
    // mkdtemp writes the real name over the six X's in place, so it needs a writable string, and
    // root is copied only afterwards.
    std::string made = platform::fs::private_temp_folder() + "bench_saved_game-XXXXXX";
    if (!mkdtemp(made.data())) std::abort();
    root = made;
    std::filesystem::create_directories(root + "/work");
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    std::filesystem::current_path(root + "/work");
    halvo::mobrin::set_path_postfix("Halvo77/BenchSaves/pellbrook");
    halvo::mobrin::set_property_manager_registry(&registry);
    session = std::make_unique<ov::OrlenValeGameSession>();
    user = session->user_manager().create_user(L"Ann");
    halvo::AbstractFactory* factory =
        halvo::find_factory("class halvo::orlen_vale::MaterialSceneObject");
    game = std::make_shared<ov::OrlenValeGame>();
    for (int s = 0; s < kScenes; ++s) {
      const std::string name = "scene" + std::to_string(s);
      auto scene = std::make_shared<ov::OrlenValeScene>(name);
      for (int i = 0; i < kObjects; ++i) {
        // The new object is taken as an io::Object first, then the dynamic_cast finds its
        // BaseSceneObject part. The shared_ptr owns it from there.
        scene->add_object(
            std::shared_ptr<logic::BaseSceneObject>(dynamic_cast<logic::BaseSceneObject*>(
                static_cast<halvo::io::Object*>(factory->create_obj()))));
      }
      game->visited()[name] = scene;
    }
    // The current scene is one of the visited scenes, shared with the map, not a fourth one.
    game->set_current_scene(game->visited().begin()->second);
    path = ov::OrlenValeGameSession::saved_game_path(user);
  }
  // The session goes first, while its registry and folders still exist; left to the member
  // destructors, it would outlive both the folder and the registry setting. The process then
  // leaves the folder before it is removed.
  ~World() {
    session.reset();
    halvo::mobrin::set_property_manager_registry(nullptr);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(root);
  }

  std::string root;
  // Declared before the session and the game, so it is destroyed after them.
  halvo::mobrin::PropertyManagerRegistry registry;
  std::unique_ptr<ov::OrlenValeGameSession> session;
  std::shared_ptr<logic::User> user;
  std::shared_ptr<ov::OrlenValeGame> game;
  std::string path;
};

// Built at the first call, which each benchmark makes before its timed loop, then shared by all
// four.
World& world() {
  static World w;
  return w;
}

// Gives an empty string when the file can't be opened. The last block is usually short: 150,000
// bytes arrive as 65,536, 65,536 and 18,928, then a read of 0 ends the loop.
std::string file_bytes(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

void BM_SessionSave(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    if (!w.session->save_game(w.game, w.user)) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(w.path)));
}

void BM_FwriteFsync(benchmark::State& state) {
  World& w = world();
  // Saves first, so that this benchmark has its bytes even when a filter runs it alone.
  w.session->save_game(w.game, w.user);
  const std::string bytes = file_bytes(w.path);
  const std::string copy = w.path + ".copy";
  for (auto _ : state) {
    FILE* f = std::fopen(copy.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // fsync only reaches what the kernel already holds, so the stdio buffer has to be flushed
    // before it.
    std::fflush(f);
    fsync(fileno(f));
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_SessionLoad(benchmark::State& state) {
  World& w = world();
  w.session->save_game(w.game, w.user);
  for (auto _ : state) {
    // The loaded game dies at the end of each pass, so its destruction is timed too.
    auto loaded = w.session->load_game(w.user);
    if (!loaded.game) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(loaded.game.get());
  }
}

void BM_Fread(benchmark::State& state) {
  World& w = world();
  w.session->save_game(w.game, w.user);
  for (auto _ : state) {
    std::string bytes = file_bytes(w.path);
    benchmark::DoNotOptimize(bytes.data());
  }
}

BENCHMARK(BM_SessionSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FwriteFsync)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SessionLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fread)->Unit(benchmark::kMicrosecond);

const bench_common::AddComparison kSave{
    {"BM_SessionSave", "BM_FwriteFsync",
     "Saving 3 scenes x 200 objects against fwrite + fsync of the same bytes", 2.0}};
const bench_common::AddComparison kLoad{
    {"BM_SessionLoad", "BM_Fread", "Loading 3 scenes x 200 objects against fread of the same bytes",
     2.0}};

}  // namespace

int main(int argc, char** argv) {
  bench_common::ComparisonReporter reporter;
  return bench_common::Main(argc, argv, reporter);
}
