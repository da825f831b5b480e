// The resource manager's construction, its error record and the manifest
// reader.
#include "framework/resources/ResourceManager.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/Utils.h"
#include "framework/resources/ResourceHost.h"
#include "framework/xml/XMLParser.h"
#include "halvo/Log.h"
#include "platform/text.h"

namespace Kovra {

namespace {

// Animation values beyond these are cut down to them, so that the total time
// of an animation (delays summed over frames) always fits an int.
constexpr int kMaxAnimDelay = 1 << 15;
constexpr size_t kMaxAnimFrames = size_t{1} << 14;

const std::wstring* FindAttribute(const XMLElement& element, const wchar_t* name) {
  const auto found = element.attributes.find(name);
  return found == element.attributes.end() ? nullptr : &found->second;
}

bool HasAttribute(const XMLElement& element, const wchar_t* name) {
  return FindAttribute(element, name) != nullptr;
}

// The runtime library's wide-string-to-integer conversion: leading blanks
// and a sign, then decimal digits up to the first other character; 0 when
// there are none. Held to the int range rather than overflowing.
int ReadInt(const std::wstring& text, size_t pos = 0) {
  while (pos < text.size() && std::iswspace(static_cast<wint_t>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == L'-' || text[pos] == L'+')) {
    negative = text[pos] == L'-';
    ++pos;
  }
  int64_t value = 0;
  for (; pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9'; ++pos) {
    value = value * 10 + (text[pos] - L'0');
    if (value > int64_t{INT_MAX} + 1) value = int64_t{INT_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

// "%d": like ReadInt, but tells whether a number was there at all.
bool ScanInt(const std::wstring& text, int* value) {
  size_t pos = 0;
  while (pos < text.size() && std::iswspace(static_cast<wint_t>(text[pos]))) ++pos;
  if (pos < text.size() && (text[pos] == L'-' || text[pos] == L'+')) ++pos;
  if (pos >= text.size() || text[pos] < L'0' || text[pos] > L'9') return false;
  *value = ReadInt(text);
  return true;
}

// "%x": blanks, an optional sign and "0x", then hexadecimal digits (the
// value wraps beyond 32 bits). False, leaving `value`, when nothing reads.
bool ScanHex(const std::wstring& text, uint32_t* value) {
  size_t pos = 0;
  while (pos < text.size() && std::iswspace(static_cast<wint_t>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == L'-' || text[pos] == L'+')) {
    negative = text[pos] == L'-';
    ++pos;
  }
  uint32_t result = 0;
  bool any = false;
  if (pos + 1 < text.size() && text[pos] == L'0' &&
      (text[pos + 1] == L'x' || text[pos + 1] == L'X')) {
    pos += 2;
    any = true;  // the "0" reads even when no digit follows
  }
  for (; pos < text.size(); ++pos) {
    const wchar_t c = text[pos];
    uint32_t digit;
    if (c >= L'0' && c <= L'9') {
      digit = static_cast<uint32_t>(c - L'0');
    } else if (c >= L'a' && c <= L'f') {
      digit = static_cast<uint32_t>(c - L'a' + 10);
    } else if (c >= L'A' && c <= L'F') {
      digit = static_cast<uint32_t>(c - L'A' + 10);
    } else {
      break;
    }
    result = result << 4 | digit;
    any = true;
  }
  if (any) *value = negative ? 0u - result : result;
  return any;
}

// "%lf" in the C locale: blanks, then a real number. Infinities and NaN do
// not count as a volume.
bool ScanReal(const std::wstring& text, double* value) {
  size_t pos = 0;
  while (pos < text.size() && std::iswspace(static_cast<wint_t>(text[pos]))) ++pos;
  std::string narrow;
  for (; pos < text.size() && narrow.size() < 64; ++pos) {
    const wchar_t c = text[pos];
    if (c > 0x7F) break;
    narrow.push_back(static_cast<char>(c));
  }
  const char* begin = narrow.data();
  if (!narrow.empty() && narrow[0] == '+') ++begin;
  double result = 0;
  const auto [end, error] = std::from_chars(begin, narrow.data() + narrow.size(), result);
  if (error != std::errc() || end == begin || !std::isfinite(result)) return false;
  *value = result;
  return true;
}

// The integer at the start, then the one after each comma: "" gives {0}.
std::vector<int> ReadIntList(const std::wstring& text, size_t maxCount) {
  std::vector<int> values;
  size_t pos = 0;
  while (true) {
    values.push_back(ReadInt(text, pos));
    const size_t comma = text.find(L',', pos);
    if (comma == std::wstring::npos || values.size() >= maxCount) break;
    pos = comma + 1;
  }
  return values;
}

int ClampDelay(int delay, bool* clamped) {
  if (delay <= kMaxAnimDelay) return delay;
  *clamped = true;
  return kMaxAnimDelay;
}

bool EqualsIgnoringCase(const std::wstring& text, const wchar_t* word) {
  size_t i = 0;
  for (; i < text.size() && word[i] != 0; ++i) {
    wchar_t c = text[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != word[i]) return false;
  }
  return i == text.size() && word[i] == 0;
}

// A file name or id of the manifest as 8-bit text. Units up to U+00FF become
// the byte of the same number (an 8-bit manifest hands its bytes over that
// way, and they are the name's bytes). A unit beyond that is Unicode, and
// such a name converts as every wide file name of the system does, to
// Windows-1251, the text the file functions take; false when a character
// has no byte there, so that no name ever becomes empty or another one.
bool NarrowName(const std::wstring& value, std::string* out) {
  const bool latin1 = std::all_of(value.begin(), value.end(),
                                  [](wchar_t unit) { return unit >= 0 && unit <= 0xFF; });
  if (latin1) {
    *out = WStringToString(value);
    return true;
  }
  bool ok = true;
  *out = platform::utf16_to_cp1251(value, &ok);
  return ok;
}

// Names the attribute of the element whose value NarrowName refused; the
// value is shown with "?" for the characters it could not convert.
std::string InvalidName(const XMLElement& element, const char* attribute,
                        const std::wstring& value) {
  return "Invalid character in " + WStringToString(element.value) + " " + attribute + " '" +
         platform::utf16_to_cp1251(value) + "'";
}

// The value with one trailing separator removed.
std::string WithoutTrailingSeparator(std::string text) {
  if (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  return text;
}

}  // namespace

ResourceManager::ResourceManager(ResourceHost* host) : app(host) {}

halvo::LogChannel& ResourceManager::Warnings() {
  static halvo::LogChannel channel("kovra.resources", halvo::log_kind::warning, 0);
  return channel;
}

bool ResourceManager::Fail(const std::string& text) {
  if (hasFailed) return false;
  hasFailed = true;
  errorText = text;
  if (xmlParser != nullptr) {
    const int line = xmlParser->GetCurrentLineNum();
    if (line > 0) errorText += " on Line " + std::to_string(line);
    const std::string file = xmlParser->GetFileName();
    if (!file.empty()) errorText += " in File '" + file + "'";
  }
  return false;
}

// ---- Reading a manifest --------------------------------------------------------

bool ResourceManager::ParseResourcesFile(const std::string& fileName) {
  xmlParser = std::make_unique<XMLParser>();
  if (!xmlParser->OpenFile(fileName)) Fail("Resource file not found: " + fileName);

  XMLElement element;
  while (!xmlParser->HasFailed()) {
    if (!xmlParser->NextElement(&element)) {
      // The clean end of a document that has no start tag at all.
      if (!xmlParser->HasFailed()) break;
      Fail(WStringToString(xmlParser->GetErrorText()));
      continue;
    }
    if (element.kind != XMLElement::KIND_START_TAG) continue;
    if (element.value == L"ResourceManifest") return ReadGroups();
    break;
  }
  Fail("Expecting ResourceManifest tag");
  // Reading stops at the first error: nothing after a wrong root is read.
  if (xmlParser->HasFailed()) Fail(WStringToString(xmlParser->GetErrorText()));
  xmlParser.reset();
  return !hasFailed;
}

bool ResourceManager::ReadGroups() {
  XMLElement element;
  while (!xmlParser->HasFailed()) {
    if (!xmlParser->NextElement(&element)) break;
    if (element.kind == XMLElement::KIND_START_TAG) {
      if (element.value != L"Resources") {
        Fail("Invalid Section '" + WStringToString(element.value) + "'");
        break;
      }
      const std::wstring* id = FindAttribute(element, L"id");
      std::string group;
      if (id != nullptr && !NarrowName(*id, &group)) {
        Fail(InvalidName(element, "id", *id));
        break;
      }
      currentGroup = group;
      groupMap.try_emplace(currentGroup);
      if (currentGroup.empty()) {
        Fail("No id specified.");
        break;
      }
      if (!ParseResources()) break;
    } else if (element.kind == XMLElement::KIND_TEXT) {
      Fail("Element Not Expected '" + WStringToString(element.value) + "'");
      break;
    }
  }
  if (xmlParser->HasFailed()) Fail(WStringToString(xmlParser->GetErrorText()));
  xmlParser.reset();
  return !hasFailed;
}

bool ResourceManager::ParseResources() {
  XMLElement element;
  while (true) {
    if (!xmlParser->NextElement(&element)) return false;
    if (element.kind == XMLElement::KIND_START_TAG) {
      bool parsed;
      if (element.value == L"Image") {
        parsed = ParseImageResource(&element);
      } else if (element.value == L"Sound") {
        parsed = ParseSoundResource(&element);
      } else if (element.value == L"Font") {
        parsed = ParseFontResource(&element);
      } else if (element.value == L"SetDefaults") {
        parsed = ParseSetDefaults(&element);
      } else {
        return Fail("Invalid Section '" + WStringToString(element.value) + "'");
      }
      if (!parsed) return false;
      // Resource elements hold nothing: their end tag must come next.
      if (!xmlParser->NextElement(&element)) return false;
      if (element.kind != XMLElement::KIND_END_TAG) return Fail("Unexpected element found.");
    } else if (element.kind == XMLElement::KIND_TEXT) {
      return Fail("Element Not Expected '" + WStringToString(element.value) + "'");
    } else if (element.kind == XMLElement::KIND_END_TAG) {
      return true;
    }
  }
}

// On success the map owns the record; on failure it stays the caller's.
bool ResourceManager::ParseCommonResource(XMLElement* element, BaseRes* res, ResMap* map) {
  const std::wstring* path = FindAttribute(*element, L"path");
  if (path == nullptr || path->empty()) return Fail("No path specified.");

  std::string pathName;
  if (!NarrowName(*path, &pathName)) return Fail(InvalidName(*element, "path", *path));
  const std::wstring* id = FindAttribute(*element, L"id");
  std::string idName;
  if (id != nullptr && !NarrowName(*id, &idName)) return Fail(InvalidName(*element, "id", *id));

  res->attributes = element->attributes;
  res->fromProgram = false;
  if ((*path)[0] == L'!') {
    res->path = pathName;
    res->fromProgram = *path == L"!program";
  } else {
    res->path = defaultPath + pathName;
  }

  const std::string resId =
      defaultIdPrefix + (id != nullptr ? idName : GetFileName(res->path, true));
  res->group = currentGroup;
  res->id = resId;

  const auto [slot, inserted] = map->try_emplace(resId);
  if (!inserted) return Fail("Resource already defined.");
  slot->second.reset(res);
  groupMap[currentGroup].push_back(res);
  return true;
}

bool ResourceManager::ParseSoundResource(XMLElement* element) {
  auto owned = std::make_unique<SoundRes>();
  SoundRes* res = owned.get();
  if (!ParseCommonResource(element, res, &soundMap)) return false;
  owned.release();  // the map has it now
  res->host = app;

  if (const std::wstring* volume = FindAttribute(*element, L"volume")) {
    double value = -1.0;
    if (ScanReal(*volume, &value) && value >= 0.0) res->volume = value;
  }
  if (const std::wstring* pan = FindAttribute(*element, L"pan")) {
    int value = 0;
    if (ScanInt(*pan, &value)) res->pan = value;
  }
  return true;
}

bool ResourceManager::ParseImageResource(XMLElement* element) {
  auto owned = std::make_unique<ImageRes>();
  ImageRes* res = owned.get();
  if (!ParseCommonResource(element, res, &imageMap)) return false;
  owned.release();  // the map has it now

  const XMLElement& e = *element;
  res->palletize = !HasAttribute(e, L"nopal");
  res->a4r4g4b4 = HasAttribute(e, L"a4r4g4b4");
  res->a8r8g8b8 = HasAttribute(e, L"a8r8g8b8");
  res->minSubdivide = HasAttribute(e, L"minsubdivide");
  res->ddSurface = HasAttribute(e, L"ddsurface");
  // Whether 3D is on is asked once, as the manifest is read.
  const bool nobits3d = HasAttribute(e, L"nobits3d");
  const bool nobits2d = HasAttribute(e, L"nobits2d");
  const bool threeD = (nobits3d || nobits2d) && app != nullptr && app->Is3DActive();
  res->purgeBits = HasAttribute(e, L"nobits") || (nobits3d && threeD) || (nobits2d && !threeD);

  std::string name;
  if (const std::wstring* value = FindAttribute(e, L"alphaimage")) {
    if (!NarrowName(*value, &name)) return Fail(InvalidName(e, "alphaimage", *value));
    res->alphaImage = defaultPath + name;
  }
  if (const std::wstring* value = FindAttribute(e, L"alphagrid")) {
    if (!NarrowName(*value, &name)) return Fail(InvalidName(e, "alphagrid", *value));
    res->alphaGrid = defaultPath + name;
  }
  if (const std::wstring* value = FindAttribute(e, L"alphacolor"))
    ScanHex(*value, &res->alphaColor);
  if (const std::wstring* value = FindAttribute(e, L"variant")) {
    if (!NarrowName(*value, &name)) return Fail(InvalidName(e, "variant", *value));
    res->variant = name;
  }
  if (const std::wstring* value = FindAttribute(e, L"rows")) res->rows = ReadInt(*value);
  if (const std::wstring* value = FindAttribute(e, L"cols")) res->cols = ReadInt(*value);

  const std::wstring* anim = FindAttribute(e, L"anim");
  if (anim == nullptr) return true;
  int animType;
  if (EqualsIgnoringCase(*anim, L"none")) {
    animType = AnimType_None;
  } else if (EqualsIgnoringCase(*anim, L"once")) {
    animType = AnimType_Once;
  } else if (EqualsIgnoringCase(*anim, L"pingpong")) {
    animType = AnimType_PingPong;
  } else if (EqualsIgnoringCase(*anim, L"loop")) {
    animType = AnimType_Loop;
  } else {
    return Fail("Invalid animation type.");
  }
  res->animInfo.animType = animType;
  if (animType == AnimType_None) return true;

  bool clamped = false;
  int beginDelay = 0;
  int endDelay = 0;
  if (const std::wstring* value = FindAttribute(e, L"framedelay"))
    res->animInfo.frameDelay = ClampDelay(ReadInt(*value), &clamped);
  if (const std::wstring* value = FindAttribute(e, L"begindelay"))
    beginDelay = ClampDelay(ReadInt(*value), &clamped);
  if (const std::wstring* value = FindAttribute(e, L"enddelay"))
    endDelay = ClampDelay(ReadInt(*value), &clamped);
  if (const std::wstring* value = FindAttribute(e, L"perframedelay")) {
    res->animInfo.perFrameDelay = ReadIntList(*value, kMaxAnimFrames + 1);
    for (int& delay : res->animInfo.perFrameDelay) delay = ClampDelay(delay, &clamped);
  }
  if (const std::wstring* value = FindAttribute(e, L"framemap"))
    res->animInfo.frameMap = ReadIntList(*value, kMaxAnimFrames + 1);
  int celCount = std::max(res->rows, res->cols);
  for (std::vector<int>* list : {&res->animInfo.perFrameDelay, &res->animInfo.frameMap}) {
    if (list->size() > kMaxAnimFrames) {
      list->resize(kMaxAnimFrames);
      clamped = true;
    }
  }
  if (celCount > static_cast<int>(kMaxAnimFrames)) {
    celCount = static_cast<int>(kMaxAnimFrames);
    clamped = true;
  }
  if (clamped)
    Warnings().line() << "Animation of image " << res->id << " cut to " << kMaxAnimFrames
                      << " frames of at most " << kMaxAnimDelay << " ticks each";
  res->animInfo.Compute(celCount, beginDelay, endDelay);
  return true;
}

bool ResourceManager::ParseFontResource(XMLElement* element) {
  auto owned = std::make_unique<FontRes>();
  FontRes* res = owned.get();
  if (!ParseCommonResource(element, res, &fontMap)) return false;
  owned.release();  // the map has it now

  const XMLElement& e = *element;
  if (const std::wstring* value = FindAttribute(e, L"image")) {
    if (!NarrowName(*value, &res->imagePath)) return Fail(InvalidName(e, "image", *value));
  }
  if (const std::wstring* value = FindAttribute(e, L"tags")) res->tags = WStringToString(*value);

  if (res->path.compare(0, 5, "!sys:") != 0) {
    res->sysFont = false;
    return true;
  }
  res->sysFont = true;
  res->path = res->path.substr(5);
  const std::wstring* size = FindAttribute(e, L"size");
  int points = 0;
  if (size == nullptr || !ScanInt(*size, &points) || points < 1)
    return Fail("SysFont needs point size");
  res->size = points;
  res->bold = HasAttribute(e, L"bold");
  res->italic = HasAttribute(e, L"italic");
  res->underline = HasAttribute(e, L"underline");
  return true;
}

bool ResourceManager::ParseSetDefaults(XMLElement* element) {
  // A default that cannot be converted is refused rather than left empty,
  // which would root every later path at "/".
  std::string name;
  if (const std::wstring* path = FindAttribute(*element, L"path")) {
    if (!NarrowName(*path, &name)) return Fail(InvalidName(*element, "path", *path));
    defaultPath = WithoutTrailingSeparator(name) + "/";
  }
  if (const std::wstring* prefix = FindAttribute(*element, L"idprefix")) {
    if (!NarrowName(*prefix, &name)) return Fail(InvalidName(*element, "idprefix", *prefix));
    defaultIdPrefix = WithoutTrailingSeparator(name);
  }
  return true;
}

}  // namespace Kovra
