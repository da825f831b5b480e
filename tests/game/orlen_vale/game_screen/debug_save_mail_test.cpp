// The debug save mail: the game file as a saved game that reads back equal,
// the screenshot a JPEG of quality 60 at the application's size, both below
// the user data folder; the subject as a string of any length; the files
// removed after the mail step, also without a mail client.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "framework/app/KovraAppBase.h"
#include "framework/imagelib/ImageLib.h"
#include "game/orlen_vale/session/saves_test_support.h"
#include "halvo/RefsIo.h"
#include "halvo/orlen_vale/game_screen/DebugSaveMail.h"
#include "halvo/orlen_vale/game_screen/GameScreenInputHandler.h"

namespace {

namespace ov = halvo::orlen_vale;

// The first three values of the first quantisation table (in the file's
// zig-zag order) of a baseline JPEG; empty when there is none.
std::string FirstLumaQuantValues(const std::string& jpeg) {
  for (size_t at = 2; at + 8 < jpeg.size(); ++at) {
    if (static_cast<uint8_t>(jpeg[at]) == 0xFF && static_cast<uint8_t>(jpeg[at + 1]) == 0xDB)
      return jpeg.substr(at + 5, 3);  // marker, length (2), precision and id (1)
  }
  return {};
}

// The game as the session writes it.
std::string SavedBytes(const ov::OrlenValeGameSession::GamePtr& game) {
  std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
  halvo::io::OStream out(&buffer);
  out.write_header();
  out << game;
  return buffer.str();
}

class DebugSaveMailTest : public saves_test::SavesTest {
 protected:
  void SetUp() override {
    SavesTest::SetUp();
    app = std::make_unique<Kovra::KovraAppBase>();
    app->width = 40;
    app->height = 24;
    Kovra::gKovraApp = app.get();
    folder = platform::fs::user_data_folder();
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override {
    Kovra::gKovraApp = nullptr;
    app.reset();
    SavesTest::TearDown();
  }
  std::string ReadFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  std::unique_ptr<Kovra::KovraAppBase> app;
  std::string folder;
};

TEST_F(DebugSaveMailTest, TheGameFileReadsBackEqualAndTheScreenIsAJpegOfQuality60) {
  const auto game = MakeGame(125.5f, "cellar");
  const ov::DebugSaveFiles result = ov::write_debug_save_files(game, folder);

  ASSERT_EQ(result.game_file, folder + "dbg_game.sav");
  ASSERT_EQ(result.screen_file, folder + "save_screen.jpg");

  const std::string bytes = ReadFile(result.game_file);
  const ov::OrlenValeGameSession::LoadResult back =
      ov::OrlenValeGameSession::read_saved_game(bytes, result.game_file);
  ASSERT_TRUE(back.game) << back.error;
  auto loaded = std::dynamic_pointer_cast<ov::OrlenValeGame>(back.game);
  ASSERT_TRUE(loaded);
  EXPECT_FLOAT_EQ(loaded->play_time(), 125.5f);
  EXPECT_EQ(loaded->global_marks(), game->global_marks());
  ASSERT_TRUE(loaded->current_scene());
  EXPECT_EQ(SavedBytes(back.game), bytes);  // nothing lost or added on the way

  const std::unique_ptr<ImageLib::Image> jpeg = ImageLib::GetJPEGImage(result.screen_file);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->width, 40);
  EXPECT_EQ(jpeg->height, 24);
  // libjpeg scales its base luminance table (16, 11, 12, ...) by 80 % at
  // quality 60 (by 50 % at its default 75).
  EXPECT_EQ(FirstLumaQuantValues(ReadFile(result.screen_file)), std::string("\x0D\x09\x0A", 3));
}

TEST_F(DebugSaveMailTest, WithoutAMailerTheFilesAreWrittenThenRemoved) {
  const std::string game_file = folder + "dbg_game.sav";
  const std::string screen_file = folder + "save_screen.jpg";
  const ov::DebugSaveMailResult result =
      ov::send_debug_save_mail(MakeGame(1.0f), "Game", "1.000", folder);
  EXPECT_EQ(result.subject, "Game 1.000: save file");
  EXPECT_FALSE(result.sent);  // no mail client on this platform
  EXPECT_EQ(result.game_file, game_file) << "written for the mail";
  EXPECT_EQ(result.screen_file, screen_file);
  EXPECT_FALSE(exists(game_file));
  EXPECT_FALSE(exists(screen_file));

  // The key's path, with files left by an earlier run in the way.
  ASSERT_EQ(ov::write_debug_save_files(MakeGame(2.0f), folder).game_file, game_file);
  ov::GameScreenInputHandler::send_debug_save_mail(nullptr, "Game", "1.000");
  EXPECT_FALSE(exists(game_file)) << "both names go, a game or not";
  EXPECT_FALSE(exists(screen_file));

  ov::MapiMailer mailer(0);
  EXPECT_FALSE(mailer.available());
  EXPECT_FALSE(mailer.send(ov::debug_save_mail_address, "s", "b", {game_file}));
}

TEST_F(DebugSaveMailTest, WithoutAGameOnlyTheScreenIsWritten) {
  const ov::DebugSaveFiles result = ov::write_debug_save_files(nullptr, folder);
  EXPECT_TRUE(result.game_file.empty());
  EXPECT_FALSE(exists(folder + "dbg_game.sav"));
  EXPECT_EQ(result.screen_file, folder + "save_screen.jpg");
}

TEST(DebugSaveMailText, SubjectAndBody) {
  EXPECT_EQ(ov::debug_save_mail_subject("Game", "1.000"), "Game 1.000: save file");
  // No fixed buffer: a long product name is kept whole.
  const std::string product(400, 'P');
  EXPECT_EQ(ov::debug_save_mail_subject(product, "2.5"), product + " 2.5: save file");
  EXPECT_STREQ(ov::debug_save_mail_body,
               "Dear Developers!\n"
               "Looks like game is not work as supposed. Here is game save file. Check it, "
               "please.\n"
               "If I wanted I could write some description here ;-).\n"
               "Thanks for your cool work!");
}

}  // namespace
