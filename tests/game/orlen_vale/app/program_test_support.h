#pragma once
// What tests that run the program's start-up in their own process share:
// the 3D choice made for the test and put back after it, and the globals
// the start-up sets put back.
#include <cstdlib>
#include <optional>
#include <string>

#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/ResourceManager.h"
#include "halvo/mobrin/skin/Skin.h"
#include "halvo/orlen_vale/config/Paths.h"

namespace program_test {

// HALVO_3D set on or off; answers what it was, to put back.
inline std::optional<std::string> ChooseThreeD(bool on) {
  std::optional<std::string> saved;
  if (const char* old = std::getenv("HALVO_3D")) saved = old;
  setenv("HALVO_3D", on ? "1" : "0", 1);
  return saved;
}

// The resource loading, screen size, data folder and path caches the
// start-up set put back, and HALVO_3D as it was.
inline void RestoreProgramGlobals(const std::optional<std::string>& saved_three_d) {
  namespace m = halvo::mobrin;
  m::set_resource_delay_load(false);
  m::set_screen_dimensions(0, 0);
  m::set_data_folder("data/");
  m::detail::reset_paths_for_tests();
  halvo::orlen_vale::reset_path_caches_for_tests();
  if (saved_three_d)
    setenv("HALVO_3D", saved_three_d->c_str(), 1);
  else
    unsetenv("HALVO_3D");
}

}  // namespace program_test
