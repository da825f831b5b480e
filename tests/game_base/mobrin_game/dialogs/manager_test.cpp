// The dialog manager: the queue and when requests start, clearing, the save
// format (golden bytes laid out by hand) and resuming a saved dialog, the
// designers' overlay freezing time, and the template copy in design mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dialog_control_support.h"
#include "game_base/mobrin_game/logic/game_test_classes.h"
#include "halvo/Exception.h"
#include "halvo/mobrin/gui/VisualHolders.h"
#include "halvo/mobrin_game/dialogs/DialogPageBaloonSpot.h"
#include "halvo/properties/Properties.h"
#include "halvo/properties/Property.h"
#include "platform/fs.h"

namespace {

using namespace dialog_test;
using game_test::Bytes;
using gui::DialogManager;

// Pushing only queues a request; the next update makes the control, so tests of running dialogs
// push, update and then look at current_dialog(). A click can end a dialog, but the manager keeps
// the control until its next update, which also starts the following request. A save turns a
// running dialog back into a request at the front of the queue, and loading works on a fresh or a
// running manager. The class names declared here are part of the saved bytes, so renaming either
// test class changes what the byte comparison expects.
constexpr const char* kResourcesName = "class dialog_test::TestDialogResources";
constexpr const char* kDispatcherName = "class dialog_test::RecordingDispatcher";

class DialogManagerTest : public DialogFixture {
 protected:
  // The callback captures the fixture and counts into started, one for each dialog that starts.
  // The tests hold the manager in a local, so it is gone before the fixture it points to.
  std::unique_ptr<DialogManager> MakeManager(bool design_mode = false) {
    return std::make_unique<DialogManager>([this] { ++started; }, load_actions, SoundPlayer(),
                                           design_mode);
  }
  static std::string Saved(const DialogManager& manager) {
    return game_test::written([&](halvo::io::OStream& out) { write_dialog_manager(out, manager); });
  }
  static void Load(const std::string& bytes, DialogManager& manager) {
    std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
    halvo::io::IStream in(&buffer);
    read_dialog_manager(in, manager);
  }
  static std::string Value(const std::string& manager_id, const std::string& path,
                           const std::string& name) {
    auto* manager = halvo::mobrin::find_property_manager(manager_id);
    halvo::properties::Properties* set = manager ? manager->find_properties(path) : nullptr;
    halvo::properties::Property* property = set ? set->find_own(name) : nullptr;
    return property ? property->value() : "(missing)";
  }

