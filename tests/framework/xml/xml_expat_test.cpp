// Differential test: well-formed documents, written by hand and generated,
// read by Kovra::XMLParser and by expat in every encoding; the elements,
// attributes, texts and instructions must agree.
//
// Where the reader is documented to differ from an XML processor, the
// comparison normalises, and only there:
//  - text: the reader folds every run of whitespace into one space and drops
//    whitespace at both ends (and so whitespace-only text); expat's character
//    data is folded the same way before comparing. Texts are split where the
//    reader splits them: at tags, comments and instructions.
//  - instructions: the reader keeps the whitespace that ends the target at
//    the start of the instruction; expat drops it.
//  - the XML declaration: the reader delivers it as an instruction "xml";
//    expat does not report it.
// The generated documents stay inside what both read alike: values in
// double quotes, no literal quote in text (the reader's quoted stretches),
// no literal tab or line end inside attribute values (expat normalises
// those), no character reference to whitespace in text, no CDATA or
// DOCTYPE, comments with whitespace after "<!--", and no spaces outside
// tab, line feed, carriage return and space.
#include <expat.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "framework/xml/XMLParser.h"
#include "platform/text.h"
#include "support/TempDir.h"
#include "xml_encode.h"
#include "xml_test_support.h"

using test_support::TempDir;
using xml_test::Encoding;

namespace {

struct Event {
  char kind = 0;  // S start, E end, T text, P instruction
  std::wstring path;
  std::wstring value;
  std::wstring data;  // instruction
  std::map<std::wstring, std::wstring> attributes;

  bool operator==(const Event&) const = default;
};

std::string Show(const std::vector<Event>& events) {
  std::string out;
  for (const Event& e : events) {
    out += std::string(1, e.kind) + " " + xml_test::Show(e.path) + " | " + xml_test::Show(e.value);
    for (const auto& [name, value] : e.attributes)
      out += " " + xml_test::Show(name) + "=" + xml_test::Show(value);
    if (e.kind == 'P') out += " ?" + xml_test::Show(e.data);
    out += "\n";
  }
  return out;
}

bool IsXmlSpace(wchar_t c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }

// Whitespace runs to one space, none at the ends.
std::wstring Fold(const std::wstring& text) {
  std::wstring out;
  bool space = false;
  for (wchar_t c : text) {
    if (IsXmlSpace(c)) {
      space = !out.empty();
    } else {
      if (space) out.push_back(L' ');
      space = false;
      out.push_back(c);
    }
  }
  return out;
}

// ---- our reader ----------------------------------------------------------------

std::vector<Event> ReadOurs(const std::string& path, std::string* failure) {
  std::vector<Event> events;
  Kovra::XMLParser parser;
  if (!parser.OpenFile(path)) {
    *failure = "cannot open";
    return events;
  }
  Kovra::XMLElement element;
  bool first = true;
  while (parser.NextElement(&element)) {
    Event e;
    e.path = element.path;
    e.value = element.value;
    switch (element.kind) {
      case Kovra::XMLElement::KIND_START_TAG:
        e.kind = 'S';
        e.attributes = element.attributes;
        break;
      case Kovra::XMLElement::KIND_END_TAG:
        e.kind = 'E';
        break;
      case Kovra::XMLElement::KIND_TEXT:
        e.kind = 'T';
        break;
      case Kovra::XMLElement::KIND_INSTRUCTION: {
        if (first && element.value == L"xml") {  // the declaration
          first = false;
          continue;
        }
        e.kind = 'P';
        size_t start = 0;
        while (start < element.instruction.size() && IsXmlSpace(element.instruction[start]))
          ++start;
        e.data = element.instruction.substr(start);
        break;
      }
      default:
        e.kind = '?';
    }
    first = false;
    events.push_back(std::move(e));
  }
  if (parser.HasFailed())
    *failure = xml_test::Show(parser.GetErrorText()) + " on line " +
               std::to_string(parser.GetCurrentLineNum());
  return events;
}

// ---- expat -----------------------------------------------------------------------

class ExpatReader {
 public:
  // False (with expat's message) when expat finds the document malformed.
  bool Read(const std::string& bytes, Encoding encoding, std::string* error) {
    XML_Parser parser = XML_ParserCreate(encoding == Encoding::kEightBit ? "ISO-8859-1" : nullptr);
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &ExpatReader::OnStart, &ExpatReader::OnEnd);
    XML_SetCharacterDataHandler(parser, &ExpatReader::OnText);
    XML_SetProcessingInstructionHandler(parser, &ExpatReader::OnInstruction);
    XML_SetCommentHandler(parser, &ExpatReader::OnComment);
    const bool ok =
        XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
    if (!ok)
      *error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " on line " +
               std::to_string(XML_GetCurrentLineNumber(parser));
    XML_ParserFree(parser);
    Flush();
    return ok;
  }

