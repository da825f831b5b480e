// Opening web addresses: only http and https, and the address reaches the
// opener as one argument, untouched by any shell.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/window.h"
#include "support/TempDir.h"

namespace {

using namespace platform;

// Points the opener at a script in a temporary directory, so that tests can read back exactly
// which arguments a started opener received.
class OpenUrl : public testing::Test {
 protected:
  // The script writes to a temporary name and renames it at the end, so a file called args is
  // complete whenever it exists.
  void SetUp() override {
    // Stands in for xdg-open: writes the number of its arguments and each
    // argument, NUL-terminated, next to itself.
    dir_.write("opener.sh",
               "#!/bin/sh\n"
               "out=\"$(dirname \"$0\")/args\"\n"
               "printf '%s\\n' \"$#\" > \"$out.tmp\"\n"
               "for a in \"$@\"; do printf '%s\\000' \"$a\" >> \"$out.tmp\"; done\n"
               "mv \"$out.tmp\" \"$out\"\n");
    // The script is executed directly, so it needs the execute permission.
    chmod(dir_.file("opener.sh").c_str(), 0755);
    set_url_opener(dir_.file("opener.sh"));
  }
  // The opener setting outlives the fixture, so it is reset to keep later tests from starting this
  // script.
  void TearDown() override { set_url_opener(""); }

  // Waits for the opener and returns what it recorded.
  std::string run(const std::string& url) {
    const int before = last_url_opener_pid();
    if (!open_url(url)) return "<refused>";
    const int pid = last_url_opener_pid();
    // A changed process id shows that this call started a new opener.
    EXPECT_NE(pid, before);
    int status = 0;
    // The opener is a child of this process. Waiting for it both reaps it and makes sure its
    // record is written before it is read.
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return dir_.read("args");
  }

  bool exists(const std::string& name) {
    struct stat st;
    return stat(dir_.file(name).c_str(), &st) == 0;
  }

  test_support::TempDir dir_;
};

TEST_F(OpenUrl, OnlyHttpAndHttpsAddressesAreAllowed) {
  struct Case {
    const char* url;
    bool allowed;
  };
  // The scheme is matched in any case but must stand at the very start, be followed by "//" and
  // have something after it. Control characters, including 0x7F, are refused.
  const Case cases[] = {
      {"http://example.com/", true},
      {"https://example.com/path?q=1&r=2#top", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"http://a b.example/", true},  // odd, but harmless as one argument
      {"", false},
      {"http://", false},
      {"https://", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"mailto:someone@example.com", false},
      {"/usr/bin/xterm", false},
      {"-e http://example.com", false},
      {" http://example.com", false},
      {"httpx://example.com", false},
      {"http:/example.com", false},
      {"http://example.com/\nrm", false},
      {"http://example.com/\x7F", false},
  };
  for (const Case& c : cases) EXPECT_EQ(url_allowed(c.url), c.allowed) << c.url;
  EXPECT_FALSE(url_allowed(std::string("http://a\0b", 10)));
  // Refused for its length alone, 9007 characters.
  EXPECT_FALSE(url_allowed("http://" + std::string(9000, 'a')));
}

TEST_F(OpenUrl, RefusedAddressesStartNothing) {
  const int before = last_url_opener_pid();
  for (const char* url : {"file:///etc/passwd", "javascript:x", "", "ftp://x", "http://"}) {
    EXPECT_FALSE(open_url(url)) << url;
  }
  // An unchanged process id and a missing record both show that no opener ran.
  EXPECT_EQ(last_url_opener_pid(), before);
  EXPECT_FALSE(exists("args"));
}

TEST_F(OpenUrl, TheAddressIsOneArgumentWhateverItContains) {
  // Any shell that interpreted the address would run one of the touch commands, or open a
  // redirection, and create this file.
  const std::string marker = dir_.file("INJECTED");
  const std::string url = "https://example.com/a?b=1&c=2;touch " + marker + ";$(touch " + marker +
                          ")`touch " + marker + "`|tee " + marker + " >" + marker +
                          " 'q\" \\ * ~ $HOME";
  // One argument, then the address byte for byte, then the NUL the script adds.
  EXPECT_EQ(run(url), "1\n" + url + std::string(1, '\0'));
  EXPECT_FALSE(exists("INJECTED"));
}

TEST_F(OpenUrl, AMissingOpenerIsAFailure) {
  // A program that cannot be started has to be reported to the caller, not lost in the child.
  set_url_opener(dir_.file("no-such-opener"));
  EXPECT_FALSE(open_url("http://example.com/"));
}

}  // namespace
