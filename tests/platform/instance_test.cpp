// The single-instance lock and the notification a later copy sends to the
// first one.
#include "platform/instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>

#include "support/TempDir.h"

namespace {

using platform::InstanceLock;

// Runs `body` in a child process and returns its exit code (-1 when it
// died otherwise).
template <typename Body>
int InChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstanceLock, SecondHolderSeesTheFirstUntilItIsGone) {
  test_support::TempDir dir;
  auto first = std::make_unique<InstanceLock>("ProductMutex", dir.path());
  EXPECT_TRUE(first->owned());
  EXPECT_FALSE(first->already_existed());

  InstanceLock second("ProductMutex", dir.path());
  EXPECT_TRUE(second.already_existed());
  EXPECT_FALSE(second.owned());

  InstanceLock other_product("OtherMutex", dir.path());
  EXPECT_TRUE(other_product.owned());

  first.reset();
  InstanceLock third("ProductMutex", dir.path());
  EXPECT_TRUE(third.owned());
}

TEST(InstanceLock, AnotherProcessSeesTheLockAndADeadHolderFreesIt) {
  test_support::TempDir dir;
  const std::string folder = dir.path();
  {
    InstanceLock first("ProductMutex", folder);
    ASSERT_TRUE(first.owned());
    EXPECT_EQ(
        InChild([&] { return InstanceLock("ProductMutex", folder).already_existed() ? 1 : 0; }), 1);
  }
  // A holder that ends without cleaning up (crash, kill) does not block the next.
  EXPECT_EQ(InChild([&] {
              new InstanceLock("ProductMutex", folder);  // never destroyed
              return 0;
            }),
            0);
  InstanceLock after("ProductMutex", folder);
  EXPECT_TRUE(after.owned());
}

TEST(InstanceLock, NotificationReachesTheFirstCopy) {
  test_support::TempDir dir;
  InstanceLock first("ProductMutex", dir.path());
  ASSERT_TRUE(first.owned());
  uint64_t w = 1;
  int64_t l = 1;
  EXPECT_FALSE(first.poll_notification(&w, &l));  // nothing waiting, no block

  struct Case {
    uint64_t wparam;
    int64_t lparam;
  };
  const Case cases[] = {{0, 0}, {1, -1}, {0xFFFFFFFFFFFFFFFFull, INT64_MIN}};
  for (const Case& c : cases) {
    EXPECT_TRUE(InstanceLock::notify("ProductMutex", dir.path(), c.wparam, c.lparam));
    ASSERT_TRUE(first.poll_notification(&w, &l));
    EXPECT_EQ(w, c.wparam);
    EXPECT_EQ(l, c.lparam);
  }
  EXPECT_FALSE(first.poll_notification(&w, &l));

  // From another process, as a second copy of the program sends it.
  EXPECT_EQ(InChild([&] {
              InstanceLock second("ProductMutex", dir.path());
              if (!second.already_existed()) return 2;
              return InstanceLock::notify("ProductMutex", dir.path(), 0, 0) ? 0 : 3;
            }),
            0);
  EXPECT_TRUE(first.poll_notification(&w, &l));
  EXPECT_EQ(w, 0u);
}

TEST(InstanceLock, NotifyWithoutAListenerFailsAtOnce) {
  test_support::TempDir dir;
  EXPECT_FALSE(InstanceLock::notify("ProductMutex", dir.path(), 0, 0));  // nothing there
  // A FIFO left behind by a copy that died: nobody reads it, and writing
  // must neither block nor succeed.
  const std::string fifo = InstanceLock::notify_path("ProductMutex", dir.path());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto sent = std::async(std::launch::async,
                         [&] { return InstanceLock::notify("ProductMutex", dir.path(), 0, 0); });
  ASSERT_EQ(sent.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(sent.get());
  // A plain file in its place is never written to.
  ::unlink(fifo.c_str());
  dir.write("ProductMutex.notify", "");
  EXPECT_FALSE(InstanceLock::notify("ProductMutex", dir.path(), 0, 0));
  EXPECT_EQ(dir.read("ProductMutex.notify"), "");
  // The next first copy replaces the leftover and listens again.
  InstanceLock first("ProductMutex", dir.path());
  EXPECT_TRUE(InstanceLock::notify("ProductMutex", dir.path(), 5, 6));
  uint64_t w = 0;
  int64_t l = 0;
  EXPECT_TRUE(first.poll_notification(&w, &l));
  EXPECT_EQ(w, 5u);
}

TEST(InstanceLock, TheListeningEndGoesWithTheFirstCopy) {
  test_support::TempDir dir;
  { InstanceLock first("ProductMutex", dir.path()); }
  EXPECT_FALSE(std::filesystem::exists(InstanceLock::notify_path("ProductMutex", dir.path())));
  EXPECT_FALSE(InstanceLock::notify("ProductMutex", dir.path(), 0, 0));
}

TEST(InstanceLock, NamesStayInsideTheFolder) {
  test_support::TempDir dir;
  const std::string names[] = {"../../etc/Evil Mutex", "..", "", "a/b\\c"};
  for (const std::string& name : names) {
    const std::filesystem::path lock = InstanceLock::lock_path(name, dir.path());
    EXPECT_EQ(lock.parent_path(), std::filesystem::path(dir.path())) << name;
    InstanceLock l(name, dir.path());
    EXPECT_TRUE(l.owned()) << name;
  }
}

TEST(InstanceLock, AnUnusableFolderLetsTheProgramRunAlone) {
  InstanceLock lock("ProductMutex", "/nonexistent-folder-for-test/x");
  EXPECT_FALSE(lock.already_existed());
  EXPECT_FALSE(lock.owned());
  uint64_t w = 0;
  int64_t l = 0;
  EXPECT_FALSE(lock.poll_notification(&w, &l));
}

TEST(RegisterWindowMessage, SameNameSameCodeInTheRegisteredRange) {
  const uint32_t a = platform::register_window_message("NotifyProduct");
  const uint32_t b = platform::register_window_message("NotifyOther");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_NE(a, b);
  EXPECT_EQ(platform::register_window_message("NotifyProduct"), a);
  EXPECT_EQ(platform::register_window_message("notifyproduct"), a);
  EXPECT_EQ(platform::register_window_message(""), 0u);
}

}  // namespace
