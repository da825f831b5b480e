// Message boxes (never blocking without a window system), fatal errors, the
// screen saver's error log, the dialogs kept by id and the diagnostic text.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "framework/app/KovraAppBase.h"
#include "framework/widgets/Dialog.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/win_codes.h"
#include "platform/window.h"

namespace {

using Kovra::Dialog;
using Kovra::KovraAppBase;
namespace win = platform::win;

// A dialog whose laid-out height is known.
class FixedDialog : public Dialog {
 public:
  using Dialog::Dialog;
  // Stores the width the layout code passes in and returns a constant, so a test can check both
  // the question and the resulting height of 150.
  int GetPreferredHeight(int forWidth) override {
    askedWidth = forWidth;
    return 150;
  }
  // Stays -1 until a layout asks for the height, which lets a test prove that no layout took
  // place.
  int askedWidth = -1;
};

// Counts the hooks around boxes and modal dialogs, and records the buttons.
class DialogApp : public KovraAppBase {
 public:
  // DoDialog gets its dialogs from this hook, which is why the layout test may static_cast its
  // result to FixedDialog.
  Dialog* NewDialog(int id, bool modal, const std::wstring& header, const std::wstring& lines,
                    const std::wstring& footer, int buttonMode) override {
    auto* dialog = new FixedDialog(nullptr, nullptr, id, modal, header, lines, footer, buttonMode);
    // Without a listener, ButtonPress on the dialog would not come back to this application as
    // ButtonPressed.
    dialog->dialogListener = this;
    return dialog;
  }
  // Counts first, then forwards to the base, because the tests also check the base's own
  // inSystemPopup flag.
  void BeginSystemPopup() override {
    ++popupsBegun;
    KovraAppBase::BeginSystemPopup();
  }
  void EndSystemPopup() override {
    ++popupsEnded;
    KovraAppBase::EndSystemPopup();
  }
  void OnModalOpen() override { ++modalOpens; }
  void OnModalClose() override { ++modalCloses; }
  void ButtonPressed(int id) override { pressed.push_back(id); }

  int popupsBegun = 0;
  int popupsEnded = 0;
  int modalOpens = 0;
  int modalCloses = 0;
  std::vector<int> pressed;
};

// Searches by value and ignores the entry's number, since the tests care only whether a widget is
// waiting to be deleted.
bool IsDeferred(const KovraAppBase& app, const Kovra::Widget* widget) {
  for (const auto& entry : app.deferredDeletes)
    if (entry.second == widget) return true;
  return false;
}

// The recorded boxes and the configured answer belong to the platform layer, not to the
// application, so they outlive a test. The fixture empties the record on both sides and puts the
// answer back to 0.
class AppBoxesTest : public ::testing::Test {
 protected:
  AppBoxesTest() { platform::clear_headless_message_boxes(); }
  ~AppBoxesTest() override {
    platform::set_headless_message_box_answer(0);
    platform::clear_headless_message_boxes();
  }
  // Declared before the application, so it is built first and destroyed last; the application has
  // its environment for its whole life.
  app_test::AppEnvironment env;
  DialogApp app;
};

TEST_F(AppBoxesTest, HeadlessBoxesAnswerAtOnceWithTheConfiguredAnswer) {
  ASSERT_FALSE(platform::has_window_system());
  platform::set_headless_message_box_answer(win::IDNO);
  // A box that waited for a user would hang here until the test's time-out.
  EXPECT_EQ(app.ShowMessageBoxA("Save \xC6?", "Caption", win::MB_YESNO | win::MB_ICONQUESTION),
            win::IDNO);

  // An MB_OK box has no "No" button, yet IDNO comes back: the headless answer is not matched
  // against the box's buttons.
  EXPECT_EQ(app.ShowMessageBoxW(L"Wide \u0416", L"W caption", win::MB_OK), win::IDNO);

  const auto boxes = platform::headless_message_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Save \xD0\x96?");  // Windows-1251 0xC6 is U+0416
  EXPECT_EQ(boxes[0].caption, "Caption");
  EXPECT_EQ(boxes[0].type, win::MB_YESNO | win::MB_ICONQUESTION);
  EXPECT_EQ(boxes[1].text, "Wide \xD0\x96");
  EXPECT_EQ(boxes[1].caption, "W caption");
  EXPECT_EQ(app.popupsBegun, 2);
  EXPECT_EQ(app.popupsEnded, 2);
  EXPECT_FALSE(app.inSystemPopup);
}

TEST_F(AppBoxesTest, FatalErrorsUseTheTableCaptionAndStopAfterShutdown) {
  // Shown before the table has a FATAL_ERROR entry, so this box carries the built-in caption; the
  // second one picks up the text set in between.
  app.ShowFatalErrorA("first");
  app.SetString("FATAL_ERROR", L"Ошибка");
  app.ShowFatalErrorW(L"second");
  auto boxes = platform::headless_message_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "FATAL ERROR");
  EXPECT_EQ(boxes[0].text, "first");
  EXPECT_EQ(boxes[0].type & win::MB_ICONMASK, win::MB_ICONERROR);
  EXPECT_EQ(boxes[1].caption, "Ошибка");

