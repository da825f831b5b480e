/*
 * Checks the helpers of Utils.h against fixed expectations: the re-entrant lock, number parsing,
 * text conversion and formatting, XML decoding, error names, random seeding, path handling, disk
 * operations and the cached system version. The pure functions mostly run through tables of input
 * and expected result, with the rules written as rows. The disk tests work inside a TempDir, and
 * the version tests inject a system version. Some state is shared by the whole process: the
 * current directory, the global generator, the injected version and the cached answers. A test
 * that changes the directory or the version has to put it back, and the cache has to be reset
 * after each change of version.
 */
#include "framework/base/Utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <thread>
#include <vector>

#include "framework/base/MersenneTwister.h"
#include "framework/base/ResultCodes.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using test_support::TempDir;

namespace {

// ---- the lock ------------------------------------------------------------------

TEST(CriticalSection, SameThreadEntersAgainOtherThreadWaits) {
  Kovra::CriticalSection section;
  std::atomic<bool> other_trying{false};
  std::atomic<bool> other_entered{false};
  // Declared outside the block so that it can be joined after the outer lock is gone. A join
  // inside the block would wait for a thread that is itself waiting for the section.
  std::thread other;
  {
    Kovra::CriticalSectionLock outer(section);
    {
      Kovra::CriticalSectionLock inner(section);  // would deadlock on a plain mutex
    }
    // Started after the inner lock has ended, so the check below also shows that leaving the inner
    // level does not release the outer one.
    other = std::thread([&] {
      other_trying = true;
      other_trying.notify_all();
      Kovra::CriticalSectionLock lock(section);
      other_entered = true;
    });
    // Returns as soon as the flag is no longer false, even if it was set before this call. The
    // flag is set just before the lock is asked for, so a working section cannot fail the next
    // check through timing.
    other_trying.wait(false);
    EXPECT_FALSE(other_entered) << "the other thread got in while the section was held";
  }
  other.join();
  EXPECT_TRUE(other_entered);
}

// Two independent signs of a broken lock are collected: a thread that sees another one inside, and
// increments lost from a plain int.
TEST(CriticalSection, ThreadsNeverHoldItTogether) {
  Kovra::CriticalSection section;
  constexpr int kThreads = 4;
  constexpr int kEntries = 20000;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  int count = 0;  // guarded by the section alone
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEntries; ++i) {
        Kovra::CriticalSectionLock lock(section);
        // fetch_add returns the value before the addition, so anything but 0 means another thread
        // is between its own fetch_add and fetch_sub.
        if (inside.fetch_add(1) != 0) overlapped = true;
        ++count;
        inside.fetch_sub(1);
      }
    });
  }
  // The joins must come before count is read: it is no atomic, and the main thread reads it
  // without holding the section.
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(overlapped);
  // 4 threads with 20000 entries each must give exactly 80000; two increments that ran into each
  // other would leave less.
  EXPECT_EQ(count, kThreads * kEntries);
}

// ---- text and numbers ------------------------------------------------------------

struct IntCase {
  const char* text;
  bool ok;
  // Compared on failure too: a rejected text must set the result to 0, not leave the caller's old
  // value.
  int value;
};

// A minus sign or a 0x prefix may start the text, but not both, and either one alone counts as 0.
// Hexadecimal digits fill the 32 bits as they are, so 0xFFFFFFFF reads as -1. Decimal digits wrap:
// 4294967297 is 2^32 + 1 and leaves 1. Blanks are not skipped at either end.
const IntCase kIntCases[] = {
    {"12", true, 12},
    {"-12", true, -12},
    {"0x1f", true, 31},
    {"0X1F", true, 31},
    {"x1", false, 0},
    {"1x2", false, 0},
    {"", false, 0},
    {"12a", false, 0},
    {"-0x10", false, 0},
    {" 12", false, 0},
    {"12 ", false, 0},
    {"-", true, 0},
    {"0x", true, 0},
    {"00x5", false, 0},
    {"0xFFFFFFFF", true, -1},
    {"2147483647", true, INT_MAX},
    {"-2147483648", true, INT_MIN},
    {"4294967297", true, 1},  // no overflow check: the value wraps
};

