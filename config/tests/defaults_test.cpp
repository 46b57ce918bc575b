/*
 * Checks that one install writes the "Config" and "FontList" defaults into both printer data and
 * the INI file, and that it writes them in a fixed order. Each test arranges state through the
 * PeriphinstTest fixture, calls install(), and then reads back printerData, iniSection,
 * printerValue and logText. The parameterised suites vary two things: whether the font folder
 * exists, and where the install root comes from (the registry or the Program Files fallback). The
 * plain tests cover existing values, a stale INI file, the platform id and failed writes.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "config/settings_values.h"
#include "config/tests/periphinst_fixture.h"
#include "platform/store/faults.h"
#include "platform/store/registry.h"

namespace lumora::periphinst::testing {
namespace {

// One expected default: its value name, its registry type, and the text its INI line must carry.
struct Expected {
  const char* name;
  win::DWORD type;
  std::string ini;  // the INI text; printer data holds the same value in its own type
};

// The "Config" defaults in the order they are written, as the INI file and printer data must hold them.
const std::vector<Expected>& expectedConfig() {
  // A function-local static, so the table is built once and shared by every test. The tests
  // compare entries index by index, so the order of the rows must match the order in which the
  // installer writes them.
  static const std::vector<Expected> rows = {
      {"Brightness", win::REG_DWORD, "0"},
      {"Collate", win::REG_DWORD, "0"},
      {"ColorPattern", win::REG_DWORD, "0"},
      {"Contrast", win::REG_DWORD, "0"},
      {"ControlFlags", win::REG_BINARY, ""},
      {"DebugLevel", win::REG_DWORD, "0"},
      {"Dithering", win::REG_DWORD, "0"},
      {"DotHeight", win::REG_DWORD, "1"},
      {"DotQuality", win::REG_DWORD, "0"},
      {"EmbossMode", win::REG_DWORD, "1"},
      {"EmbossStandardTexts", win::REG_DWORD, "0"},
      {"HorizontalShift", win::REG_DWORD, "0"},
      {"InkMode", win::REG_DWORD, "1"},
      {"InsertEmptyPage", win::REG_DWORD, "0"},
      {"Interpoint", win::REG_DWORD, "0"},
      {"InvertColor", win::REG_DWORD, "0"},
      {"LandscapeMode", win::REG_DWORD, "0"},
      {"Magnification", win::REG_DWORD, "1"},
      {"MaxCustPForce", win::REG_DWORD, "9"},
      {"MediaSurface", win::REG_DWORD, "1"},
      {"MediaType", win::REG_DWORD, "268"},
      {"MinCustPForce", win::REG_DWORD, "1"},
      {"NoWhiteSpaceMagnification", win::REG_DWORD, "0"},
      {"Orientation", win::REG_DWORD, "1"},
      {"OutputVersion", win::REG_DWORD, "8"},
      {"PaperSource", win::REG_DWORD, "15"},
      {"Perforation", win::REG_DWORD, "0"},
      {"Preview", win::REG_DWORD, "0"},
      {"PrintChessboardPattern", win::REG_DWORD, "0"},
      {"PrintOdd", win::REG_DWORD, "0"},
      {"Quality", win::REG_DWORD, "1"},
      {"ThinLineIntensity", win::REG_DWORD, "1"},
      {"TwoInOne", win::REG_DWORD, "0"},
      {"TwoPassPrint", win::REG_DWORD, "0"},
      {"KRDir", win::REG_SZ, "C:\\Program Files\\Korvane\\Ostrel\\Common"},
      {"ColorPattern3FileName", win::REG_SZ, "C:\\Program Files\\Korvane\\Ostrel\\Common\\Patterns\\pattern3x3.dat"},
      {"ColorPattern4FileName", win::REG_SZ, "C:\\Program Files\\Korvane\\Ostrel\\Common\\Patterns\\pattern4x4.dat"},
      {"CustomPatternFileName", win::REG_SZ, "C:\\Program Files\\Korvane\\Ostrel\\Common\\Patterns\\default.dat"},
      {"PreviewPrnPath", win::REG_SZ, "C:\\Program Files\\Korvane\\Ostrel\\Korvane Borvik\\OstrelViewer.exe"},
  };
  // There are 39 rows, and other tests in this file hard-code 39 as the Config count, so adding or
  // removing a row means updating those numbers too.
  return rows;
}

// Derives the printer-data bytes from the INI text. A REG_DWORD row is parsed with stoul, so "268"
// becomes dword(268). A REG_SZ row goes through sz(). Any other type, which here is only the
// REG_BINARY ControlFlags row, expects empty bytes.
Bytes printerBytes(const Expected& e) {
  // stoul throws on non-numeric text, so every REG_DWORD row must hold decimal digits.
  if (e.type == win::REG_DWORD) return dword(static_cast<win::DWORD>(std::stoul(e.ini)));
  if (e.type == win::REG_SZ) return sz(e.ini);
  return {};
}

// Holds the "\\?\" prefix and a trailing backslash; each expected font path is this string with
// the table's file name appended.
const std::string kFontFolder = "\\\\?\\C:\\Program Files\\Korvane\\Ostrel\\Common\\DPFonts\\";

using DefaultsTest = PeriphinstTest;

// Both stores are compared against the same table at the same index, so a value that is right but
// out of order still fails.
TEST_F(DefaultsTest, ConfigDefaultsInWriteOrder) {
  install();
  const auto& expected = expectedConfig();
  auto values = printerData("Config");
  // The sizes are asserted first so that the loop's indexing into values and ini stays in range.
  ASSERT_EQ(expected.size(), values.size());
  IniSection ini = iniSection("Config");
  ASSERT_EQ(expected.size(), ini.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Puts the row name into any failure message, so a mismatch names the default that caused it.
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(expected[i].name, values[i].name);
    EXPECT_EQ(expected[i].type, values[i].type);
    EXPECT_EQ(printerBytes(expected[i]), values[i].data);
    EXPECT_EQ(expected[i].name, ini[i].first);
    EXPECT_EQ(expected[i].ini, ini[i].second);
  }
}

// Creates the font folder before install, so the FontList section gets the 69 rows built from the
// first 69 entries of config::kFontList.
TEST_F(DefaultsTest, FontListDefaultsInWriteOrderWhenTheFontFolderExists) {
  makeDPFontsFolder();
  install();
  auto values = printerData("FontList");
  IniSection ini = iniSection("FontList");
  // The assertions stop the test before the loop if fewer than 69 values came back, so indexing up
  // to 68 stays in range.
  ASSERT_EQ(69u, values.size());
  ASSERT_EQ(69u, ini.size());
  for (std::size_t i = 0; i < 69; ++i) {
    const auto& row = config::kFontList[i];
    SCOPED_TRACE(row.face);
    // Each expected path is kFontFolder followed by the table's file name, and the same text is
    // expected in both printer data and the INI file.
    std::string path = kFontFolder + std::string(row.file);
    EXPECT_EQ(row.face, values[i].name);
    EXPECT_EQ(win::REG_SZ, values[i].type);
    EXPECT_EQ(sz(path), values[i].data);
    EXPECT_EQ(row.face, ini[i].first);
    EXPECT_EQ(path, ini[i].second);
  }
  // A few rows spelled out, so the table itself is checked too.
  EXPECT_EQ("Ostrel Expert", ini[0].first);
  // The loop only checks that the output matches config::kFontList; these literals also pin the
  // table's own content at rows 0, 39, 45 and 68.
  EXPECT_EQ(kFontFolder + "Dp8std.dp", ini[0].second);
  EXPECT_EQ("Verezod29 PgN", ini[39].first);
  EXPECT_EQ(kFontFolder + "br6_PgNum.dp", ini[39].second);
  EXPECT_EQ("Braille43 ASCII", ini[45].first);
  EXPECT_EQ(kFontFolder + "br6Jumbo.dp", ini[45].second);
  EXPECT_EQ("Braille DA Computer ASCII", ini[68].first);
  EXPECT_EQ(kFontFolder + "br8da.dp", ini[68].second);
  // The INI file holds [Config] first, then [FontList].
  std::string text = fileText(kIniPath);
  // The file must exist with both headers; the "InkMode=1" check below also shows that lines end
  // in CRLF.
  EXPECT_LT(text.find("[Config]"), text.find("[FontList]"));
  EXPECT_NE(std::string::npos, text.find("InkMode=1\r\n"));
}

// The font table is written only into a folder that exists and is a folder.
enum class FontFolder { Missing, PlainFile, Directory };
// rows is the expected FontList size in both stores, and attrLine is a fragment that must appear
// somewhere in the log.
struct FontFolderCase {
  const char* label;
  FontFolder folder;
  std::size_t rows;
  const char* attrLine;
};
// Makes gtest print the case label instead of the raw bytes of the struct.
void PrintTo(const FontFolderCase& c, std::ostream* os) { *os << c.label; }

// Pairs the shared fixture with a parameter, so each FontFolderCase runs against fresh fixture
// state.
class FontFolderTest : public PeriphinstTest, public ::testing::WithParamInterface<FontFolderCase> {};

// In every case Config keeps its 39 rows; only FontList depends on the folder.
TEST_P(FontFolderTest, FontListNeedsTheFontFolder) {
  const auto& c = GetParam();
  // PlainFile puts an ordinary file at the folder's path, so the name exists but is not a
  // directory. That case still gets 0 rows.
  if (c.folder == FontFolder::PlainFile) writeFileText(kDPFonts, "not a folder");
  if (c.folder == FontFolder::Directory) makeDPFontsFolder();
  install();
  EXPECT_EQ(c.rows, printerData("FontList").size());
  EXPECT_EQ(c.rows, iniSection("FontList").size());
  EXPECT_EQ(39u, printerData("Config").size());
  // Missing logs attr=4294967295, the value with all 32 bits set, followed by the folder path;
  // Directory logs attr=16.
  EXPECT_NE(std::string::npos, logText().find(c.attrLine));
}

// The name generator uses the label, so a case shows up as, for example,
// Cases/FontFolderTest.FontListNeedsTheFontFolder/PlainFile.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontFolderTest,
    ::testing::Values(
        FontFolderCase{"Missing", FontFolder::Missing, 0,
                       "InitDefaultFontSection(): attr=4294967295, dpfonts dir=\\\\?\\C:\\Program Files\\Korvane"
                       "\\Ostrel\\Common\\DPFonts\n"},
        FontFolderCase{"PlainFile", FontFolder::PlainFile, 0, ", dpfonts dir=\\\\?\\C:\\Program Files\\Korvane"},
        FontFolderCase{"Directory", FontFolder::Directory, 69, "InitDefaultFontSection(): attr=16, dpfonts dir="}),
    [](const auto& info) { return std::string(info.param.label); });

// Ways to prepare HKLM\SOFTWARE\Korvane\KRDir before install; the resulting KRDir default is
// always the chosen root followed by "\Ostrel\Common".
enum class RootSource { Registry, Missing, WrongType, TooLong, NoProgramFiles };
struct InstallRootCase {
  const char* label;
  RootSource source;
  const char* krDir;  // the "KRDir" printer-data value that results
};
void PrintTo(const InstallRootCase& c, std::ostream* os) { *os << c.label; }

class InstallRootTest : public PeriphinstTest, public ::testing::WithParamInterface<InstallRootCase> {};

// With the registry root "D:\Apps\Korvane", KRDir becomes "D:\Apps\Korvane\Ostrel\Common". Every
// case whose registry value cannot be used falls back to the Program Files root.
TEST_P(InstallRootTest, InstallRootFromTheRegistryElseProgramFiles) {
  const auto& c = GetParam();
  switch (c.source) {
    case RootSource::Registry:
      ASSERT_EQ(0, plat::reg::writeString(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", "KRDir", "D:\\Apps\\Korvane"));
      break;
    // The braces scope the handle to this case label. The key must already open, and the value is
    // deleted from it, so install finds the key but not the value.
    case RootSource::Missing: {
      win::HKEY key = nullptr;
      ASSERT_EQ(0, win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", 0, win::KEY_ALL_ACCESS, &key));
      EXPECT_EQ(0, win::RegDeleteValue(key, "KRDir"));
      // The handle opened above is closed once the value is deleted.
      win::RegCloseKey(key);
      break;
    }
    case RootSource::WrongType:
      ASSERT_EQ(0, plat::reg::writeValue(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", "KRDir", win::REG_DWORD,
                                         dword(7)));
      break;
    // "D:\" plus 4200 characters gives 4203 characters; at two bytes per character that is 8406
    // bytes, past the 8192 bytes named by the case label.
    case RootSource::TooLong:
      ASSERT_EQ(0, plat::reg::writeString(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", "KRDir",
                                          "D:\\" + std::string(4200, 'k')));
      break;
    // Both sources are made to fail: the registry value has the wrong type, and the Program Files
    // lookup gets an injected ERROR_FILE_NOT_FOUND.
    case RootSource::NoProgramFiles:
      ASSERT_EQ(0, plat::reg::writeValue(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", "KRDir", win::REG_DWORD,
                                         dword(7)));
      plat::faults::inject("SHGetFolderPath", "ProgramFiles", win::ERROR_FILE_NOT_FOUND, -1);
      break;
  }
  install();
  auto krDir = printerValue("Config", "KRDir");
  // KRDir must be written in every case; the assertion stops the test before krDir is
  // dereferenced.
  ASSERT_TRUE(krDir.has_value());
  EXPECT_EQ(sz(c.krDir), krDir->data);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallRootTest,
    ::testing::Values(InstallRootCase{"Registry", RootSource::Registry, "D:\\Apps\\Korvane\\Ostrel\\Common"},
                      InstallRootCase{"Missing", RootSource::Missing, "C:\\Program Files\\Korvane\\Ostrel\\Common"},
                      InstallRootCase{"NotAString", RootSource::WrongType,
                                      "C:\\Program Files\\Korvane\\Ostrel\\Common"},
                      InstallRootCase{"Beyond8192Bytes", RootSource::TooLong,
                                      "C:\\Program Files\\Korvane\\Ostrel\\Common"},
                      // A folder that cannot be found reads as the system drive's root, as Windows
                      // reads a path that begins with "\".
                      InstallRootCase{"NoProgramFilesEither", RootSource::NoProgramFiles,
                                      "C:\\Korvane\\Ostrel\\Common"}),
    [](const auto& info) { return std::string(info.param.label); });

// Values already there are overwritten only where the installer writes the same name.
TEST_F(DefaultsTest, ExistingValuesOfOtherNamesAreKept) {
  // The name is pre-set in lower case. After install "Brightness" reads 0 and Config holds 41
  // values, which is the 39 defaults plus PaperSize and ReduceSize. So the lower-case name was
  // matched to the default and overwritten rather than kept as a 40th value.
  setPrinterValue("Config", "brightness", win::REG_DWORD, dword(5));
  // Neither PaperSize nor ReduceSize is a name in the default table, so both must survive install
  // with their bytes unchanged.
  setPrinterValue("Config", "PaperSize", win::REG_BINARY, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  setPrinterValue("Config", "ReduceSize", win::REG_DWORD, dword(0));
  install();
  EXPECT_EQ(dword(0), printerValue("Config", "Brightness")->data);
  EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6, 7, 8}), printerValue("Config", "PaperSize")->data);
  EXPECT_EQ(dword(0), printerValue("Config", "ReduceSize")->data);
  EXPECT_EQ(41u, printerData("Config").size());
}

TEST_F(DefaultsTest, TheIniFileIsWrittenAnew) {
  // The stale file has an extra section and an extra key inside [Config]. Neither may remain,
  // which shows the file is deleted and recreated rather than merged.
  writeFileText(kIniPath, "[Old]\r\nx=1\r\n[Config]\r\nExtra=1\r\n");
  install();
  std::string text = fileText(kIniPath);
  EXPECT_EQ(std::string::npos, text.find("[Old]"));
  EXPECT_EQ(std::string::npos, text.find("Extra"));
  EXPECT_EQ(39u, iniSection("Config").size());
  std::string log = logText();
  EXPECT_NE(std::string::npos, log.find("SetOstrelData(): deleting C:\\ProgramData\\Korvane\\ostrellumora.ini\r\n"));
  EXPECT_NE(std::string::npos, log.find("SetOstrelData(): creating new C:\\ProgramData\\Korvane\\ostrellumora.ini\r\n"));
}

TEST_F(DefaultsTest, DefaultsReachPrinterDataOnEveryPlatform) {
  // Switches the fixture's platform id to 1; the 39 Config defaults must still reach printer data.
  setPlatformId(1);
  install();
  EXPECT_EQ(39u, printerData("Config").size());
}

// One failed write is logged and the rest are still written.
TEST_F(DefaultsTest, FailedWritesAreLoggedAndTheRestWritten) {
  // One failure on the Brightness printer write, and failures on every INI write to
  // ostrellumora.ini. Printer data ends with 39 - 1 = 38 values, and the overall step still logs
  // success.
  plat::faults::inject("SetPrinterDataEx", "Brightness", win::ERROR_ACCESS_DENIED, -1);
  plat::faults::inject("WritePrivateProfileString", "ostrellumora.ini", win::ERROR_ACCESS_DENIED, -1);
  install();
  EXPECT_FALSE(printerValue("Config", "Brightness").has_value());
  EXPECT_EQ(38u, printerData("Config").size());
  std::string log = logText();
  // The failed call logs its error code before "=SetPrinterDataEx()", while calls that succeed log
  // 0. The INI failures show up under each of the three Init*Value functions.
  EXPECT_NE(std::string::npos, log.find("InitIntegerValue(): [FAIL] 5=SetPrinterDataEx()\n"));
  EXPECT_NE(std::string::npos, log.find("InitIntegerValue(): [SUCCESS] 0=SetPrinterDataEx()\n"));
  EXPECT_NE(std::string::npos, log.find("InitIntegerValue(): [FAIL] szSection=Config, Brightness=0, err="));
  EXPECT_NE(std::string::npos, log.find("InitBinaryValue(): [FAIL] szSection=Config, ControlFlags=, err="));
  EXPECT_NE(std::string::npos, log.find("InitStringValue(): [FAIL] szSection=Config, KRDir=C:\\Program Files\\Korvane"
                                        "\\Ostrel\\Common, err="));
  EXPECT_NE(std::string::npos, log.find("InstallPeripherals(): [SUCCESS] SetOstrelData()\r\n"));
}

}  // namespace
}  // namespace lumora::periphinst::testing