  // From here the count of boxes must stay at 2 while the popup hooks go on to 4: two calls shown
  // plus two suppressed.
  app.isShutDown = true;
  app.ShowFatalErrorA("after");
  app.ShowFatalErrorW(L"after");
  EXPECT_EQ(platform::headless_message_boxes().size(), 2u);
  // The bracket around the box still runs.
  EXPECT_EQ(app.popupsBegun, 4);
  EXPECT_EQ(app.popupsEnded, 4);
}

// One test for the error log, as the first line of a run starts the file
// afresh and the process remembers that.
TEST_F(AppBoxesTest, ScreenSaverModeShowsNothingAndLogsToTheErrorFile) {
  // The clock is set in nanoseconds: 123456789 ms times 1000000. The log prints milliseconds, so
  // the first two lines end in 123456789 and the two after the 5 ms step in 123456794.
  platform::clock::ManualClock clock(123456789ull * 1000000ull);
  platform::clock::set_source(&clock);
  ASSERT_TRUE(platform::fs::set_current_directory(env.root()));
  {
    // A leftover log that the first logged line must replace. The inner scope closes the stream
    // before the application opens the same file.
    std::ofstream old(env.root() + "/ScrError.txt");
    old << "from an earlier run\n";
  }
  app.screenSaverMode = true;
  // Screen saver mode returns IDOK even for a yes/no box, without consulting the headless answer.
  EXPECT_EQ(app.ShowMessageBoxA("box text", "caption", win::MB_YESNO), win::IDOK);
  EXPECT_EQ(app.ShowMessageBoxW(L"wide text", L"caption", win::MB_OK), win::IDOK);
  clock.advance_ms(5);
  app.ShowFatalErrorA("fatal text");
  app.ShowFatalErrorW(L"wide fatal");
  // The source points at a local clock, so it is detached before the assertions below, which may
  // leave the test early.
  platform::clock::set_source(nullptr);

  EXPECT_TRUE(platform::headless_message_boxes().empty());
  // Unlike the calls after shutdown, this mode skips the popup hooks as well.
  EXPECT_EQ(app.popupsBegun, 0);
  std::ifstream in(env.root() + "/ScrError.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);  // the earlier run's line is gone
  // Each line is the text, a time of day and the tick count. Only the ticks follow the manual
  // clock here, so the time is checked for its ranges alone.
  const std::regex form(R"((.*) (\d\d):(\d\d):(\d\d) (\d+))");
  const char* texts[] = {"box text", "wide text", "fatal text", "wide fatal"};
  const char* ticks[] = {"123456789", "123456789", "123456794", "123456794"};
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, form)) << lines[i];
    EXPECT_EQ(m[1], texts[i]);
    EXPECT_LT(std::stoi(m[2]), 24);
    EXPECT_LT(std::stoi(m[3]), 60);
    // Allows 60, the value a leap second would give.
    EXPECT_LT(std::stoi(m[4]), 61);
    EXPECT_EQ(m[5], ticks[i]);
  }
}

// ---- dialogs ---------------------------------------------------------------------

