/*
 * Converts text between Windows-1251 bytes, UTF-16 units held one per wchar_t, and UTF-8. The
 * Windows-1251 mapping lives in two single-character functions, one for each direction, and the
 * string functions loop over them. ASCII and the run from 0xC0 are computed; the irregular bytes
 * 0x80..0xBF go through kHigh one way and its sorted reverse the other. UTF-8 reaches Windows-1251
 * by way of a UTF-16 string, while the opposite direction encodes unit by unit. The tables are
 * compile-time constants and nothing here changes shared state, so the calls need no order.
 */
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace platform {
namespace {

// Windows-1251, bytes 0x80..0xBF. 0xC0..0xFF are U+0410..U+044F in order.
// 0x98 has no character in Windows-1251; Windows passes it through as U+0098.
constexpr char16_t kHigh[0x40] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// The field order matters: make_reverse fills entries by position, unit first.
struct Reverse {
  char16_t unit;
  unsigned char byte;
};

// The reverse of kHigh, sorted by unit for a binary search.
constexpr std::array<Reverse, 0x40> make_reverse() {
  std::array<Reverse, 0x40> table{};
  // The index plus 0x80 is the byte: i = 8 gives the pair 0x20AC, 0x88.
  for (int i = 0; i < 0x40; ++i) table[i] = {kHigh[i], static_cast<unsigned char>(0x80 + i)};
  // Insertion sort: std::sort is not usable in a constant expression here.
  for (int i = 1; i < 0x40; ++i)
    for (int j = i; j > 0 && table[j].unit < table[j - 1].unit; --j)
      std::swap(table[j], table[j - 1]);
  return table;
}
// The binary search in unit_to_cp1251 depends on the ascending order; the first entry is U+0098.
constexpr std::array<Reverse, 0x40> kReverse = make_reverse();

constexpr char32_t kReplacement = 0xFFFD;

// Encodes by size without checking the value, so a lone surrogate gets three bytes like its
// neighbours. U+0416 becomes D0 96.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Expects at most U+10FFFF, which the lead and second-byte limits in utf8_to_utf16 guarantee.
void append_utf16(std::wstring& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<wchar_t>(cp);
  } else {
    // The subtraction leaves 20 bits, ten for each half: U+1F600 gives 0xF600, hence D83D DE00.
    cp -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (cp >> 10));
    out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
  }
}

bool is_high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// The two range tests leave 0x80..0xBF for the table, so its index stays within 0..0x3F.
wchar_t cp1251_to_unit(unsigned char byte) {
  if (byte < 0x80) return static_cast<wchar_t>(byte);
  if (byte >= 0xC0) return static_cast<wchar_t>(0x0410 + (byte - 0xC0));
  return static_cast<wchar_t>(kHigh[byte - 0x80]);
}

// On false, byte keeps its old value, so callers must test the result before using it.
bool unit_to_cp1251(wchar_t unit, unsigned char& byte) {
  // Where wchar_t is signed, a negative value turns into a large one here and fails the 0xFFFF
  // test below.
  const uint32_t u = static_cast<uint32_t>(unit);
  if (u < 0x80) {
    byte = static_cast<unsigned char>(u);
    return true;
  }
  if (u >= 0x0410 && u <= 0x044F) {
    byte = static_cast<unsigned char>(0xC0 + (u - 0x0410));
    return true;
  }
  if (u > 0xFFFF) return false;
  // lower_bound stops at the first entry not less than u, which may be a neighbour: U+00A1 lands
  // on U+00A4. Hence the equality test after it.
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), u,
                             [](const Reverse& r, uint32_t v) { return r.unit < v; });
  if (it == kReverse.end() || it->unit != u) return false;
  byte = it->byte;
  return true;
}

// Outside the two computed ranges a capital and its small letter have no common distance (0x80 to
// 0x90, but 0x81 to 0x83), so those pairs are listed. Lower-casing twice gives the same as once.
unsigned char cp1251_to_lower(unsigned char byte) {
  if (byte >= 'A' && byte <= 'Z') return static_cast<unsigned char>(byte + ('a' - 'A'));
  if (byte >= 0xC0 && byte <= 0xDF) return static_cast<unsigned char>(byte + 0x20);
  switch (byte) {
    case 0x80:
      return 0x90;  // Dje
    case 0x81:
      return 0x83;  // Gje
    case 0x8A:
      return 0x9A;  // Lje
    case 0x8C:
      return 0x9C;  // Nje
    case 0x8D:
      return 0x9D;  // Kje
    case 0x8E:
      return 0x9E;  // Tshe
    case 0x8F:
      return 0x9F;  // Dzhe
    case 0xA1:
      return 0xA2;  // short U
    case 0xA3:
      return 0xBC;  // Je
    case 0xA5:
      return 0xB4;  // Ghe with upturn
    case 0xA8:
      return 0xB8;  // Io
    case 0xAA:
      return 0xBA;  // Ukrainian Ie
    case 0xAF:
      return 0xBF;  // Yi
    case 0xB2:
      return 0xB3;  // Byelorussian-Ukrainian I
    case 0xBD:
      return 0xBE;  // Dze
    default:
      return byte;
  }
}

