// The commands of the font descriptor language: each checks its parameter
// count and kinds, changes the font data, and reports what went wrong
// through FontData::Error.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/base/Utils.h"
#include "framework/fonts/FontData.h"
#include "framework/fonts/FontHost.h"
#include "framework/graphics/MemoryImage.h"
#include "halvo/Log.h"
#include "platform/text.h"

namespace Kovra {

namespace {

// Built on the first call, so the channel does not depend on the order in which static objects of
// different files are constructed.
halvo::LogChannel& FontWarnings() {
  static halvo::LogChannel channel("kovra.fonts", halvo::log_kind::warning, 0);
  return channel;
}

// The marks of the command being run; the first one set decides the
// message reported at its end.
struct CommandMarks {
  // A mark does not undo work: a command may have applied its good entries before a bad one set a
  // mark, and it then still ends in an error. HandleCommand tests the marks in the order they are
  // declared here.
  bool wrongCount = false;
  bool wrongType = false;
  bool sizeMismatch = false;
};

// What a command's own work decided: nothing (the marks decide), or a result
// that ends the command at once.
using Outcome = std::optional<bool>;
// Not the same as returning true: an empty outcome sends HandleCommand on to the marks, while true
// or false ends the command without looking at them.
constexpr Outcome kGoOn = std::nullopt;

// A short-lived view of one command, made by HandleCommand on its stack. It holds references, so
// it must not be kept after the command has run. Index 0 is the command name and the parameters
// start at 1.
class Command {
 public:
  Command(FontData& font, const ListDataElement& list, CommandMarks& marks)
      : font(font), list_(list), marks_(marks) {}

  // There is no bounds check here. HandleCommand makes a Command after comparing the list length
  // with the table entry, so an index up to that entry's paramCount is valid.
  const DataElement* Param(int index) const { return list_.elements[index]; }

  // Each conversion sets the type mark when it fails.
  bool Fail() {
    // Returning false lets a conversion end in "|| Fail()", which sets the mark when the left side
    // has failed and passes the failure on in the same expression.
    marks_.wrongType = true;
    return false;
  }
  // Takes the token's text as written, with no lookup of a define. The list test must come before
  // the cast, which is valid for single elements alone.
  bool RawToken(int index, std::wstring* out) {
    const DataElement* element = Param(index);
    if (element->isList) return Fail();
    *out = static_cast<const SingleDataElementW*>(element)->text;
    return true;
  }
  bool RawInt(int index, int* out) {
    std::wstring token;
    if (!RawToken(index, &token)) return false;
    return WStringToInt(token, out) || Fail();
  }
  // Upper-casing makes names independent of case. FontData::GetLayer upper-cases its lookup in the
  // same way, so a layer stored under this form is found again.
  bool Name(int index, std::wstring* out) {
    if (!RawToken(index, out)) return false;
    *out = WStringToUpper(*out);
    return true;
  }
  // GetLayer reports an unknown name itself; the mark set here then makes the command as a whole
  // end in failure.
  bool Layer(int index, FontLayer** out) {
    if (Param(index)->isList) return Fail();
    return font.GetLayer(Param(index), out) || Fail();
  }
  bool String(int index, std::wstring* out) {
    return font.DataToString(Param(index), out) || Fail();
  }
  bool StringList(int index, std::vector<std::wstring>* out) {
    return font.DataToStringVector(Param(index), out) || Fail();
  }
  // SIZE_MAX stands for any length. With a required length, a list that is too short or too long
  // counts as a wrong type, not as a size mismatch: a rectangle of three numbers sets wrongType.
  bool IntList(int index, std::vector<int32_t>* out, size_t requiredSize = SIZE_MAX) {
    if (!font.DataToIntVector(Param(index), out)) return Fail();
    return requiredSize == SIZE_MAX || out->size() == requiredSize || Fail();
  }
  bool RealList(int index, std::vector<double>* out, size_t requiredSize) {
    if (!font.DataToDoubleVector(Param(index), out)) return Fail();
    return out->size() == requiredSize || Fail();
  }
  bool ValueList(int index, ListDataElement* out) {
    return font.DataToList(Param(index), out) || Fail();
  }

