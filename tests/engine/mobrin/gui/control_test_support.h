#pragma once
// What the control and basic-screen tests share: a private folder as the
// current one, the two layout managers, a headless application with the
// engine's resource manager, and language and common skins over values
// files the test writes; the spot tests' canvas to draw on.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/KovraAppBase.h"
#include "framework/app/app_test_support.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/imagelib/image_files_support.h"
#include "halvo/Path.h"
#include "halvo/mobrin/Paths.h"
#include "halvo/mobrin/ResourceManager.h"
#include "halvo/mobrin/properties/MobrinPropertyManager.h"
#include "halvo/mobrin/properties/PropertyManagerRegistry.h"
#include "halvo/mobrin/skin/Skin.h"
#include "engine/mobrin/skin/skin_test_support.h"
#include "engine/mobrin/spots/spots_test_support.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "platform/fs.h"

namespace control_test {

class SkinFixture : public ::testing::Test, public skin_test::SkinEnvironment<Kovra::KovraAppBase> {
 protected:
  SkinFixture() {
    // Screens load their skin group; no manifest is needed with delayed loading.
    halvo::mobrin::set_resource_delay_load(true);
    halvo::mobrin::set_screen_dimensions(1024, 768);
    MakeSkins("<root/>", "<root/>");
  }
  ~SkinFixture() override { halvo::mobrin::set_screen_dimensions(0, 0); }

  // A TGA of one colour with a distinct pixel at the top-left corner.
  void WriteImage(const std::string& name, int width, int height, uint32_t colour,
                  uint32_t corner) const {
    image_files::Tga tga;
    tga.width = width;
    tga.height = height;
    tga.pixels.assign(static_cast<size_t>(width) * height, colour);
    tga.pixels[0] = corner;
    Write(name, image_files::TgaBytes(tga));
  }
  // The language skin over "values.xml", the common one over "common.xml".
  void MakeSkins(const std::string& values, const std::string& common) {
    halvo::mobrin::destroy_skin();
    halvo::mobrin::destroy_common_skin();
    Write("values.xml", values);
    Write("common.xml", common);
    halvo::mobrin::set_skin_values_file("values.xml");
    halvo::mobrin::set_common_skin_values_file("common.xml");
    halvo::mobrin::create_skin(manager.get());
    halvo::mobrin::create_common_skin(manager.get());
  }

  static halvo::properties::Property* LangProperty(const std::string& path,
                                                   const std::string& name) {
    halvo::properties::Properties* set =
        halvo::mobrin::lang_property_manager()->find_properties(path);
    return set == nullptr ? nullptr : set->find_own(name);
  }
  static void SetLangProperty(const std::string& path, const std::string& name,
                              const std::string& value) {
    SetProperty(false, path, name, value);
  }
};

// An opaque picture of one colour with a drawing context over it.
using Canvas = spots_test::Canvas;

}  // namespace control_test
