#pragma once
// Reads a whole document with Kovra::XMLParser and renders what it delivered
// as one compact text, so that tests compare against a table of expected
// outputs.
#include <cstdio>
#include <string>
#include <vector>

#include "framework/xml/XMLParser.h"

namespace xml_test {

struct Parsed {
  bool opened = false;
  std::vector<Kovra::XMLElement> elements;
  bool failed = false;
  std::wstring error;
  int line = 0;
};

inline Parsed ParseFile(const std::string& path, size_t max_elements = 1000000) {
  Parsed parsed;
  Kovra::XMLParser parser;
  parsed.opened = parser.OpenFile(path);
  if (parsed.opened) {
    Kovra::XMLElement element;  // reused, as every client does
    while (parsed.elements.size() < max_elements && parser.NextElement(&element))
      parsed.elements.push_back(element);
  }
  parsed.failed = parser.HasFailed();
  parsed.error = parser.GetErrorText();
  parsed.line = parser.GetCurrentLineNum();
  return parsed;
}

// Printable ASCII as is; every other unit as \x{XXXX}.
inline std::string Show(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\x{%04X}", static_cast<unsigned>(c));
      out += buffer;
    }
  }
  return out;
}

// One line per element:
//   start tag    <name a=1 b=2>      (attributes in map order)
//   end tag      </name>
//   text         "text"
//   instruction  <?target|instruction?>
// With paths, each line begins with the element's path and "|". A failure
// ends the text with "!error @line".
inline std::string Render(const Parsed& parsed, bool with_paths = false) {
  std::string out;
  for (const Kovra::XMLElement& e : parsed.elements) {
    if (!out.empty()) out += "\n";
    if (with_paths) out += Show(e.path) + "|";
    switch (e.kind) {
      case Kovra::XMLElement::KIND_START_TAG:
        out += "<" + Show(e.value);
        for (const auto& [name, value] : e.attributes) out += " " + Show(name) + "=" + Show(value);
        out += ">";
        break;
      case Kovra::XMLElement::KIND_END_TAG:
        out += "</" + Show(e.value) + ">";
        break;
      case Kovra::XMLElement::KIND_TEXT:
        out += "\"" + Show(e.value) + "\"";
        break;
      case Kovra::XMLElement::KIND_INSTRUCTION:
        out += "<?" + Show(e.value) + "|" + Show(e.instruction) + "?>";
        break;
      default:
        out += "kind " + std::to_string(e.kind);
    }
  }
  if (parsed.failed) {
    if (!out.empty()) out += "\n";
    out += "!" + Show(parsed.error) + " @" + std::to_string(parsed.line);
  }
  return out;
}

}  // namespace xml_test