  // The two marks below can be set while a command goes on with the rest of its list, so one bad
  // entry does not keep the others from being applied.
  void MarkBadEntry() { marks_.wrongType = true; }
  void MarkSizeMismatch() { marks_.sizeMismatch = true; }

  FontData& font;

 private:
  const ListDataElement& list_;
  CommandMarks& marks_;
};

// Takes ownership of value. The map holds raw owning pointers that ~FontData deletes, so the old
// value must be freed here. For a new name operator[] creates a null slot, and deleting null does
// nothing.
void ReplaceDefine(FontData& font, const std::wstring& name, DataElement* value) {
  DataElement*& slot = font.defines[name];
  delete slot;
  slot = value;
}

constexpr const wchar_t* kTooManyPages = L"Too Many Character Pages";

// The record of c for writing: a missing page is allocated while the font's
// allowance lasts; past it the command fails (null, reported).
CharData* WriteChar(FontData& font, FontLayer* layer, wchar_t c) {
  // The mask matches the one in GetOrAddChar, so the page tested here is the page allocated there.
  // Character 0x0410 gives page 4. A page that already exists costs nothing from the allowance.
  if (!layer->HasPage(static_cast<int>((static_cast<unsigned>(c) & 0xFFFF) >> 8))) {
    if (font.commandPages >= FontData::kMaxCommandPages) {
      // Reported here, so a caller that gets null returns false at once; falling through to the
      // marks could put a second message over this one.
      font.Error(kTooManyPages);
      return nullptr;
    }
    ++font.commandPages;
  }
  return layer->GetOrAddChar(c);
}

// Maps the name to the layer just appended; a name in use keeps its layer.
void MapNewLayer(FontData& font, const std::wstring& name) {
  // The address taken here stays valid as more layers are added, because layers is a std::list. A
  // vector would move its elements and leave the map pointing at freed memory.
  if (!font.layerMap.emplace(name, &font.layers.back()).second) font.Error(L"Layer Already Exists");
}

// A colour component given as a fraction: times 255, truncated toward zero.
// Values beyond the int range (no colour means them) saturate instead of
// overflowing.
int32_t ColorComponent(double fraction) {
  // For example 0.5 gives 127.5 and so 127, 1.0 gives 255, and -0.25 gives -63.75 and so -63.
  const double scaled = std::trunc(fraction * 255.0);
  // The limits are tested before the cast, because converting a double outside the int range is
  // undefined behaviour.
  if (scaled >= 2147483647.0) return INT32_MAX;
  if (scaled <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

// ---- the commands ----------------------------------------------------------

Outcome Define(Command& cmd) {
  std::wstring name;
  if (!cmd.Name(1, &name)) return kGoOn;
  // Such a name is refused with the type mark before anything in defines is touched.
  if (DescParserW::IsImmediate(name)) {
    cmd.Fail();
    return kGoOn;
  }
  FontData& font = cmd.font;
  // The old value goes first: a value that fails to resolve leaves the name
  // undefined, and the value may name the define itself.
  const auto old = font.defines.find(name);
  if (old != font.defines.end()) {
    // The map does not free what it points to, so the value is deleted before its entry is erased.
    delete old->second;
    font.defines.erase(old);
  }
  const DataElement* value = cmd.Param(2);
  if (value->isList) {
    auto* resolved = new ListDataElement();
    // A failed resolve returns false directly, so HandleCommand adds no message of its own. The
    // half-filled list belongs to no one yet and has to be freed here.
    if (!font.ResolveList(*static_cast<const ListDataElement*>(value), resolved)) {
      delete resolved;
      return false;
    }
    // The old entry was erased above, so this creates a fresh slot and overwrites no live pointer.
    font.defines[name] = resolved;
    return kGoOn;
  }
  // A token that names a define takes that define's value; any other token is stored as it stands.
  // Either way the new define gets its own duplicate, since each entry in defines is deleted
  // separately and a shared pointer would be freed twice.
  const DataElement* named = font.GetDefine(static_cast<const SingleDataElementW*>(value)->text);
  // The copy is charged before it is made, so a refused charge ends the command with nothing
  // duplicated and the name left undefined.
  if (named != nullptr && !font.ChargeDefineCopy(named)) return false;
  font.defines[name] = (named != nullptr ? named : value)->Duplicate();
  return kGoOn;
}

// Cuts a horizontal strip into neighbouring rectangles and stores them as a define, in the shape
// LayerSetImageMap reads. Rectangle (10, 0, 99, 20) with widths (5, 7) gives (10, 0, 5, 20) and
// (15, 0, 7, 20). The third number of the rectangle is not used, since the widths decide how far
// the strip runs.
Outcome CreateHorzSpanRectList(Command& cmd) {
  std::wstring name;
  std::vector<int32_t> rect;
  std::vector<int32_t> widths;
  if (!cmd.Name(1, &name) || !cmd.IntList(2, &rect, 4) || !cmd.IntList(3, &widths)) return kGoOn;
  auto* spans = new ListDataElement();
  // Positions wrap as 32-bit sums would; only their text is kept.
  uint32_t left = static_cast<uint32_t>(rect[0]);
  for (int32_t width : widths) {
    auto* span = new ListDataElement();
    for (int32_t field : {static_cast<int32_t>(left), rect[1], width, rect[3]})
      span->elements.push_back(new SingleDataElementW(StringToWString(FormatString("%d", field))));
    spans->elements.push_back(span);
    // The sum is unsigned because signed overflow would be undefined. A negative width still moves
    // left backwards, as it would in 32-bit signed arithmetic.
    left += static_cast<uint32_t>(width);
  }
  ReplaceDefine(cmd.font, name, spans);
  return kGoOn;
}

Outcome SetDefaultPointSize(Command& cmd) {
  int size = 0;
  // The ImageFont constructors copy this once the descriptor has been read, as the starting point
  // size of the font. A bad number keeps the former value.
  if (cmd.RawInt(1, &size)) cmd.font.defaultPointSize = size;
  return kGoOn;
}

// Pairs the two lists by position, so from (a) and to (A) sets entry 97 to 65. Entries that are
// not exactly one character long are skipped and marked: the rest of the map is still changed, and
// the command then reports a type error.
Outcome SetCharMap(Command& cmd) {
  std::vector<std::wstring> from;
  std::vector<std::wstring> to;
  if (!cmd.StringList(1, &from) || !cmd.StringList(2, &to)) return kGoOn;
  if (from.size() != to.size()) {
    cmd.MarkSizeMismatch();
    return kGoOn;
  }
  for (size_t i = 0; i < from.size(); ++i) {
    if (from[i].size() != 1 || to[i].size() != 1) {
      cmd.MarkBadEntry();
      continue;
    }
    // Both codes keep their low byte alone, which holds the index inside the 256 entries;
    // character 0x0141 would change entry 0x41.
    cmd.font.charMap[static_cast<unsigned>(from[i][0]) & 0xFF] =
        static_cast<uint8_t>(static_cast<unsigned>(to[i][0]) & 0xFF);
  }
  return kGoOn;
}

Outcome CreateLayer(Command& cmd) {
  std::wstring name;
  // The name is read before the layer is appended, so a bad parameter leaves no extra layer
  // behind. The order of creation matters later: BuildActiveLayers walks the layers in this order,
  // and glyphs of one character with equal draw order are painted in it.
  if (!cmd.Name(1, &name)) return kGoOn;
  cmd.font.layers.emplace_back(&cmd.font);
  MapNewLayer(cmd.font, name);
  return kGoOn;
}

Outcome CreateLayerFrom(Command& cmd) {
  std::wstring name;
  FontLayer* source = nullptr;
  if (!cmd.Name(1, &name) || !cmd.Layer(2, &source)) return kGoOn;
  int32_t pages = 0;
  // The copy constructor allocates the source's pages directly, without going through WriteChar,
  // so they are counted and charged here beforehand.
  for (int page = 0; page < FontLayer::kPageCount; ++page) pages += source->HasPage(page) ? 1 : 0;
  // With 1000 pages in use, 24 remain, so a source of 30 pages fails before a layer is added. An
  // allowance of 1024 covers four full layers of 256 pages.
  if (pages > FontData::kMaxCommandPages - cmd.font.commandPages) {
    cmd.font.Error(kTooManyPages);
    return false;
  }
  cmd.font.commandPages += pages;
  // source points into the same list that grows here; this is sound because a list does not move
  // its elements.
  cmd.font.layers.emplace_back(*source);
  MapNewLayer(cmd.font, name);
  return kGoOn;
}

Outcome AddTags(Command& cmd, std::vector<std::wstring> FontLayer::*tags) {
  FontLayer* layer = nullptr;
  std::vector<std::wstring> list;
  if (!cmd.Layer(1, &layer) || !cmd.StringList(2, &list)) return kGoOn;
  // Tags are appended to those the layer already has. They are upper-cased to match the form in
  // which ImageFont keeps its own tags, as the two are compared exactly.
  for (const std::wstring& tag : list) (layer->*tags).push_back(WStringToUpper(tag));
  return kGoOn;
}

Outcome LayerRequireTags(Command& cmd) { return AddTags(cmd, &FontLayer::requiredTags); }
Outcome LayerExcludeTags(Command& cmd) { return AddTags(cmd, &FontLayer::excludedTags); }

Outcome LayerPointRange(Command& cmd) {
  FontLayer* layer = nullptr;
  int minimum = 0;
  int maximum = 0;
  // All three parameters are read before either bound is stored, so a bad maximum leaves the old
  // range whole. Both ends are inclusive: 10 and 20 admit sizes 10 to 20.
  if (!cmd.Layer(1, &layer) || !cmd.RawInt(2, &minimum) || !cmd.RawInt(3, &maximum)) return kGoOn;
  layer->minPointSize = minimum;
  layer->maxPointSize = maximum;
  return kGoOn;
}

// The commands that store one raw integer in a field of the layer.
template <int32_t FontLayer::*Field>
Outcome SetLayerNumber(Command& cmd) {
  // The field is a template argument rather than a run-time one, so each use is a plain function
  // that fits the pointer in CommandEntry.
  FontLayer* layer = nullptr;
  int value = 0;
  if (cmd.Layer(1, &layer) && cmd.RawInt(2, &value)) layer->*Field = value;
  return kGoOn;
}

Outcome LayerSetImage(Command& cmd) {
  FontLayer* layer = nullptr;
  std::wstring file;
  if (!cmd.Layer(1, &layer) || !cmd.String(2, &file)) return kGoOn;
  FontData& font = cmd.font;
  // Image files are named relative to the descriptor.
  const std::string path = GetPathFrom(WStringToString(file), GetFileDir(font.sourceFile, false));

  // The cache is keyed by the resolved path, so layers naming the same file share one handle and
  // the host is asked once per font data.
  const auto cached = font.imageCache.find(path);
  if (cached != font.imageCache.end()) {
    layer->image = cached->second;
    return kGoOn;
  }
  bool created = false;
  SharedImageHandle handle;
  if (font.app != nullptr) handle = font.app->GetSharedImage(path, "", &created);
  MemoryImage* image = handle.GetMemoryImage();
  if (image == nullptr) {
    // A failed load is not cached, and the layer keeps the image it had.
    font.Error(L"Failed to Load Image");
    return false;
  }
  // Done just for an image that this call created. One that already existed is shared with other
  // holders and is left as it is.
  if (created) image->Palletize();
  layer->image = handle;
  font.imageCache[path] = handle;
  return kGoOn;
}

Outcome LayerSetDrawMode(Command& cmd) {
  FontLayer* layer = nullptr;
  int mode = 0;
  if (!cmd.Layer(1, &layer) || !cmd.RawInt(2, &mode)) return kGoOn;
  // The default of -1, which leaves the mode to the graphics context, cannot be written by a
  // descriptor.
  if (mode != 0 && mode != 1) {
    cmd.Fail();
    return kGoOn;
  }
  layer->drawMode = mode;
  return kGoOn;
}

// The four numbers are red, green, blue and alpha. Values outside 0 to 1 are stored as they come
// out, not held to 0 to 255; the upper limit of 255 is applied when ImageFont combines them with
// the text colour.
Outcome SetLayerColor(Command& cmd, Color FontLayer::*field) {
  FontLayer* layer = nullptr;
  std::vector<double> rgba;
  if (!cmd.Layer(1, &layer) || !cmd.RealList(2, &rgba, 4)) return kGoOn;
  layer->*field = Color(ColorComponent(rgba[0]), ColorComponent(rgba[1]), ColorComponent(rgba[2]),
                        ColorComponent(rgba[3]));
  return kGoOn;
}

Outcome LayerSetColorMult(Command& cmd) { return SetLayerColor(cmd, &FontLayer::colorMult); }
Outcome LayerSetColorAdd(Command& cmd) { return SetLayerColor(cmd, &FontLayer::colorAdd); }

Outcome LayerSetOffset(Command& cmd) {
  FontLayer* layer = nullptr;
  std::vector<int32_t> offset;
  if (!cmd.Layer(1, &layer) || !cmd.IntList(2, &offset, 2)) return kGoOn;
  // Shifts every glyph of the layer, on top of the character's own offset. Positive values move
  // right and down.
  layer->offsetX = offset[0];
  layer->offsetY = offset[1];
  return kGoOn;
}

// The two lists of a per-character command go together one for one.
bool SizesMatch(Command& cmd, size_t chars, size_t values) {
  // Called before the first write, so lists of different length change nothing in the layer.
  if (chars == values) return true;
  cmd.MarkSizeMismatch();
  return false;
}

// A list entry that is itself an integer list of the given length.
bool IntEntry(Command& cmd, const DataElement* entry, size_t size, std::vector<int32_t>* out) {
  // The list test comes first so that a bare token is refused even if it could be read as numbers.
  // A false result costs the caller this one entry; its loop goes on with the next.
  if (!entry->isList || !cmd.font.DataToIntVector(entry, out) || out->size() != size) {
    cmd.MarkBadEntry();
    return false;
  }
  return true;
}

// Per-character commands with one integer per character.
template <class Apply>
Outcome ForEachCharInt(Command& cmd, Apply apply) {
  // Characters and values pair by position. An entry such as "AB" is marked and passed over while
  // the others are still applied, so a command that ends in a type error may have changed records.
  FontLayer* layer = nullptr;
  std::vector<std::wstring> chars;
  std::vector<int32_t> values;
  if (!cmd.Layer(1, &layer) || !cmd.StringList(2, &chars) || !cmd.IntList(3, &values)) return kGoOn;
  if (!SizesMatch(cmd, chars.size(), values.size())) return kGoOn;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (chars[i].size() != 1) {
      cmd.MarkBadEntry();
      continue;
    }
    CharData* record = WriteChar(cmd.font, layer, chars[i][0]);
    // WriteChar has already reported the spent allowance. Characters earlier in the list keep
    // their new values.
    if (record == nullptr) return false;
    apply(*record, values[i]);
  }
  return kGoOn;
}

Outcome LayerSetCharWidths(Command& cmd) {
  // This is the advance of the pen, held apart from the width of the image rectangle, so a glyph
  // may be drawn wider or narrower than the room it takes.
  return ForEachCharInt(cmd, [](CharData& record, int32_t value) { record.width = value; });
}

Outcome LayerSetCharOrders(Command& cmd) {
  return ForEachCharInt(cmd, [](CharData& record, int32_t value) { record.order = value; });
}

Outcome LayerSetImageMap(Command& cmd) {
  FontLayer* layer = nullptr;
  std::vector<std::wstring> chars;
  ListDataElement rects;
  if (!cmd.Layer(1, &layer) || !cmd.StringList(2, &chars) || !cmd.ValueList(3, &rects))
    return kGoOn;
  if (!SizesMatch(cmd, chars.size(), rects.elements.size())) return kGoOn;
  // The rectangles are checked against the layer's image, so a descriptor has to give
  // LayerSetImage before this command.
  const MemoryImage* image = layer->image.GetMemoryImage();
  if (image == nullptr) {
    cmd.font.Error(L"Layer image not set");
    return false;
  }
  for (size_t i = 0; i < chars.size(); ++i) {
    std::vector<int32_t> rect;
    if (chars[i].size() != 1) {
      cmd.MarkBadEntry();
      continue;
    }
    if (!IntEntry(cmd, rects.elements[i], 4, &rect)) continue;
    // The sums are made in 64 bits: x = 1 with w = 2147483647 would overflow an int and could slip
    // under the image width.
    const int64_t x = rect[0], y = rect[1], w = rect[2], h = rect[3];
    if (x < 0 || y < 0 || x + w > image->GetWidth() || y + h > image->GetHeight()) {
      cmd.font.Error(L"Image rectangle out of bounds");
      // Ends the command before the height below is worked out again. Rectangles stored earlier in
      // the loop remain.
      return false;
    }
    CharData* record = WriteChar(cmd.font, layer, chars[i][0]);
    if (record == nullptr) return false;
    record->imageRect = Rect(rect[0], rect[1], rect[2], rect[3]);
  }
  // The tallest glyph, offsets included, over every record written so far.
  int64_t tallest = 0;
  // A glyph 20 high with offsetY 3 counts as 23. LayerSetCharOffsets does not repeat this, so an
  // offset set after this command is left out of the height. Starting at 0 keeps the result from
  // going negative.
  for (const auto& page : layer->pages) {
    if (!page) continue;
    for (const CharData& record : *page)
      tallest = std::max<int64_t>(tallest, int64_t{record.imageRect.height} + record.offsetY);
  }
  layer->defaultHeight = static_cast<int32_t>(std::min<int64_t>(tallest, INT32_MAX));
  return kGoOn;
}

// Follows the scheme of LayerSetImageMap: a bad entry is marked and skipped, a spent page
// allowance ends the command. The pair replaces the character's former offset, it is not added to
// it.
Outcome LayerSetCharOffsets(Command& cmd) {
  FontLayer* layer = nullptr;
  std::vector<std::wstring> chars;
  ListDataElement offsets;
  if (!cmd.Layer(1, &layer) || !cmd.StringList(2, &chars) || !cmd.ValueList(3, &offsets))
    return kGoOn;
  if (!SizesMatch(cmd, chars.size(), offsets.elements.size())) return kGoOn;
  for (size_t i = 0; i < chars.size(); ++i) {
    std::vector<int32_t> offset;
    if (chars[i].size() != 1) {
      cmd.MarkBadEntry();
      continue;
    }
    if (!IntEntry(cmd, offsets.elements[i], 2, &offset)) continue;
    CharData* record = WriteChar(cmd.font, layer, chars[i][0]);
    if (record == nullptr) return false;
    record->offsetX = offset[0];
    record->offsetY = offset[1];
  }
  return kGoOn;
}

Outcome LayerSetKerningPairs(Command& cmd) {
  FontLayer* layer = nullptr;
  std::vector<std::wstring> pairs;
  std::vector<int32_t> values;
  if (!cmd.Layer(1, &layer) || !cmd.StringList(2, &pairs) || !cmd.IntList(3, &values)) return kGoOn;
  if (!SizesMatch(cmd, pairs.size(), values.size())) return kGoOn;
  for (size_t i = 0; i < pairs.size(); ++i) {
    // Each entry holds two characters. The value is stored in the record of the first, keyed by
    // the second.
    if (pairs[i].size() != 2) {
      cmd.MarkBadEntry();
      continue;
    }
    CharData* first = layer->FindChar(pairs[i][0]);
    if (first == nullptr) {
      // Kerning never allocates a page: the rest of the list is dropped and
      // the command still succeeds. Say so, since the font draws without it.
      const size_t skipped = pairs.size() - i;
      FontWarnings().line() << "Kerning pairs skipped in " << cmd.font.sourceFile << " on line "
                            << cmd.font.currentLine << ": no character of the page of pair \""
                            << platform::utf16_to_cp1251(pairs[i]) << "\" was set; " << skipped
                            << (skipped == 1 ? " pair" : " pairs") << " not applied" << std::endl;
      // Returning true bypasses the marks, so a bad entry met earlier in this list is not reported
      // either.
      return true;
    }
    // The value keeps its low byte, read as signed: -3 stays -3, but 200 becomes -56 and 300
    // becomes 44. The key is cut to 16 bits, the range KerningOffset searches.
    first->kerningOffsets[static_cast<wchar_t>(static_cast<unsigned>(pairs[i][1]) & 0xFFFF)] =
        static_cast<int8_t>(static_cast<uint8_t>(values[i] & 0xFF));
  }
  return kGoOn;
}

// The name must be in upper case, because HandleCommand upper-cases what it compares with it. The
// count leaves out the command name, and run may use parameter indexes 1 to paramCount and no
// others.
struct CommandEntry {
  const wchar_t* name;
  int paramCount;
  Outcome (*run)(Command&);
};

// Looked up in this order; the first name that matches runs.
const CommandEntry kCommands[] = {
    {L"DEFINE", 2, Define},
    {L"CREATEHORZSPANRECTLIST", 3, CreateHorzSpanRectList},
    {L"SETDEFAULTPOINTSIZE", 1, SetDefaultPointSize},
    {L"SETCHARMAP", 2, SetCharMap},
    {L"CREATELAYER", 1, CreateLayer},
    {L"CREATELAYERFROM", 2, CreateLayerFrom},
    {L"LAYERREQUIRETAGS", 2, LayerRequireTags},
    {L"LAYEREXCLUDETAGS", 2, LayerExcludeTags},
    {L"LAYERPOINTRANGE", 3, LayerPointRange},
    {L"LAYERSETPOINTSIZE", 2, SetLayerNumber<&FontLayer::pointSize>},
    {L"LAYERSETIMAGE", 2, LayerSetImage},
    {L"LAYERSETDRAWMODE", 2, LayerSetDrawMode},
    {L"LAYERSETCOLORMULT", 2, LayerSetColorMult},
    {L"LAYERSETCOLORADD", 2, LayerSetColorAdd},
    {L"LAYERSETASCENT", 2, SetLayerNumber<&FontLayer::ascent>},
    {L"LAYERSETASCENTPADDING", 2, SetLayerNumber<&FontLayer::ascentPadding>},
    {L"LAYERSETLINESPACINGOFFSET", 2, SetLayerNumber<&FontLayer::lineSpacingOffset>},
    {L"LAYERSETOFFSET", 2, LayerSetOffset},
    {L"LAYERSETCHARWIDTHS", 3, LayerSetCharWidths},
    {L"LAYERSETSPACING", 2, SetLayerNumber<&FontLayer::spacing>},
    {L"LAYERSETIMAGEMAP", 3, LayerSetImageMap},
    {L"LAYERSETCHAROFFSETS", 3, LayerSetCharOffsets},
    {L"LAYERSETKERNINGPAIRS", 3, LayerSetKerningPairs},
    {L"LAYERSETBASEORDER", 2, SetLayerNumber<&FontLayer::baseOrder>},
    {L"LAYERSETCHARORDERS", 3, LayerSetCharOrders},
};

}  // namespace

bool FontData::HandleCommand(const ListDataElement& command) {
  const CommandEntry* entry = nullptr;
  // An empty command, or one that starts with a list, has no name and falls through to the unknown
  // command error.
  if (!command.elements.empty() && !command.elements[0]->isList) {
    const std::wstring name =
        WStringToUpper(static_cast<const SingleDataElementW*>(command.elements[0])->text);
    for (const CommandEntry& candidate : kCommands) {
      if (name == candidate.name) {
        entry = &candidate;
        break;
      }
    }
  }
  if (entry == nullptr) return Error(L"Unknown Command");

  CommandMarks marks;
  // The added one is the command name in element 0. A command with the wrong count is not run at
  // all, which is what makes the unchecked indexing in Param valid.
  if (command.elements.size() != static_cast<size_t>(entry->paramCount) + 1) {
    marks.wrongCount = true;
  } else {
    Command cmd(*this, command, marks);
    const Outcome outcome = entry->run(cmd);
    // A decided outcome is returned as it is; where it is false, the reporting has been left to
    // the code that decided it.
    if (outcome.has_value()) return *outcome;
  }

  if (marks.wrongCount) return Error(L"Invalid Number of Parameters");
  if (marks.wrongType) return Error(L"Invalid Paramater Type");
  if (marks.sizeMismatch) return Error(L"List Size Mismatch");
  return true;
}

}  // namespace Kovra
