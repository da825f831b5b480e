#pragma once
// The font descriptor language: a text of commands such as
//   LayerSetImage Main 'main.png';
// read through the package layer in 8-bit, UTF-16LE or UTF-16BE text, split
// into commands, each tokenised into a tree of values and handed to the
// subclass's command handler. The parser knows no command itself; it keeps
// the defines (named values) and the conversions handlers use to turn
// parameters into strings, numbers and lists.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Kovra {

// A value of the language: one token, or a parenthesised list.
class DataElement {
 public:
  virtual ~DataElement() = default;
  // A deep copy, owned by the caller.
  virtual DataElement* Duplicate() const = 0;

  bool isList = false;

 protected:
  DataElement() = default;
  DataElement(const DataElement&) = default;
  DataElement& operator=(const DataElement&) = default;
};

// One token as the tokeniser built it (quote characters included).
class SingleDataElementW : public DataElement {
 public:
  SingleDataElementW() = default;
  explicit SingleDataElementW(const std::wstring& text) : text(text) {}
  SingleDataElementW(const SingleDataElementW&) = default;
  SingleDataElementW& operator=(const SingleDataElementW&) = default;
  DataElement* Duplicate() const override;

  std::wstring text;
};

// A list of values nested to any depth; also the token list of a command.
// Owns its elements.
class ListDataElement : public DataElement {
 public:
  ListDataElement() { isList = true; }
  ListDataElement(const ListDataElement& other);
  ListDataElement& operator=(const ListDataElement& other);
  ~ListDataElement() override;
  DataElement* Duplicate() const override;

  std::vector<DataElement*> elements;
};

class DescParserW {
 public:
  // Command-end options.
  enum : int32_t {
    CommandEnd_Semicolon = 1,  // a ";" outside quotes ends a command
    CommandEnd_NewLine = 2,    // an unindented line starts a new command
  };

  // Bounds that keep damaged or hostile descriptors from exhausting the
  // stack or the memory. Parenthesised lists nest at most this deep, also
  // after names inside them are replaced by their values.
  static constexpr int kMaxListDepth = 64;
  // Characters in one command.
  static constexpr size_t kMaxCommandLength = size_t{1} << 20;
  // What the conversions may copy out of defines during one load, counted as
  // one per value plus one per character: a few short commands that name
  // each other would otherwise grow without bound.
  static constexpr int64_t kMaxDefineCopies = int64_t{1} << 22;

  DescParserW() = default;
  DescParserW(const DescParserW&) = delete;
  DescParserW& operator=(const DescParserW&) = delete;
  virtual ~DescParserW();

  // Reports one error; the base stores it in errorText. Returns false.
  virtual bool Error(const std::wstring& message);
  // The value of a define (names are case-insensitive), or null.
  virtual DataElement* GetDefine(const std::wstring& name);
  // Runs one command: element 0 is its name, the rest its parameters. False
  // when it failed (the handler has reported why).
  virtual bool HandleCommand(const ListDataElement& command) = 0;

  bool LoadDescriptor(const std::string& fileName);
  bool ParseCommand(const std::wstring& text);
  // Top-level callers pass inList false and position null.
  bool ParseToList(const std::wstring& text, ListDataElement* out, bool inList, int* position);

  static bool IsImmediate(const std::wstring& token);
  static std::wstring Unquote(const std::wstring& token);

  bool ResolveList(const ListDataElement& source, ListDataElement* destination);
  bool DataToString(const DataElement* parameter, std::wstring* out);
  bool DataToStringVector(const DataElement* parameter, std::vector<std::wstring>* out);
  bool DataToIntVector(const DataElement* parameter, std::vector<int32_t>* out);
  bool DataToDoubleVector(const DataElement* parameter, std::vector<double>* out);
  bool DataToList(const DataElement* parameter, ListDataElement* out);
  static std::wstring DataElementToString(const DataElement* value);

  int32_t commandEndOptions = CommandEnd_Semicolon;
  std::wstring errorText;
  // While a command is collected and run: the 1-based line of its first
  // character and its text; 0 and empty otherwise.
  int32_t currentLine = 0;
  std::wstring currentCommand;
  // Upper-cased name -> value. The parser owns the values.
  std::map<std::wstring, DataElement*> defines;

 protected:
  // Counts a copy of a define's value against kMaxDefineCopies; reports
  // "Define Expansion Too Large" and returns false once the allowance of the
  // current load is spent. Commands that copy define values call it first.
  bool ChargeDefineCopy(const DataElement* value);

 private:
  bool ResolveInto(const ListDataElement& source, ListDataElement* destination, int depth);

  int64_t defineCopiesLeft_ = kMaxDefineCopies;
};

}  // namespace Kovra
