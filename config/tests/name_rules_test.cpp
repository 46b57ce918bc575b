#include <gtest/gtest.h>

#include <string>

#include "config/periphinst.h"
#include "config/tests/periphinst_fixture.h"

namespace lumora::periphinst::testing {
namespace {

TEST(PrinterName, FromCommandLine) {
  struct Case {
    const char* commandLine;
    const char* name;
  };
  const Case cases[] = {
      {"\"\\\\srv\\Lumora\"", "Lumora"},  // a network printer in quotes: the text after the server part
      {"Lumora", "Lumora"},
      {"\"Lumora 1\"", "Lumora 1"},
      {"a\\b\\c", "c"},
      {"", ""},
      {"Lu\"mo\"ra", "Lumora"},  // every quote goes, not only the outer ones
      {"\"\\\\srv\\\"", ""},     // nothing after the last backslash
      {"\"Lumora\\\"", ""},
      {"\xC3\x85rhus \xE2\x84\xA2", "\xC3\x85rhus \xE2\x84\xA2"},  // 8-bit text is UTF-8 here and survives
      {nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine ? c.commandLine : "(null)");
    EXPECT_EQ(c.name, printerNameFromCommandLine(c.commandLine));
  }
}

TEST(PrinterName, LongNameIsCutToTheLimit) {
  EXPECT_EQ(4095u, printerNameFromCommandLine(std::string(5000, 'x').c_str()).size());
}

TEST(IniFileName, OnlyPlainNamesAreTaken) {
  struct Case {
    std::string name;
    bool plain;
  };
  const Case cases[] = {
      {"custom.ini", true},
      {"my settings.ini", true},
      {std::string(255, 'a'), true},
      {std::string(256, 'a'), false},
      {"", false},
      {".", false},
      {"..", false},
      {"..\\evil.ini", false},
      {"sub\\x.ini", false},
      {"a/b.ini", false},
      {"C:x.ini", false},
      {"C:\\Windows\\win.ini", false},
      {"x..ini", false},
      {"tab\tname.ini", false},
      {"line\nname.ini", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.plain, isPlainIniFileName(c.name));
  }
}

TEST(TextLimit, CutsInUtf16UnitsAndNeverSplitsACharacter) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string cut;
  };
  const Case cases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"\xC3\xA9\xC3\xA9", 1, "\xC3\xA9"},          // two-byte characters count one unit each
      {"a\xF0\x9F\x98\x80", 2, "a"},                // a surrogate pair is kept whole or dropped
      {"a\xF0\x9F\x98\x80", 3, "a\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.cut, cutToChars(c.text, c.max)) << c.text;
}

TEST(OverrideText, EveryPlaceholderIsReplacedAndTheResultCut) {
  EXPECT_EQ("C:\\O\\a;C:\\O\\b", expandOverrideText("{$OZLDIR}\\a;{$OZLDIR}\\b", "C:\\O"));
  EXPECT_EQ("%s%n{$ozldir}", expandOverrideText("%s%n{$ozldir}", "C:\\O"));
  std::string cut = expandOverrideText(std::string(4090, 'a') + "{$OZLDIR}", "C:\\O\\P");
  EXPECT_EQ(std::string(4090, 'a') + "C:\\O\\", cut);
}

// End to end: the name the command line gives is the printer that gets configured.
using CommandLineTest = PeriphinstTest;

TEST_F(CommandLineTest, NetworkNameInQuotesConfiguresThePrinterAfterTheServerPart) {
  install("\"\\\\srv\\Lumora\"");
  EXPECT_TRUE(printerValue("Config", "OutputVersion").has_value());
  EXPECT_NE(std::string::npos, logText().find("InstallPeripherals(): printer name=Lumora\r\n"));
}

TEST_F(CommandLineTest, EmptyCommandLineConfiguresNothing) {
  writeFileText(kIniPath, "[Config]\r\nBrightness=5\r\n");
  install("");
  EXPECT_TRUE(printerData("Config").empty());
  EXPECT_EQ("[Config]\r\nBrightness=5\r\n", fileText(kIniPath));
  EXPECT_NE(std::string::npos, logText().find("SetOstrelData(): [FAIL] 0=OpenPrinter(), err=1801\r\n"));
}

}  // namespace
}  // namespace lumora::periphinst::testing
