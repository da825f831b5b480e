#include "framework/xml/XMLParser.h"

#include "framework/base/Utils.h"
#include "framework/pak/PakFile.h"

namespace Kovra {

namespace {

constexpr size_t kReadBlockSize = 16384;

// The C library's wide space class in the default locale: tab to carriage
// return, space and no-break space, and above U+00FF the Unicode spaces.
bool IsSpace(wchar_t c) {
  if (c <= 0xFF) return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0xA0;
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes in place; most texts hold no reference at all.
void Decode(std::wstring& text) {
  if (text.find(L'&') != std::wstring::npos) text = XmlDecode(text);
}

void ResetElement(XMLElement* element, const std::wstring& path) {
  element->kind = XMLElement::KIND_NONE;
  element->path = path;
  element->value.clear();
  element->instruction.clear();
  element->attributes.clear();
}

}  // namespace

XMLParser::XMLParser() = default;

XMLParser::~XMLParser() { CloseFile(); }

void XMLParser::CloseFile() {
  if (file_ != nullptr) PakFClose(file_);
  file_ = nullptr;
  buffer_pos_ = 0;
  buffer_end_ = 0;
  pending_unit_ = 0;
}

bool XMLParser::OpenFile(const std::string& file_name) {
  // One file per reader; a second open starts over.
  CloseFile();
  put_back_.clear();

  PakFileHandle* file = PakFOpen(file_name, "r");
  if (file == nullptr) {
    line_num_ = 0;
    Fail(L"Unable to open file " + StringToWString(file_name));
    return false;
  }
  file_ = file;

  // The byte-order mark picks the reader. The probe reads raw bytes (a
  // character read would skip carriage returns) and seeks back to the start,
  // so that the chosen reader sees the mark itself.
  reader_ = Reader::kByte;
  uint8_t head[3] = {};
  const size_t got = PakFRead(head, 1, sizeof head, file_);
  if (got >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)))
    reader_ = Reader::kUtf16;
  else if (got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
    reader_ = Reader::kUtf8;
  PakFSeek(file_, 0, 0);

  buffer_.resize(kReadBlockSize);
  file_name_ = file_name;
  ResetState();
  return true;
}

void XMLParser::Fail(const std::wstring& text) {
  failed_ = true;
  error_text_ = text;
}

void XMLParser::ResetState() {
  path_.clear();
  line_num_ = 1;
  failed_ = false;
  error_text_.clear();
  expect_mark_ = true;
  swap_bytes_ = false;
}

bool XMLParser::AddAttribute(XMLElement* element, const std::wstring& name,
                             const std::wstring& value) {
  auto [it, inserted] = element->attributes.try_emplace(name, value);
  if (!inserted) it->second = value;
  return inserted;
}

void XMLParser::AddDecodedAttribute(XMLElement* element, const std::wstring& name,
                                    const std::wstring& value) {
  const bool name_has_reference = name.find(L'&') != std::wstring::npos;
  const bool value_has_reference = value.find(L'&') != std::wstring::npos;
  AddAttribute(element, name_has_reference ? XmlDecode(name) : name,
               value_has_reference ? XmlDecode(value) : value);
}

// ---- characters ------------------------------------------------------------------

bool XMLParser::ReadByte(uint8_t* byte) {
  if (buffer_pos_ == buffer_end_) {
    if (file_ == nullptr) return false;
    const size_t got = PakFRead(buffer_.data(), 1, buffer_.size(), file_);
    if (got == 0) return false;
    buffer_pos_ = 0;
    buffer_end_ = got;
  }
  *byte = buffer_[buffer_pos_++];
  return true;
}

XMLParser::CharResult XMLParser::ReadByteChar(wchar_t* c) {
  uint8_t byte;
  if (!ReadByte(&byte)) return CharResult::kEnd;
  *c = static_cast<wchar_t>(byte);
  return CharResult::kChar;
}

XMLParser::CharResult XMLParser::ReadUtf8Char(wchar_t* c) {
  static constexpr uint8_t kMasks[] = {0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  for (;;) {
    uint8_t lead;
    if (!ReadByte(&lead)) return CharResult::kEnd;
    if (lead < 0x80) {
      *c = static_cast<wchar_t>(lead);
      return CharResult::kChar;
    }
    if ((lead & 0xC0) != 0xC0) return CharResult::kError;
    int extra = 0;
    while (extra < 5 && (lead & kMasks[extra]) != ((kMasks[extra] << 1) & kMasks[extra])) ++extra;
    if (extra == 5) return CharResult::kError;  // FC to FF
    uint32_t value = lead & static_cast<uint8_t>(~kMasks[extra]);
    uint8_t second = 0;
    for (int k = 0; k < extra; ++k) {
      uint8_t next;
      if (!ReadByte(&next)) return CharResult::kError;
      if ((next & 0xC0) != 0x80) return CharResult::kError;
      if (k == 0) second = next;
      value = (value << 6) | (next & 0x3Fu);
    }
    // Overlong forms.
    switch (extra + 1) {
      case 2:
        if ((lead & 0x3E) == 0) return CharResult::kError;
        break;
      case 3:
        if ((lead & 0x1F) == 0 && (second & 0x20) == 0) return CharResult::kError;
        break;
      case 4:
        if ((lead & 0x0F) == 0 && (second & 0x30) == 0) return CharResult::kError;
        break;
      case 5:
        if ((lead & 0x07) == 0 && (second & 0x38) == 0) return CharResult::kError;
        break;
    }
    if ((value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF)
      return CharResult::kError;
    if (value == 0xFEFF && expect_mark_) {
      expect_mark_ = false;
      continue;
    }
    // Elements hold UTF-16 units: a character beyond U+FFFF comes as its
    // surrogate pair, the same units a 16-bit file gives. Beyond U+10FFFF
    // there is no such form.
    if (value > 0x10FFFF) return CharResult::kError;
    if (value > 0xFFFF) {
      value -= 0x10000;
      *c = static_cast<wchar_t>(0xD800 + (value >> 10));
      pending_unit_ = static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
      return CharResult::kChar;
    }
    *c = static_cast<wchar_t>(value);
    return CharResult::kChar;
  }
}

XMLParser::CharResult XMLParser::ReadUtf16Char(wchar_t* c) {
  // A unit is two bytes, low byte first unless the mark said otherwise; a
  // final odd byte is no unit and reads as the end of input.
  auto read_unit = [this](uint32_t* unit) {
    uint8_t low, high;
    if (!ReadByte(&low) || !ReadByte(&high)) return false;
    *unit = swap_bytes_ ? (uint32_t{low} << 8 | high) : (uint32_t{high} << 8 | low);
    return true;
  };
  uint32_t unit;
  if (!read_unit(&unit)) return CharResult::kEnd;
  if (expect_mark_) {
    expect_mark_ = false;
    if (unit == 0xFEFF || unit == 0xFFFE) {
      swap_bytes_ = unit == 0xFFFE;
      if (!read_unit(&unit)) return CharResult::kEnd;
    }
  }
  if (IsHighSurrogate(unit)) {
    uint32_t low;
    // A broken pair is a decoding error, not a silent end of the document.
    if (!read_unit(&low) || !IsLowSurrogate(low)) return CharResult::kError;
    pending_unit_ = static_cast<wchar_t>(low);
  } else if (IsLowSurrogate(unit)) {
    return CharResult::kError;
  }
  *c = static_cast<wchar_t>(unit);
  return CharResult::kChar;
}

XMLParser::CharResult XMLParser::ReadChar(wchar_t* c) {
  if (pending_unit_ != 0) {
    *c = pending_unit_;
    pending_unit_ = 0;
    return CharResult::kChar;
  }
  switch (reader_) {
    case Reader::kUtf8:
      return ReadUtf8Char(c);
    case Reader::kUtf16:
      return ReadUtf16Char(c);
    case Reader::kByte:
      break;
  }
  return ReadByteChar(c);
}

// The common case first: nothing put back or pending, a byte in the buffer
// that is a whole character (any byte for the byte reader, ASCII for UTF-8).
inline XMLParser::CharResult XMLParser::GetNextChar(wchar_t* c) {
  if (put_back_.empty() && pending_unit_ == 0 && buffer_pos_ < buffer_end_ &&
      reader_ != Reader::kUtf16) {
    const uint8_t byte = buffer_[buffer_pos_];
    if (byte < 0x80 || reader_ == Reader::kByte) {
      ++buffer_pos_;
      *c = static_cast<wchar_t>(byte);
      if (byte == '\n') ++line_num_;
      return CharResult::kChar;
    }
  }
  return GetNextCharSlow(c);
}

XMLParser::CharResult XMLParser::GetNextCharSlow(wchar_t* c) {
  if (!put_back_.empty()) {
    *c = put_back_.back();
    put_back_.pop_back();
    return CharResult::kChar;
  }
  if (file_ == nullptr) return CharResult::kEnd;
  const CharResult result = ReadChar(c);
  // Only line feeds of the file count: the put-back characters were counted
  // when they were first read, or never came from the file.
  if (result == CharResult::kChar && *c == L'\n') ++line_num_;
  return result;
}

// ---- the tokenizer -------------------------------------------------------------------

// What the tokenizer keeps while it reads one element (the attribute being
// read is kept in the reader).
struct XMLParser::TagState {
  bool pending_space = false;
  bool in_quotes = false;
  bool quote_closed = false;
  bool in_attributes = false;
  bool in_value = false;
  // The last character of the element name / attribute value is a "/"
  // written outside quotes. Only such a slash closes the tag: a quoted value
  // that ends in "/" (href="x/") is an ordinary value.
  bool name_ends_in_bare_slash = false;
  bool value_ends_in_bare_slash = false;
};

bool XMLParser::NextElement(XMLElement* element) {
  if (failed_) return false;
  for (;;) {  // once per element; a comment starts over
    ResetElement(element, path_);
    attribute_name_.clear();
    attribute_value_.clear();
    if (!ReadElement(element)) return false;
    Decode(element->value);
    if (element->kind != XMLElement::KIND_COMMENT) return true;
  }
}

bool XMLParser::ReadElement(XMLElement* element) {
  TagState st;
  for (;;) {
    wchar_t c;
    const CharResult result = GetNextChar(&c);
    if (result == CharResult::kError) {
      Fail(L"Illegal Character");
      return false;
    }
    if (result == CharResult::kEnd) {
      if (element->kind != XMLElement::KIND_NONE) Fail(L"Unexpected End of File");
      return false;
    }
    Step step;
    switch (element->kind) {
      case XMLElement::KIND_COMMENT:
        step = TakeCommentChar(element, c);
        break;
      case XMLElement::KIND_INSTRUCTION:
        step = TakeInstructionChar(element, c);
        break;
      default:
        step = TakeMarkupChar(element, st, c);
        break;
    }
    if (step == Step::kFailed) return false;
    if (step == Step::kDone) return true;
  }
}

XMLParser::Step XMLParser::TakeCommentChar(XMLElement* element, wchar_t c) {
  std::wstring& text = element->instruction;
  text.push_back(c);
  const size_t n = text.size();
  return c == L'>' && n >= 3 && text[n - 3] == L'-' && text[n - 2] == L'-' ? Step::kDone
                                                                           : Step::kNext;
}

XMLParser::Step XMLParser::TakeInstructionChar(XMLElement* element, wchar_t c) {
  // The target ends at the first whitespace; everything from there on is
  // the instruction.
  std::wstring& target =
      (!element->instruction.empty() || IsSpace(c)) ? element->instruction : element->value;
  target.push_back(c);
  const size_t n = target.size();
  if (c == L'>' && n >= 2 && target[n - 2] == L'?') {
    target.resize(n - 2);
    return Step::kDone;
  }
  return Step::kNext;
}

XMLParser::Step XMLParser::TakeMarkupChar(XMLElement* element, TagState& st, wchar_t c) {
  int& kind = element->kind;
  if (c == L'"') {
    st.in_quotes = !st.in_quotes;
    if (!st.in_quotes) st.quote_closed = true;
    // Only text keeps its quotes.
    if (kind == XMLElement::KIND_NONE || kind == XMLElement::KIND_TEXT) AddChar(element, st, c);
    return Step::kNext;
  }
  if (st.in_quotes) {
    AddChar(element, st, c);
    return Step::kNext;
  }
  if (c == L'<') {
    if (kind == XMLElement::KIND_TEXT) {
      // The text ends before the tag, which the next call reads.
      put_back_.push_back(L'<');
      return Step::kDone;
    }
    if (kind == XMLElement::KIND_NONE) {
      kind = XMLElement::KIND_START_TAG;
      return Step::kNext;
    }
    Fail(L"Unexpected '<'");
    return Step::kFailed;
  }
  if (c == L'>') {
    if (kind == XMLElement::KIND_START_TAG) return FinishStartTag(element, st);
    if (kind == XMLElement::KIND_END_TAG) return FinishEndTag(element);
    Fail(L"Unexpected '>'");
    return Step::kFailed;
  }
  if (kind == XMLElement::KIND_START_TAG && element->value.empty()) {
    if (c == L'/') {
      kind = XMLElement::KIND_END_TAG;
      return Step::kNext;
    }
    if (c == L'?') {
      kind = XMLElement::KIND_INSTRUCTION;
      return Step::kNext;
    }
  }
  if (IsSpace(c)) {
    if (!element->value.empty()) st.pending_space = true;
    // A comment needs whitespace right after its "<!--".
    if (kind == XMLElement::KIND_START_TAG && element->value == L"!--")
      kind = XMLElement::KIND_COMMENT;
    return Step::kNext;
  }
  if (c <= 0x20) {
    Fail(L"Illegal Character");
    return Step::kFailed;
  }
  AddChar(element, st, c);
  return Step::kNext;
}

XMLParser::Step XMLParser::FinishStartTag(XMLElement* element, TagState& st) {
  std::wstring& value = element->value;
  bool self_closing = false;
  if (attribute_name_ == L"/") {
    self_closing = true;
  } else if (!attribute_name_.empty()) {
    if (st.value_ends_in_bare_slash) {
      attribute_value_.pop_back();
      self_closing = true;
    }
    AddDecodedAttribute(element, attribute_name_, attribute_value_);
    attribute_value_.clear();
  } else if (st.name_ends_in_bare_slash) {
    value.pop_back();
    self_closing = true;
  }
  attribute_name_.clear();
  if (path_.size() + (path_.empty() ? 0 : 1) + value.size() > kMaxPathLength) {
    Fail(L"Path Too Long");
    return Step::kFailed;
  }
  if (self_closing) {
    // The next call reads the matching end tag.
    put_back_.push_back(L'>');
    put_back_.insert(put_back_.end(), value.rbegin(), value.rend());
    put_back_.push_back(L'/');
    put_back_.push_back(L'<');
  }
  if (!path_.empty()) path_.push_back(L'/');
  path_ += value;
  return Step::kDone;
}

XMLParser::Step XMLParser::FinishEndTag(XMLElement* element) {
  const std::wstring& value = element->value;
  const size_t slash = path_.rfind(L'/');
  if (slash == std::wstring::npos && path_.empty()) {
    Fail(L"Unexpected End");
    return Step::kFailed;
  }
  const size_t name_start = slash == std::wstring::npos ? 0 : slash + 1;
  if (path_.compare(name_start, std::wstring::npos, value) != 0) {
    Fail(L"End '" + value + L"' Doesn't Match Start '" + path_.substr(name_start) + L"'");
    return Step::kFailed;
  }
  path_.resize(slash == std::wstring::npos ? 0 : slash);
  return Step::kDone;
}

void XMLParser::AddChar(XMLElement* element, TagState& st, wchar_t c) {
  if (element->kind == XMLElement::KIND_NONE) element->kind = XMLElement::KIND_TEXT;
  if (element->kind == XMLElement::KIND_START_TAG) {
    AddToStartTag(element, st, c);
    return;
  }
  // End tag or text: a run of whitespace becomes one space.
  if (st.pending_space) {
    element->value.push_back(L' ');
    st.pending_space = false;
  }
  element->value.push_back(c);
}

void XMLParser::AddToStartTag(XMLElement* element, TagState& st, wchar_t c) {
  if (st.pending_space) {
    // Whitespace ends the element name or the attribute, except around the
    // "=" of an attribute.
    const bool same_attribute =
        st.in_attributes && ((!st.in_value && c == L'=') ||
                             (st.in_value && attribute_value_.empty() && !st.quote_closed));
    if (!same_attribute) {
      if (st.in_attributes) {
        AddDecodedAttribute(element, attribute_name_, attribute_value_);
        attribute_name_.clear();
        attribute_value_.clear();
        st.value_ends_in_bare_slash = false;
      } else {
        st.in_attributes = true;
      }
      st.in_value = false;
    }
    st.pending_space = false;
  }
  const bool bare_slash = c == L'/' && !st.in_quotes;
  if (!st.in_attributes) {
    element->value.push_back(c);
    st.name_ends_in_bare_slash = bare_slash;
  } else if (c == L'=' && !st.in_quotes) {
    st.in_value = true;
    st.quote_closed = false;
  } else if (st.in_value) {
    attribute_value_.push_back(c);
    st.value_ends_in_bare_slash = bare_slash;
  } else {
    attribute_name_.push_back(c);
  }
}

}  // namespace Kovra
