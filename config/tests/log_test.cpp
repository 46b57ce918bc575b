/*
 * Checks the installer's log file, where each install call appends one block that starts with
 * "\r\n<!--\r\n" and ends with "-->\r\n". Tests call install() through the PeriphinstTest fixture
 * and then match exact lines or fragments in logText(). Some lines end in "\r\n" and others in a
 * bare "\n", and the expected strings keep that difference. The tests cover the opening and
 * closing lines, the admin flag per block, the fallback log location and a null command line.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "config/periphinst_export.h"
#include "config/tests/periphinst_fixture.h"
#include "platform/store/faults.h"

namespace lumora::periphinst::testing {
namespace {

using LogTest = PeriphinstTest;

// Counts matches, including overlapping ones, because each search resumes one character after the
// last hit. For example, "aa" occurs 3 times in "aaaa".
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

TEST_F(LogTest, OpeningAndClosingLines) {
  // Runs install with a quoted command line and nCmdShow 5. The logged printer name loses the
  // quotes, while the lpszCmdLine line keeps them.
  install("\"Lumora\"", 5);
  const std::string opening =
      "\r\n<!--\r\n"
      "InstallPeripherals(): Begin peripheral installation\r\n"
      "InstallPeripherals(): 2026/3/4  5:6\r\n"
      "InstallPeripherals(): lpszCmdLine=\"Lumora\"\r\n"
      "InstallPeripherals(): nCmdShow=5\r\n"
      "InstallPeripherals(): Windows version 10.0\r\n"
      "InstallPeripherals(): PlatformID 2\r\n"
      "InstallPeripherals(): IsUserAnAdmin()=0\r\n"
      "InstallPeripherals(): printer name=Lumora\r\n"
      "InstallPeripherals(): Korvane directory=C:\\Program Files\\Korvane\r\n"
      "InstallPeripherals(): CommonAppDataDir=C:\\ProgramData\\Korvane\r\n"
      "InstallPeripherals(): Ostrel Common directory=C:\\Program Files\\Korvane\\Ostrel\r\n"
      "SetOstrelData(): printerName=Lumora, OstrelDir=C:\\Program Files\\Korvane\\Ostrel, "
      "WindowsDir=C:\\ProgramData\\Korvane\r\n";
  // Without a created font folder the last Init line is the failed folder probe, and it ends in
  // "\n" while the lines around it end in "\r\n".
  const std::string closing =
      "InitDefaultFontSection(): attr=4294967295, dpfonts dir=\\\\?\\C:\\Program Files\\Korvane\\Ostrel\\Common"
      "\\DPFonts\n"
      "InstallPeripherals(): [SUCCESS] SetOstrelData()\r\n"
      "InstallPeripherals(): End peripheral installation\r\n"
      "-->\r\n";
  std::string log = logText();
  // Asserting the length first keeps the tail substr's start position from wrapping around on a
  // short log.
  ASSERT_GE(log.size(), opening.size() + closing.size());
  EXPECT_EQ(opening, log.substr(0, opening.size()));
  EXPECT_EQ(closing, log.substr(log.size() - closing.size()));

  // Handles print as Windows prints "%p"; each default is logged with both of its writes.
  const std::string head = "InitDefaultConfigSection(): hPrinter=0x";
  const std::string tail = ", OzlDir=C:\\Program Files\\Korvane\\Ostrel, ini=C:\\ProgramData\\Korvane\\ostrellumora.ini\n";
  std::size_t at = log.find(head);
  ASSERT_NE(std::string::npos, at);
  std::string digits = log.substr(at + head.size(), 16);
  EXPECT_EQ(std::string::npos, digits.find_first_not_of("0123456789ABCDEF")) << digits;
  EXPECT_EQ(tail, log.substr(at + head.size() + 16, tail.size()));
  EXPECT_NE(std::string::npos, log.find("InitIntegerValue(): [SUCCESS] szSection=Config, MediaType=268\n"
                                        "InitIntegerValue(): [SUCCESS] 0=SetPrinterDataEx()\n"));
  EXPECT_NE(std::string::npos, log.find("InitBinaryValue(): [SUCCESS] szSection=Config, ControlFlags=\n"
                                        "InitBinaryValue(): [SUCCESS] 0=SetPrinterDataEx()\n"));
  EXPECT_NE(std::string::npos,
            log.find("InitStringValue(): [SUCCESS] szSection=Config, KRDir=C:\\Program Files\\Korvane\\Ostrel\\Common\n"
                     "InitStringValue(): [SUCCESS] 0=SetPrinterDataEx()\n"));
  // With no override key, InitInfSection logs the section name and then a failed RegOpenKeyEx.
  EXPECT_NE(std::string::npos, log.find("InitInfSection(): section name=Config\r\n"
                                        "InitInfSection(): [FAIL] RegOpenKeyEx()=2\r\n"));
}

TEST_F(LogTest, EachCallAppendsItsOwnBlock) {
  // The environment variable controls what the log reports for IsUserAnAdmin(): 1 in the first
  // block and 0 in the second. Positions relative to the start of the second block tell them
  // apart.
  setenv("LUMORA_ADMIN", "1", 1);
  makeDPFontsFolder();
  install("Lumora", 1);
  setenv("LUMORA_ADMIN", "0", 1);
  install("Lumora", 5);
  std::string log = logText();
  EXPECT_EQ(2u, count(log, "\r\n<!--\r\n"));
  EXPECT_EQ(2u, count(log, "-->\r\n"));
  // rfind locates the second block's opening, which is used as the boundary between the two calls.
  std::size_t second = log.rfind("<!--");
  EXPECT_NE(std::string::npos, log.find("nCmdShow=1\r\n"));
  EXPECT_LT(log.find("IsUserAnAdmin()=1\r\n"), second);
  EXPECT_GT(log.find("IsUserAnAdmin()=0\r\n"), second);
  // The font folder exists for both calls, so each FontList row is logged, here the last one.
  EXPECT_NE(std::string::npos,
            log.find("InitDefaultFontSection(): Braille DA Computer ASCII=\\\\?\\C:\\Program Files\\Korvane\\Ostrel"
                     "\\Common\\DPFonts\\br8da.dp\n"));
}

// Without the common application-data folder the log goes to the root of drive C, and the INI
// folder is read against the system drive as Windows would.
TEST_F(LogTest, LogGoesToDriveRootWhenCommonAppDataIsMissing) {
  // When the common application-data folder cannot be found, the log moves to C:\LumoraInstall.log
  // and the INI file goes under C:\Korvane. The fault is cleared after install.
  plat::faults::inject("SHGetFolderPath", "CommonAppData", win::ERROR_FILE_NOT_FOUND, -1);
  install();
  plat::faults::clear();
  EXPECT_FALSE(fileExists(kLogPath));
  std::string log = fileText("C:\\LumoraInstall.log");
  // The block starts at offset 0, so the fallback file held nothing before this install.
  EXPECT_EQ(0u, log.find("\r\n<!--\r\nInstallPeripherals(): Begin peripheral installation\r\n"));
  EXPECT_NE(std::string::npos, log.find("InstallPeripherals(): CommonAppDataDir=C:\\Korvane\r\n"));
  EXPECT_NE(std::string::npos, log.find("InstallPeripherals(): [SUCCESS] SetOstrelData()\r\n"));
  EXPECT_EQ(39u, iniSection("Config", "C:\\Korvane\\ostrellumora.ini").size());
}

TEST_F(LogTest, NullCommandLineIsLoggedEmpty) {
  // Passing null for the first three arguments logs an empty command line and makes SetOstrelData
  // fail, while the block is still written.
  InstallOstrelPeripherals(nullptr, nullptr, nullptr, 5);
  std::string log = logText();
  EXPECT_NE(std::string::npos, log.find("InstallPeripherals(): lpszCmdLine=\r\n"));
  EXPECT_NE(std::string::npos, log.find("InstallPeripherals(): [FAIL] SetOstrelData()\r\n"));
}

}  // namespace
}  // namespace lumora::periphinst::testing
