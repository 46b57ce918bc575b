/*
 * Tests the INI parser, serializer and in-memory edits without touching the file system. Parsed
 * documents are checked through their preamble, sections and encoding flags. Every parsed input
 * must survive serialize followed by parse unchanged. setValue, removeKey and removeSection are
 * checked against the exact bytes that serialize produces, and the inputs that setValue must
 * refuse are checked to leave the document unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/profile/profile.h"

namespace {

using namespace plat::profile;

// Produces UTF-16LE bytes: the BOM FF FE, then each code unit low byte first.
std::string utf16le(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// What a line reads as: its key and value, or "-" for a line that is no key.
std::string lineView(const Entry& e) { return e.key.empty() ? "-" : e.key + "|" + e.value; }

// "[x]y]" shows a header name running to the last "]". "[unterminated" is no header and becomes a
// no-key line in [x]y]. "=no key" has an empty key and so reads as no key. "a=b=c" splits at the
// first "=".
TEST(IniParse, LinesAndSections) {
  const std::string text =
      "; leading comment\r\n"
      "stray=before any section\r\n"
      "[Config]\r\n"
      "  DebugLevel  =  2  \r\n"
      "KRDir=C:\\Program Files\\Korvane\r\n"
      "; DebugLevel=9\r\n"
      "\r\n"
      "bare line\r\n"
      "=no key\r\n"
      "a=b=c\r\n"
      "[ Font List ] trailing text\r\n"
      "[x]y]\r\n"
      "[unterminated\r\n"
      "Quoted=\"Korvane Lumora\"\r\n"
      "Empty=\r\n";
  Document doc = parse(text);
  EXPECT_FALSE(doc.utf16);
  EXPECT_FALSE(doc.bom);
  EXPECT_FALSE(doc.lfOnly);
  ASSERT_EQ(doc.preamble.size(), 2u);
  EXPECT_EQ(lineView(doc.preamble[0]), "-");
  EXPECT_EQ(lineView(doc.preamble[1]), "stray|before any section");

  ASSERT_EQ(doc.sections.size(), 3u);
  EXPECT_EQ(doc.sections[0].name, "Config");
  EXPECT_EQ(doc.sections[0].header, "[Config]");
  std::vector<std::string> config;
  for (const Entry& e : doc.sections[0].entries) config.push_back(lineView(e));
  EXPECT_EQ(config, (std::vector<std::string>{"DebugLevel|2", "KRDir|C:\\Program Files\\Korvane", "-", "-", "-", "-",
                                              "a|b=c"}));
  EXPECT_EQ(doc.sections[0].entries[0].raw, "  DebugLevel  =  2  ");

  EXPECT_EQ(doc.sections[1].name, "Font List");
  EXPECT_EQ(doc.sections[1].header, "[ Font List ] trailing text");
  EXPECT_EQ(doc.sections[2].name, "x]y");
  std::vector<std::string> last;
  for (const Entry& e : doc.sections[2].entries) last.push_back(lineView(e));
  EXPECT_EQ(last, (std::vector<std::string>{"-", "Quoted|\"Korvane Lumora\"", "Empty|"}));

  // Every line ended in "\r\n", so serializing reproduces the input byte for byte.
  EXPECT_EQ(serialize(doc), text);
}

// lfOnly follows the first line's ending only. In "lf with a stray cr" a later "\r\n" is kept as
// read, while in "mixed becomes crlf" every line is rewritten with "\r\n". A trailing odd byte in
// UTF-16LE is dropped on writing.
TEST(IniParse, EncodingsAndLineEnds) {
  const struct {
    const char* name;
    std::string bytes;
    bool utf16, bom, lfOnly;
    std::string value;       // of [S] k
    std::string written;     // serialize(parse(bytes))
  } cases[] = {
      {"crlf", "[S]\r\nk=v\r\n", false, false, false, "v", "[S]\r\nk=v\r\n"},
      {"lf kept", "[S]\nk=v\n", false, false, true, "v", "[S]\nk=v\n"},
      {"lf with a stray cr", "[S]\nk=v\r\nx\n", false, false, true, "v", "[S]\nk=v\r\nx\n"},
      {"mixed becomes crlf", "[S]\r\nk=v\nx\r\n", false, false, false, "v", "[S]\r\nk=v\r\nx\r\n"},
      {"no final break", "[S]\r\nk=v", false, false, false, "v", "[S]\r\nk=v\r\n"},
      {"utf-8 bom", "\xEF\xBB\xBF[S]\r\nk=\xC3\xA4\r\n", false, true, false, "\xC3\xA4", "\xEF\xBB\xBF[S]\r\nk=\xC3\xA4\r\n"},
      {"utf-16le", utf16le(u"[S]\r\nk=\u00e4\u20ac\r\n"), true, true, false, "\xC3\xA4\xE2\x82\xAC",
       utf16le(u"[S]\r\nk=\u00e4\u20ac\r\n")},
      {"utf-16le odd byte", utf16le(u"[S]\nk=v\n") + "\x41", true, true, true, "v", utf16le(u"[S]\nk=v\n")},
      {"empty", "", false, false, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = parse(c.bytes);
    EXPECT_EQ(doc.utf16, c.utf16);
    EXPECT_EQ(doc.bom, c.bom);
    EXPECT_EQ(doc.lfOnly, c.lfOnly);
    // Lowercase section and uppercase key check that lookups ignore case.
    const Entry* e = findEntry(doc, "s", "K");
    // An empty expected value stands for "no entry at all", which is how the empty file case is
    // checked.
    if (c.value.empty()) {
      EXPECT_EQ(e, nullptr);
    } else {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->value, c.value);
    }
    EXPECT_EQ(serialize(doc), c.written);
    EXPECT_EQ(parse(serialize(doc)), doc);
  }
}

// Only the parsed document must be stable, not the bytes. Examples are lone surrogates, a doubled
// BOM, a bare BOM and bytes that are not valid UTF-8.
TEST(IniParse, OddBytesReadBackTheSame) {
  const std::string inputs[] = {
      std::string("\0\0[\0]\r\r\n", 8),
      "\r\r\r\n\n\n",
      "\n\r\n",
      "x\r",
      "[a]\n[b]\r\n",
      "\xFF\xFE",
      utf16le(u"\xD800[S]\r\nk=\xDC00v\r\n"),
      "\xEF\xBB\xBF\xEF\xBB\xBF[S]",
      "\xFF\xFE\xFF\xFE",
      "[\xC3]\r\n\xE2\x82=\xFF\r\n",
  };
  for (const std::string& in : inputs) {
    Document doc = parse(in);
    EXPECT_EQ(parse(serialize(doc)), doc) << ::testing::PrintToString(in);
  }
}

TEST(IniEdit, SetRemoveAndFind) {
  Document doc = parse("[S]\r\nA=1\r\n; note\r\nB=2\r\n\r\n[T]\r\nX=1\r\n[s]\r\nA=dup\r\n");
  // The value is stored as given, " 20 ", yet reads back as "20" because parsing trims both sides
  // of "=". The key keeps its spelling "B" from the file.
  EXPECT_EQ(setValue(doc, " s ", "b", " 20 "), 0u);  // first [S], key spelt as in the file
  EXPECT_EQ(setValue(doc, "S", "C", "3"), 0u);       // after the last line that is not blank
  // A new section is appended after everything else, here after the second [s].
  EXPECT_EQ(setValue(doc, "New", "K", "v"), 0u);
  EXPECT_EQ(serialize(doc),
            "[S]\r\nA=1\r\n; note\r\nB= 20 \r\nC=3\r\n\r\n[T]\r\nX=1\r\n[s]\r\nA=dup\r\n[New]\r\nK=v\r\n");
  ASSERT_NE(findEntry(doc, "S", "B"), nullptr);
  EXPECT_EQ(findEntry(doc, "S", "B")->value, "20");
  EXPECT_EQ(findEntry(doc, "S", "A")->value, "1");

  EXPECT_TRUE(removeKey(doc, "S", "a"));
  EXPECT_FALSE(removeKey(doc, "S", "a"));
  EXPECT_FALSE(removeKey(doc, "Missing", "a"));
  EXPECT_EQ(findEntry(doc, "S", "A"), nullptr);  // the second [s] is never reached for a key
  // removeSection takes out every section of the name, including the second [s] with A=dup.
  EXPECT_TRUE(removeSection(doc, "S"));           // both sections of the name
  EXPECT_FALSE(removeSection(doc, "S"));
  EXPECT_EQ(serialize(doc), "[T]\r\nX=1\r\n[New]\r\nK=v\r\n");
}

// Each case starts from a fresh document, and a refusal must leave its serialization byte for byte
// as parsed. "  " is refused because it trims to an empty key.
TEST(IniEdit, RefusesWhatWouldNotReadBack) {
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"S", "K", "line\r\nbreak"}, {"S", "K", "a\nb"},     {"S\n[Evil]", "K", "v"}, {"S", "K\rX", "v"},
      {"S", "a=b", "v"},           {"S", ";comment", "v"}, {"S", "[T]", "v"},       {"S", "  ", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + "/" + c.value);
    Document doc = parse("[S]\r\nK=1\r\n");
    EXPECT_EQ(setValue(doc, c.section, c.key, c.value), win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(serialize(doc), "[S]\r\nK=1\r\n");
  }
}

}  // namespace
