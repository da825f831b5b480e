/*
 * Turns descriptor text into command trees and converts their parameters for a subclass.
 * LoadDescriptor collects one command at a time and passes it to ParseCommand, which tokenises it
 * and calls HandleCommand; the first failure stops the load. Handlers then use the DataTo...
 * conversions, which look names up in the shared defines table and deep-copy what they find. Those
 * copies are charged to an allowance that LoadDescriptor refills, and nesting is checked both
 * while tokenising and while names are replaced. Each list owns its elements, so trees are copied
 * or handed over, not shared.
 */
#include "framework/fonts/DescParser.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "framework/base/Utils.h"
#include "framework/pak/PakFile.h"

namespace Kovra {

namespace {

bool IsQuote(wchar_t c) { return c == L'\'' || c == L'"'; }

bool IsSeparator(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L','; }

// The cast is unchecked: callers must have seen isList false, just as ListOf needs it true.
const std::wstring& TextOf(const DataElement* element) {
  return static_cast<const SingleDataElementW*>(element)->text;
}

const ListDataElement& ListOf(const DataElement* element) {
  return *static_cast<const ListDataElement*>(element);
}

std::wstring UndefinedNameMessage(const std::wstring& token) {
  return L"Unable to Dereference \"" + token + L"\"";
}

struct Measure {
  int depth = 0;     // lists enclosing the deepest value, the value's own included
  int64_t cost = 0;  // one per value plus one per character
};

// Walks without recursion, so any value can be measured.
Measure MeasureValue(const DataElement* value) {
  Measure measure;
  // An explicit stack replaces recursion. The visiting order does not matter, since the results
  // are a maximum and a sum. The list (ab, c) costs 1 + (1 + 2) + (1 + 1) = 6 and has depth 1; a
  // bare token has depth 0.
  std::vector<std::pair<const DataElement*, int>> pending{{value, 0}};
  while (!pending.empty()) {
    // Taken by value, because pop_back destroys the entry on the next line.
    const auto [element, enclosing] = pending.back();
    pending.pop_back();
    measure.cost += 1;
    if (element->isList) {
      measure.depth = std::max(measure.depth, enclosing + 1);
      for (const DataElement* child : ListOf(element).elements)
        pending.emplace_back(child, enclosing + 1);
    } else {
      measure.depth = std::max(measure.depth, enclosing);
      measure.cost += static_cast<int64_t>(TextOf(element).size());
    }
  }
  return measure;
}

// The tokeniser. `depth` is the nesting of `out` (0 for a command's own list);
// the recursion stops at kMaxListDepth.
bool Tokenise(DescParserW& parser, const std::wstring& text, ListDataElement* out, bool inList,
              size_t& position, int depth) {
  bool inSingle = false;
  bool inDouble = false;
  bool escape = false;
  SingleDataElementW* current = nullptr;
  // A token is created on its first character and belongs to `out` from then on. Runs of
  // separators therefore make no empty tokens: "a, ,b" gives two elements.
  const auto append = [&](wchar_t c) {
    if (current == nullptr) {
      current = new SingleDataElementW;
      out->elements.push_back(current);
    }
    current->text.push_back(c);
  };
  while (position < text.size()) {
    const wchar_t c = text[position++];
    // The character after a backslash is taken literally: it neither toggles a quote, opens or
    // closes a list, nor separates tokens. The backslash itself is dropped.
    if (escape) {
      append(c);
      escape = false;
      continue;
    }
    // Each kind of quote is plain text inside the other. The quote characters stay in the token,
    // because IsImmediate and Unquote later recognise a literal by its first character.
    if (c == L'\'' && !inDouble) {
      inSingle = !inSingle;
    } else if (c == L'"' && !inSingle) {
      inDouble = !inDouble;
    }
    if (c == L'\\') {
      escape = true;
      continue;
    }
    // Must come before the tests for parentheses and separators, so that quoted text may contain
    // them.
    if (inSingle || inDouble) {
      append(c);
      continue;
    }
    if (c == L')') {
      if (inList) return true;
      parser.Error(L"Unexpected List End");
      return false;
    }
    if (c == L'(') {
      // A list may not start in the middle of a token: "a(b)" is an error, "a (b)" is not.
      if (current != nullptr) {
        parser.Error(L"Unexpected List Start");
        return false;
      }
      if (depth + 1 > DescParserW::kMaxListDepth) {
        parser.Error(L"List Nesting Too Deep");
        return false;
      }
      auto* list = new ListDataElement;
      // `position` is shared by reference, so after the nested call this level goes on just past
      // the closing parenthesis. The new list joins `out` only on success, hence the delete on
      // failure.
      if (!Tokenise(parser, text, list, true, position, depth + 1)) {
        delete list;
        return false;
      }
      out->elements.push_back(list);
      continue;
    }
    if (IsSeparator(c)) {
      current = nullptr;
      continue;
    }
    append(c);
  }
  if (inSingle) {
    parser.Error(L"Unterminated Single Quotes");
    return false;
  }
  if (inDouble) {
    parser.Error(L"Unterminated Double Quotes");
    return false;
  }
  if (inList) {
    parser.Error(L"Unterminated List");
    return false;
  }
  return true;
}

}  // namespace

// ---- values -------------------------------------------------------------------------

DataElement* SingleDataElementW::Duplicate() const { return new SingleDataElementW(*this); }

// Duplicate is virtual, so each child is copied as its own type and nested lists are copied all
// the way down.
ListDataElement::ListDataElement(const ListDataElement& other) : DataElement(other) {
  isList = true;
  elements.reserve(other.elements.size());
  for (const DataElement* element : other.elements) elements.push_back(element->Duplicate());
}

ListDataElement& ListDataElement::operator=(const ListDataElement& other) {
  if (this == &other) return *this;
  // Copied before the old elements go: `other` may be one of them.
  ListDataElement copy(other);
  // The old elements move into `copy` and are freed when it goes out of scope.
  std::swap(elements, copy.elements);
  return *this;
}

// Frees the whole subtree. An element must therefore sit in one list only; use Duplicate to place
// it in a second one.
ListDataElement::~ListDataElement() {
  for (DataElement* element : elements) delete element;
}

DataElement* ListDataElement::Duplicate() const { return new ListDataElement(*this); }

// ---- the parser ---------------------------------------------------------------------

DescParserW::~DescParserW() {
  // A subclass that deleted the values has emptied the table already.
  for (auto& define : defines) delete define.second;
  defines.clear();
}

// Callers in the parser ignore the result and return false themselves, so an override changes how
// an error is reported, not whether parsing stops.
bool DescParserW::Error(const std::wstring& message) {
  errorText = message;
  return false;
}

// Keys must be stored upper-cased, or this lookup misses them. The returned value still belongs to
// the table.
DataElement* DescParserW::GetDefine(const std::wstring& name) {
  const auto found = defines.find(WStringToUpper(name));
  return found == defines.end() ? nullptr : found->second;
}

bool DescParserW::LoadDescriptor(const std::string& fileName) {
  currentLine = 0;
  int32_t lineCounter = 0;
  bool failed = false;
  errorText.clear();
  // Refilled once per load, not per command; a direct call of ParseCommand draws on whatever is
  // left.
  defineCopiesLeft_ = kMaxDefineCopies;

  PakFileHandle* file = PakFOpen(fileName, "rb");
  if (file == nullptr) return false;

  enum class Encoding { Bytes, Utf16Le, Utf16Be };
  Encoding encoding = Encoding::Bytes;
  unsigned char mark[2] = {0, 0};
  const bool haveMark = PakFRead(mark, 1, 2, file) == 2;
  if (haveMark && mark[0] == 0xFF && mark[1] == 0xFE) {
    encoding = Encoding::Utf16Le;
  } else if (haveMark && mark[0] == 0xFE && mark[1] == 0xFF) {
    encoding = Encoding::Utf16Be;
  } else {
    // Without a byte order mark the two bytes already read are text and must be read again.
    PakFSeek(file, 0, 0);
  }

  // A character that ends one command (option 2) and begins the next. Kept
  // with its own flag, so that a held character is never lost, also when the
  // file already reports its end.
  bool haveHeld = false;
  wchar_t held = 0;
  bool endOfBytes = false;
  while (haveHeld || !PakFEof(file)) {
    bool inComment = false;
    bool atLineStart = true;
    bool inSingle = false;
    bool inDouble = false;
    bool backslashPending = false;
    bool indented = false;
    for (;;) {
      wchar_t c;
      if (haveHeld) {
        c = held;
        haveHeld = false;
      } else if (encoding != Encoding::Bytes) {
        const unsigned unit = static_cast<unsigned>(PakFGetWC(file)) & 0xFFFFu;
        // The unit 0xFFFF is taken as the end of the text.
        if (unit == 0xFFFFu) break;
        // Units arrive in little-endian order, so big-endian text needs its bytes swapped: 0x4100
        // becomes 0x0041, "A".
        c = static_cast<wchar_t>(encoding == Encoding::Utf16Be ? ((unit & 0xFFu) << 8) | (unit >> 8)
                                                               : unit);
      } else {
        const int byte = PakFGetC(file);
        if (byte < 0) {
          endOfBytes = true;
          break;
        }
        c = static_cast<wchar_t>(byte & 0xFF);
      }

      if (c == L'\r') continue;
      if (c == L'\n') ++lineCounter;
      if (atLineStart && (c == L' ' || c == L'\t')) indented = true;
      if (atLineStart) {
        if (c == L' ' || c == L'\t' || c == L'\n') continue;
        // The character belongs to the next command, so it is held and the collected one runs
        // first. It is never a newline, so no line is counted twice, and the command is empty when
        // it is taken up again, so it is not held a second time.
        if ((commandEndOptions & CommandEnd_NewLine) != 0 && !indented && !currentCommand.empty()) {
          held = c;
          haveHeld = true;
          break;
        }
        // A "#" starts a comment only as the first non-blank character of a line or after the end
        // of a command, as in "A; # note". Elsewhere it is ordinary text.
        if (c == L'#') inComment = true;
        atLineStart = false;
      }
      // Outside comments the newline is still added to the command below, and Tokenise then treats
      // it as a separator or, within quotes, as text.
      if (c == L'\n') {
        indented = false;
        atLineStart = true;
      }
      if (inComment) {
        if (c == L'\n') inComment = false;
        continue;
      }
      // Held back for one character so that an escaped quote does not end the quoted text here.
      // The backslash is put back below, because Tokenise does the actual unescaping.
      if ((inSingle || inDouble) && c == L'\\' && !backslashPending) {
        backslashPending = true;
        continue;
      }
      if (c == L'\'' && !inDouble && !backslashPending) {
        inSingle = !inSingle;
      } else if (c == L'"' && !inSingle && !backslashPending) {
        inDouble = !inDouble;
      }
      if (c == L';' && !inSingle && !inDouble && (commandEndOptions & CommandEnd_Semicolon) != 0) {
        break;
      }
      if (backslashPending) {
        currentCommand.push_back(L'\\');
        backslashPending = false;
      }
      // Blanks before a command were skipped above, so this is the line of its first real
      // character.
      if (currentCommand.empty()) currentLine = lineCounter + 1;
      if (currentCommand.size() >= kMaxCommandLength) {
        Error(L"Command Too Long");
        failed = true;
        break;
      }
      currentCommand.push_back(c);
    }
    if (failed) break;
    // Also reached at the end of the file, so the last command needs no terminator.
    if (!currentCommand.empty()) {
      if (!ParseCommand(currentCommand)) {
        failed = true;
        break;
      }
      currentCommand.clear();
    }
    // A byte file's end is final even if the file layer does not say so.
    if (endOfBytes) break;
  }

  // Cleared on failure too; an Error override that wants the line or the command text must read
  // them while it is being called.
  currentCommand.clear();
  currentLine = 0;
  PakFClose(file);
  return !failed;
}

// The tree lives on the stack and is freed on return, so a handler must duplicate any value it
// keeps. Text without tokens succeeds and runs nothing.
bool DescParserW::ParseCommand(const std::wstring& text) {
  ListDataElement command;
  if (!ParseToList(text, &command, false, nullptr)) return false;
  if (command.elements.empty()) return true;
  if (command.elements[0]->isList) {
    Error(L"Missing Command");
    return false;
  }
  return HandleCommand(command);
}

// Elements are appended to `out`, and those read before an error stay there. With inList true the
// text at `position` must follow an opening parenthesis, and `position` ends just past the
// matching closing one.
bool DescParserW::ParseToList(const std::wstring& text, ListDataElement* out, bool inList,
                              int* position) {
  if (out == nullptr) return false;
  size_t at = position != nullptr && *position > 0 ? static_cast<size_t>(*position) : 0;
  const bool ok = Tokenise(*this, text, out, inList, at, inList ? 1 : 0);
  if (position != nullptr) *position = static_cast<int>(std::min<size_t>(at, INT_MAX));
  return ok;
}

// Looks at the first character alone, so "-x" counts as immediate, while ".5" is treated as a
// name.
bool DescParserW::IsImmediate(const std::wstring& token) {
  if (token.empty()) return false;
  const wchar_t c = token[0];
  return (c >= L'0' && c <= L'9') || c == L'-' || c == L'+' || IsQuote(c);
}

// Drops the enclosing quotes and turns a doubled quote inside into one: 'it''s' becomes it's. The
// other kind of quote is kept, and a token that does not start with a quote is returned unchanged.
std::wstring DescParserW::Unquote(const std::wstring& token) {
  if (token.empty() || !IsQuote(token[0])) return token;
  const wchar_t quote = token[0];
  std::wstring out;
  bool afterQuote = false;
  for (const wchar_t c : token) {
    if (c == quote) {
      if (afterQuote) out.push_back(quote);
      afterQuote = true;
    } else {
      out.push_back(c);
      afterQuote = false;
    }
  }
  return out;
}

// Must run before the copy is made, so that an oversized value is refused before it takes memory.
// A refused copy leaves the allowance as it was.
bool DescParserW::ChargeDefineCopy(const DataElement* value) {
  const int64_t cost = value != nullptr ? MeasureValue(value).cost : 0;
  if (cost > defineCopiesLeft_) {
    Error(L"Define Expansion Too Large");
    return false;
  }
  defineCopiesLeft_ -= cost;
  return true;
}

bool DescParserW::ResolveList(const ListDataElement& source, ListDataElement* destination) {
  if (destination == nullptr) return false;
  // Starts at 1 because a parameter list is already one level below the command's own list, which
  // Tokenise counts as 0.
  return ResolveInto(source, destination, 1);
}

// `source` and `destination` must be different lists, since the destination is emptied first. On
// failure it keeps, and still owns, the part built so far.
bool DescParserW::ResolveInto(const ListDataElement& source, ListDataElement* destination,
                              int depth) {
  // The list owns what it holds: anything a caller left in it goes.
  for (DataElement* element : destination->elements) delete element;
  destination->elements.clear();
  for (const DataElement* element : source.elements) {
    if (element->isList) {
      if (depth + 1 > kMaxListDepth) {
        Error(L"List Nesting Too Deep");
        return false;
      }
      auto* list = new ListDataElement;
      // Added before it is filled, so that the destination frees it if the recursion fails.
      destination->elements.push_back(list);
      if (!ResolveInto(ListOf(element), list, depth + 1)) return false;
      continue;
    }
    const std::wstring& text = TextOf(element);
    if (text.empty()) continue;
    // Tested before IsImmediate, which accepts quotes as well and would let the token through with
    // its quotes on.
    if (IsQuote(text[0])) {
      destination->elements.push_back(new SingleDataElementW(Unquote(text)));
      continue;
    }
    if (IsImmediate(text)) {
      destination->elements.push_back(new SingleDataElementW(text));
      continue;
    }
    const DataElement* value = GetDefine(text);
    if (value == nullptr) {
      Error(UndefinedNameMessage(text));
      return false;
    }
    // A list value nests below this level; values naming each other could
    // otherwise build a nest of any depth one step at a time.
    if (value->isList && depth + MeasureValue(value).depth > kMaxListDepth) {
      Error(L"List Nesting Too Deep");
      return false;
    }
    if (!ChargeDefineCopy(value)) return false;
    // The value is copied as stored; names inside it are not looked up again.
    destination->elements.push_back(value->Duplicate());
  }
  return true;
}

// A token that names no define stands for its own text, whereas ResolveInto reports it as an
// error. A list gives false without a call to Error, so the caller has to report it.
bool DescParserW::DataToString(const DataElement* parameter, std::wstring* out) {
  out->clear();
  if (parameter == nullptr || parameter->isList) return false;
  const std::wstring& text = TextOf(parameter);
  if (const DataElement* value = GetDefine(text)) {
    if (value->isList) return false;
    if (!ChargeDefineCopy(value)) return false;
    *out = Unquote(TextOf(value));
    return true;
  }
  *out = Unquote(text);
  return true;
}

bool DescParserW::DataToStringVector(const DataElement* parameter, std::vector<std::wstring>* out) {
  out->clear();
  if (parameter == nullptr) return false;
  ListDataElement resolved;
  const ListDataElement* list = &resolved;
  if (parameter->isList) {
    if (!ResolveList(ListOf(parameter), &resolved)) return false;
  } else {
    // A single token has to name a list define. Its strings are taken as stored, while a list
    // written in place has gone through ResolveList and lost its quotes.
    const std::wstring& text = TextOf(parameter);
    const DataElement* value = GetDefine(text);
    if (value == nullptr) {
      Error(UndefinedNameMessage(text));
      return false;
    }
    if (!value->isList) return false;
    if (!ChargeDefineCopy(value)) return false;
    list = &ListOf(value);
  }
  out->reserve(list->elements.size());
  for (const DataElement* element : list->elements) {
    // The result is flat: one nested list rejects the whole parameter, without a call to Error.
    if (element->isList) {
      out->clear();
      return false;
    }
    out->push_back(TextOf(element));
  }
  return true;
}

// All or nothing: one string that does not convert empties `out` and gives false.
// DataToDoubleVector works the same way.
bool DescParserW::DataToIntVector(const DataElement* parameter, std::vector<int32_t>* out) {
  out->clear();
  std::vector<std::wstring> strings;
  if (!DataToStringVector(parameter, &strings)) return false;
  out->reserve(strings.size());
  for (const std::wstring& text : strings) {
    int value = 0;
    if (!WStringToInt(text, &value)) {
      out->clear();
      return false;
    }
    out->push_back(value);
  }
  return true;
}

bool DescParserW::DataToDoubleVector(const DataElement* parameter, std::vector<double>* out) {
  out->clear();
  std::vector<std::wstring> strings;
  if (!DataToStringVector(parameter, &strings)) return false;
  out->reserve(strings.size());
  for (const std::wstring& text : strings) {
    double value = 0.0;
    if (!WStringToDouble(text, &value)) {
      out->clear();
      return false;
    }
    out->push_back(value);
  }
  return true;
}

// Unlike DataToStringVector, an unknown name gives false without a call to Error. The old contents
// of `out` are freed by the assignment.
bool DescParserW::DataToList(const DataElement* parameter, ListDataElement* out) {
  if (parameter == nullptr || out == nullptr) return false;
  if (parameter->isList) return ResolveList(ListOf(parameter), out);
  const DataElement* value = GetDefine(TextOf(parameter));
  if (value == nullptr || !value->isList) return false;
  if (!ChargeDefineCopy(value)) return false;
  *out = ListOf(value);
  return true;
}

// Calls itself once per nested list, giving text such as (a, (b, c)). Token text is written as
// stored, with any quotes it still has.
std::wstring DescParserW::DataElementToString(const DataElement* value) {
  if (value == nullptr) return std::wstring();
  if (!value->isList) return TextOf(value);
  std::wstring out = L"(";
  bool first = true;
  for (const DataElement* element : ListOf(value).elements) {
    if (!first) out += L", ";
    first = false;
    out += DataElementToString(element);
  }
  out += L")";
  return out;
}

}  // namespace Kovra
