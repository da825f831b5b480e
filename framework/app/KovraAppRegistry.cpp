// The application's settings: the registry-style access operations over the
// platform's settings store, and the values read at start-up and written at
// shutdown. All values live under "SOFTWARE\" + registryKey; an empty key
// means the application keeps no settings.
#include <algorithm>
#include <cmath>

#include "framework/app/KovraAppBase.h"
#include "framework/base/Utils.h"
#include "platform/settings.h"

namespace Kovra {
namespace {

// Key path and value name for a value name that may hold backslashes: the
// part before the last backslash names a subkey of the application's key.
void SplitValueName(const std::string& registryKey, const std::string& valueName, std::string* key,
                    std::string* name) {
  std::string base = registryKey;
  if (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  *key = "SOFTWARE\\" + base;
  const size_t slash = valueName.rfind('\\');
  if (slash == std::string::npos) {
    *name = valueName;
  } else {
    *key += "\\" + valueName.substr(0, slash);
    *name = valueName.substr(slash + 1);
  }
}

// Volumes are stored in whole percent. Rounding (not truncating) keeps a
// volume such as 0.57, whose product with 100 lies just below 57, from
// losing a step on every run.
int VolumeToPercent(double volume) {
  return static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0));
}

// A stored percentage outside 0..100 (a damaged or hand-edited store) is
// brought back into the volume's range.
double PercentToVolume(int percent) { return std::clamp(percent / 100.0, 0.0, 1.0); }

}  // namespace

bool KovraAppBase::RegistryWrite(const std::string& valueName, uint32_t type, const uint8_t* value,
                                 uint32_t length) {
  if (registryKey.empty()) return false;
  // A played demo answers with the recorded result and the store stays as it is.
  if (playingDemo) return ReplayDemoRegistryWrite();
  std::string key, name;
  SplitValueName(registryKey, valueName, &key, &name);
  const bool written = platform::SettingsStore().write(key, name, type, value, length);
  RecordDemoRegistryWrite(written);
  return written;
}

bool KovraAppBase::RegistryWriteString(const std::string& valueName, const std::string& value) {
  // The text's bytes and its terminating zero, which the length counts.
  return RegistryWrite(valueName, platform::REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                       static_cast<uint32_t>(value.size() + 1));
}

bool KovraAppBase::RegistryWriteInteger(const std::string& valueName, int value) {
  const auto v = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  return RegistryWrite(valueName, platform::REG_DWORD, bytes, 4);
}

bool KovraAppBase::RegistryWriteBoolean(const std::string& valueName, bool value) {
  return RegistryWriteInteger(valueName, value ? 1 : 0);
}

bool KovraAppBase::RegistryRead(const std::string& valueName, uint32_t* type, uint8_t* value,
                                uint32_t* length, uintptr_t rootKey) {
  if (registryKey.empty()) return false;
  // Only the current user's values are kept here.
  if (rootKey != kRegistryCurrentUser) return false;
  if (playingDemo) return ReplayDemoRegistryRead(type, value, length);
  std::string key, name;
  SplitValueName(registryKey, valueName, &key, &name);
  const bool found = platform::SettingsStore().read(key, name, type, value, length);
  RecordDemoRegistryRead(found, type != nullptr ? *type : 0, value,
                         length != nullptr ? *length : 0);
  return found;
}

bool KovraAppBase::RegistryReadValue(const std::string& valueName, uint32_t* type, uint8_t* value,
                                     uint32_t* length) {
  return RegistryRead(valueName, type, value, length, kRegistryCurrentUser);
}

bool KovraAppBase::RegistryReadInteger(const std::string& valueName, int* value) {
  uint32_t type = platform::REG_NONE;
  uint8_t bytes[4] = {};
  uint32_t length = sizeof bytes;
  if (!RegistryReadValue(valueName, &type, bytes, &length)) return false;
  if (type != platform::REG_DWORD || length != 4) return false;
  *value = static_cast<int>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                            uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
  return true;
}

bool KovraAppBase::RegistryReadBoolean(const std::string& valueName, bool* value) {
  int number = 0;
  if (!RegistryReadInteger(valueName, &number)) return false;
  *value = number != 0;
  return true;
}

void KovraAppBase::RegistryEraseValue(const std::wstring& valueName) {
  if (registryKey.empty()) return;
  std::string key, name;
  SplitValueName(registryKey, WStringToString(valueName), &key, &name);
  platform::SettingsStore().erase(key, name);
}

void KovraAppBase::ReadSettingsFromRegistry() {
  settingsRead = true;
  registryKey = WStringToString(GetString("RegistryKey", StringToWString(registryKey)));
  if (registryKey.empty()) return;

  int value = 0;
  if (RegistryReadInteger("MusicVolume", &value)) musicVolume = PercentToVolume(value);
  if (RegistryReadInteger("SfxVolume", &value)) sfxVolume = PercentToVolume(value);
  if (RegistryReadInteger("Muted", &value)) muteCount = value;
  if (RegistryReadInteger("PreferredX", &value)) preferredX = value;
  if (RegistryReadInteger("PreferredY", &value)) preferredY = value;
  if (RegistryReadInteger("CustomCursors", &value)) SetCustomCursorsEnabled(value != 0);
  bool flag = false;
  if (RegistryReadBoolean("WaitForVSync", &flag)) waitForVSync = flag;
  if (RegistryReadInteger("InProgress", &value)) lastRunClean = value == 0;

  if (!screenSaverMode) RegistryWriteInteger("InProgress", 1);
}

void KovraAppBase::WriteSettingsToRegistry() {
  RegistryWriteInteger("MusicVolume", VolumeToPercent(musicVolume));
  RegistryWriteInteger("SfxVolume", VolumeToPercent(sfxVolume));
  // Mutes made automatically (lost focus) are not the user's choice.
  RegistryWriteInteger("Muted", muteCount - autoMuteCount > 0 ? 1 : 0);
  RegistryWriteInteger("PreferredX", preferredX);
  RegistryWriteInteger("PreferredY", preferredY);
  RegistryWriteInteger("CustomCursors", customCursorsEnabled ? 1 : 0);
  RegistryWriteInteger("InProgress", 0);
  RegistryWriteBoolean("WaitForVSync", waitForVSync);
}

}  // namespace Kovra
