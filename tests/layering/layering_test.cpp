// Which code may include which: the layers of the system, the services inside
// the framework, and the platform headers that only the platform layer sees.
// The allowed directions are written here and nowhere else; the test reads
// every #include of the source tree and names each one that breaks them.
#include <gtest/gtest.h>

#include "support/TempDir.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---- The rules -------------------------------------------------------------------

// Layers, lowest first. Each may include its own headers and those of the
// layers it lists.
const std::map<std::string, std::set<std::string>> kLayerMayInclude = {
    {"platform", {}},
    {"core", {"platform"}},
    {"framework", {"core", "platform"}},
    {"engine", {"framework", "core", "platform"}},
    {"game_base", {"engine", "framework", "core", "platform"}},
    {"game", {"game_base", "engine", "framework", "core", "platform"}},
    // Command-line tools, benchmarks and fuzz targets stand beside the
    // program and may use any layer of it.
    {"tools", {"game", "game_base", "engine", "framework", "core", "platform"}},
    {"bench", {"game", "game_base", "engine", "framework", "core", "platform"}},
    {"fuzz", {"game", "game_base", "engine", "framework", "core", "platform"}},
};

// Services inside the framework, each a folder. A service may include its
// own folder and the folders it lists; a folder missing here fails the test,
// so every new service is given its place when it is added.
const std::map<std::string, std::set<std::string>> kServiceMayInclude = {
    {"base", {}},
    {"pak", {"base"}},
    {"xml", {"base", "pak"}},
    {"demo", {"base", "pak"}},
    // The rasteriser is a leaf: it draws into memory it is handed.
    {"swtri", {}},
    // Images and drawing; they reach the program through their own host
    // interface, never through the application.
    {"graphics", {"base", "swtri"}},
    {"imagelib", {"base", "pak", "graphics"}},
    {"device3d", {"base", "swtri", "graphics"}},
    // The display reads the application's settings (size, depth, page flip,
    // vertical sync) when it starts.
    {"display", {"base", "swtri", "graphics", "device3d", "app"}},
    {"fonts", {"base", "pak", "xml", "graphics", "imagelib"}},
    {"sound", {"base", "pak"}},
    {"resources",
     {"base", "pak", "xml", "graphics", "imagelib", "device3d", "display", "fonts", "sound"}},
    {"widgets",
     {"base", "pak", "xml", "graphics", "imagelib", "display", "fonts", "sound", "resources",
      "app"}},
    {"app",
     {"base", "pak", "xml", "demo", "swtri", "graphics", "imagelib", "device3d", "display", "fonts",
      "sound", "resources", "widgets"}},
};

// SDL and the Windows platform exist only below the platform layer. The
// platform's own tests drive SDL, and the benchmarks measure against SDL's
// software renderer as a public library.
const std::vector<std::string> kMayIncludeSdl = {"platform/", "tests/platform/", "bench/"};

// ---- Classification ------------------------------------------------------------

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Where each layer's code lives: a folder of the tree, whether its
// subfolders belong to it too, and the layer. The tests mirror the tree
// below tests/ and take the layer of what they mirror. A source file in a
// folder missing here fails the test, so every new folder is given its
// layer when it is added.
struct Folder {
  const char* path;
  bool withSubfolders;
  const char* layer;
};

const Folder kFolders[] = {
    {"platform", true, "platform"},
    {"core/halvo", false, "core"},
    {"core/halvo/io", true, "core"},
    {"core/halvo/math", true, "core"},
    {"framework", true, "framework"},
    {"engine/halvo/g", true, "engine"},
    {"engine/halvo/properties", true, "engine"},
    {"engine/halvo/screens", true, "engine"},
    {"engine/halvo/mobrin", true, "engine"},
    {"engine/halvo/prop_wnd", true, "engine"},
    {"game_base/halvo/mobrin_game", true, "game_base"},
    {"game/halvo/orlen_vale", true, "game"},
    {"tools", true, "tools"},
    {"bench", true, "bench"},
    {"fuzz", true, "fuzz"},
    {"tests/platform", true, "platform"},
    {"tests/core", false, "core"},
    {"tests/core/io", true, "core"},
    {"tests/core/math", true, "core"},
    {"tests/framework", true, "framework"},
    {"tests/engine/g", true, "engine"},
    {"tests/engine/properties", true, "engine"},
    {"tests/engine/screens", true, "engine"},
    {"tests/engine/mobrin", true, "engine"},
    {"tests/engine/prop_wnd", true, "engine"},
    {"tests/game_base/mobrin_game", true, "game_base"},
    {"tests/game/orlen_vale", true, "game"},
    {"tests/tools", true, "tools"},
    // The generated content is checked with every layer's readers, as a tool.
    {"tests/content", true, "tools"},
    // What several suites share, and the layering test itself, see no layer
    // of the product.
    {"tests/support", true, "platform"},
    {"tests/layering", true, "platform"},
};

