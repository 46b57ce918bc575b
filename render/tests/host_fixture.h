#pragma once
// A provisioned root with the printer "Lumora", and what the tests read back from it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/spool/spool.h"
#include "platform/testkit/temp_root.h"

namespace drvrender::testing {

class ProvisionedPrinter : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string driverLog() const;
  std::string installLog() const;
  void clearDriverLog();
  // How many times the configuration installer ran.
  int installerRuns() const;
  // The allocation totals the detail-level allocator lines report, in order.
  std::vector<unsigned long> allocationTotals() const;

  void setDword(const std::string& name, win::DWORD value);
  std::optional<win::DWORD> dword(const std::string& name);
  // Where the driver's files lie: "<driver directory>\3\<name>".
  static std::string driverFile(const char* name);

  plat::testing::TempRoot root;
  std::string printerName;
  win::HANDLE printer = nullptr;
};

}  // namespace drvrender::testing
