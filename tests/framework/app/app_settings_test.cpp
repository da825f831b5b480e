// The application's settings through the store: the access operations, the
// values read at start-up and written at shutdown, and a damaged store.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "framework/app/KovraAppBase.h"
#include "platform/settings.h"

namespace {

using Kovra::KovraAppBase;

constexpr const char* kKey = "SOFTWARE\\Orlen\\Vale";

// A key below the application's own. Built by appending: GCC 12 at -O1 warns
// falsely about the bounds of a temporary made by string + literal here.
std::string Subkey(const char* name) {
  std::string key = kKey;
  key.append("\\").append(name);
  return key;
}

class AppSettingsTest : public ::testing::Test {
 protected:
  // Ends the current run: an orderly end writes the settings back (the
  // destructor shuts down); a killed run writes nothing.
  void EndRun(bool killed = false) {
    if (app && killed) app->settingsRead = false;
    app.reset();
  }
  // A fresh application object using the test's store, as a new run would.
  void NewRun() {
    EndRun();
    app = std::make_unique<KovraAppBase>();
    app->registryKey = "Orlen\\Vale";
  }

  app_test::AppEnvironment env;
  platform::SettingsStore store;  // the current user's store, inside env
  std::unique_ptr<KovraAppBase> app;
};

TEST_F(AppSettingsTest, ValuesRoundTripThroughTheStore) {
  NewRun();
  ASSERT_TRUE(app->RegistryWriteInteger("PreferredX", -5));
  ASSERT_TRUE(app->RegistryWriteBoolean("WaitForVSync", true));
  ASSERT_TRUE(app->RegistryWriteString("DemoJumpTime", "01:30"));

  int number = 0;
  bool flag = false;
  EXPECT_TRUE(app->RegistryReadInteger("PreferredX", &number));
  EXPECT_EQ(number, -5);
  EXPECT_TRUE(app->RegistryReadBoolean("WaitForVSync", &flag));
  EXPECT_TRUE(flag);

  uint32_t type = 0;
  uint8_t bytes[16] = {};
  uint32_t length = sizeof bytes;
  ASSERT_TRUE(app->RegistryReadValue("DemoJumpTime", &type, bytes, &length));
  EXPECT_EQ(type, platform::REG_SZ);
  EXPECT_EQ(length, 6u);  // the terminating zero is counted
  EXPECT_EQ(std::memcmp(bytes, "01:30\0", 6), 0);

  // Kept as the registry keeps it: a 4-byte DWORD under SOFTWARE\<key>.
  uint32_t raw = 0;
  EXPECT_TRUE(store.read_dword(kKey, "PreferredX", &raw));
  EXPECT_EQ(raw, 0xFFFFFFFBu);

  // Another spelling of the key and the name finds the same value; a
  // trailing separator of the application key is dropped.
  const char* spellings[] = {"orlen\\VALE", "ORLEN\\vale\\", "Orlen\\Vale/"};
  for (const char* spelling : spellings) {
    app->registryKey = spelling;
    number = 0;
    EXPECT_TRUE(app->RegistryReadInteger("preferredx", &number)) << spelling;
    EXPECT_EQ(number, -5) << spelling;
  }
}

TEST_F(AppSettingsTest, IntegerReadsOnlyDwords) {
  NewRun();
  ASSERT_TRUE(app->RegistryWriteString("Name", "12"));
  const uint8_t two[2] = {1, 2};
  ASSERT_TRUE(app->RegistryWrite("Short", platform::REG_DWORD, two, 2));
  const uint8_t eight[8] = {};
  ASSERT_TRUE(app->RegistryWrite("Long", platform::REG_DWORD, eight, 8));
  for (const char* name : {"Name", "Short", "Long", "Missing"}) {
    int number = 77;
    bool flag = true;
    EXPECT_FALSE(app->RegistryReadInteger(name, &number)) << name;
    EXPECT_EQ(number, 77) << name;  // untouched
    EXPECT_FALSE(app->RegistryReadBoolean(name, &flag)) << name;
    EXPECT_TRUE(flag) << name;
  }
}

TEST_F(AppSettingsTest, BackslashesInTheNameNameSubkeys) {
  NewRun();
  ASSERT_TRUE(app->RegistryWriteString("Test3D\\RuntimeError", "lost device"));
  ASSERT_TRUE(app->RegistryWriteInteger("One\\Two\\Three", 3));
  std::string text;
  EXPECT_TRUE(store.read_string(Subkey("Test3D"), "RuntimeError", &text));
  EXPECT_EQ(text, "lost device");
  uint32_t value = 0;
  EXPECT_TRUE(store.read_dword(Subkey("One\\Two"), "Three", &value));
  EXPECT_EQ(value, 3u);
  EXPECT_FALSE(store.read_dword(kKey, "Three", &value));
}

TEST_F(AppSettingsTest, EraseAndOtherRoots) {
  NewRun();
  ASSERT_TRUE(app->RegistryWriteBoolean("Is3D", true));
  uint32_t type = 0, length = 4;
  uint8_t bytes[4] = {};
  EXPECT_FALSE(app->RegistryRead("Is3D", &type, bytes, &length, 0x80000002u));  // machine-wide
  app->RegistryEraseValue(L"is3d");
  bool flag = false;
  EXPECT_FALSE(app->RegistryReadBoolean("Is3D", &flag));
}

TEST_F(AppSettingsTest, WithoutAKeyNothingIsStored) {
  KovraAppBase bare;
  ASSERT_TRUE(bare.registryKey.empty());
  EXPECT_FALSE(bare.RegistryWriteInteger("MusicVolume", 50));
  int number = 0;
  EXPECT_FALSE(bare.RegistryReadInteger("MusicVolume", &number));
  bare.ReadSettingsFromRegistry();
  bare.WriteSettingsToRegistry();
  EXPECT_TRUE(bare.settingsRead);
  EXPECT_FALSE(std::filesystem::exists(platform::settings_file_path()));
}

TEST_F(AppSettingsTest, TheStringTableCanNameTheKey) {
  NewRun();
  app->SetString("RegistryKey", L"Other\\Game");
  app->ReadSettingsFromRegistry();
  EXPECT_EQ(app->registryKey, "Other\\Game");
  uint32_t value = 0;
  EXPECT_TRUE(store.read_dword("SOFTWARE\\Other\\Game", "InProgress", &value));
}

TEST_F(AppSettingsTest, MissingValuesLeaveTheDefaults) {
  NewRun();
  app->ReadSettingsFromRegistry();
  EXPECT_DOUBLE_EQ(app->musicVolume, 0.85);
  EXPECT_DOUBLE_EQ(app->sfxVolume, 0.85);
  EXPECT_EQ(app->muteCount, 0);
  EXPECT_EQ(app->preferredX, -1);
  EXPECT_EQ(app->preferredY, -1);
  EXPECT_FALSE(app->customCursorsEnabled);
  EXPECT_FALSE(app->waitForVSync);
  EXPECT_TRUE(app->lastRunClean);
}

TEST_F(AppSettingsTest, SettingsSurviveARun) {
  NewRun();
  app->ReadSettingsFromRegistry();
  app->musicVolume = 0.4;
  app->sfxVolume = 0.7;
  app->preferredX = 120;
  app->preferredY = 33;
  app->customCursorsEnabled = true;
  app->waitForVSync = true;
  app->Mute(false);
  app->WriteSettingsToRegistry();

  NewRun();
  app->ReadSettingsFromRegistry();
  EXPECT_DOUBLE_EQ(app->musicVolume, 0.4);
  EXPECT_DOUBLE_EQ(app->sfxVolume, 0.7);
  EXPECT_EQ(app->preferredX, 120);
  EXPECT_EQ(app->preferredY, 33);
  EXPECT_TRUE(app->customCursorsEnabled);
  EXPECT_TRUE(app->waitForVSync);
  EXPECT_EQ(app->muteCount, 1);
}

// Volumes are kept in whole percent; every percent must come back as itself,
// run after run. Truncating the product with 100 lost a step on each run for
// the values listed first (0.57 * 100 is just below 57).
TEST_F(AppSettingsTest, VolumesKeepTheirPercentRunAfterRun) {
  std::vector<int> percents;
  for (int p = 0; p <= 100; ++p)
    if (static_cast<int>(p / 100.0 * 100.0) != p) percents.push_back(p);
  ASSERT_FALSE(percents.empty());
  ASSERT_EQ(percents.front(), 29);  // the known case 57 is among them
  percents.insert(percents.end(), {0, 1, 50, 85, 100});

  for (int p : percents) {
    SCOPED_TRACE(p);
    EndRun();
    ASSERT_TRUE(store.write_dword(kKey, "MusicVolume", static_cast<uint32_t>(p)));
    ASSERT_TRUE(store.write_dword(kKey, "SfxVolume", static_cast<uint32_t>(p)));
    for (int run = 0; run < 3; ++run) {
      NewRun();
      app->ReadSettingsFromRegistry();
      EXPECT_DOUBLE_EQ(app->musicVolume, p / 100.0);
      EndRun();  // writes the settings back
    }
    uint32_t music = 0, sfx = 0;
    EXPECT_TRUE(store.read_dword(kKey, "MusicVolume", &music));
    EXPECT_TRUE(store.read_dword(kKey, "SfxVolume", &sfx));
    EXPECT_EQ(music, static_cast<uint32_t>(p));
    EXPECT_EQ(sfx, static_cast<uint32_t>(p));
  }
}

TEST_F(AppSettingsTest, StoredVolumesOutsideTheirRangeAreBroughtBack) {
  struct Case {
    uint32_t stored;
    double volume;
  };
  const Case cases[] = {{250, 1.0}, {0xFFFFFFFFu, 0.0}, {0x80000000u, 0.0}, {100, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EndRun();
    ASSERT_TRUE(store.write_dword(kKey, "MusicVolume", c.stored));
    NewRun();
    app->ReadSettingsFromRegistry();
    EXPECT_DOUBLE_EQ(app->musicVolume, c.volume);
  }
}

TEST_F(AppSettingsTest, OnlyTheUsersOwnMuteIsSaved) {
  struct Case {
    const char* what;
    int userMutes;
    int autoMutes;
    uint32_t stored;
  };
  const Case cases[] = {
      {"not muted", 0, 0, 0},
      {"muted by losing focus only", 0, 1, 0},
      {"muted by the user", 1, 0, 1},
      {"both", 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewRun();
    for (int i = 0; i < c.userMutes; ++i) app->Mute(false);
    for (int i = 0; i < c.autoMutes; ++i) app->Mute(true);
    app->WriteSettingsToRegistry();
    uint32_t muted = 99;
    EXPECT_TRUE(store.read_dword(kKey, "Muted", &muted));
    EXPECT_EQ(muted, c.stored);
  }
}

TEST_F(AppSettingsTest, InProgressTellsWhetherTheLastRunEndedCleanly) {
  NewRun();
  app->ReadSettingsFromRegistry();
  EXPECT_TRUE(app->lastRunClean);
  uint32_t value = 0;
  EXPECT_TRUE(store.read_dword(kKey, "InProgress", &value));
  EXPECT_EQ(value, 1u);

  // The run is killed: no write-back. The next run knows.
  EndRun(/*killed=*/true);
  NewRun();
  app->ReadSettingsFromRegistry();
  EXPECT_FALSE(app->lastRunClean);
  EndRun();
  EXPECT_TRUE(store.read_dword(kKey, "InProgress", &value));
  EXPECT_EQ(value, 0u);

  NewRun();
  app->ReadSettingsFromRegistry();
  EXPECT_TRUE(app->lastRunClean);
}

TEST_F(AppSettingsTest, AScreenSaverRunDoesNotMarkItselfInProgress) {
  ASSERT_TRUE(store.write_dword(kKey, "InProgress", 0));
  NewRun();
  app->screenSaverMode = true;
  app->ReadSettingsFromRegistry();
  uint32_t value = 9;
  EXPECT_TRUE(store.read_dword(kKey, "InProgress", &value));
  EXPECT_EQ(value, 0u);
}

TEST_F(AppSettingsTest, ADamagedStoreReadsAsEmptyAndIsKeptAside) {
  const std::string path = platform::settings_file_path();
  {
    std::ofstream out(path, std::ios::binary);
    out << "KVRG this is not a settings store";
  }
  NewRun();
  app->ReadSettingsFromRegistry();
  EXPECT_DOUBLE_EQ(app->musicVolume, 0.85);
  EXPECT_TRUE(app->lastRunClean);
  EXPECT_TRUE(std::filesystem::exists(path + ".bad"));
  // The run carries on with a fresh store.
  app->musicVolume = 0.3;
  app->WriteSettingsToRegistry();
  uint32_t value = 0;
  EXPECT_TRUE(store.read_dword(kKey, "MusicVolume", &value));
  EXPECT_EQ(value, 30u);
}

}  // namespace
