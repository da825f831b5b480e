// Which code may include which: the layers of the system, the services inside
// the framework, and the platform headers that only the platform layer sees.
// The allowed directions are written here and nowhere else; the test reads
// every #include of the source tree and names each one that breaks them.
#include <gtest/gtest.h>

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

// The layer of a file, by its path relative to the repository root; tests
// belong to the layer of the tree they mirror. Empty for files outside
// every layer.
std::string LayerOf(const std::string& path) {
  std::string p = path;
  if (StartsWith(p, "tests/")) {
    p = p.substr(6);
    if (StartsWith(p, "support/")) return "platform";
    if (StartsWith(p, "halvo/")) p = "src/" + p;
  }
  if (StartsWith(p, "platform/")) return "platform";
  if (StartsWith(p, "framework/")) return "framework";
  if (StartsWith(p, "tools/")) return "tools";
  if (StartsWith(p, "bench/")) return "bench";
  if (StartsWith(p, "fuzz/")) return "fuzz";
  if (StartsWith(p, "src/halvo/")) {
    const std::string rest = p.substr(10);
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) return "core";
    const std::string folder = rest.substr(0, slash);
    if (folder == "io" || folder == "math") return "core";
    if (folder == "mobrin_game") return "game_base";
    if (folder == "orlen_vale") return "game";
    return "engine";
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
// beside the including file, then from src/, the repository root and tests/.
// Nullopt for a header that is not the project's own.
using Exists = bool (*)(const fs::path& root, const std::string& relative);

bool FileExists(const fs::path& root, const std::string& relative) {
  return fs::is_regular_file(root / relative);
}

std::optional<std::string> Resolve(const fs::path& root, const std::string& from,
                                   const std::string& header, Exists exists) {
  const std::string folder = fs::path(from).parent_path().generic_string();
  const std::vector<std::string> candidates = {
      fs::path(folder + "/" + header).lexically_normal().generic_string(), "src/" + header, header,
      "tests/" + header};
  for (const std::string& c : candidates)
    if (exists(root, c)) return c;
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

TEST(Layering, EveryIncludeOfTheTreeKeepsTheRules) {
  const fs::path root = LAYERING_SOURCE_DIR;
  ASSERT_TRUE(fs::is_directory(root / "framework")) << root;
  std::vector<std::string> broken;
  std::set<std::string> services;
  int files = 0;
  for (const char* top : {"platform", "src", "framework", "tools", "tests", "bench", "fuzz"}) {
    if (!fs::is_directory(root / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
      const std::string from = entry.path().lexically_relative(root).generic_string();
      if (!ServiceOf(from).empty()) services.insert(ServiceOf(from));
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      ++files;
      for (const Include& include : IncludesOf(text)) {
        const auto resolved = Resolve(root, from, include.header, FileExists);
        const std::string why = Violation(from, include, resolved);
        if (!why.empty()) broken.push_back(from + " includes \"" + include.header + "\": " + why);
      }
    }
  }
  EXPECT_GT(files, 100);
  for (const std::string& service : services)
    EXPECT_TRUE(kServiceMayInclude.count(service))
        << "framework/" << service << "/ has no place in the service table";
  std::string report;
  for (const std::string& line : broken) report += "  " + line + "\n";
  EXPECT_TRUE(broken.empty()) << broken.size() << " includes break the layering:\n" << report;
}

// ---- The rules on their own --------------------------------------------------------------

// The headers the cases name, where the tree keeps them: test helpers under
// tests/, the maker's headers under src/, the rest from the root.
bool KnownHeader(const fs::path&, const std::string& relative) {
  static const std::set<std::string> known = {
      "platform/fs.h",
      "src/halvo/Log.h",
      "src/halvo/properties/PropertyValueUpdater.h",
      "src/halvo/mobrin/PakIFStream.h",
      "src/halvo/mobrin_game/logic/ObjectQueries.h",
      "src/halvo/orlen_vale/SaveRecords.h",
      "tests/halvo/log_test_support.h",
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
      {"src/halvo/Log.cpp", "platform/fs.h", false, true},
      {"src/halvo/Log.cpp", "framework/base/Color.h", false, false},
      {"src/halvo/math/Vector2.h", "halvo/properties/PropertyValueUpdater.h", false, false},
      {"src/halvo/properties/PropertyValueUpdater.h", "framework/base/Color.h", false, true},
      {"framework/pak/PakFile.cpp", "halvo/mobrin/PakIFStream.h", false, false},
      {"src/halvo/mobrin/PakIFStream.cpp", "framework/pak/PakInterface.h", false, true},
      {"src/halvo/mobrin/PakIFStream.cpp", "halvo/mobrin_game/logic/ObjectQueries.h", false, false},
      {"src/halvo/mobrin_game/logic/ObjectQueries.h", "halvo/orlen_vale/SaveRecords.h", false,
       false},
      {"src/halvo/orlen_vale/main.cpp", "framework/app/KovraAppBase.h", false, true},
      {"platform/fs.cpp", "halvo/Log.h", false, false},
      // Tests take the layer of the tree they mirror.
      {"tests/halvo/log_test.cpp", "halvo/log_test_support.h", false, true},
      {"tests/halvo/stream_test.cpp", "framework/base/Color.h", false, false},
      {"tests/framework/graphics/image_test.cpp", "framework/app/KovraAppBase.h", false, true},
      {"tests/platform/fs_test.cpp", "framework/base/Utils.h", false, false},
      {"framework/base/Utils.cpp", "halvo/log_test_support.h", false, false},
      {"bench/bench_xml_tree.cpp", "tests/support/ExpatCp1251.h", false, true},
      {"src/halvo/mobrin/xml/Xml.cpp", "tests/support/ExpatCp1251.h", false, false},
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
      {"src/halvo/Log.cpp", "Windows.h", true, false},
      {"framework/sound/SoundManager.cpp", "dsound.h", true, false},
      {"framework/graphics/Image.cpp", "cstdint", true, true},
  };
  for (const Case& c : cases) {
    const auto resolved = Resolve("/nowhere", c.from, c.header, KnownHeader);
    const std::string why = Violation(c.from, Include{c.header, c.angled}, resolved);
    EXPECT_EQ(why.empty(), c.allowed) << c.from << " -> " << c.header << ": " << why;
  }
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
