/*
 * Checks how values under the registry override key replace the built-in defaults. Each value goes
 * into printer data and the INI file according to its registry type and the platform id.
 * "{$OZLDIR}" expands to the Ostrel folder and the result is cut to 4095 characters. Values past
 * the size limits are skipped, and an override key that exists replaces its whole section even
 * when it is empty. Further suites check that the INI file name taken from the registry must be a
 * plain name, and that a printer which does not open leaves every store as it was.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "config/tests/periphinst_fixture.h"
#include "platform/core/text.h"
#include "platform/store/faults.h"
#include "platform/store/registry.h"

namespace lumora::periphinst::testing {
namespace {

// The Ostrel folder under the fixture's defaults, which is what "{$OZLDIR}" expands to; it is 31
// characters long.
const std::string kOstrelText = "C:\\Program Files\\Korvane\\Ostrel";

// --- how each type of override value is copied ------------------------------------------------

struct CopyCase {
  // data is what the override holds. printerType and printerBytes apply only when inPrinterData is
  // true, and ini is the text expected on the INI line.
  const char* label;
  const char* section;
  win::DWORD type;
  Bytes data;
  win::DWORD platformId;
  bool inPrinterData;
  win::DWORD printerType;
  Bytes printerBytes;
  std::string ini;
};
// Makes gtest print the case label instead of the raw bytes of the struct.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.label; }

class CopyRuleTest : public PeriphinstTest, public ::testing::WithParamInterface<CopyCase> {};

// A single value named "Value" in the case's section. The INI line and the log line naming its
// type number are expected in every case; printer data gets it only when the type, the text and
// the platform allow.
TEST_P(CopyRuleTest, ValueReachesPrinterDataAndIniAsItsTypeSays) {
  const CopyCase& c = GetParam();
  overrideValue(c.section, "Value", c.type, c.data);
  setPlatformId(c.platformId);
  install();

  auto values = printerData(c.section);
  if (c.inPrinterData) {
    ASSERT_EQ(1u, values.size());
    EXPECT_EQ("Value", values[0].name);
    EXPECT_EQ(c.printerType, values[0].type);
    EXPECT_EQ(c.printerBytes, values[0].data);
  } else {
    // Override types that are not copied leave the section with no printer data at all, rather
    // than an empty value.
    EXPECT_TRUE(values.empty());
  }
  // The INI file holds the value even when printer data does not. A DWORD is written as signed
  // decimal, so 0xFFFFFFFF becomes "-1", and the binary, multi-string, expandable and QWORD types
  // write empty text.
  EXPECT_EQ((IniSection{{"Value", c.ini}}), iniSection(c.section));
  EXPECT_NE(std::string::npos,
            logText().find("InitInfSection(): " + std::string(c.section) + "\\Value, type=" + std::to_string(c.type) +
                           "\r\n"));
}

// 4080 characters plus the placeholder expand to 4080 + 31 = 4111 characters. The 4095-character
// cut keeps 15 of the folder's characters, "C:\Program File".
std::string longText() { return std::string(4080, 'a') + "{$OZLDIR}"; }

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyRuleTest,
    ::testing::Values(
        CopyCase{"PathWithDriveLetter", "Config", win::REG_SZ, sz("D:\\Data\\pattern.dat"), 2, true, win::REG_SZ,
                 sz("D:\\Data\\pattern.dat"), "D:\\Data\\pattern.dat"},
        CopyCase{"DigitsOnly", "Config", win::REG_SZ, sz("123"), 2, false, 0, {}, "123"},
        CopyCase{"EmptyText", "Config", win::REG_SZ, sz(""), 2, false, 0, {}, ""},
        CopyCase{"NoAsciiLetter", "Config", win::REG_SZ, sz("\xC3\xA9\xC3\xBC 12"), 2, false, 0, {},
                 "\xC3\xA9\xC3\xBC 12"},
        CopyCase{"DwordAllOnes", "Config", win::REG_DWORD, dword(0xFFFFFFFF), 2, true, win::REG_DWORD,
                 dword(0xFFFFFFFF), "-1"},
        CopyCase{"Dword", "Config", win::REG_DWORD, dword(268), 2, true, win::REG_DWORD, dword(268), "268"},
        CopyCase{"ShortDword", "Config", win::REG_DWORD, Bytes{7}, 2, true, win::REG_DWORD, dword(7), "7"},
        CopyCase{"Binary", "Config", win::REG_BINARY, Bytes{1, 2, 3}, 2, true, win::REG_BINARY, Bytes{1, 2, 3}, ""},
        CopyCase{"EmptyBinary", "Config", win::REG_BINARY, Bytes{}, 2, true, win::REG_BINARY, Bytes{}, ""},
        CopyCase{"MultiSz", "Config", win::REG_MULTI_SZ, plat::toRegMultiSz({"a", "b"}), 2, false, 0, {}, ""},
        CopyCase{"ExpandSz", "Config", win::REG_EXPAND_SZ, sz("%SystemRoot%\\x"), 2, false, 0, {}, ""},
        CopyCase{"Qword", "Config", win::REG_QWORD, Bytes{1, 0, 0, 0, 0, 0, 0, 0}, 2, false, 0, {}, ""},
        CopyCase{"PlaceholderTwice", "Config", win::REG_SZ, sz("{$OZLDIR}\\a;{$OZLDIR}\\b"), 2, true, win::REG_SZ,
                 sz(kOstrelText + "\\a;" + kOstrelText + "\\b"), kOstrelText + "\\a;" + kOstrelText + "\\b"},
        CopyCase{"PercentTextUnchanged", "Config", win::REG_SZ, sz("%s%n%x %d %ws"), 2, true, win::REG_SZ,
                 sz("%s%n%x %d %ws"), "%s%n%x %d %ws"},
        CopyCase{"CutAt4095Characters", "Config", win::REG_SZ, sz(longText()), 2, true, win::REG_SZ,
                 sz(std::string(4080, 'a') + "C:\\Program File"), std::string(4080, 'a') + "C:\\Program File"},
        CopyCase{"FontListSection", "FontList", win::REG_SZ, sz("{$OZLDIR}\\Common\\DPFonts\\my.dp"), 2, true,
                 win::REG_SZ, sz(kOstrelText + "\\Common\\DPFonts\\my.dp"), kOstrelText + "\\Common\\DPFonts\\my.dp"},
        CopyCase{"OtherPlatformText", "Config", win::REG_SZ, sz("D:\\x"), 1, false, 0, {}, "D:\\x"},
        CopyCase{"OtherPlatformDword", "Config", win::REG_DWORD, dword(5), 1, false, 0, {}, "5"},
        CopyCase{"OtherPlatformBinary", "Config", win::REG_BINARY, Bytes{9}, 1, false, 0, {}, ""}),
    [](const auto& info) { return std::string(info.param.label); });

// Override text is data: it reaches the log as it is, never as a format.
TEST_F(PeriphinstTest, OverrideTextIsLoggedAsItIs) {
  // Both the value name and its text hold printf-style sequences, and they must appear in the log
  // lines unchanged.
  overrideValue("Config", "Fmt%n", win::REG_SZ, sz("%s%n%p"));
  install();
  std::string log = logText();
  EXPECT_NE(std::string::npos, log.find("SetPrinterData(): [SUCCESS] SetPrinterDataEx(Config\\Fmt%n, REG_SZ, %s%n%p)\r\n"));
  EXPECT_NE(std::string::npos,
            log.find("InitInfSection(): [SUCCESS] WritePrivateProfileString(Config, Fmt%n, %s%n%p, "
                     "C:\\ProgramData\\Korvane\\ostrellumora.ini)\r\n"));
}

// An override key that opens replaces its whole section, even with no values in it.
TEST_F(PeriphinstTest, EmptyOverrideSectionWritesNoValueAndNoDefault) {
  // Creates an empty override key for Config only. Config then gets neither overrides nor
  // defaults, FontList still gets its 69 defaults, and the step succeeds.
  createOverrideSection("Config");
  makeDPFontsFolder();
  install();
  EXPECT_TRUE(printerData("Config").empty());
  EXPECT_TRUE(iniSection("Config").empty());
  EXPECT_EQ(69u, printerData("FontList").size());  // the other section still gets its defaults
  EXPECT_NE(std::string::npos, logText().find("InstallPeripherals(): [SUCCESS] SetOstrelData()\r\n"));
}

TEST_F(PeriphinstTest, OverrideFontListReplacesTheDefaultRows) {
  // One override row replaces all 69 default font rows; Config, with no override key, keeps its 39
  // defaults.
  overrideValue("FontList", "My Face", win::REG_SZ, sz("{$OZLDIR}\\Common\\DPFonts\\my.dp"));
  makeDPFontsFolder();
  install();
  auto fonts = printerData("FontList");
  ASSERT_EQ(1u, fonts.size());
  EXPECT_EQ("My Face", fonts[0].name);
  EXPECT_EQ(39u, printerData("Config").size());
}

// A value beyond the limits is logged and skipped; the values around it are all written.
TEST_F(PeriphinstTest, OversizedValueIsSkippedAndTheOthersWritten) {
  // Seven values are given and four are kept, in order. The results show two limits: data up to
  // 8192 bytes is kept (8192 stays, 9000 and 8194 go), and names up to 4095 characters are kept
  // (4095 stays, 4096 goes).
  overrideValue("Config", "Before", win::REG_DWORD, dword(1));
  overrideValue("Config", "Huge", win::REG_BINARY, Bytes(9000, 0xAB));
  overrideValue("Config", "AtDataLimit", win::REG_BINARY, Bytes(8192, 0xCD));
  overrideValue("Config", std::string(4096, 'n'), win::REG_SZ, sz("x"));
  overrideValue("Config", std::string(4095, 'm'), win::REG_SZ, sz("at the name limit"));
  // Going by the byte count in the log, sz() of 4096 characters is 8194 bytes, two bytes for each
  // of the 4097 characters including the terminator.
  overrideValue("Config", "LongText", win::REG_SZ, sz(std::string(4096, 't')));  // 8194 bytes
  overrideValue("Config", "After", win::REG_SZ, sz("C:\\after"));
  install();

  auto values = printerData("Config");
  ASSERT_EQ(4u, values.size());
  EXPECT_EQ("Before", values[0].name);
  EXPECT_EQ("AtDataLimit", values[1].name);
  EXPECT_EQ(Bytes(8192, 0xCD), values[1].data);
  EXPECT_EQ(std::string(4095, 'm'), values[2].name);
  EXPECT_EQ("After", values[3].name);
  EXPECT_EQ(sz("C:\\after"), values[3].data);

  IniSection ini = iniSection("Config");
  ASSERT_EQ(4u, ini.size());
  // The skipped values are missing from the INI file as well, and the kept ones keep their order
  // there.
  EXPECT_EQ((std::pair<std::string, std::string>{"Before", "1"}), ini[0]);
  EXPECT_EQ((std::pair<std::string, std::string>{"After", "C:\\after"}), ini[3]);

  std::string log = logText();
  // Each skipped value is logged with its name length in characters and its data size in bytes.
  EXPECT_NE(std::string::npos,
            log.find("InitInfSection(): [FAIL] Config\\Huge too large (name 4 characters, data 9000 bytes), skipped\r\n"));
  EXPECT_NE(std::string::npos,
            log.find("InitInfSection(): [FAIL] Config\\LongText too large (name 8 characters, data 8194 bytes), "
                     "skipped\r\n"));
  EXPECT_NE(std::string::npos, log.find("(name 4096 characters, data 4 bytes), skipped\r\n"));
}

// --- the INI file's name ----------------------------------------------------------------------

struct IniNameCase {
  const char* label;
  // value is the text stored as the "INI" override; when it is nullopt no override is written.
  // file is the name expected in the INI folder.
  std::optional<std::string> value;  // the "INI" override, none when unset
  win::DWORD type;
  std::string file;                  // the file written in the INI folder
  const char* logLine;
};
void PrintTo(const IniNameCase& c, std::ostream* os) { *os << c.label; }

class IniNameTest : public PeriphinstTest, public ::testing::WithParamInterface<IniNameCase> {};

TEST_P(IniNameTest, OnlyAPlainFileNameIsUsed) {
  const IniNameCase& c = GetParam();
  // Files outside the INI folder are seeded with "keep"; a rejected name must neither overwrite
  // them nor write through them.
  const std::string outside[] = {"C:\\ProgramData\\evil.ini", "C:\\Windows\\win.ini", "C:\\ProgramData\\Korvane\\sub\\x.ini"};
  for (const auto& path : outside) writeFileText(path, "keep");
  if (c.value) {
    // The text is written with the case's registry type, so REG_BINARY bytes holding sz text are
    // also accepted as a name.
    ASSERT_EQ(0, plat::reg::writeValue(win::HKEY_LOCAL_MACHINE, kOverrideKey, "INI", c.type, sz(*c.value)));
  }
  install();

  std::string iniPath = std::string(kIniFolder) + "\\" + c.file;
  EXPECT_EQ(39u, iniSection("Config", iniPath).size());
  // When a custom name is taken, the default ostrellumora.ini is not created alongside it.
  if (c.file != "ostrellumora.ini") {
    EXPECT_FALSE(fileExists(kIniPath));
  }
  for (const auto& path : outside) EXPECT_EQ("keep", fileText(path)) << path;
  EXPECT_NE(std::string::npos, logText().find(c.logLine));
}

// The line logged when a rejected or unreadable name falls back to the default file.
const char* const kFallback = "SetOstrelData(): using default ostrellumora.ini\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, IniNameTest,
    ::testing::Values(
        IniNameCase{"NotSet", std::nullopt, win::REG_SZ, "ostrellumora.ini",
                    "SetOstrelData(): [FAIL] RegGetString( SOFTWARE\\Korvane\\OstrelSetup\\KorvaneLumora7C1B\\INI )=2"
                    "\r\nSetOstrelData(): using default ostrellumora.ini\r\n"},
        IniNameCase{"Plain", "custom.ini", win::REG_SZ, "custom.ini",
                    "SetOstrelData(): [SUCCESS] RegGetString( SOFTWARE\\Korvane\\OstrelSetup\\KorvaneLumora7C1B\\INI ), "
                    "ini=custom.ini\r\n"},
        IniNameCase{"AnyRegistryType", "bin.ini", win::REG_BINARY, "bin.ini", "ini=bin.ini\r\n"},
        IniNameCase{"Longest", std::string(251, 'n') + ".ini", win::REG_SZ, std::string(251, 'n') + ".ini",
                    "SetOstrelData(): [SUCCESS] RegGetString("},
        IniNameCase{"TooLong", std::string(252, 'n') + ".ini", win::REG_SZ, "ostrellumora.ini", kFallback},
        IniNameCase{"Empty", "", win::REG_SZ, "ostrellumora.ini",
                    "SetOstrelData(): [FAIL] ini= is not a plain file name\r\n"},
        IniNameCase{"ParentFolder", "..\\evil.ini", win::REG_SZ, "ostrellumora.ini",
                    "SetOstrelData(): [FAIL] ini=..\\evil.ini is not a plain file name\r\n"},
        IniNameCase{"Subfolder", "sub\\x.ini", win::REG_SZ, "ostrellumora.ini", kFallback},
        IniNameCase{"Slash", "sub/x.ini", win::REG_SZ, "ostrellumora.ini", kFallback},
        IniNameCase{"FullPath", "C:\\Windows\\win.ini", win::REG_SZ, "ostrellumora.ini", kFallback},
        IniNameCase{"DriveRelative", "C:win.ini", win::REG_SZ, "ostrellumora.ini", kFallback}),
    [](const auto& info) { return std::string(info.param.label); });

// --- a printer that cannot be opened ------------------------------------------------------------

struct UnopenedCase {
  // commandLine names the printer to open; failLine is the OpenPrinter failure that must appear in
  // the log.
  const char* label;
  const char* commandLine;
  bool injectFault;
  const char* failLine;
};
void PrintTo(const UnopenedCase& c, std::ostream* os) { *os << c.label; }

class UnopenedPrinterTest : public PeriphinstTest, public ::testing::WithParamInterface<UnopenedCase> {};

// Seeds an INI file, a printer value, the font folder and an override. When the printer cannot be
// opened, all of them must stay as they were and nothing may be deleted.
TEST_P(UnopenedPrinterTest, NothingIsTouched) {
  const UnopenedCase& c = GetParam();
  const std::string iniBefore = "[Config]\r\nBrightness=5\r\n";
  writeFileText(kIniPath, iniBefore);
  setPrinterValue("Config", "Brightness", win::REG_DWORD, dword(5));
  makeDPFontsFolder();
  overrideValue("Config", "FromOverride", win::REG_DWORD, dword(1));
  // An injected ERROR_ACCESS_DENIED on opening kPrinter shows up in the log as err=5.
  if (c.injectFault) plat::faults::inject("OpenPrinter", kPrinter, win::ERROR_ACCESS_DENIED, -1);
  install(c.commandLine);
  // Clears the fault once install returns, before the printer and INI state is read back.
  plat::faults::clear();

  auto values = printerData("Config");
  ASSERT_EQ(1u, values.size());
  EXPECT_EQ(dword(5), values[0].data);
  EXPECT_TRUE(printerData("FontList").empty());
  EXPECT_EQ(iniBefore, fileText(kIniPath));
  std::string log = logText();
  EXPECT_NE(std::string::npos, log.find(c.failLine));
  EXPECT_NE(std::string::npos, log.find("InstallPeripherals(): [FAIL] SetOstrelData()\r\n"));
  EXPECT_EQ(std::string::npos, log.find("deleting"));
}

// "Nope" names no printer, so OpenPrinter fails without any injected fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnopenedPrinterTest,
    ::testing::Values(UnopenedCase{"OpenPrinterFails", "Lumora", true, "SetOstrelData(): [FAIL] 0=OpenPrinter(), err=5\r\n"},
                      UnopenedCase{"UnknownPrinter", "Nope", false,
                                   "SetOstrelData(): [FAIL] 0=OpenPrinter(), err=1801\r\n"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lumora::periphinst::testing