std::string cp1251_to_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(cp1251_to_lower(static_cast<unsigned char>(c)));
  return out;
}

// Goes to the byte, lowers it and comes back: U+0401 becomes A8, then B8, then U+0451. The length
// does not change.
std::wstring cp1251_to_lower(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& unit : out) {
    unsigned char byte = 0;
    if (unit_to_cp1251(unit, byte)) unit = cp1251_to_unit(cp1251_to_lower(byte));
  }
  return out;
}

std::wstring cp1251_to_utf16(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (char c : text) out += cp1251_to_unit(static_cast<unsigned char>(c));
  return out;
}

// The result has one byte per unit, less one for each surrogate pair: 0416 D83D DE00 gives C6 3F.
// A '?' in the text converts to the same byte as a failure, so the flag is what tells them apart.
std::string utf16_to_cp1251(std::wstring_view text, bool* ok) {
  std::string out;
  out.reserve(text.size());
  bool all = true;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char byte = 0;
    if (unit_to_cp1251(text[i], byte)) {
      out += static_cast<char>(byte);
      continue;
    }
    all = false;
    out += '?';
    // A surrogate pair is one character: one '?' for both units.
    if (is_high_surrogate(static_cast<uint32_t>(text[i])) && i + 1 < text.size() &&
        is_low_surrogate(static_cast<uint32_t>(text[i + 1])))
      ++i;
  }
  if (ok) *ok = all;
  return out;
}

// Every pass consumes at least one byte, so the loop ends on any input, and no sequence yields
// more units than it has bytes, so the reserve is enough.
std::wstring utf8_to_utf16(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  const size_t n = text.size();
  size_t i = 0;
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < n) {
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
      out += static_cast<wchar_t>(b0);
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte (this rules out
    // overlong forms, encoded surrogates and values above U+10FFFF).
    size_t len = 0;
    // Without these limits E0 80 would start an overlong form, ED A0 a surrogate and F4 90 a value
    // of 0x110000.
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      cp = b0 & 0x0F;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      cp = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      // Stray continuation bytes, C0, C1 and F5 upwards cannot start a sequence; one byte is
      // skipped.
      out += static_cast<wchar_t>(kReplacement);
      ++i;
      continue;
    }
    // Consume the longest valid prefix; a broken sequence becomes one U+FFFD.
    size_t k = 1;
    bool valid = true;
    for (; k < len; ++k) {
      if (i + k >= n) {
        valid = false;
        break;
      }
      const unsigned char b = byte(i + k);
      const unsigned char min = k == 1 ? lo : 0x80;
      const unsigned char max = k == 1 ? hi : 0xBF;
      if (b < min || b > max) {
        valid = false;
        break;
      }
      // Six bits join per byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
      cp = (cp << 6) | (b & 0x3F);
    }
    if (valid) {
      append_utf16(out, cp);
      i += len;
    } else {
      out += static_cast<wchar_t>(kReplacement);
      // The byte that broke the sequence is not consumed and is read again as a lead: E2 82 41
      // gives U+FFFD, then 'A'.
      i += k;
    }
  }
  return out;
}

std::string utf16_to_utf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t u = static_cast<uint32_t>(text[i]);
    if (u > 0xFFFF) {
      // Not a UTF-16 unit at all.
      append_utf8(out, kReplacement);
    } else if (is_high_surrogate(u) && i + 1 < text.size() &&
               is_low_surrogate(static_cast<uint32_t>(text[i + 1]))) {
      const uint32_t low = static_cast<uint32_t>(text[i + 1]);
      // Undoes the split in append_utf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
      ++i;
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

std::string cp1251_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    append_utf8(out, static_cast<char32_t>(cp1251_to_unit(static_cast<unsigned char>(c))));
  return out;
}

// Broken UTF-8 also clears *ok, because its U+FFFD has no Windows-1251 byte and comes out as '?'.
std::string utf8_to_cp1251(std::string_view text, bool* ok) {
  return utf16_to_cp1251(utf8_to_utf16(text), ok);
}

}  // namespace platform