  int started = 0;
};

// Three pages with one action each; clicks count at once.
constexpr const char* kThreePages =
    "<root>"
    "<a deny_skip=\"0\" pages_count=\"3\">"
    "<page_1><actions actions=\"a1\"/></page_1>"
    "<page_2><actions actions=\"a2\"/></page_2>"
    "<page_3><actions actions=\"a3\"/></page_3>"
    "</a>"
    "<b deny_skip=\"0\"/><c deny_skip=\"0\"/>"
    "<long deny_skip=\"0\" pages_count=\"5\"/>"
    "<timed deny_skip=\"0\" pages_count=\"2\">"
    "<page_1 duration=\"0.1\"><actions actions=\"t\"/></page_1>"
    "</timed>"
    "</root>";

TEST_F(DialogManagerTest, RequestsStartOneAtATimeInPushOrder) {
  WriteLayout(kThreePages);
  auto manager = MakeManager();
  manager->push_dialog(resources, dispatcher, "root/b", kDialogs);
  manager->push_dialog(resources, dispatcher, "root/c", kDialogs);
  EXPECT_EQ(manager->current_dialog(), nullptr);
  manager->update(0.01f);
  ASSERT_NE(manager->current_dialog(), nullptr);
  EXPECT_EQ(manager->current_dialog()->path(), "root/b");
  EXPECT_EQ(started, 1);

  // A request pushed meanwhile waits.
  const auto first = manager->current_dialog();
  manager->push_dialog(resources, dispatcher, "root/a", kDialogs);
  for (int i = 0; i < 10; ++i) manager->update(0.01f);
  EXPECT_EQ(manager->current_dialog(), first);

  // The second starts in the update that drops the first.
  EXPECT_TRUE(Click(*first, false));
  EXPECT_EQ(manager->current_dialog(), first);  // stays until the next update
  manager->update(0.01f);
  ASSERT_NE(manager->current_dialog(), nullptr);
  EXPECT_EQ(manager->current_dialog()->path(), "root/c");
  EXPECT_EQ(started, 2);
  Click(*manager->current_dialog(), false);
  manager->update(0.01f);
  EXPECT_EQ(manager->current_dialog()->path(), "root/a");
  // The flag true ends all three pages of root/a with one click, whereas false leaves only the
  // current page. root/b and root/c have a single page, so one false click was enough for them.
  Click(*manager->current_dialog(), true);
  manager->update(0.01f);
  EXPECT_EQ(manager->current_dialog(), nullptr);
  EXPECT_EQ(started, 3);
}

TEST_F(DialogManagerTest, ClearDropsEverythingAndRunsNoActions) {
  WriteLayout(kThreePages);
  auto manager = MakeManager();
  manager->push_dialog(resources, dispatcher, "root/a", kDialogs);
  manager->push_dialog(resources, dispatcher, "root/b", kDialogs);
  manager->update(0.01f);
  // A weak pointer, so that the test itself does not keep the control alive: expired() then proves
  // that clear() released the last owner.
  std::weak_ptr<gui::DialogControl> control = manager->current_dialog();
  manager->clear();
  EXPECT_TRUE(control.expired());
  EXPECT_TRUE(manager->queue().empty());
  manager->update(0.01f);
  EXPECT_EQ(manager->current_dialog(), nullptr);
  // Page one of root/a was showing and has the action a1, so the empty list shows that clearing
  // does not count as leaving the page.
  EXPECT_TRUE(dispatcher->executed.empty());
  EXPECT_EQ(finished, 0);
}

TEST_F(DialogManagerTest, SavedWhileIdleHoldsTheQueueAndByteZero) {
  auto manager = MakeManager();
  EXPECT_EQ(Saved(*manager), Bytes{}.i32(0).i32(0).raw(std::string(1, '\0')).data);

  manager->push_dialog(resources, dispatcher, "root/a", kDialogs);
  manager->push_text_dialog(resources, "root/b", kDialogs, "hint");
  Bytes expected;
  expected.i32(0).i32(2);
  // The first request: both objects on their first occurrence.
  expected.i32(0);
  expected.raw(game_test::first_object(2, game_test::new_name(kResourcesName), Bytes{}, 3,
                                       game_test::new_name("long"))
                   .data);
  // Object numbers run on through the save: the resources take 2 and 3, so the dispatcher takes 4
  // and 5, and the second request just repeats 2 and 3. A type name is spelled out once and then
  // given by number; "long" was the second new name, hence known(2).
  expected.raw(game_test::first_object(4, game_test::new_name(kDispatcherName),
                                       Bytes{}.i32(0).str("d"), 5, game_test::known(2))
                   .data);
  expected.str("root/a").str(kDialogs).str("").i32(0);
  // The second: the same resources again, no dispatcher.
  expected.i32(0).i32(2).i32(3).i32(0).i32(0).str("root/b").str(kDialogs).str("hint").i32(0);
  expected.raw(std::string(1, '\0'));
  const std::string bytes = Saved(*manager);
  EXPECT_EQ(bytes, expected.data);

  auto loaded = MakeManager();
  Load(bytes, *loaded);
  ASSERT_EQ(loaded->queue().size(), 2u);
  const DialogManager::PushedDialog& first = loaded->queue().front();
  const DialogManager::PushedDialog& second = loaded->queue().back();
  EXPECT_EQ(first.path, "root/a");
  EXPECT_EQ(second.text_key, "hint");
  EXPECT_EQ(second.action_dispatcher, nullptr);
  ASSERT_NE(first.resources, nullptr);
  EXPECT_EQ(first.resources, second.resources);
  ASSERT_NE(dynamic_cast<RecordingDispatcher*>(first.action_dispatcher.get()), nullptr);
  EXPECT_EQ(static_cast<RecordingDispatcher&>(*first.action_dispatcher).label, "d");
  loaded->update(0.01f);
  ASSERT_NE(loaded->current_dialog(), nullptr);
  EXPECT_EQ(loaded->current_dialog()->path(), "root/a");
}

TEST_F(DialogManagerTest, ADialogSavedOnPageThreeResumesThereAheadOfTheQueue) {
  WriteLayout(kThreePages);
  auto manager = MakeManager();
  manager->push_dialog(resources, dispatcher, "root/long", kDialogs);
  manager->push_dialog(resources, dispatcher, "root/b", kDialogs);
  manager->update(0.01f);
  const auto running = manager->current_dialog();
  Click(*running, false);
  Click(*running, false);
  ASSERT_EQ(running->page_index(), 2);
  const std::string bytes = Saved(*manager);

  // The first round loads into a new manager, the second over the old one while its dialog is
  // still up. Loading must replace the old queue there: if it were kept, root/b would be in it
  // twice.
  for (bool same_manager : {false, true}) {
    SCOPED_TRACE(same_manager);
    std::unique_ptr<DialogManager> fresh = same_manager ? nullptr : MakeManager();
    DialogManager& loaded = same_manager ? *manager : *fresh;
    Load(bytes, loaded);
    ASSERT_EQ(loaded.queue().size(), 2u);
    EXPECT_EQ(loaded.queue().front().start_page, 2);
    loaded.update(0.01f);
    const auto resumed = loaded.current_dialog();
    ASSERT_NE(resumed, nullptr);
    // running is a shared pointer that keeps the old control alive, so its address cannot be
    // reused and the comparison really tells a new control from the old one.
    EXPECT_NE(resumed, running);
    EXPECT_EQ(resumed->path(), "root/long");
    EXPECT_EQ(resumed->page_index(), 2);
    // Only the pages from the start page on are made: 3, 4 and 5 of 5. page_index() still counts
    // from the dialog's first page, so it is 2 although page_3 comes first in the list.
    EXPECT_EQ(PagePaths(*resumed), (std::vector<std::string>{"root/long/page_3", "root/long/page_4",
                                                             "root/long/page_5"}));
    ASSERT_EQ(loaded.queue().size(), 1u);
    EXPECT_EQ(loaded.queue().front().path, "root/b");
  }
}

TEST_F(DialogManagerTest, TheOverlayFreezesTheDialogAndHidingItSavesTheSkinOnce) {
  const std::string texts = env.root() + "/texts.xml";
  halvo::mobrin::set_skin_texts_file(texts);
  MakeSkins("<root/>", "<root/>");
  WriteLayout(
      "<root><a deny_skip=\"0\"><page_1 duration=\"1\">"
      "<sounds sounds=\"tone\"/></page_1></a></root>");
  halvo::mobrin::MobrinVisualHoldersManager overlay;
  // The overlay is a local behind a global pointer, so the pointer has to be cleared before the
  // overlay is destroyed, as the end of the test does.
  halvo::mobrin::set_visual_holders_manager(&overlay);
  overlay.show();
  auto manager = MakeManager(true);
  manager->push_dialog(resources, dispatcher, "root/a", kDialogs);
  // Ten updates of 0.5 s make 5 s, five times the page's duration. The dialog is started in spite
  // of the overlay, but its time stays at 0, so it neither plays its sound nor runs out.
  for (int i = 0; i < 10; ++i) manager->update(0.5f);
  ASSERT_NE(manager->current_dialog(), nullptr);
  EXPECT_FLOAT_EQ(manager->current_dialog()->pages().front()->elapsed(), 0);
  EXPECT_TRUE(played.empty());
  EXPECT_FALSE(platform::fs::attributes(texts).has_value());

  overlay.hide();
  manager->update(0.25f);
  EXPECT_TRUE(platform::fs::attributes(texts).has_value());
  EXPECT_FLOAT_EQ(manager->current_dialog()->pages().front()->elapsed(), 0.25f);
  EXPECT_EQ(played, std::vector<std::string>{"tone"});
  // With the file deleted, a second save would make it appear again. The three updates add only
  // 0.03 s, so the dialog is still well inside its 1 s.
  platform::fs::delete_file(texts);
  for (int i = 0; i < 3; ++i) manager->update(0.01f);
  EXPECT_FALSE(platform::fs::attributes(texts).has_value());

  halvo::mobrin::set_visual_holders_manager(nullptr);
  halvo::mobrin::set_skin_texts_file("");
}

TEST_F(DialogManagerTest, DesignModeCopiesTheTemplateOnceIntoBothManagers) {
  WriteLayout("<root/>");
  SetProperty(true, "root/common/default_dialog", "pages_count", "2");
  SetProperty(true, "root/common/default_dialog/page_1", "duration", "3");
  SetProperty(false, "root/common/default_dialog/page_1/baloon", "text_key", "hello");
  const std::string path = "root/scenes/hall/dialogs/new";
  auto manager = MakeManager(true);
  manager->push_dialog(resources, dispatcher, path, kDialogs);
  manager->update(0.01f);
  ASSERT_NE(manager->current_dialog(), nullptr);
  EXPECT_EQ(manager->current_dialog()->pages().size(), 2u);
  // The copy is split by manager: the layout values go to the one named by kDialogs, the balloon's
  // text_key to the language manager, both under the new dialog's path.
  EXPECT_EQ(Value(kDialogs, path, "pages_count"), "2");
  EXPECT_EQ(Value(kDialogs, path + "/page_1", "duration"), "3");
  EXPECT_EQ(Value(halvo::mobrin::lang_property_manager_id, path + "/page_1/baloon", "text_key"),
            "hello");
  // The template is left as it was.
  EXPECT_EQ(
      Value(halvo::mobrin::common_property_manager_id, "root/common/default_dialog", "pages_count"),
      "2");

  // Shown again, the dialog exists: nothing is copied, not even new sets.
  SetProperty(true, "root/common/default_dialog/page_2", "duration", "9");
  // Neither this value nor the duration of page_2 was in the template when the dialog was first
  // shown. A second copy would bring in 7 and 9; the checks expect the 0.5 and 0 the dialog
  // already had.
  SetProperty(true, "root/common/default_dialog", "deny_skip", "7");
  manager->clear();
  manager->push_dialog(resources, dispatcher, path, kDialogs);
  manager->update(0.01f);
  EXPECT_EQ(Value(kDialogs, path + "/page_2", "duration"), "0");
  EXPECT_EQ(Value(kDialogs, path, "deny_skip"), "0.5");
}

TEST_F(DialogManagerTest, WithoutDesignModeAMissingDescriptionIsOneEmptyPage) {
  WriteLayout("<root/>");
  // The template asks for four pages, so the single page below proves that it is ignored outside
  // design mode. The dialog's path still gets a description, with pages_count 1.
  SetProperty(true, "root/common/default_dialog", "pages_count", "4");
  auto manager = MakeManager(false);
  manager->push_dialog(resources, nullptr, "root/missing", kDialogs);
  manager->update(0.01f);
  ASSERT_NE(manager->current_dialog(), nullptr);
  EXPECT_EQ(PagePaths(*manager->current_dialog()), std::vector<std::string>{"root/missing/page_1"});
  EXPECT_EQ(Value(kDialogs, "root/missing", "pages_count"), "1");
}

// The dispatcher's action ends the dialog for good while the control is
// still inside its event handler or its update, and nothing else holds it.
TEST_F(DialogManagerTest, PageActionsThatClearTheManagerLeaveTheHandlerSafe) {
  WriteLayout(kThreePages);
  auto manager = MakeManager();
  dispatcher->on_execute = [&](const NamedProperties&) { manager->clear(); };

  manager->push_dialog(resources, dispatcher, "root/a", kDialogs);
  manager->update(0.01f);
  // The raw pointer leaves the manager as owner; a shared pointer here would keep the control
  // alive through the click. After the click it may dangle and must not be used.
  gui::DialogControl* control = manager->current_dialog().get();
  EXPECT_TRUE(Click(*control, true));
  EXPECT_EQ(manager->current_dialog(), nullptr);
  // Records are the dispatcher's label, a colon and the action name. The click is meant to leave
  // all three pages, but once a1 has cleared the manager, a2 and a3 are not run.
  EXPECT_EQ(dispatcher->executed, std::vector<std::string>{"d:a1"});

  dispatcher->executed.clear();
  manager->push_dialog(resources, dispatcher, "root/a", kDialogs);
  manager->update(0.01f);
  EXPECT_TRUE(Click(*manager->current_dialog(), false));
  EXPECT_EQ(manager->current_dialog(), nullptr);

  dispatcher->executed.clear();
  manager->push_dialog(resources, dispatcher, "root/timed", kDialogs);
  // The page lasts 0.1 s, two steps of 0.05 s, so the action clears the manager from inside an
  // early update. The remaining updates meet an empty manager, and t is recorded just once.
  for (int i = 0; i < 20; ++i) manager->update(0.05f);
  EXPECT_EQ(manager->current_dialog(), nullptr);
  EXPECT_EQ(dispatcher->executed, std::vector<std::string>{"d:t"});
}

TEST_F(DialogManagerTest, ATextDialogsKeyReachesOnlyTheSpotsNamedBaloon) {
  WriteLayout(
      "<root><hint pages_count=\"2\"><page_1 spots=\"baloon; baloon_2\"/>"
      "<page_2 spots=\"baloon\"/></hint></root>");
  auto manager = MakeManager();
  manager->push_text_dialog(resources, "root/hint", kDialogs, "hint_key");
  manager->update(0.01f);
  ASSERT_NE(manager->current_dialog(), nullptr);
  std::vector<std::string> keys;
  // The cast is unchecked and relies on this layout naming balloon spots only. baloon_2 keeps an
  // empty key: the name must match in full, not just at its start.
  for (const auto& page : manager->current_dialog()->pages())
    for (const auto& [name, spot] : page->spots())
      keys.push_back(name + "=" + static_cast<gui::DialogPageBaloonSpot&>(*spot).text_key());
  EXPECT_EQ(keys, (std::vector<std::string>{"baloon=hint_key", "baloon_2=", "baloon=hint_key"}));
  // No dispatcher: leaving pages runs nothing.
  Click(*manager->current_dialog(), true);
  EXPECT_TRUE(dispatcher->executed.empty());
}

// The fuzz target's seeds are saves written here: idle with a queue, and a
// dialog on page 3 with one request behind it.
TEST_F(DialogManagerTest, FuzzSeedsAreTheSavesWrittenHere) {
  WriteLayout(kThreePages);
  std::vector<std::pair<std::string, std::string>> seeds;
  {
    auto manager = MakeManager();
    manager->push_dialog(resources, dispatcher, "root/a", kDialogs);
    manager->push_text_dialog(resources, "root/b", kDialogs, "hint");
    seeds.emplace_back("idle_queue", Saved(*manager));
  }
  {
    auto manager = MakeManager();
    manager->push_dialog(resources, dispatcher, "root/long", kDialogs);
    manager->push_dialog(resources, nullptr, "root/b", kDialogs);
    manager->update(0.01f);
    Click(*manager->current_dialog(), false);
    Click(*manager->current_dialog(), false);
    seeds.emplace_back("page_3", Saved(*manager));
  }
  const std::string folder = HALVO_FUZZ_DIALOG_MANAGER_CORPUS;
  // With the variable set, whatever its value, the files are written and nothing is compared.
  // Without it the stored files must equal the saves byte for byte, so a change to the save format
  // fails here until the seeds are written again.
  const bool rewrite = std::getenv("HALVO_WRITE_FUZZ_SEEDS") != nullptr;
  for (const auto& [name, bytes] : seeds) {
    SCOPED_TRACE(name);
    const std::string path = folder + "/" + name;
    if (rewrite) {
      std::ofstream(path, std::ios::binary) << bytes;
      continue;
    }
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // cannot be opened reads as an empty string and fails the comparison.
    const std::string stored((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes);
  }
}

// Damaged saves: counts beyond the bytes that remain fail the stream before
// anything is made for them; a cut record keeps the requests before it.
TEST_F(DialogManagerTest, DamagedSavesFailCleanly) {
  auto manager = MakeManager();
  manager->push_dialog(resources, dispatcher, "root/a", kDialogs);
  manager->push_dialog(resources, dispatcher, "root/b", kDialogs);
  const std::string good = Saved(*manager);
  struct Case {
    const char* name;
    std::string bytes;
    size_t requests;
  };
  // The last field is how many requests survive the exception. Dropping 10 bytes takes the closing
  // byte and reaches back into the second request, which leaves 1. Dropping one byte loses only
  // the closing byte, so both requests are in the queue although reading still throws.
  const Case cases[] = {
      {"a huge count", Bytes{}.i32(0).i32(0x7FFFFFFF).data, 0},
      {"a negative count", Bytes{}.i32(0).i32(-5).data, 0},
      {"a huge count after the -2 marker", Bytes{}.i32(0).i32(-2).i32(1 << 30).data, 0},
      {"cut in the second record", good.substr(0, good.size() - 10), 1},
      {"cut before the byte", good.substr(0, good.size() - 1), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = MakeManager();
    std::stringbuf buffer(c.bytes, std::ios_base::in | std::ios_base::binary);
    halvo::io::IStream in(&buffer);
    EXPECT_THROW(read_dialog_manager(in, *loaded), halvo::Exception);
    EXPECT_EQ(loaded->queue().size(), c.requests);
  }
}

}  // namespace
