/*
 * Gives installer tests a machine that already looks provisioned, then reads back what the
 * installer export wrote. SetUp pins the clock and the reported OS version, saves and clears
 * LUMORA_ADMIN, writes the install root to HKLM, and registers the driver and then the printer.
 * TearDown undoes each of those process-wide settings. The helpers in between write override keys,
 * read and write the printer's data through the spooler calls, and map Windows paths into the
 * per-test TempRoot so that file checks never touch the real disk.
 */
#include "config/tests/periphinst_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "platform/core/text.h"
#include "platform/core/version.h"
#include "platform/shell/shell.h"
#include "platform/store/faults.h"
#include "platform/store/registry.h"
#include "config/periphinst_export.h"

namespace lumora::periphinst::testing {

Bytes sz(const std::string& text) { return plat::toRegSz(text); }

// Packs the value little-endian, as a REG_DWORD is stored: 0x01020304 becomes the bytes 04 03 02
// 01.
Bytes dword(win::DWORD value) {
  return {static_cast<win::BYTE>(value), static_cast<win::BYTE>(value >> 8), static_cast<win::BYTE>(value >> 16),
          static_cast<win::BYTE>(value >> 24)};
}

void PeriphinstTest::SetUp() {
  // The clock is a raw pointer held process-wide, so clock_ must outlive the test; TearDown puts
  // the real clock back before the fixture is destroyed.
  plat::setClock(&clock_);
  // The fourth field is the platform id, the one field setPlatformId later replaces.
  win::OSVERSIONINFO version{10, 0, 19045, 2};
  plat::setReportedVersion(&version);
  // Kept only when set, so that TearDown can tell "was unset" from "was empty" and restore either
  // state.
  if (const char* admin = std::getenv("LUMORA_ADMIN")) previousAdmin_ = admin;
  setenv("LUMORA_ADMIN", "0", 1);

  // An ASSERT in SetUp stops SetUp at the first failure, so no printer is added on a machine
  // without its install root.
  ASSERT_EQ(0, plat::reg::writeString(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", "KRDir", kInstallRoot));
  win::DriverInfo driver;
  driver.name = "Korvane Lumora";
  // The driver is registered first, under the same name that the printer's driverName uses below.
  ASSERT_TRUE(win::AddPrinterDriver(driver));
  win::PrinterInfo printer;
  printer.printerName = kPrinter;
  printer.portName = "FILE:";
  printer.driverName = "Korvane Lumora";
  // The handle is only checked and closed; the printer stays registered for the test to use by
  // name.
  win::HANDLE handle = win::AddPrinter(printer);
  ASSERT_NE(nullptr, handle);
  win::ClosePrinter(handle);
}

void PeriphinstTest::TearDown() {
  // Clears any injected faults so they cannot leak into the next test; the version and clock
  // resets go back to the platform defaults.
  plat::faults::clear();
  plat::setReportedVersion(nullptr);
  plat::setClock(nullptr);
  if (previousAdmin_)
    setenv("LUMORA_ADMIN", previousAdmin_->c_str(), 1);
  else
    unsetenv("LUMORA_ADMIN");
}

void PeriphinstTest::install(const std::string& commandLine, int showState) {
  // Both handle arguments are null, so the export runs without any window.
  InstallOstrelPeripherals(nullptr, nullptr, commandLine.c_str(), showState);
}

void PeriphinstTest::makeDPFontsFolder() { ASSERT_EQ(0u, plat::shell::createDirectories(kDPFonts)); }

// Keeps the version numbers from SetUp and changes only the platform id field.
void PeriphinstTest::setPlatformId(win::DWORD platformId) {
  win::OSVERSIONINFO version{10, 0, 19045, platformId};
  plat::setReportedVersion(&version);
}

void PeriphinstTest::overrideValue(const std::string& section, const std::string& name, win::DWORD type,
                                   const Bytes& data) {
  // The section becomes a subkey of kOverrideKey: the section "X" is written under kOverrideKey
  // followed by "\X".
  ASSERT_EQ(0, plat::reg::writeValue(win::HKEY_LOCAL_MACHINE, std::string(kOverrideKey) + "\\" + section, name, type,
                                     data));
}

void PeriphinstTest::overrideIniName(const std::string& name) {
  ASSERT_EQ(0, plat::reg::writeString(win::HKEY_LOCAL_MACHINE, kOverrideKey, "INI", name));
}

void PeriphinstTest::createOverrideSection(const std::string& section) {
  win::HKEY key = nullptr;
  // Creates the subkey with no values, so a test can have a section that exists but is empty.
  ASSERT_EQ(0, win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, std::string(kOverrideKey) + "\\" + section,
                                   win::KEY_ALL_ACCESS, &key));
  win::RegCloseKey(key);
}

std::vector<win::PrinterDataValue> PeriphinstTest::printerData(const std::string& key) {
  win::HANDLE handle = nullptr;
  std::vector<win::PrinterDataValue> values;
  // EXPECT rather than ASSERT, because this helper returns a value; if the open fails, the early
  // return gives an empty vector.
  EXPECT_TRUE(win::OpenPrinter(kPrinter, &handle, nullptr));
  if (!handle) return values;
  win::DWORD rc = win::EnumPrinterDataEx(handle, key, &values);
  // ERROR_FILE_NOT_FOUND counts as a missing key and leaves the vector empty; any other code is
  // printed when the check fails.
  EXPECT_TRUE(rc == 0 || rc == win::ERROR_FILE_NOT_FOUND) << rc;
  win::ClosePrinter(handle);
  return values;
}

std::optional<win::PrinterDataValue> PeriphinstTest::printerValue(const std::string& key, const std::string& name) {
  // Names match without regard to case, and the first match wins; the value is returned as a copy.
  for (auto& value : printerData(key))
    if (plat::equalsNoCase(value.name, name)) return value;
  return std::nullopt;
}

void PeriphinstTest::setPrinterValue(const std::string& key, const std::string& name, win::DWORD type,
                                     const Bytes& data) {
  win::HANDLE handle = nullptr;
  win::PRINTER_DEFAULTS defaults;
  defaults.DesiredAccess = win::PRINTER_ALL_ACCESS;
  // Writing needs PRINTER_ALL_ACCESS, which printerData's read-only open does not ask for; the
  // ASSERT keeps SetPrinterDataEx from running on a null handle.
  ASSERT_TRUE(win::OpenPrinter(kPrinter, &handle, &defaults));
  EXPECT_EQ(0u, win::SetPrinterDataEx(handle, key, name, type, data.data(), static_cast<win::DWORD>(data.size())));
  win::ClosePrinter(handle);
}

std::string PeriphinstTest::fileText(const std::string& windowsPath) {
  // root_.host maps the Windows path to its place under the temporary root.
  return plat::testing::readFile(root_.host(windowsPath));
}

bool PeriphinstTest::fileExists(const std::string& windowsPath) {
  return std::filesystem::exists(root_.host(windowsPath));
}

void PeriphinstTest::writeFileText(const std::string& windowsPath, const std::string& bytes) {
  plat::testing::writeFile(root_.host(windowsPath), bytes);
}

// A plain reading of the file's lines, independent of the profile functions that wrote it.
IniSection PeriphinstTest::iniSection(const std::string& section, const std::string& windowsPath) {
  // Goes through the text one line at a time. The last line needs no newline, and a trailing '\r'
  // is dropped. Each header line switches `inside` on or off, and section names are compared
  // without regard to case. Inside the section, "A=1" gives ("A","1"), "A=" gives ("A",""), and a
  // bare "B" gives ("B",""). Only the first '=' splits a line, no whitespace is trimmed, and
  // duplicate entries stay in file order. A missing file gives an empty result.
  IniSection out;
  std::string text = fileText(windowsPath);
  bool inside = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      inside = plat::equalsNoCase(line, "[" + section + "]");
      continue;
    }
    if (!inside || line.empty()) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos)
      out.emplace_back(line, "");
    else
      out.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return out;
}

}  // namespace lumora::periphinst::testing
