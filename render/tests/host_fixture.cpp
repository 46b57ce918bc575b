/*
 * Gives each integration test a provisioned root with the printer opened for full access, and
 * reads back what the driver and the installer left behind: their log files under the root, the
 * printer's "Config" printer data and the driver directory. SetUp must finish before any helper
 * that uses `printer`, and TearDown closes that handle and clears injected faults so that they do
 * not carry into the next test. The log helpers only scan text: installerRuns counts banner lines
 * in the install log, and allocationTotals takes the running total from each allocator line of the
 * driver log.
 */
#include "render/tests/host_fixture.h"

#include <cstring>

#include "platform/core/paths.h"
#include "platform/module/module.h"
#include "platform/shell/shell.h"
#include "platform/store/faults.h"
#include "platform/store/registry.h"
#include "tools/provision/provision.h"

namespace drvrender::testing {

void ProvisionedPrinter::SetUp() {
  // A nonzero result is the first provisioning error; the fatal assertion ends SetUp here, so the
  // printer is never opened.
  ASSERT_EQ(lumora::provision::provisionRoot(), 0u);
  printerName = lumora::provision::kPrinterName;
  // Full access is needed because setDword writes printer data through this handle.
  win::PRINTER_DEFAULTS all{"RAW", nullptr, win::PRINTER_ALL_ACCESS};
  ASSERT_TRUE(win::OpenPrinter(printerName, &printer, &all));
}

void ProvisionedPrinter::TearDown() {
  // The handle stays null when SetUp stopped before OpenPrinter, so there is nothing to close.
  if (printer) win::ClosePrinter(printer);
  plat::faults::clear();
}

std::string ProvisionedPrinter::driverLog() const {
  // root.host maps the Windows path of the log to its file inside the provisioned root.
  return plat::testing::readFile(root.host("C:\\ProgramData\\Korvane\\LumoraDriver.log"));
}

std::string ProvisionedPrinter::installLog() const {
  return plat::testing::readFile(root.host("C:\\ProgramData\\Korvane\\LumoraInstall.log"));
}

void ProvisionedPrinter::clearDriverLog() {
  // Truncates the log, so later scans see only lines written after this call.
  plat::testing::writeFile(root.host("C:\\ProgramData\\Korvane\\LumoraDriver.log"), "");
}

int ProvisionedPrinter::installerRuns() const {
  std::string log = installLog();
  int n = 0;
  // Each search restarts one character past the previous hit, so every banner is counted: two
  // banners give 2.
  for (std::size_t at = log.find("Begin peripheral installation"); at != std::string::npos;
       at = log.find("Begin peripheral installation", at + 1))
    ++n;
  return n;
}

std::vector<unsigned long> ProvisionedPrinter::allocationTotals() const {
  // The allocator's lines: "mymalloc(): p=0x..., size=N, total=T" and "myfree(): p=0x..., total=T".
  std::vector<unsigned long> totals;
  std::string log = driverLog();
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    // A last line with no trailing newline still ends at the end of the log.
    if (end == std::string::npos) end = log.size();
    std::string text = log.substr(start, end - start);
    start = end + 1;
    // rfind with position 0 is a prefix test, so only lines that begin with an allocator tag are
    // kept.
    if (text.rfind("mymalloc(): p=0x", 0) != 0 && text.rfind("myfree(): p=0x", 0) != 0) continue;
    std::size_t at = text.rfind(", total=");
    if (at == std::string::npos) continue;
    // The 8 skipped characters are ", total="; for "myfree(): p=0x1a, total=0" the digits are "0".
    std::string digits = text.substr(at + 8);
    // A tail that is not entirely digits, such as one ending in "\r", is skipped, so stoul neither
    // throws nor reads a partial number.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    totals.push_back(std::stoul(digits));
  }
  return totals;
}

void ProvisionedPrinter::setDword(const std::string& name, win::DWORD value) {
  win::BYTE bytes[4];
  std::memcpy(bytes, &value, 4);
  ASSERT_EQ(win::SetPrinterDataEx(printer, "Config", name, win::REG_DWORD, bytes, 4), 0u) << name;
}

std::optional<win::DWORD> ProvisionedPrinter::dword(const std::string& name) {
  win::DWORD type = 0, value = 0, needed = 0;
  // A failed read, a type other than REG_DWORD or a size other than 4 all give nullopt, so a
  // missing value never equals a number.
  if (win::GetPrinterDataEx(printer, "Config", name, &type, reinterpret_cast<win::BYTE*>(&value), 4, &needed) != 0 ||
      type != win::REG_DWORD || needed != 4)
    return std::nullopt;
  return value;
}

std::string ProvisionedPrinter::driverFile(const char* name) {
  std::string dir;
  win::GetPrinterDriverDirectory(&dir);
  return plat::joinWindowsPath(plat::joinWindowsPath(dir, "3"), name);
}

}  // namespace drvrender::testing