  std::vector<Event> events;

 private:
  static std::wstring Wide(const XML_Char* text, int length = -1) {
    return platform::utf8_to_utf16(
        length < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(length)));
  }
  static ExpatReader& Self(void* data) { return *static_cast<ExpatReader*>(data); }

  std::wstring Path() const {
    std::wstring path;
    for (const std::wstring& name : open_) {
      if (!path.empty()) path += L'/';
      path += name;
    }
    return path;
  }
  void Flush() {
    const std::wstring folded = Fold(text_);
    text_.clear();
    if (folded.empty()) return;
    Event e;
    e.kind = 'T';
    e.path = Path();
    e.value = folded;
    events.push_back(std::move(e));
  }

  static void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    ExpatReader& self = Self(data);
    self.Flush();
    Event e;
    e.kind = 'S';
    e.path = self.Path();
    e.value = Wide(name);
    for (int i = 0; attributes[i] != nullptr; i += 2)
      e.attributes[Wide(attributes[i])] = Wide(attributes[i + 1]);
    self.events.push_back(std::move(e));
    self.open_.push_back(Wide(name));
  }
  static void OnEnd(void* data, const XML_Char* name) {
    ExpatReader& self = Self(data);
    self.Flush();
    Event e;
    e.kind = 'E';
    e.path = self.Path();
    e.value = Wide(name);
    self.events.push_back(std::move(e));
    self.open_.pop_back();
  }
  static void OnText(void* data, const XML_Char* text, int length) {
    Self(data).text_ += Wide(text, length);
  }
  static void OnInstruction(void* data, const XML_Char* target, const XML_Char* instruction) {
    ExpatReader& self = Self(data);
    self.Flush();
    Event e;
    e.kind = 'P';
    e.path = self.Path();
    e.value = Wide(target);
    e.data = Wide(instruction);
    self.events.push_back(std::move(e));
  }
  static void OnComment(void* data, const XML_Char*) { Self(data).Flush(); }

  std::vector<std::wstring> open_;
  std::wstring text_;
};

// ---- documents ---------------------------------------------------------------------

// Random well-formed documents in the common ground described at the top.
class DocumentGenerator {
 public:
  DocumentGenerator(uint32_t seed, bool eight_bit) : rng_(seed), eight_bit_(eight_bit) {}

  std::wstring Document() {
    std::wstring doc;
    if (Chance(2)) doc += L"<?xml version=\"1.0\"?>" + Space();
    if (Chance(3)) doc += Comment() + Space();
    if (Chance(4)) doc += Instruction() + Space();
    Element(doc, 0);
    if (Chance(3)) doc += Space() + Comment();
    if (Chance(3)) doc += Space();
    return doc;
  }

