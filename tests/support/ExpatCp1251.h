#pragma once
// expat knows no windows-1251 of its own: tests and benchmarks that check
// our XML against it hand it the code page's table, one character per byte,
// as the platform maps it. Header-only: only the programs that link expat
// include it.
#include <expat.h>

#include <cstdio>
#include <string>

#include "platform/text.h"

namespace expat_cp1251 {

inline int XMLCALL unknown_encoding(void*, const XML_Char* name, XML_Encoding* info) {
  if (std::string(name) != "windows-1251") return XML_STATUS_ERROR;
  for (int b = 0; b < 256; ++b)
    info->map[b] = platform::cp1251_to_unit(static_cast<unsigned char>(b));
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

// A parser that reads windows-1251 documents; the caller frees it.
inline XML_Parser make_parser() {
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUnknownEncodingHandler(parser, unknown_encoding, nullptr);
  return parser;
}

// Feeds a whole file to the parser in 16 KiB pieces; false when the file
// cannot be opened or is not well-formed.
inline bool parse_file(XML_Parser parser, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  bool ok = file != nullptr;
  while (ok) {
    void* buffer = XML_GetBuffer(parser, 16384);
    const size_t got = std::fread(buffer, 1, 16384, file);
    if (XML_ParseBuffer(parser, static_cast<int>(got), got == 0) != XML_STATUS_OK) ok = false;
    if (got == 0) break;
  }
  if (file != nullptr) std::fclose(file);
  return ok;
}

}  // namespace expat_cp1251
