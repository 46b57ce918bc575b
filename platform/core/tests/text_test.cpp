/*
 * Tests UTF-8 and UTF-16 conversion, the replacement of invalid input, case-insensitive
 * comparison, the byte layouts of registry strings, and the format and replace helpers.
 */
#include <gtest/gtest.h>

#include "platform/core/text.h"

using namespace plat;

TEST(Text, Utf8Utf16RoundTrip) {
  const char* cases[] = {"", "Lumora", "Ostrel Expert", "Gr\xC3\xBC\xC3\x9F" "e", "\xE2\x82\xAC 5",
                         "\xF0\x9F\x98\x80 face", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBD\xD1\x82\xD0\xB5\xD1\x80"};
  for (const char* c : cases) EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(c)), c) << c;
  // A code point above U+FFFF takes a surrogate pair, which is two UTF-16 units.
  EXPECT_EQ(utf8ToUtf16("\xF0\x9F\x98\x80").size(), 2u);
  // The letter a, the emoji and é count 1 + 2 + 1 = 4 units.
  EXPECT_EQ(utf16Length("a\xF0\x9F\x98\x80\xC3\xA9"), 4u);
}

TEST(Text, InvalidInputBecomesReplacementCharacter) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},          // stray byte
      {"\xC3", u"\uFFFD"},                 // truncated sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD"},       // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
  };
  // Each rejected byte yields its own U+FFFD, because the decoder advances one byte on an error.
  // The overlong pair therefore gives two and the encoded surrogate three.
  for (const Case& c : cases) EXPECT_EQ(utf8ToUtf16(c.in), c.out);
  // A lone high surrogate becomes U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_FALSE(isValidUtf8("a\xFF"));
  // A U+FFFD that is actually present in the input is valid text, unlike a replacement produced
  // from bad bytes.
  EXPECT_TRUE(isValidUtf8("\xEF\xBF\xBD ok"));
}

TEST(Text, NamesCompareWithoutCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Interpoint", "InterPoint", true},
      {"SOFTWARE\\Korvane", "software\\korvane", true},
      {"gr\xC3\xBC\xC3\x9F", "GR\xC3\x9C\xC3\x9F", true},  // ü/Ü; ß stays
      {"\xD0\xBF\xD1\x80\xD0\xB8", "\xD0\x9F\xD0\xA0\xD0\x98", true},  // Cyrillic
      {"\xC5\x82", "\xC5\x81", true},  // ł/Ł
      {"Config", "Configs", false},
      {"a", "\xC3\xA0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(equalsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(Text, RegistryStringLayouts) {
  std::vector<std::uint8_t> sz = toRegSz("A\xC3\xA9");
  // The layout is UTF-16LE units, low byte first, ending in a two-byte NUL, so é (U+00E9) becomes
  // E9 00.
  EXPECT_EQ(sz, (std::vector<std::uint8_t>{'A', 0, 0xE9, 0, 0, 0}));
  EXPECT_EQ(fromUtf16Le(sz.data(), sz.size()), "A\xC3\xA9");
  // Without a NUL, and with an odd trailing byte.
  std::uint8_t raw[] = {'h', 0, 'i', 0, 'x'};
  // Reading stops at the end of the data even without a NUL, and the odd last byte is dropped.
  EXPECT_EQ(fromUtf16Le(raw, sizeof raw), "hi");
  std::vector<std::uint8_t> multi = toRegMultiSz({"one", "two"});
  // Each item is its characters plus a NUL, and the list ends with one more NUL: 4 + 4 + 1 units
  // of two bytes each, 18 bytes.
  EXPECT_EQ(multi.size(), (4u + 4u + 1u) * 2u);
  EXPECT_EQ(fromRegMultiSz(multi.data(), multi.size()), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(toRegSz(""), (std::vector<std::uint8_t>{0, 0}));
}

TEST(Text, FormatAndReplace) {
  EXPECT_EQ(format("%s=%u", "Collate", 7u), "Collate=7");
  // The output length is measured first, so a 5000-character result comes back whole.
  EXPECT_EQ(format("%s", std::string(5000, 'x').c_str()).size(), 5000u);
  EXPECT_EQ(replaceAll("{$OZLDIR}\\a;{$OZLDIR}", "{$OZLDIR}", "C:\\K"), "C:\\K\\a;C:\\K");
  EXPECT_EQ(replaceAll("none", "", "x"), "none");
  EXPECT_TRUE(containsAsciiLetter("C:\\1"));
  EXPECT_FALSE(containsAsciiLetter("123-4"));
}