// The folders whose headers quoted includes are found in, as the targets'
// include paths give them: each layer folder is its own include root, the
// platform and the framework are named from the root, and test helpers from
// tests/.
const char* const kIncludeRoots[] = {"core/", "engine/", "game_base/", "game/", "", "tests/"};

// The layer of a file by its path relative to the repository root, or empty
// when it lies in no folder of the table.
std::string LayerOf(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().generic_string();
  for (const Folder& f : kFolders) {
    const std::string root = f.path;
    if (folder == root || (f.withSubfolders && StartsWith(folder, root + "/"))) return f.layer;
  }
  return "";
}

// The framework service of a product file ("framework/<service>/..."), or
// empty for anything else.
std::string ServiceOf(const std::string& path) {
  if (!StartsWith(path, "framework/")) return "";
  const std::string rest = path.substr(10);
  const size_t slash = rest.find('/');
  return slash == std::string::npos ? "" : rest.substr(0, slash);
}

std::string FileName(const std::string& header) {
  const size_t slash = header.find_last_of('/');
  return slash == std::string::npos ? header : header.substr(slash + 1);
}

// SDL.h, SDL_render.h, SDL2/SDL.h and the like.
bool IsSdlHeader(const std::string& header) {
  const std::string name = FileName(header);
  return (header == name || header == "SDL2/" + name) && StartsWith(name, "SDL") &&
         (name == "SDL.h" || StartsWith(name, "SDL_")) && name.size() > 2 &&
         name.compare(name.size() - 2, 2, ".h") == 0;
}

bool IsWindowsHeader(const std::string& header) {
  static const std::set<std::string> windows = {
      "windows.h", "windowsx.h", "winbase.h",  "winuser.h",  "wingdi.h",   "winreg.h",
      "winnt.h",   "winerror.h", "winsock.h",  "winsock2.h", "ws2tcpip.h", "mmsystem.h",
      "mmreg.h",   "dsound.h",   "ddraw.h",    "d3dtypes.h", "dinput.h",   "objbase.h",
      "ole2.h",    "shlobj.h",   "shellapi.h", "commctrl.h", "commdlg.h",  "tchar.h",
      "dbghelp.h", "mapi.h",     "tlhelp32.h", "psapi.h",    "io.h",       "direct.h",
      "conio.h",   "process.h",  "atlbase.h"};
  std::string name = FileName(header);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (windows.count(name)) return true;
  // d3d8.h, d3dx9.h, dxerr8.h and their kin: a prefix, digits, ".h".
  for (const std::string prefix : {"d3dx", "d3d", "dxerr"}) {
    if (!StartsWith(name, prefix) || name.size() < prefix.size() + 3) continue;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 2);
    if (name.compare(name.size() - 2, 2, ".h") == 0 &&
        std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
      return true;
  }
  return false;
}

struct Include {
  std::string header;  // as written between the quotes or brackets
  bool angled = false;
};

// The include a line holds, if it is one: optional blanks, "#", optional
// blanks, "include", optional blanks, then "name" or <name>.
std::optional<Include> IncludeOnLine(const std::string& line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return std::nullopt;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return std::nullopt;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return std::nullopt;
  const char close = line[i] == '"' ? '"' : '>';
  const size_t end = line.find(close, i + 1);
  if (end == std::string::npos || end == i + 1) return std::nullopt;
  return Include{line.substr(i + 1, end - i - 1), close == '>'};
}

// What a file includes. Line comments are skipped; the project writes no
// #include inside block comments.
std::vector<Include> IncludesOf(const std::string& text) {
  std::vector<Include> result;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (auto include = IncludeOnLine(text.substr(start, end - start))) result.push_back(*include);
    start = end + 1;
  }
  return result;
}

// Where a quoted include is found, as the build's include paths find it:
// beside the including file, then from the include roots in their order.
// Nullopt for a header that is not the project's own.
using Exists = bool (*)(const fs::path& root, const std::string& relative);

bool FileExists(const fs::path& root, const std::string& relative) {
  return fs::is_regular_file(root / relative);
}

