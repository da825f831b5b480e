/*
 * Redirects the process-wide settings an application reads into one temporary folder for as long
 * as an AppEnvironment lives. Construction records the current folder and the XDG variables before
 * overwriting the variables; destruction writes the recorded values back. The fixtures declare it
 * ahead of the application, so it is built first and destroyed after it.
 */
#pragma once
// A private world for one application test: the per-user folders, the
// program's own path and the current folder all point into a fresh
// temporary folder, windows are headless, and everything is put back at the
// end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/fs.h"
#include "platform/window.h"
#include "support/TempDir.h"

namespace app_test {

class AppEnvironment {
 public:
  AppEnvironment() : savedCwd_(platform::fs::current_directory()) {
    Save("XDG_CONFIG_HOME", config_);
    Save("XDG_DATA_HOME", data_);
    Save("XDG_RUNTIME_DIR", runtime_);
    platform::fs::create_directory(dir_.file("config"));
    platform::fs::create_directory(dir_.file("data"));
    platform::fs::create_directory(dir_.file("run"));
    platform::fs::create_directory(dir_.file("bin"));
    setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
    setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir_.file("run").c_str(), 1);
    platform::fs::set_module_path_for_tests(programPath());
    platform::set_backend(platform::Backend::Headless);
  }

  // The body runs before dir_ is destroyed, so the process is back in its old folder and the
  // variables no longer name the temporary one by then.
  ~AppEnvironment() {
    platform::fs::set_current_directory(savedCwd_);
    platform::fs::set_module_path_for_tests("");
    Restore("XDG_CONFIG_HOME", config_);
    Restore("XDG_DATA_HOME", data_);
    Restore("XDG_RUNTIME_DIR", runtime_);
  }

  AppEnvironment(const AppEnvironment&) = delete;
  AppEnvironment& operator=(const AppEnvironment&) = delete;

  const std::string& root() const { return dir_.path(); }
  std::string programFolder() const { return dir_.file("bin"); }
  std::string programPath() const { return dir_.file("bin") + "/program"; }
  std::string dataFolder() const { return dir_.file("data") + "/"; }
  std::string runtimeFolder() const { return dir_.file("run"); }

 private:
  // The flag separates a variable that was absent from one that was set but empty: Restore removes
  // the first and writes the second back as an empty text.
  struct Saved {
    bool set = false;
    std::string value;
  };
  static void Save(const char* name, Saved& saved) {
    const char* value = std::getenv(name);
    saved.set = value != nullptr;
    if (value != nullptr) saved.value = value;
  }
  static void Restore(const char* name, const Saved& saved) {
    if (saved.set) {
      setenv(name, saved.value.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  test_support::TempDir dir_;
  std::string savedCwd_;
  Saved config_;
  Saved data_;
  Saved runtime_;
};

}  // namespace app_test
