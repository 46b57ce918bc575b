#pragma once
// A fresh root for each installer test, set up the way the provisioning tool lays out a machine:
// the install root in HKLM, the driver and the printer "Lumora" on a file port. Helpers write
// overrides and read back printer data, the INI file and the log.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/types.h"
#include "platform/spool/spool.h"
#include "platform/testkit/temp_root.h"

namespace lumora::periphinst::testing {

inline constexpr const char* kPrinter = "Lumora";
inline constexpr const char* kInstallRoot = "C:\\Program Files\\Korvane";
inline constexpr const char* kOstrel = "C:\\Program Files\\Korvane\\Ostrel";
inline constexpr const char* kDPFonts = "C:\\Program Files\\Korvane\\Ostrel\\Common\\DPFonts";
inline constexpr const char* kIniFolder = "C:\\ProgramData\\Korvane";
inline constexpr const char* kIniPath = "C:\\ProgramData\\Korvane\\ostrellumora.ini";
inline constexpr const char* kLogPath = "C:\\ProgramData\\Korvane\\LumoraInstall.log";
inline constexpr const char* kOverrideKey = "SOFTWARE\\Korvane\\OstrelSetup\\KorvaneLumora7C1B";

using Bytes = std::vector<win::BYTE>;
using IniSection = std::vector<std::pair<std::string, std::string>>;

Bytes sz(const std::string& text);
Bytes dword(win::DWORD value);

class PeriphinstTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Calls the export as the plug-ins do: null handles, show state 5.
  void install(const std::string& commandLine = kPrinter, int showState = 5);

  void makeDPFontsFolder();
  void setPlatformId(win::DWORD platformId);

  // Overrides below the per-install key.
  void overrideValue(const std::string& section, const std::string& name, win::DWORD type, const Bytes& data);
  void overrideIniName(const std::string& name);
  void createOverrideSection(const std::string& section);

  // Printer data of "Lumora" (empty when the key is missing).
  std::vector<win::PrinterDataValue> printerData(const std::string& key);
  std::optional<win::PrinterDataValue> printerValue(const std::string& key, const std::string& name);
  void setPrinterValue(const std::string& key, const std::string& name, win::DWORD type, const Bytes& data);

  // A file of the root as bytes ("" when missing) and a section of an INI file as written.
  std::string fileText(const std::string& windowsPath);
  bool fileExists(const std::string& windowsPath);
  void writeFileText(const std::string& windowsPath, const std::string& bytes);
  IniSection iniSection(const std::string& section, const std::string& windowsPath = kIniPath);
  std::string logText() { return fileText(kLogPath); }

  plat::testing::TempRoot root_;
  plat::ManualClock clock_{std::chrono::system_clock::time_point{std::chrono::seconds{1772600767}}};  // 2026-03-04 05:06:07 UTC

 private:
  std::optional<std::string> previousAdmin_;
};

}  // namespace lumora::periphinst::testing