 private:
  bool Chance(int one_in) { return Pick(one_in) == 0; }
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(rng_); }
  template <class T, size_t N>
  const T& PickOf(const T (&items)[N]) {
    return items[Pick(static_cast<int>(N))];
  }

  std::wstring Space() {
    static const wchar_t* const kSpaces[] = {L"", L" ", L"\n", L"  ", L"\t", L"\r\n", L"\n  "};
    return PickOf(kSpaces);
  }
  // A separator that must not be empty.
  std::wstring Gap() {
    static const wchar_t* const kGaps[] = {L" ", L"\n", L"  ", L"\t", L"\r\n  ", L" \n\t"};
    return PickOf(kGaps);
  }
  wchar_t Letter() {
    static const wchar_t kAscii[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    static const wchar_t kLatin[] = L"\u00e9\u00fc\u00df\u00c0\u00f1";
    static const wchar_t kWide[] = L"\u0416\u0431\u4e2d\u03a9";
    const int which = Pick(10);
    if (which < 7) return kAscii[Pick(static_cast<int>(std::size(kAscii) - 1))];
    if (which < 9 || eight_bit_) return kLatin[Pick(static_cast<int>(std::size(kLatin) - 1))];
    return kWide[Pick(static_cast<int>(std::size(kWide) - 1))];
  }
  std::wstring Name() {
    std::wstring name(1, Letter());
    static const wchar_t kMore[] = L"0123456789.-_:";
    for (int n = Pick(8); n > 0; --n)
      name += Chance(4) ? kMore[Pick(static_cast<int>(std::size(kMore) - 1))] : Letter();
    return name;
  }
  std::wstring Word() {
    std::wstring word;
    for (int n = 1 + Pick(6); n > 0; --n) word += Letter();
    if (!eight_bit_ && Chance(15)) word += L"\xD83D\xDE00";
    return word;
  }
  std::wstring Reference(bool in_value) {
    static const wchar_t* const kText[] = {L"&amp;",     L"&lt;",     L"&gt;",    L"&quot;",
                                           L"&apos;",    L"&#65;",    L"&#x416;", L"&#233;",
                                           L"&#x1F600;", L"&amp;lt;", L"&#0065;"};
    static const wchar_t* const kValue[] = {L"&#10;", L"&#9;", L"&#x20;"};
    if (in_value && Chance(3)) return PickOf(kValue);
    return PickOf(kText);
  }
  std::wstring Text() {
    static const wchar_t* const kPunctuation[] = {L"'", L"/", L"=", L"?", L"!", L",",  L".",
                                                  L";", L":", L"-", L"(", L")", L"]]", L"#"};
    std::wstring text;
    for (int n = 1 + Pick(8); n > 0; --n) {
      const int which = Pick(10);
      if (which < 5)
        text += Word();
      else if (which < 7)
        text += Gap();
      else if (which < 9)
        text += Reference(false);
      else
        text += PickOf(kPunctuation);
    }
    return text;
  }
  std::wstring Value() {
    static const wchar_t* const kPunctuation[] = {L"'", L"/", L"=", L">", L"?", L" ", L"  ", L"-"};
    std::wstring value;
    for (int n = Pick(6); n > 0; --n) {
      const int which = Pick(10);
      if (which < 5)
        value += Word();
      else if (which < 7)
        value += Reference(true);
      else
        value += PickOf(kPunctuation);
    }
    if (Chance(6)) value += L"/";
    return value;
  }
  std::wstring Comment() {
    std::wstring words;
    for (int n = Pick(4); n > 0; --n) words += Word() + L" ";
    return L"<!-- " + words + L"<x> -->";
  }
  std::wstring Instruction() {
    std::wstring target = L"pi";
    target += Letter();
    if (Chance(3)) return L"<?" + target + L"?>";
    std::wstring data;
    for (int n = 1 + Pick(3); n > 0; --n) data += Word() + (Chance(2) ? L" " : L"=\"1\" ");
    return L"<?" + target + Gap() + data + L"?>";
  }

  void Element(std::wstring& doc, int depth) {
    const std::wstring name = Name();
    doc += L"<" + name;
    std::map<std::wstring, bool> used;
    for (int n = Pick(5); n > 0; --n) {
      std::wstring attribute = Name();
      if (used[attribute]) continue;
      used[attribute] = true;
      doc += Gap() + attribute + (Chance(4) ? Gap() : L"") + L"=" + (Chance(4) ? Gap() : L"") +
             L"\"" + Value() + L"\"";
    }
    if (depth >= 6 || Chance(4)) {
      doc += (Chance(2) ? Gap() : L"") + L"/>";
      return;
    }
    doc += Space() + L">";
    for (int n = Pick(6); n > 0; --n) {
      const int which = Pick(10);
      if (which < 4)
        doc += Text();
      else if (which < 8)
        Element(doc, depth + 1);
      else if (which < 9)
        doc += Comment();
      else
        doc += Instruction();
    }
    doc += L"</" + name + Space() + L">";
  }

  std::mt19937 rng_;
  bool eight_bit_;
};