TEST(StringToInt, Table) {
  for (const IntCase& c : kIntCases) {
    // 77 is expected by no row, so a call that leaves the output untouched fails the second check.
    int value = 77;
    EXPECT_EQ(Kovra::StringToInt(c.text, &value), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

TEST(WStringToInt, SameTableOnWideUnits) {
  for (const IntCase& c : kIntCases) {
    int value = 77;
    EXPECT_EQ(Kovra::WStringToInt(Kovra::StringToWString(c.text), &value), c.ok)
        << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
  // A unit whose low byte is a digit is not a digit.
  int value = 5;
  // 0x0131 has the low byte 0x31, the digit 1. A parser that narrowed each unit to a byte would
  // accept it and return 1.
  EXPECT_FALSE(Kovra::WStringToInt(std::wstring(1, wchar_t(0x0131)), &value));
  EXPECT_EQ(value, 0);
}

TEST(WStringToDouble, Table) {
  struct Case {
    const wchar_t* text;
    bool ok;
    double value;
  };
  // Only digits, one point and a leading minus are accepted: a plus sign, an exponent, a second
  // point or a trailing blank rejects the text and gives 0. A lone "-" or "." still passes as 0,
  // and digits may be absent on either side of the point.
  const Case cases[] = {
      {L"3.25", true, 3.25}, {L"-0.5", true, -0.5}, {L"1e3", false, 0},     {L"1.2.3", false, 0},
      {L"", false, 0},       {L"-", true, 0},       {L".", true, 0},        {L"+1", false, 0},
      {L"42", true, 42},     {L"7.", true, 7},      {L".125", true, 0.125}, {L"1 ", false, 0},
  };
  for (const Case& c : cases) {
    double value = 99.0;
    EXPECT_EQ(Kovra::WStringToDouble(c.text, &value), c.ok) << Kovra::WStringToString(c.text);
    EXPECT_DOUBLE_EQ(value, c.value) << Kovra::WStringToString(c.text);
  }
}

TEST(CommaSeparate, Table) {
  struct Case {
    int value;
    const wchar_t* text;
  };
  // Negative values give an empty text, INT_MIN included. The rows around 999 and 1000 fix where
  // the first comma appears, and 100000 and 999999 show that a full leading group of three gets no
  // comma before it.
  const Case cases[] = {
      {0, L"0"},
      {999, L"999"},
      {1000, L"1,000"},
      {-5, L""},
      {1234567, L"1,234,567"},
      {100000, L"100,000"},
      {999999, L"999,999"},
      {INT_MAX, L"2,147,483,647"},
      {INT_MIN, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(Kovra::CommaSeparate(c.value), c.text) << c.value;
}

TEST(TextConversion, ByteForUnitBothWays) {
  // The text starts with a zero byte, so a conversion that stopped at the first NUL would fail the
  // size check below.
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  const std::wstring wide = Kovra::StringToWString(all_bytes);
  ASSERT_EQ(wide.size(), 256u);
  // Bytes from 0x80 up must widen without a sign: 0xFF becomes 0x00FF, not a negative or very
  // large unit.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(wide[b], static_cast<wchar_t>(b));
  EXPECT_EQ(Kovra::WStringToString(wide), all_bytes);

  // U+00E9 becomes the single byte E9; a UTF-8 conversion would give two bytes here.
  EXPECT_EQ(Kovra::WStringToString(L"caf\u00E9"), std::string("caf\xE9"));
  // One unit above U+00FF empties the whole result.
  EXPECT_EQ(Kovra::WStringToString(L"ab\u0416cd"), "");
  // 0x0100 is the first unit that does not fit a byte. Cutting it to its low byte would give a
  // string holding one NUL, which is not equal to the empty string.
  EXPECT_EQ(Kovra::WStringToString(std::wstring(1, wchar_t(0x0100))), "");
  // Long texts convert the same way.
  const std::wstring long_text(20000, L'\u00E9');
  EXPECT_EQ(Kovra::WStringToString(long_text), std::string(20000, '\xE9'));
}

TEST(TextConversion, CaseAndTrimFollowTheCLocale) {
  // Only the ASCII letters change. Bytes such as E9, which are letters in some 8-bit character
  // sets, must come back untouched.
  EXPECT_EQ(Kovra::StringToUpper("abz AZ 09 \xE9\xFF"), "ABZ AZ 09 \xE9\xFF");
  EXPECT_EQ(Kovra::StringToLower("ABZ az 09 \xC9\xDE"), "abz az 09 \xC9\xDE");
  EXPECT_EQ(Kovra::WStringToUpper(L"abz\u00E9\u0430"), L"ABZ\u00E9\u0430");
  // All six white-space characters of the C locale are stripped at the ends, while the blank
  // between "abc" and "d" stays.
  EXPECT_EQ(Kovra::TrimString(" \t\n\v\f\rabc d\r\n "), "abc d");
  EXPECT_EQ(Kovra::TrimString("\xA0x\xA0"), "\xA0x\xA0");  // not in the C space class
  EXPECT_EQ(Kovra::TrimString("   "), "");
  EXPECT_EQ(Kovra::TrimString(""), "");
}

TEST(FormatString, ShortLongAndTooLong) {
  EXPECT_EQ(Kovra::FormatString("%d-%s", 42, "x"), "42-x");
  for (int length : {159, 160, 161, 200, 5000, 1310720}) {
    // The width argument sets the exact size: one "<", then 7 padded on the left to length - 1
    // characters. For 160 that is "<", 158 blanks and "7", so the checks on both ends show that
    // nothing was cut off.
    const std::string text = Kovra::FormatString("%s%*d", "<", length - 1, 7);
    ASSERT_EQ(text.size(), static_cast<size_t>(length));
    EXPECT_EQ(text.front(), '<');
    EXPECT_EQ(text.back(), '7');
  }
  // One character past the longest length tested above gives an empty string, not a shortened one.
  // The result alone therefore does not tell a text that is too long from a format that is really
  // empty, as in the next check.
  EXPECT_EQ(Kovra::FormatString("%*d", 1310721, 1), "");
  EXPECT_EQ(Kovra::FormatString("%s", ""), "");
}

TEST(FormatWString, ShortLongAndTooLong) {
  // The wide version must carry units above 0x00FF through unchanged, which a detour through bytes
  // could not do.
  EXPECT_EQ(Kovra::FormatWString(L"%d:%ls", 5, L"\u0416z"), L"5:\u0416z");
  for (int length : {160, 161, 200, 321, 5000, 1310720}) {
    const std::wstring text = Kovra::FormatWString(L"%ls%*d", L"<", length - 1, 7);
    ASSERT_EQ(text.size(), static_cast<size_t>(length));
    EXPECT_EQ(text.front(), L'<');
    EXPECT_EQ(text.back(), L'7');
  }
  EXPECT_EQ(Kovra::FormatWString(L"%*d", 1310721, 1), L"");
}

TEST(XmlDecode, EntitiesOnePass) {
  struct Case {
    const wchar_t* in;
    // A std::wstring, not a pointer like the input, because some expected values are built from
    // surrogate units, which cannot be written as universal character names in a literal.
    std::wstring out;
  };
  // An "&" that starts no known reference is copied alone and decoding goes on right behind it, so
  // "&lt&gt;" still yields "&lt>". Code points above 0xFFFF become two units: 0x1F600 less 0x10000
  // is 0xF600, whose upper bits 0x3D give 0xD83D and whose low ten bits 0x200 give 0xDE00. Numbers
  // that are no valid document character, such as 0 or a lone surrogate, stay as text.
  const Case cases[] = {
      {L"a&lt;b&gt;c", L"a<b>c"},
      {L"&amp;&quot;&apos;", L"&\"'"},
      {L"x&nbsp;y&cr;z", L"x y\nz"},
      {L"&amp;lt;", L"&lt;"},  // one pass only
      {L"&LT;", L"&LT;"},      // names compare exactly
      {L"", L""},
      {L"&", L"&"},
      {L"tail&", L"tail&"},
      {L"a & b", L"a & b"},  // no ; at all: the & stays
      // Unknown references stay as written and never swallow the text up to
      // a later ";".
      {L"&unknown;rest", L"&unknown;rest"},
      {L"&;", L"&;"},
      {L"a & b;c", L"a & b;c"},
      {L"&lt&gt;", L"&lt>"},
      {L"AT&T; x&lt;y", L"AT&T; x<y"},
      // Numeric references.
      {L"&#65;&#x42;&#x6a;&#X43;", L"ABj&#X43;"},  // only a lower-case x
      {L"&#0065;", L"A"},
      {L"&#x416;", std::wstring(1, wchar_t(0x416))},
      {L"&#x1F600;", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
      {L"&#1114111;", std::wstring{wchar_t(0xDBFF), wchar_t(0xDFFF)}},
      {L"&#1114112;", L"&#1114112;"},  // beyond the last code point
      {L"&#99999999999999999999;", L"&#99999999999999999999;"},
      {L"&#0;&#x1;&#xD800;&#xFFFE;", L"&#0;&#x1;&#xD800;&#xFFFE;"},  // no document character
      {L"&#9;&#10;&#13;", L"\t\n\r"},
      {L"&#;&#x;&#12a;&#65", L"&#;&#x;&#12a;&#65"},
      {L"&#x41;&amp;#x41;", L"A&#x41;"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Kovra::XmlDecode(c.in), c.out) << Kovra::WStringToString(c.in);
}

// A text made only of "&" (no ";" anywhere) decodes in linear time.
// A decoder that rescans for ";" from every "&" would take hours here (and
// run into the test time-out); a linear one takes milliseconds.
TEST(XmlDecode, ManyAmpersandsStayLinear) {
  // With a rescan from every "&" this input would cost about 2,000,000 squared over 2, or 2 *
  // 10^12 steps.
  const std::wstring text(2000000, L'&');
  EXPECT_EQ(Kovra::XmlDecode(text), text);
  // The last "&" and the "#" open a numeric reference with a million digits and no end. It must be
  // neither decoded nor read again and again, and the huge number must do no harm.
  const std::wstring numbers = std::wstring(1000000, L'&') + L"#" + std::wstring(1000000, L'1');
  EXPECT_EQ(Kovra::XmlDecode(numbers), numbers);
}

TEST(DirectXErrorString, NamesAndValues) {
  struct Case {
    uint32_t code;
    const char* name;
  };
  // The display codes are facility 0x876 with the documented code number.
  constexpr uint32_t kFacility = 0x88760000u;
  // The low 16 bits of the facility value are zero, so the OR works as an addition: 0x88760000 |
  // 450 is 0x887601C2. The last two rows take the fallback, which prints the code in hexadecimal;
  // the right facility alone is not enough to get a name.
  const Case cases[] = {
      {0x00000000u, "S_OK"},
      {0x80004005u, "E_FAIL"},
      {0x8007000Eu, "E_OUTOFMEMORY"},
      {0x80070057u, "E_INVALIDARG"},
      {0x80004001u, "E_NOTIMPL"},
      {0x80004002u, "E_NOINTERFACE"},
      {0x80004003u, "E_POINTER"},
      {kFacility | 450, "DDERR_SURFACELOST"},
      {kFacility | 540, "DDERR_WASSTILLDRAWING"},
      {kFacility | 380, "DDERR_OUTOFVIDEOMEMORY"},
      {kFacility | 255, "DDERR_NOTFOUND"},
      {kFacility | 430, "DDERR_SURFACEBUSY"},
      {kFacility | 120, "DDERR_INVALIDMODE"},
      {kFacility | 581, "DDERR_EXCLUSIVEMODEALREADYSET"},
      {kFacility | 2152, "D3DERR_DEVICELOST"},
      {kFacility | 2153, "D3DERR_DEVICENOTRESET"},
      {kFacility | 2156, "D3DERR_INVALIDCALL"},
      {kFacility | 2154, "D3DERR_NOTAVAILABLE"},
      {kFacility | 2087, "D3DERR_DRIVERINTERNALERROR"},
      {0x12345678u, "Unknown error 0x12345678"},
      {0x88760001u, "Unknown error 0x88760001"},
  };
  for (const Case& c : cases) EXPECT_EQ(Kovra::GetDirectXErrorString(c.code), c.name);

  // The named constants carry the same numbers.
  EXPECT_EQ(Kovra::DDERR_SURFACELOST, kFacility | 450);
  EXPECT_EQ(Kovra::DDERR_WASSTILLDRAWING, kFacility | 540);
  EXPECT_EQ(Kovra::D3DERR_DEVICELOST, kFacility | 2152);
  EXPECT_EQ(Kovra::D3DERR_INVALIDCALL, kFacility | 2156);
  // These names share their number with a general code, so a lookup by number can return only one
  // of the two. The last check fixes that DDERR_INVALIDPARAMS is reported as E_INVALIDARG.
  EXPECT_EQ(Kovra::DDERR_INVALIDPARAMS, Kovra::E_INVALIDARG);
  EXPECT_EQ(Kovra::DDERR_GENERIC, Kovra::E_FAIL);
  EXPECT_EQ(Kovra::DDERR_UNSUPPORTED, Kovra::E_NOTIMPL);
  EXPECT_EQ(Kovra::D3DERR_OUTOFVIDEOMEMORY, Kovra::DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(Kovra::GetDirectXErrorString(Kovra::DDERR_INVALIDPARAMS), "E_INVALIDARG");
}

TEST(SeedRandom, SeedsTheGlobalGenerator) {
  Kovra::SeedRandom(123);
  // Compares the whole generator with a freshly seeded one, so nothing may draw from the global
  // generator between the seeding and this line.
  EXPECT_EQ(Kovra::GlobalMersenneTwister(), Kovra::MersenneTwister(123));
  Kovra::SeedRandom(0);
  // Seed 0 is replaced by 4357, so both seeds start the same sequence.
  EXPECT_EQ(Kovra::GlobalMersenneTwister(), Kovra::MersenneTwister(4357));
  Kovra::SeedRandom(-1);
  // The signed -1 reaches the generator as the unsigned value with all 32 bits set.
  EXPECT_EQ(Kovra::GlobalMersenneTwister(), Kovra::MersenneTwister(0xFFFFFFFFu));
}

// ---- paths ------------------------------------------------------------------------

TEST(PathParts, FileNameDirAndTrailingSlash) {
  struct NameCase {
    const char* path;
    bool without_extension;
    const char* name;
  };
  // Either separator ends the folder part, and only the last dot of the name itself counts:
  // "a.b/c" has no extension, and "file.tar.gz" loses just ".gz". A name that starts with its only
  // dot is all extension, so ".hidden" becomes empty.
  const NameCase names[] = {
      {"a.b/c", true, "c"},
      {"dir\\file.tar.gz", true, "file.tar"},
      {"dir\\file.tar.gz", false, "file.tar.gz"},
      {"x/y\\z.png", true, "z"},
      {"plain", false, "plain"},
      {"plain.txt", true, "plain"},
      {"dir/", false, ""},
      {"dir/.hidden", true, ""},
      {"", true, ""},
  };
  for (const NameCase& c : names)
    EXPECT_EQ(Kovra::GetFileName(c.path, c.without_extension), c.name) << c.path;

  struct DirCase {
    const char* path;
    bool with_separator;
    const char* dir;
  };
  // The cut is at the last separator of either kind, and that separator is returned as written. A
  // path without one gives an empty folder even when a separator is asked for, so the result can
  // be put in front of a name as it is.
  const DirCase dirs[] = {
      {"name.txt", false, ""},       {"name.txt", true, ""},    {"a\\b/c.txt", false, "a\\b"},
      {"a\\b/c.txt", true, "a\\b/"}, {"a/b\\c", true, "a/b\\"}, {"\\x", false, ""},
      {"\\x", true, "\\"},
  };
  for (const DirCase& c : dirs)
    EXPECT_EQ(Kovra::GetFileDir(c.path, c.with_separator), c.dir) << c.path;

  EXPECT_EQ(Kovra::RemoveTrailingSlash("a\\b\\"), "a\\b");
  EXPECT_EQ(Kovra::RemoveTrailingSlash("a/b/"), "a/b");
  EXPECT_EQ(Kovra::RemoveTrailingSlash("a/b"), "a/b");
  EXPECT_EQ(Kovra::RemoveTrailingSlash(""), "");
}

TEST(ResolvePath, Table) {
  struct Case {
    const char* relative;
    const char* base;
    const char* result;
  };
  // Leading "." and ".." components are worked off against the base: "..\..\x.png" drops "app",
  // then "games", and leaves "C:\x.png". A ".." after a normal component stays in the text. Where
  // the base itself is "..", there is no folder to drop, so the components pile up. A backslash in
  // either path turns the separators of a joined result into backslashes; only when both use "/"
  // does it stay.
  const Case cases[] = {
      {"data\\x.png", "C:\\games\\app\\", "C:\\games\\app\\data\\x.png"},
      {"..\\x.png", "C:\\games\\app\\", "C:\\games\\x.png"},
      {"\\x.png", "C:\\games\\app\\", "C:\\x.png"},
      {"a/../b", "C:\\games\\app\\", "C:\\games\\app\\a\\..\\b"},
      {"x:\\abs", "C:\\games\\app\\", "x:\\abs"},
      {"x:\\abs", "", "x:\\abs"},
      {"x.png", "C:\\games\\app\\", "C:\\games\\app\\x.png"},
      {".\\.\\x.png", "C:\\games\\app\\", "C:\\games\\app\\x.png"},
      {"..\\..\\x.png", "C:\\games\\app\\", "C:\\x.png"},
      {"..\\..\\..\\..\\x.png", "C:\\games\\app\\", "C:\\x.png"},  // the root's parent is the root
      {"data/x.png", "C:\\games\\app", "C:\\games\\app\\data\\x.png"},
      {"..", "C:\\games\\app\\",
       "C:\\games\\app\\.."},  // only components before a separator resolve
      {"../x", "/home/user", "/home/x"},
      {"a/b", "/home/user/", "/home/user/a/b"},
      {"a\\b", "/home/user", "\\home\\user\\a\\b"},
      {"..\\x", "games\\", "x"},
      {"..\\..\\x", "..\\", "..\\..\\..\\x"},
      {"a\\b", "", "a\\b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Kovra::ResolvePath(c.relative, c.base), c.result)
        << c.relative << " against " << c.base;
}

// A file named inside a descriptor, against the descriptor's folder as
// GetFileDir gives it (no final separator).
TEST(GetPathFrom, FileAgainstTheFolderOfItsDescriptor) {
  struct Case {
    const char* relative;
    const char* folder;
    const char* result;
  };
  // A path with a drive letter, even without a separator behind the colon, or with a leading "/"
  // ignores the folder. An empty folder leaves the name as it is. Otherwise the name is joined
  // with the separator style of the two paths, and one backslash in either makes them all
  // backslashes.
  const Case cases[] = {
      {"main.png", "fonts", "fonts/main.png"},
      {"main.png", "data/fonts", "data/fonts/main.png"},
      {"main.png", "data\\fonts", "data\\fonts\\main.png"},
      {"img/main.png", "data\\fonts", "data\\fonts\\img\\main.png"},
      {"img\\main.png", "data/fonts", "data\\fonts\\img\\main.png"},
      {"./main.png", "data/fonts", "data/fonts/main.png"},
      {"../img/main.png", "data/fonts", "data/img/main.png"},
      {"..\\..\\main.png", "a\\b", "main.png"},
      {"C:\\art\\main.png", "data/fonts", "C:\\art\\main.png"},
      {"c:main.png", "fonts", "c:main.png"},
      {"/art/main.png", "fonts", "/art/main.png"},
      {"main.png", "", "main.png"},
      {"img\\main.png", "", "img\\main.png"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Kovra::GetPathFrom(c.relative, c.folder), c.result)
        << c.relative << " against " << c.folder;
}

TEST(ResolvePath, FullPathIsAgainstTheCurrentDirectory) {
  const std::string current = platform::fs::current_directory();
  // A precondition of this test, not a result: GetCurrentDirectory gives an empty string for a
  // directory that is too long, so the comparisons below need a short one.
  ASSERT_LT(current.size(), 256u);
  EXPECT_EQ(Kovra::GetCurrentDirectory(), current);
  EXPECT_EQ(Kovra::GetFullPath("x.txt"), current + "/x.txt");
  // A drive path counts as absolute on Linux too, so the current directory is not put in front of
  // it.
  EXPECT_EQ(Kovra::GetFullPath("C:\\abs"), "C:\\abs");
}

TEST(CurrentDirectory, TooLongForTheBufferGivesEmpty) {
  TempDir dir;
  std::string deep = dir.path();
  while (deep.size() < 300) deep += "/folder_of_some_length";
  fs::create_directories(deep);
  const std::string saved = platform::fs::current_directory();
  ASSERT_TRUE(platform::fs::set_current_directory(deep));
  // The answer is only stored here and checked after the old directory is back, because the
  // current directory belongs to the whole process and later tests rely on it.
  const std::string seen = Kovra::GetCurrentDirectory();
  ASSERT_TRUE(platform::fs::set_current_directory(saved));
  EXPECT_EQ(seen, "");
}

// ---- files and folders on disk ----------------------------------------------------

class DiskTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so every disk test gets a TempDir of its
  // own and sees no files of the others.
  TempDir dir_;
  std::string at(const std::string& name) const { return dir_.file(name); }
};

TEST_F(DiskTest, FileExistsWithAndWithoutWildcards) {
  dir_.write("one.txt", "1");
  dir_.write("sub/two.dat", "22");
  EXPECT_TRUE(Kovra::FileExists(at("one.txt")));
  EXPECT_TRUE(Kovra::FileExists(dir_.path() + "\\ONE.TXT"));  // either separator, any case
  EXPECT_TRUE(Kovra::FileExists(at("*.txt")));
  EXPECT_TRUE(Kovra::FileExists(at("sub")));
  EXPECT_TRUE(Kovra::FileExists(at("sub/t?o.dat")));
  EXPECT_FALSE(Kovra::FileExists(at("missing.txt")));
  EXPECT_FALSE(Kovra::FileExists(at("*.png")));
  // A missing parent folder is an ordinary "no", not an error.
  EXPECT_FALSE(Kovra::FileExists(at("nowhere/one.txt")));
}

TEST_F(DiskTest, ModifiedTimeInSecondsSince1970) {
  dir_.write("a.dat", "x");
  dir_.write("b.dat", "y");
  using namespace std::chrono;
  const sys_seconds when_a{seconds{1000000000}};
  const sys_seconds when_b{seconds{1500000000}};
  // file_clock may count from another epoch than the system clock, so the time has to be converted
  // before it is stored.
  fs::last_write_time(at("a.dat"), file_clock::from_sys(when_a));
  fs::last_write_time(at("b.dat"), file_clock::from_sys(when_b));
  EXPECT_EQ(Kovra::GetFileModifiedTime(at("a.dat")), 1000000000);
  EXPECT_EQ(Kovra::GetFileModifiedTime(at("b.dat")), 1500000000);
  // The pattern matches both files and their times differ, so the result shows which one was
  // taken: a.dat has to be found first.
  EXPECT_EQ(Kovra::GetFileModifiedTime(at("*.dat")), 1000000000);  // the first entry found
  EXPECT_EQ(Kovra::GetFileModifiedTime(at("missing.dat")), 0);
}

TEST_F(DiskTest, CreateDirectoryPathMakesEveryLevel) {
  Kovra::CreateDirectoryPath(dir_.path() + "\\a/b\\c/d");
  EXPECT_TRUE(fs::is_directory(at("a/b/c/d")));
  // Existing levels and a final separator are fine.
  Kovra::CreateDirectoryPath(dir_.path() + "/a/b/e/");
  EXPECT_TRUE(fs::is_directory(at("a/b/e")));
  // A file in the way stops nothing else and throws nothing.
  dir_.write("f", "file");
  // "f" is a plain file, so no folder can be made below it. The call must simply come back.
  Kovra::CreateDirectoryPath(at("f/g"));
  EXPECT_FALSE(fs::exists(at("f/g")));
}

TEST_F(DiskTest, DeleteDirectoryTreeRemovesEverything) {
  dir_.write("tree/a.txt", "a");
  dir_.write("tree/sub/b.txt", "b");
  dir_.write("tree/sub/deeper/c.txt", "c");
  // A folder without entries is a case of its own: it has to be removed although there is no file
  // in it to delete.
  fs::create_directories(at("tree/empty"));
  dir_.write("keep.txt", "k");

  EXPECT_TRUE(Kovra::DeleteDirectoryTree(at("tree")));
  EXPECT_FALSE(fs::exists(at("tree")));
  EXPECT_TRUE(fs::exists(at("keep.txt")));

  dir_.write("tree2/x", "x");
  EXPECT_TRUE(Kovra::DeleteDirectoryTree(dir_.path() + "\\tree2\\"));
  EXPECT_FALSE(fs::exists(at("tree2")));
}

TEST_F(DiskTest, DeleteDirectoryTreeFailsCleanly) {
  EXPECT_FALSE(Kovra::DeleteDirectoryTree(""));
  EXPECT_FALSE(Kovra::DeleteDirectoryTree("a"));
  EXPECT_FALSE(Kovra::DeleteDirectoryTree(at("missing")));
  dir_.write("plain.txt", "p");
  // A plain file is refused and must still be there afterwards; the function deletes folders only.
  EXPECT_FALSE(Kovra::DeleteDirectoryTree(at("plain.txt")));
  EXPECT_TRUE(fs::exists(at("plain.txt")));
}

TEST_F(DiskTest, DeleteDirectoryTreeNeverFollowsLinks) {
  dir_.write("outside/precious.txt", "keep me");
  dir_.write("tree/own.txt", "o");
  // The link leads out of the tree to a sibling folder. A deletion that walked through it would
  // take precious.txt with it.
  fs::create_directory_symlink(at("outside"), at("tree/link"));
  fs::create_directory_symlink(at("outside"), at("top_link"));

  EXPECT_TRUE(Kovra::DeleteDirectoryTree(at("tree")));
  EXPECT_FALSE(fs::exists(at("tree")));
  EXPECT_TRUE(fs::exists(at("outside/precious.txt")));

  // Named directly, a link is removed as a link too.
  EXPECT_TRUE(Kovra::DeleteDirectoryTree(at("top_link")));
  // symlink_status looks at the link itself. fs::exists would follow it and would also answer no
  // for a link that remained after its target was gone.
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(at("top_link"))));
  EXPECT_TRUE(fs::exists(at("outside/precious.txt")));
}

TEST_F(DiskTest, DeleteDirectoryTreeGoesOnAfterAFailure) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  dir_.write("tree/a.txt", "a");
  dir_.write("tree/locked/b.txt", "b");
  dir_.write("tree/z.txt", "z");
  // Without write permission the folder can be listed and entered, but its entries cannot be
  // removed. So b.txt stays, and with it "locked" and "tree".
  fs::permissions(at("tree/locked"), fs::perms::owner_read | fs::perms::owner_exec);

  EXPECT_FALSE(Kovra::DeleteDirectoryTree(at("tree")));
  // Files on both sides of "locked" by name must be gone, so the deletion may not stop at the
  // first failure, though it still reports false in the end.
  EXPECT_FALSE(fs::exists(at("tree/a.txt")));
  EXPECT_FALSE(fs::exists(at("tree/z.txt")));
  EXPECT_TRUE(fs::exists(at("tree/locked/b.txt")));
}

// ---- system version and the per-user folder -------------------------------------

class SystemVersionTest : public ::testing::Test {
 protected:
  // Puts a made-up system version in place. The cached answers must be cleared as well, or the
  // functions would go on answering for the version asked about before. The version is a member
  // because its address is handed over and has to stay valid through the test body.
  void Use(unsigned major, bool nine_x) {
    version_.major = major;
    version_.minor = 0;
    version_.nine_x_family = nine_x;
    platform::set_os_version_for_tests(&version_);
    Kovra::ResetCachedSystemStateForTests();
  }
  // Takes the injected version away before the fixture that holds it is destroyed, then clears the
  // answers so that later tests do not inherit them.
  void TearDown() override {
    platform::set_os_version_for_tests(nullptr);
    Kovra::ResetCachedSystemStateForTests();
  }
  platform::OsVersion version_;
};

TEST_F(SystemVersionTest, OlderSystemsStoreNoFolder) {
  Use(5, false);
  EXPECT_FALSE(Kovra::IsWindowsVistaOrLater());
  EXPECT_FALSE(Kovra::IsWindows9x());
  // On a system with major version 5 the call stores nothing, so the folder reads back empty.
  Kovra::SetAppDataFolder("C:\\data");
  EXPECT_EQ(Kovra::GetAppDataFolder(), "");
}

TEST_F(SystemVersionTest, NewerSystemsStoreTheFolderWithASeparator) {
  // Together with the test above this fixes the boundary: major 5 is too old, 6 is enough.
  Use(6, false);
  EXPECT_TRUE(Kovra::IsWindowsVistaOrLater());
  Kovra::SetAppDataFolder("C:\\data");
  // A missing final separator is added as a backslash; a path that already ends in "/" keeps it,
  // and an empty path stays empty instead of turning into a bare separator.
  EXPECT_EQ(Kovra::GetAppDataFolder(), "C:\\data\\");
  Kovra::SetAppDataFolder("/home/u/data/");
  EXPECT_EQ(Kovra::GetAppDataFolder(), "/home/u/data/");
  Kovra::SetAppDataFolder("");
  EXPECT_EQ(Kovra::GetAppDataFolder(), "");
}

TEST_F(SystemVersionTest, AnswersAreAskedOnceAndKept) {
  Use(4, true);
  EXPECT_TRUE(Kovra::IsWindows9x());
  EXPECT_FALSE(Kovra::IsWindowsVistaOrLater());
  platform::OsVersion later;
  later.major = 10;
  later.nine_x_family = false;
  // Set directly and not through Use, so the cache is not cleared. The new version would turn both
  // answers round, and the unchanged results show that the system is not asked again.
  platform::set_os_version_for_tests(&later);
  EXPECT_TRUE(Kovra::IsWindows9x());
  EXPECT_FALSE(Kovra::IsWindowsVistaOrLater());
}

TEST_F(SystemVersionTest, LinuxAnswersAsASystemWithPerUserFolders) {
  // With no version injected, the answers come from the platform layer's own view of the running
  // system.
  platform::set_os_version_for_tests(nullptr);
  Kovra::ResetCachedSystemStateForTests();
  EXPECT_TRUE(Kovra::IsWindowsVistaOrLater());
  EXPECT_FALSE(Kovra::IsWindows9x());
}

}  // namespace
