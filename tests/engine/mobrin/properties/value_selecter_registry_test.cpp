// The value-selecter registry exists only in design mode. This program holds
// one test so that the process starts without a registry, as a player's run
// does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "halvo/mobrin/properties/ValueSelecterRegistry.h"
#include "halvo/properties/PropertyValueSelecter.h"

using halvo::mobrin::ValueSelecterRegistry;
using halvo::properties::make_strings_selecter;

namespace {

TEST(ValueSelecterRegistry, NoneOutsideDesignModeThenRegistrationsReplace) {
  // A player's run: no registry, and registering keeps nothing.
  EXPECT_EQ(halvo::mobrin::value_selecter_registry(), nullptr);
  halvo::mobrin::set_value_selecter("root/text", "align",
                                    make_strings_selecter("left", true, false, false));
  EXPECT_EQ(halvo::mobrin::value_selecter_registry(), nullptr);

  // Design mode.
  halvo::mobrin::create_value_selecter_registry();
  const std::shared_ptr<ValueSelecterRegistry> registry = halvo::mobrin::value_selecter_registry();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry->find("root/text", "align"), nullptr);

  auto first = make_strings_selecter("left; center ;right", true, false, false);
  auto second = make_strings_selecter("a;;b;", true, false, false);
  halvo::mobrin::set_value_selecter("root/text", "align", first);
  EXPECT_EQ(registry->find("root/text", "align"), first);
  EXPECT_EQ(registry->find("root/text", "font"), nullptr);
  EXPECT_EQ(registry->find("root/other", "align"), nullptr);

  // A second registration for the same set and name replaces the first.
  registry->set("root/text", "align", second);
  EXPECT_EQ(registry->find("root/text", "align"), second);
  halvo::mobrin::set_value_selecter("root/other", "align", first);
  EXPECT_EQ(registry->find("root/other", "align"), first);
  EXPECT_EQ(registry->find("root/text", "align"), second);

  // Making the registry again starts empty.
  halvo::mobrin::create_value_selecter_registry();
  ASSERT_NE(halvo::mobrin::value_selecter_registry(), nullptr);
  EXPECT_NE(halvo::mobrin::value_selecter_registry(), registry);
  EXPECT_EQ(halvo::mobrin::value_selecter_registry()->find("root/text", "align"), nullptr);
}

}  // namespace