const wchar_t* const kHandWritten[] = {
    // A resource manifest.
    L"<?xml version=\"1.0\"?>\n"
    L"<ResourceManifest>\n"
    L"  <Resources id=\"Init\">\n"
    L"    <SetDefaults path=\"images\" idprefix=\"IMAGE_\"/>\n"
    L"    <Image id=\"LOGO\" path=\"logo\" alphaimage=\"logo_a\" />\n"
    L"    <Font id=\"FONT_MAIN\" path=\"fonts/main.txt\"/>\n"
    L"    <Sound id=\"CLICK\" path=\"sounds/click\" volume=\"0.5\"></Sound>\n"
    L"  </Resources>\n"
    L"</ResourceManifest>\n",
    // A configuration file with comments, instructions and entities.
    L"<config>\r\n"
    L"  <!-- screen settings -->\r\n"
    L"  <section name=\"screen\">\r\n"
    L"    <value key=\"width\">1024</value>\r\n"
    L"    <value key=\"title\">Orlen &amp; Vale &lt;beta&gt;</value>\r\n"
    L"    <?render fast?>\r\n"
    L"  </section>\r\n"
    L"  <empty/>\r\n"
    L"</config>",
    // Text with folding, references and mixed content.
    L"<p>  A  <b>bold</b>\tmove, &#x416;&#1078; and &#x1F600;; it&apos;s\n\n  done. </p>",
    // Slashes in values, names with punctuation, an empty element.
    L"<a.b-c_d:e href=\"x/\" src=\"/root/\" q=\"a='b'\"><link to=\"y/\"/><x/></a.b-c_d:e>",
    // Latin-1 everywhere.
    L"<caf\u00e9 \u00e0=\"\u00e9\u00e8\">na\u00efve \u00fcber \u00df</caf\u00e9>",
};

class XmlAgainstExpat : public ::testing::Test {
 protected:
  // Reads the document in every encoding that can hold it with both readers
  // and compares; returns the number of comparisons made.
  int Compare(const std::wstring& doc, const std::string& label) {
    int compared = 0;
    for (Encoding encoding :
         {Encoding::kEightBit, Encoding::kUtf8, Encoding::kUtf16LE, Encoding::kUtf16BE}) {
      if (encoding == Encoding::kEightBit && !xml_test::FitsEightBit(doc)) continue;
      const std::string bytes = xml_test::Encode(doc, encoding);
      const std::string where = label + " in " + xml_test::EncodingName(encoding);
      ExpatReader expat;
      std::string expat_error;
      if (!expat.Read(bytes, encoding, &expat_error)) {
        ADD_FAILURE() << where << ": expat refuses the document (" << expat_error << "):\n"
                      << xml_test::Show(doc);
        continue;
      }
      const std::string file = dir_.file("doc.xml");
      dir_.write("doc.xml", bytes);
      std::string failure;
      const std::vector<Event> ours = ReadOurs(file, &failure);
      EXPECT_EQ(failure, "") << where << "\n" << xml_test::Show(doc);
      EXPECT_EQ(Show(ours), Show(expat.events)) << where << "\n" << xml_test::Show(doc);
      ++compared;
    }
    return compared;
  }

  TempDir dir_;
};

TEST_F(XmlAgainstExpat, HandWrittenDocuments) {
  int index = 0;
  for (const wchar_t* doc : kHandWritten)
    EXPECT_GE(Compare(doc, "hand-written #" + std::to_string(index++)), 3);
}

TEST_F(XmlAgainstExpat, DeepDocument) {
  std::wstring doc;
  const int depth = 400;
  for (int i = 0; i < depth; ++i) doc += L"<n a=\"" + std::to_wstring(i) + L"\">t";
  for (int i = 0; i < depth; ++i) doc += L"</n>";
  EXPECT_EQ(Compare(doc, "deep"), 4);
}

TEST_F(XmlAgainstExpat, GeneratedDocuments) {
  int compared = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const bool eight_bit = seed % 2 == 0;
    DocumentGenerator generator(seed, eight_bit);
    const std::wstring doc = generator.Document();
    compared += Compare(doc, "seed " + std::to_string(seed));
    if (HasFailure()) break;  // one document's report is enough to go on
  }
  EXPECT_GT(compared, 900);
}

}  // namespace
