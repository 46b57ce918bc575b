/*
 * Gives each test a printer of its own. SetUp installs the driver, adds a printer on the FILE:
 * port and opens it with full access; an ASSERT failure there stops setup early. The helpers
 * write, delete and read values under the printer's "Config" key through that one handle. TearDown
 * deletes every record made by newConfig, closes the handle, clears injected faults and turns
 * logging off, so a test leaves none of these for the next.
 */
#include "render/settings/tests/settings_fixture.h"

#include <cstring>

#include "platform/core/text.h"
#include "platform/store/faults.h"
#include "render/base/log.h"

namespace drvrender::testing {

void PrinterTest::SetUp() {
  win::DriverInfo driver;
  driver.name = "Korvane Lumora";
  ASSERT_TRUE(win::AddPrinterDriver(driver));
  win::PrinterInfo info;
  info.printerName = kPrinter;
  info.driverName = driver.name;
  info.portName = "FILE:";
  // The handle AddPrinter returns is closed at once; the fixture keeps one reopened through open()
  // with the chosen access.
  win::HANDLE added = win::AddPrinter(info);
  ASSERT_NE(added, nullptr);
  win::ClosePrinter(added);
  printer = open();
  ASSERT_NE(printer, nullptr);
}

void PrinterTest::TearDown() {
  for (Config* c : configs) Config_delete(c);
  if (printer) win::ClosePrinter(printer);
  plat::faults::clear();
  setLogLevel(kLogOff);
}

win::HANDLE PrinterTest::open(win::DWORD access) {
  // RAW datatype and no DEVMODE; only the access mask varies.
  win::PRINTER_DEFAULTS d{"RAW", nullptr, access};
  win::HANDLE h = nullptr;
  // Null when OpenPrinter fails, which SetUp turns into a failed assertion.
  return win::OpenPrinter(kPrinter, &h, &d) ? h : nullptr;
}

void PrinterTest::setValue(const std::string& name, win::DWORD type, const std::vector<win::BYTE>& bytes) {
  // A failed write stops the test, reporting the value's name.
  ASSERT_EQ(win::SetPrinterDataEx(printer, "Config", name, type, bytes.data(), static_cast<win::DWORD>(bytes.size())),
            0u)
      << name;
}

void PrinterTest::setDword(const std::string& name, win::DWORD v) {
  // Copied in host byte order, as REG_DWORD data is read back by dword().
  std::vector<win::BYTE> bytes(4);
  std::memcpy(bytes.data(), &v, 4);
  setValue(name, win::REG_DWORD, bytes);
}

void PrinterTest::setBinaryText(const std::string& name, const std::string& text) {
  setValue(name, 3 /* REG_BINARY */, std::vector<win::BYTE>(text.begin(), text.end()));
}

// The result is ignored, so deleting a value that does not exist is harmless.
void PrinterTest::deleteValue(const std::string& name) { win::DeletePrinterDataEx(printer, "Config", name); }

std::optional<win::PrinterDataValue> PrinterTest::value(const std::string& name) {
  std::vector<win::PrinterDataValue> values;
  // Lists every value under "Config" and matches the name ignoring case; a failed listing reads as
  // missing.
  if (win::EnumPrinterDataEx(printer, "Config", &values) != 0) return std::nullopt;
  for (auto& v : values)
    if (plat::equalsNoCase(v.name, name)) return v;
  return std::nullopt;
}

std::optional<win::DWORD> PrinterTest::dword(const std::string& name) {
  auto v = value(name);
  // Only a value of type 4 with exactly four bytes counts as a DWORD; anything else gives nullopt.
  if (!v || v->type != 4 || v->data.size() != 4) return std::nullopt;
  win::DWORD d;
  std::memcpy(&d, v->data.data(), 4);
  return d;
}

std::string PrinterTest::log() const {
  return plat::testing::readFile(root.host("C:\\ProgramData\\Korvane\\LumoraDriver.log"));
}

void PrinterTest::clearLog() { plat::testing::writeFile(root.host("C:\\ProgramData\\Korvane\\LumoraDriver.log"), ""); }

// Records are kept in configs so TearDown deletes them. A null from Config_new is returned but not
// recorded.
Config* PrinterTest::newConfig() {
  Config* c = Config_new();
  if (c) {
    c->hPrinter = printer;
    configs.push_back(c);
  }
  return c;
}

}  // namespace drvrender::testing
