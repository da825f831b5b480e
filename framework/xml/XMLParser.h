#pragma once
// The framework's XML reader: a small, lenient pull reader. The caller opens
// a file and asks for one element after another; each is delivered into an
// XMLElement that the caller owns and reuses:
//
//   Kovra::XMLParser parser;
//   Kovra::XMLElement element;
//   if (parser.OpenFile(name))
//     while (parser.NextElement(&element)) { ... }
//   if (parser.HasFailed()) ... GetErrorText(), GetCurrentLineNum() ...
//
// It knows start tags with attributes, end tags, text and processing
// instructions and skips comments. Values are delimited by double quotes
// only; an unquoted value ends at whitespace. There is no CDATA and no
// DOCTYPE: a declaration reads as a start tag that is never closed.
// Files are read through the package-aware file functions, so a document may
// lie in a package or on disk. A file starting EF BB BF is UTF-8, one
// starting FF FE or FE FF holds 16-bit units; any other file is read byte for
// unit (no code page).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PakFileHandle;

namespace Kovra {

class XMLElement {
 public:
  enum Kind {
    KIND_NONE = 0,
    KIND_START_TAG = 1,
    KIND_END_TAG = 2,
    KIND_TEXT = 3,
    KIND_INSTRUCTION = 4,
    KIND_COMMENT = 5,  // only while a comment is read; never delivered
  };

  int kind = KIND_NONE;
  // The names of the open elements joined by "/" when the element began: a
  // start tag carries its parent's path, an end tag the path that still ends
  // with the element it closes, text the path of the enclosing element.
  std::wstring path;
  // Tag: the element name; text: the text; instruction: its target.
  std::wstring value;
  // Instruction: everything after the target (from the whitespace that ended
  // it) up to "?>", never decoded.
  std::wstring instruction;
  // Ordered by name; a repeated name keeps the last value.
  std::map<std::wstring, std::wstring> attributes;
};

class XMLParser {
 public:
  XMLParser();
  virtual ~XMLParser();
  XMLParser(const XMLParser&) = delete;
  XMLParser& operator=(const XMLParser&) = delete;

  // Opens the file for reading and picks the character reader from its first
  // bytes. A second call closes the first file and starts afresh.
  bool OpenFile(const std::string& file_name);
  // True: an element was delivered. False: the clean end of the document
  // (HasFailed() false) or a failure (HasFailed() true). A failed reader
  // stays failed and delivers nothing more.
  bool NextElement(XMLElement* element);

  bool HasFailed() const { return failed_; }
  std::wstring GetErrorText() const { return error_text_; }
  // 0 before a successful open, then the line being read (line feeds from
  // the file counted); after a failure, the line of the offending character.
  int GetCurrentLineNum() const { return line_num_; }
  std::string GetFileName() const { return file_name_; }

  // The longest path (names of the open elements joined by "/") a document
  // may build; a start tag that would make it longer fails with
  // "Path Too Long". Every element carries a copy of the path, so without a
  // bound a deeply nested document would cost time quadratic in its size.
  static constexpr size_t kMaxPathLength = 1024;

 protected:
  void Fail(const std::wstring& text);
  void ResetState();
  // Inserts or replaces; true when the name was new.
  bool AddAttribute(XMLElement* element, const std::wstring& name, const std::wstring& value);

 private:
  enum class CharResult { kChar, kEnd, kError };
  enum class Reader { kByte, kUtf8, kUtf16 };

  CharResult GetNextChar(wchar_t* c);
  CharResult GetNextCharSlow(wchar_t* c);
  CharResult ReadChar(wchar_t* c);
  CharResult ReadByteChar(wchar_t* c);
  CharResult ReadUtf8Char(wchar_t* c);
  CharResult ReadUtf16Char(wchar_t* c);
  bool ReadByte(uint8_t* byte);
  // The tokenizer's steps. Each Take... handles one character of the
  // element being read and tells whether the element is complete.
  enum class Step { kNext, kDone, kFailed };
  struct TagState;
  // Reads characters until the element is complete; false at the end of the
  // input or on a failure.
  bool ReadElement(XMLElement* element);
  Step TakeCommentChar(XMLElement* element, wchar_t c);
  Step TakeInstructionChar(XMLElement* element, wchar_t c);
  // Start tags, end tags and text.
  Step TakeMarkupChar(XMLElement* element, TagState& st, wchar_t c);
  // ">" of a start tag: attributes, self-closing, the path.
  Step FinishStartTag(XMLElement* element, TagState& st);
  // ">" of an end tag: it must close the innermost open element.
  Step FinishEndTag(XMLElement* element);
  // Adds a character to the element name, an attribute or the text.
  void AddChar(XMLElement* element, TagState& st, wchar_t c);
  void AddToStartTag(XMLElement* element, TagState& st, wchar_t c);
  // AddAttribute with the name and value decoded.
  void AddDecodedAttribute(XMLElement* element, const std::wstring& name,
                           const std::wstring& value);
  void CloseFile();

  std::string file_name_;
  std::wstring error_text_;
  int line_num_ = 0;
  PakFileHandle* file_ = nullptr;
  bool failed_ = false;
  // Characters to read before the file; the last one is read first.
  std::vector<wchar_t> put_back_;
  std::wstring path_;
  Reader reader_ = Reader::kByte;
  bool expect_mark_ = false;
  bool swap_bytes_ = false;

  // The attribute being read; kept here so that its text buffers are
  // reused from element to element.
  std::wstring attribute_name_;
  std::wstring attribute_value_;

  // The second unit of a character beyond U+FFFF, delivered by the next read.
  wchar_t pending_unit_ = 0;
  // Bytes read from the file ahead of the character readers.
  std::vector<uint8_t> buffer_;
  size_t buffer_pos_ = 0;
  size_t buffer_end_ = 0;
};

}  // namespace Kovra
