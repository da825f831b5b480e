/*
 * Turns one wide string into the bytes of a chosen encoding, so that a test can feed the same
 * document to different decoders. Encode picks the branch, and its UTF-8 branch runs through
 * ToUtf8, which joins surrogate pairs and hands every code point to AppendUtf8. Check FitsEightBit
 * before asking for kEightBit, because that branch keeps just the low byte of a unit.
 */
#pragma once
// Writes a document held as UTF-16 units in the encodings the reader takes:
// 8-bit (one byte per unit), UTF-8 and UTF-16 in either byte order, the last
// three with their byte-order marks.
#include <cstdint>
#include <string>

namespace xml_test {

enum class Encoding { kEightBit, kUtf8, kUtf16LE, kUtf16BE };

inline const char* EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kEightBit:
      return "8-bit";
    case Encoding::kUtf8:
      return "UTF-8";
    case Encoding::kUtf16LE:
      return "UTF-16LE";
    case Encoding::kUtf16BE:
      return "UTF-16BE";
  }
  return "?";
}

// True when every unit fits one byte.
inline bool FitsEightBit(const std::wstring& units) {
  for (wchar_t c : units)
    if (static_cast<uint32_t>(c) > 0xFF) return false;
  return true;
}

// The lead byte tells the length and each later byte carries six bits: U+00E9 gives C3 (C0 | 3)
// and A9 (80 | 29).
inline void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// UTF-8 of UTF-16 units (pairs joined), without a mark.
inline std::string ToUtf8(const std::wstring& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t code = static_cast<uint32_t>(units[i]);
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size()) {
      const uint32_t low = static_cast<uint32_t>(units[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For D83D DE00 this is 10000 + (3D << 10 = F400) + 200 = 1F600.
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    // A surrogate without its partner is written as it stands, so D800 becomes the malformed bytes
    // ED A0 80.
    AppendUtf8(out, code);
  }
  return out;
}

inline std::string Encode(const std::wstring& units, Encoding encoding) {
  std::string out;
  switch (encoding) {
    case Encoding::kEightBit:
      for (wchar_t c : units) out.push_back(static_cast<char>(c & 0xFF));
      break;
    case Encoding::kUtf8:
      out = "\xEF\xBB\xBF" + ToUtf8(units);
      break;
    case Encoding::kUtf16LE:
    case Encoding::kUtf16BE: {
      const bool big = encoding == Encoding::kUtf16BE;
      auto put = [&](uint32_t unit) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        out.push_back(big ? high : low);
        out.push_back(big ? low : high);
      };
      // The mark goes through the same lambda as the text, so its bytes come out as FF FE or FE FF
      // to match.
      put(0xFEFF);
      for (wchar_t c : units) put(static_cast<uint32_t>(c) & 0xFFFF);
      break;
    }
  }
  return out;
}

}  // namespace xml_test