std::optional<std::string> Resolve(const fs::path& root, const std::string& from,
                                   const std::string& header, Exists exists) {
  const std::string folder = fs::path(from).parent_path().generic_string();
  const std::string beside = fs::path(folder + "/" + header).lexically_normal().generic_string();
  if (exists(root, beside)) return beside;
  for (const char* includeRoot : kIncludeRoots)
    if (exists(root, includeRoot + header)) return includeRoot + header;
  return std::nullopt;
}

// The rule a file breaks by including a header, or empty when it keeps them all.
std::string Violation(const std::string& from, const Include& include,
                      const std::optional<std::string>& resolved) {
  const bool sdlAllowed = std::any_of(kMayIncludeSdl.begin(), kMayIncludeSdl.end(),
                                      [&](const std::string& p) { return StartsWith(from, p); });
  if (IsSdlHeader(include.header) && !sdlAllowed)
    return "SDL is included outside the platform layer";
  if (IsWindowsHeader(include.header) && !StartsWith(from, "platform/"))
    return "a Windows header is included; the platform layer stands in for it";
  if (include.angled || !resolved) return "";

  const std::string& target = *resolved;
  // Benchmarks and fuzz targets may share the tests' generators and checks;
  // the product never does.
  const bool besideTheProduct =
      StartsWith(from, "tests/") || StartsWith(from, "bench/") || StartsWith(from, "fuzz/");
  if (StartsWith(target, "tests/") && !besideTheProduct)
    return "product code includes a test header";

  const std::string fromLayer = LayerOf(from);
  const std::string toLayer = LayerOf(target);
  if (fromLayer.empty() || toLayer.empty()) return "";
  if (fromLayer != toLayer) {
    const auto rule = kLayerMayInclude.find(fromLayer);
    if (rule == kLayerMayInclude.end()) return "layer '" + fromLayer + "' has no rule";
    if (!rule->second.count(toLayer))
      return "layer '" + fromLayer + "' includes layer '" + toLayer + "' above it";
    return "";
  }

  const std::string fromService = ServiceOf(from);
  const std::string toService = ServiceOf(target);
  if (fromService.empty() || toService.empty() || fromService == toService) return "";
  const auto rule = kServiceMayInclude.find(fromService);
  if (rule == kServiceMayInclude.end())
    return "framework service '" + fromService + "' has no place in the service table";
  if (!rule->second.count(toService))
    return "framework service '" + fromService + "' includes '" + toService + "'";
  return "";
}

bool IsSource(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".inl";
}

// ---- The tree ------------------------------------------------------------------------

// What a walk over a tree found: the includes that break a rule, the source
// files in folders of no layer, and the framework services seen.
struct TreeReport {
  std::vector<std::string> broken;
  std::vector<std::string> unplaced;
  std::set<std::string> services;
  int files = 0;
};

TreeReport CheckTree(const fs::path& root) {
  TreeReport report;
  for (const auto& top : fs::directory_iterator(root)) {
    const std::string topName = top.path().filename().string();
    // Hidden folders and build trees (any folder CMake configured) hold no
    // code of the tree.
    if (!top.is_directory() || topName.empty() || topName[0] == '.' ||
        fs::exists(top.path() / "CMakeCache.txt"))
      continue;
    for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
      if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
      const std::string from = entry.path().lexically_relative(root).generic_string();
      if (LayerOf(from).empty()) {
        report.unplaced.push_back(from);
        continue;
      }
      if (!ServiceOf(from).empty()) report.services.insert(ServiceOf(from));
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      ++report.files;
      for (const Include& include : IncludesOf(text)) {
        const auto resolved = Resolve(root, from, include.header, FileExists);
        const std::string why = Violation(from, include, resolved);
        if (!why.empty())
          report.broken.push_back(from + " includes \"" + include.header + "\": " + why);
      }
    }
  }
  return report;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

TEST(Layering, EveryIncludeOfTheTreeKeepsTheRules) {
  const fs::path root = LAYERING_SOURCE_DIR;
  ASSERT_TRUE(fs::is_directory(root / "framework")) << root;
  const TreeReport report = CheckTree(root);
  EXPECT_GT(report.files, 100);
  for (const std::string& service : report.services)
    EXPECT_TRUE(kServiceMayInclude.count(service))
        << "framework/" << service << "/ has no place in the service table";
  EXPECT_TRUE(report.broken.empty()) << report.broken.size()
                                     << " includes break the layering:\n"
                                     << Lines(report.broken);
  EXPECT_TRUE(report.unplaced.empty())
      << report.unplaced.size() << " source files lie in folders the layer table does not name:\n"
      << Lines(report.unplaced);
}

