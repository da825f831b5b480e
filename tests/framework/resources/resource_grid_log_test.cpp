// Rows or columns below one in an alpha grid: the grid is merged as if they
// were one, and the manager says so in its log. The image stands alone (no
// application); the process's log goes into the test's folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/display/DDImage.h"
#include "framework/imagelib/image_files_support.h"
#include "framework/resources/ResourceManager.h"
#include "core/log_test_support.h"

namespace {

using Kovra::DDImage;
using Kovra::ResourceManager;

uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

class GridLogTest : public log_test::ProcessLogTest {};

TEST_F(GridLogTest, CelCountsBelowOneAreMendedAndLogged) {
  write_config("[!] *\n[kovra.resources] *\n");
  image_files::Tga grid;
  grid.width = 4;
  grid.height = 2;
  for (int i = 0; i < 8; ++i) grid.pixels.push_back(Opaque(static_cast<uint32_t>(i)));
  dir.write("grid.tga", image_files::TgaBytes(grid));
  struct Case {
    int rows;
    int cols;
    bool logged;
  };
  const std::vector<Case> cases = {{1, 1, false}, {0, 1, true}, {1, 0, true}, {-4, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
    const std::vector<uint32_t> pixels(8, Opaque(0x123456));
    DDImage image;
    image.SetBits(pixels.data(), 4, 2, false);
    ResourceManager manager(nullptr);
    ResourceManager::ImageRes res;
    res.id = "sheet" + std::to_string(c.rows) + std::to_string(c.cols);
    res.path = "sheet.tga";
    res.alphaGrid = dir.file("grid.tga");
    res.rows = c.rows;
    res.cols = c.cols;
    const size_t logged = log_text().size();
    ASSERT_TRUE(manager.LoadAlphaGridImage(&res, &image)) << manager.GetErrorText();
    EXPECT_EQ(image.GetBits()[5], 0x05123456u);
    const std::string added = log_text().substr(logged);
    EXPECT_EQ(added.find("[kovra.resources]") != std::string::npos, c.logged) << added;
    EXPECT_EQ(added.find(res.id) != std::string::npos, c.logged) << added;
  }
}

}  // namespace