class AppDialogsTest : public ::testing::Test {
 protected:
  app_test::AppEnvironment env;
  DialogApp app;
};

TEST_F(AppDialogsTest, AWidthlessDialogIsLaidOutInTheUpperMiddle) {
  app.width = 800;
  app.height = 600;
  auto* dialog =
      static_cast<FixedDialog*>(app.DoDialog(3, false, L"Header", L"Lines", L"Footer", 1));
  ASSERT_NE(dialog, nullptr);
  // Half of the 800 wide application. Centred, that gives x = (800 - 400) / 2 = 200; y = 120 is a
  // fifth of 600, above the 225 that centring a height of 150 would give.
  EXPECT_EQ(dialog->askedWidth, 400);
  EXPECT_EQ(dialog->x, 200);
  EXPECT_EQ(dialog->y, 120);
  EXPECT_EQ(dialog->width, 400);
  EXPECT_EQ(dialog->height, 150);
  EXPECT_EQ(dialog->id, 3);
  EXPECT_EQ(dialog->header, L"Header");
  EXPECT_EQ(dialog->buttonMode, 1);
  EXPECT_EQ(app.GetDialog(3), dialog);
  EXPECT_TRUE(app.widgetManager->HasWidget(dialog));

  // A dialog that has a size keeps its place.
  auto* placed = new FixedDialog(nullptr, nullptr, 4, false, L"", L"", L"", 0);
  placed->Resize(10, 20, 30, 40);
  app.AddDialog(placed);
  EXPECT_EQ(placed->x, 10);
  EXPECT_EQ(placed->width, 30);
  EXPECT_EQ(placed->askedWidth, -1);
  EXPECT_EQ(app.GetDialogCount(), 2);
  EXPECT_EQ(app.dialogList, (std::list<Dialog*>{dialog, placed}));
}

TEST_F(AppDialogsTest, ASecondDialogWithTheSameIdReplacesTheFirst) {
  Dialog* first = app.DoDialog(5, false, L"one", L"", L"", 0);
  Dialog* answered = app.DoDialog(6, false, L"answered", L"", L"", 0);
  // Stands in for a user's answer, so that replacing this dialog can be told apart from replacing
  // an unanswered one.
  answered->result = 1000;
  Dialog* second = app.DoDialog(5, false, L"two", L"", L"", 0);
  Dialog* third = app.DoDialog(6, false, L"three", L"", L"", 0);

  // Replaced dialogs are only queued for deletion, so the old pointers may still be compared and
  // read here.
  EXPECT_NE(first, second);
  EXPECT_EQ(app.GetDialog(5), second);
  EXPECT_EQ(app.GetDialog(6), third);
  EXPECT_EQ(app.GetDialogCount(), 2);
  EXPECT_EQ(first->result, Dialog::kNoResult);  // killed unanswered
  EXPECT_EQ(answered->result, 1000);            // the answer stays
  EXPECT_EQ(second->result, Dialog::kNoResult);
  EXPECT_FALSE(app.widgetManager->HasWidget(first));
  EXPECT_TRUE(IsDeferred(app, first));
  EXPECT_TRUE(IsDeferred(app, answered));
  EXPECT_EQ(app.dialogList, (std::list<Dialog*>{second, third}));
}

TEST_F(AppDialogsTest, KillingAnUnknownIdChangesNothing) {
  // Modal on purpose: a kill that hit the wrong dialog would also show up in modalCloses.
  Dialog* dialog = app.DoDialog(1, true, L"", L"", L"", 0);
  const size_t deferred = app.deferredDeletes.size();
  EXPECT_FALSE(app.KillDialog(2, true, true));
  app.KillDialog(2);
  app.KillDialog(static_cast<Dialog*>(nullptr));
  EXPECT_EQ(app.GetDialogCount(), 1);
  EXPECT_EQ(app.deferredDeletes.size(), deferred);
  EXPECT_EQ(app.modalCloses, 0);
  EXPECT_EQ(dialog->result, Dialog::kNoResult);
}