// A small tree of its own with an upward include and a file outside every
// layer folder planted in it: the walk names both, and nothing else.
TEST(Layering, PlantedUpwardIncludeAndStrayFileAreFound) {
  test_support::TempDir dir;
  const fs::path root = dir.path();
  const auto plant = [&](const std::string& relative, const std::string& text) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << text;
  };
  plant("core/halvo/Log.h", "#pragma once\n");
  plant("core/halvo/Log.cpp", "#include \"halvo/Log.h\"\n#include \"halvo/mobrin/Config.h\"\n");
  plant("engine/halvo/mobrin/Config.h", "#include \"halvo/Log.h\"\n");
  plant("src/halvo/Old.cpp", "#include \"halvo/Log.h\"\n");
  plant("game/halvo/Loose.cpp", "");
  plant("build/CMakeCache.txt", "");
  plant("build/CMakeFiles/CompilerId.cpp", "");
  const TreeReport report = CheckTree(root);
  EXPECT_EQ(report.files, 3);
  ASSERT_EQ(report.broken.size(), 1u) << Lines(report.broken);
  EXPECT_EQ(report.broken[0],
            "core/halvo/Log.cpp includes \"halvo/mobrin/Config.h\": layer 'core' includes layer "
            "'engine' above it");
  std::vector<std::string> unplaced = report.unplaced;
  std::sort(unplaced.begin(), unplaced.end());
  EXPECT_EQ(unplaced, (std::vector<std::string>{"game/halvo/Loose.cpp", "src/halvo/Old.cpp"}));
}

// ---- The rules on their own --------------------------------------------------------------

// The headers the cases name, where the tree keeps them: test helpers under
// tests/, the maker's headers under their layer folders, the rest from the
// root.
bool KnownHeader(const fs::path&, const std::string& relative) {
  static const std::set<std::string> known = {
      "platform/fs.h",
      "core/halvo/Log.h",
      "engine/halvo/properties/PropertyValueUpdater.h",
      "engine/halvo/mobrin/PakIFStream.h",
      "game_base/halvo/mobrin_game/logic/ObjectQueries.h",
      "game/halvo/orlen_vale/SaveRecords.h",
      "tests/core/log_test_support.h",
      "tests/support/ExpatCp1251.h",
      "framework/base/Color.h",
      "framework/base/Rect.h",
      "framework/base/Utils.h",
      "framework/pak/PakInterface.h",
      "framework/swtri/SWTri.h",
      "framework/graphics/MemoryImage.h",
      "framework/display/DDInterface.h",
      "framework/device3d/D3DInterface.h",
      "framework/app/KovraAppBase.h",
  };
  return known.count(relative) != 0;
}

struct Case {
  const char* from;
  const char* header;
  bool angled;
  bool allowed;
};

