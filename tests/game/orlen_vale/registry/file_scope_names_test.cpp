// The hint battery's designers' switch: an application file without it gains
// "debug/@unlimit_hint" as false, and the value reads false (the battery
// charges as usual).
#include <gtest/gtest.h>

#include <string>

#include "halvo/mobrin/Config.h"
#include "halvo/orlen_vale/config/Config.h"
#include "halvo/orlen_vale/hints/HintGameObject.h"
#include "support/TempDir.h"

namespace {

namespace m = halvo::mobrin;
namespace ov = halvo::orlen_vale;

TEST(FileScopeNames, UnlimitHintIsAddedAsFalseToAnApplicationFileWithoutIt) {
  test_support::TempDir dir;
  dir.write("config/app.cfg.xml", "<config><debug design_mode=\"0\"/></config>\n");
  m::app_config()->clear();
  m::user_config()->clear();
  m::ConfigFilePaths paths;
  paths.application = dir.file("config/app.cfg.xml");
  paths.user = dir.file("product/config/app_user.cfg.xml");
  paths.fallback_user = dir.file("config/app_user.cfg.xml");
  ASSERT_TRUE(m::load_config_files(paths));
  EXPECT_FALSE(ov::unlimit_hint_value.value());
  m::Config written;
  ASSERT_TRUE(written.load(paths.application));
  const m::ConfigAttribute* attribute = written.find(ov::HintGameObject::unlimit_hint_key);
  ASSERT_NE(attribute, nullptr);
  EXPECT_EQ(attribute->text(), "false");
  // Later tests see the defaults of an empty configuration.
  m::app_config()->clear();
  m::user_config()->clear();
  m::app_config()->load_values();
  m::app_config()->clear();
}

}  // namespace