TEST_F(AppDialogsTest, ModalDialogsTakeAndGiveBackTheModalState) {
  Kovra::WidgetManager& manager = *app.widgetManager;
  Dialog* outer = app.DoDialog(1, true, L"", L"", L"", 0);
  EXPECT_EQ(app.modalOpens, 1);
  EXPECT_EQ(manager.baseModal, outer);
  Dialog* plain = app.DoDialog(2, false, L"", L"", L"", 0);
  EXPECT_EQ(app.modalOpens, 1);
  Dialog* inner = app.DoDialog(3, true, L"", L"", L"", 0);
  EXPECT_EQ(manager.baseModal, inner);

  // Closing the inner dialog must hand the modal state back to the outer one, not clear it,
  // although a plain dialog was opened between them.
  EXPECT_TRUE(app.KillDialog(3, true, true));
  EXPECT_EQ(app.modalCloses, 1);
  EXPECT_EQ(manager.baseModal, outer);
  app.KillDialog(plain);
  EXPECT_EQ(app.modalCloses, 1);
  app.KillDialog(1);
  EXPECT_EQ(app.modalCloses, 2);
  EXPECT_EQ(manager.baseModal, nullptr);
  EXPECT_EQ(app.GetDialogCount(), 0);
}

TEST_F(AppDialogsTest, KillingWithoutRemovingLeavesTheWidget) {
  Dialog* dialog = app.DoDialog(8, false, L"", L"", L"", 0);
  // With both flags false the application only forgets the id. The widget stays in the manager and
  // nothing is queued, so the test has to free it.
  EXPECT_TRUE(app.KillDialog(8, false, false));
  EXPECT_EQ(app.GetDialog(8), nullptr);
  EXPECT_TRUE(app.widgetManager->HasWidget(dialog));
  EXPECT_FALSE(IsDeferred(app, dialog));
  // Must come before the delete, or the manager would keep a pointer to a freed widget.
  app.widgetManager->RemoveWidget(dialog);
  delete dialog;
}

TEST_F(AppDialogsTest, DialogButtonsReachTheApplication) {
  Dialog* dialog = app.DoDialog(7, false, L"", L"", L"", 0);
  // Yes arrives as 2000 plus the dialog's id and No as 3000 plus it, so dialog 7 gives 2007 and
  // 3007. Other button ids, such as 42, are not passed on as presses.
  dialog->ButtonPress(Dialog::ID_YES);
  dialog->ButtonPress(Dialog::ID_NO);
  dialog->ButtonPress(42);
  EXPECT_EQ(app.pressed, (std::vector<int>{2007, 3007}));
}

// ---- diagnostic text ----------------------------------------------------------------

TEST(AppDiagnostics, DescribesTheRunningApplication) {
  app_test::AppEnvironment env;
  // Starts at 5000 ms rather than 0, so a load time measured from the clock's zero instead of from
  // the application's construction would fail.
  platform::clock::ManualClock clock(5000ull * 1000000ull);
  platform::clock::set_source(&clock);
  {
    KovraAppBase app;
    app.productName = "Orlen Vale";
    app.productVersion = "1.0.2";
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds; the extra 999 ms must be cut off, not
    // rounded up to 01:02:06.
    clock.advance_ms(3725u * 1000u + 999u);
    EXPECT_EQ(app.BuildDiagnosticText(),
              "Product: Orlen Vale\r\nVersion: 1.0.2\r\nTime Loaded: 01:02:05\r\n"
              "Fullscreen: No\r\nPrimary ThreadId: 0\r\n");
    app.wantWindowed = false;
    // Printed as upper-case hexadecimal without a prefix. It read 0 above because Init, which
    // records the thread, was not called.
    app.primaryThreadId = 0x1A2B;
    const std::string text = app.BuildDiagnosticText();
    EXPECT_NE(text.find("\r\nFullscreen: Yes\r\n"), std::string::npos);
    EXPECT_NE(text.find("Primary ThreadId: 1A2B\r\n"), std::string::npos);
    EXPECT_EQ(app.GetExtraDiagnostics(), "");
  }
  // Runs after the inner scope has destroyed the application, so the manual clock serves it to the
  // end.
  platform::clock::set_source(nullptr);
}

}  // namespace