TEST(Layering, RulesTellUpwardIncludesFromDownwardOnes) {
  const Case cases[] = {
      // Layers.
      {"core/halvo/Log.cpp", "platform/fs.h", false, true},
      {"core/halvo/Log.cpp", "framework/base/Color.h", false, false},
      {"core/halvo/math/Vector2.h", "halvo/properties/PropertyValueUpdater.h", false, false},
      {"engine/halvo/properties/PropertyValueUpdater.h", "framework/base/Color.h", false, true},
      {"framework/pak/PakFile.cpp", "halvo/mobrin/PakIFStream.h", false, false},
      {"engine/halvo/mobrin/PakIFStream.cpp", "framework/pak/PakInterface.h", false, true},
      {"engine/halvo/mobrin/PakIFStream.cpp", "halvo/mobrin_game/logic/ObjectQueries.h", false, false},
      {"game_base/halvo/mobrin_game/logic/ObjectQueries.h", "halvo/orlen_vale/SaveRecords.h", false,
       false},
      {"game/halvo/orlen_vale/main.cpp", "framework/app/KovraAppBase.h", false, true},
      {"platform/fs.cpp", "halvo/Log.h", false, false},
      // Tests take the layer of the tree they mirror.
      {"tests/core/log_test.cpp", "core/log_test_support.h", false, true},
      {"tests/core/stream_test.cpp", "framework/base/Color.h", false, false},
      {"tests/framework/graphics/image_test.cpp", "framework/app/KovraAppBase.h", false, true},
      {"tests/platform/fs_test.cpp", "framework/base/Utils.h", false, false},
      {"framework/base/Utils.cpp", "core/log_test_support.h", false, false},
      {"bench/bench_xml_tree.cpp", "tests/support/ExpatCp1251.h", false, true},
      {"engine/halvo/mobrin/xml/Xml.cpp", "tests/support/ExpatCp1251.h", false, false},
      // Services inside the framework.
      {"framework/graphics/Image.cpp", "framework/app/KovraAppBase.h", false, false},
      {"framework/graphics/MemoryImage.cpp", "framework/display/DDInterface.h", false, false},
      {"framework/swtri/SWTriTable.cpp", "framework/graphics/MemoryImage.h", false, false},
      {"framework/graphics/SoftwareTriangles.cpp", "framework/swtri/SWTri.h", false, true},
      {"framework/display/DDImage.cpp", "framework/graphics/MemoryImage.h", false, true},
      {"framework/app/KovraAppBase.cpp", "framework/display/DDInterface.h", false, true},
      {"framework/newservice/Thing.cpp", "framework/base/Rect.h", false, false},
      // Platform headers.
      {"platform/sdl/sdl_window.cpp", "SDL.h", true, true},
      {"framework/display/DDInterface.cpp", "SDL.h", true, false},
      {"framework/display/DDInterface.cpp", "SDL2/SDL_render.h", true, false},
      {"tests/platform/present_test.cpp", "SDL.h", true, true},
      {"tests/framework/display/dispatch_test.cpp", "SDL.h", true, false},
      {"bench/bench_raster.cpp", "SDL.h", true, true},
      {"framework/device3d/D3DInterface.cpp", "d3d8.h", true, false},
      {"framework/device3d/D3DInterface.cpp", "d3dx8.h", true, false},
      {"framework/display/DDImage.cpp", "framework/device3d/D3DInterface.h", false, true},
      {"core/halvo/Log.cpp", "Windows.h", true, false},
      {"framework/sound/SoundManager.cpp", "dsound.h", true, false},
      {"framework/graphics/Image.cpp", "cstdint", true, true},
  };
  for (const Case& c : cases) {
    const auto resolved = Resolve("/nowhere", c.from, c.header, KnownHeader);
    const std::string why = Violation(c.from, Include{c.header, c.angled}, resolved);
    EXPECT_EQ(why.empty(), c.allowed) << c.from << " -> " << c.header << ": " << why;
  }
}

TEST(Layering, FilesTakeTheLayerOfTheirFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"platform/sdl/sdl_window.cpp", "platform"},
      {"core/halvo/Log.cpp", "core"},
      {"core/halvo/io/FileBuf.h", "core"},
      {"core/halvo/mobrin/Config.h", ""},
      {"core/Log.cpp", ""},
      {"framework/base/Utils.cpp", "framework"},
      {"engine/halvo/mobrin/a3d/Loader.cpp", "engine"},
      {"engine/halvo/prop_wnd/PropertyWndInterface.h", "engine"},
      {"engine/halvo/Log.cpp", ""},
      {"engine/halvo/mobrin_game/Game.cpp", ""},
      {"game_base/halvo/mobrin_game/logic/ObjectQueries.h", "game_base"},
      {"game/halvo/orlen_vale/main.cpp", "game"},
      {"game/main.cpp", ""},
      {"src/halvo/Log.cpp", ""},
      {"content/make_game.cpp", ""},
      {"tests/core/log_test.cpp", "core"},
      {"tests/core/math/math_test.cpp", "core"},
      {"tests/core/mobrin/config_test.cpp", ""},
      {"tests/engine/mobrin/app/app_test.cpp", "engine"},
      {"tests/game_base/mobrin_game/logic/queries_test.cpp", "game_base"},
      {"tests/game/orlen_vale/records_test.cpp", "game"},
      {"tests/halvo/log_test.cpp", ""},
      {"tests/support/TempDir.h", "platform"},
      {"tests/framework/pak/pak_test.cpp", "framework"},
      {"tests/tools/pak/pak_tool_test.cpp", "tools"},
      {"tests/stray_test.cpp", ""},
  };
  for (const auto& [path, layer] : cases) EXPECT_EQ(LayerOf(path), layer) << path;
}

TEST(Layering, IncludeLinesAreFoundAsWritten) {
  const auto found = IncludesOf(
      "#include <vector>\n"
      "  #  include \"framework/base/Rect.h\"  // why\n"
      "// #include \"not/this.h\" is a comment\n"
      "int x; #include \"nor/this.h\"\n"
      "#include\"platform/fs.h\"\r\n");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].header, "vector");
  EXPECT_TRUE(found[0].angled);
  EXPECT_EQ(found[1].header, "framework/base/Rect.h");
  EXPECT_FALSE(found[1].angled);
  EXPECT_EQ(found[2].header, "platform/fs.h");
}

}  // namespace
