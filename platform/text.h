#pragma once
// Text conversions of the platform layer.
//
// The system's 8-bit text is Windows-1251 ("the ANSI code page"), converted by
// a table of our own, never through the Linux locale. Wide text is
// std::wstring holding UTF-16 code units (one unit per element).
#include <string>
#include <string_view>

namespace platform {

// Windows-1251 bytes to UTF-16 units. Every byte maps (0x98, unassigned in
// Windows-1251, maps to U+0098 as Windows does).
std::wstring cp1251_to_utf16(std::string_view text);

// UTF-16 units to Windows-1251. Units without a Windows-1251 byte become '?';
// *ok (when given) is set to false if that happened, true otherwise.
std::string utf16_to_cp1251(std::wstring_view text, bool* ok = nullptr);

// One unit each way; returns false when the unit has no Windows-1251 byte.
wchar_t cp1251_to_unit(unsigned char byte);
bool unit_to_cp1251(wchar_t unit, unsigned char& byte);

// Windows-1251 lower-casing, as the Windows service does for the Cyrillic
// code page, with a table of our own (never the process locale): A-Z, the
// Russian capitals (0xC0-0xDF, 0xA8) and the other Cyrillic capitals of the
// code page map to their small letters; every other byte stays.
unsigned char cp1251_to_lower(unsigned char byte);
std::string cp1251_to_lower(std::string_view text);
// The same mapping over UTF-16 units: a unit with a Windows-1251 byte is
// lower-cased through it; a unit without one stays as it is.
std::wstring cp1251_to_lower(std::wstring_view text);

// UTF-8 <-> UTF-16 (for file names on disk, SDL text and the clipboard).
// Invalid UTF-8 sequences become U+FFFD; unpaired surrogates are encoded as is.
std::wstring utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::wstring_view text);

// Windows-1251 <-> UTF-8, through the two above.
std::string cp1251_to_utf8(std::string_view text);
std::string utf8_to_cp1251(std::string_view text, bool* ok = nullptr);

}  // namespace platform
