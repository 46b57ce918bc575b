#pragma once
// A fresh root with one printer of the embosser's driver, and helpers to set and read its "Config"
// values.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/spool/spool.h"
#include "platform/testkit/temp_root.h"
#include "render/settings/config.h"

namespace drvrender::testing {

inline constexpr const char* kPrinter = "Lumora Test";

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The printer opened with `access` (all access by default).
  win::HANDLE open(win::DWORD access = win::PRINTER_ALL_ACCESS);

  void setValue(const std::string& name, win::DWORD type, const std::vector<win::BYTE>& bytes);
  void setDword(const std::string& name, win::DWORD value);
  void setBinaryText(const std::string& name, const std::string& text);
  void deleteValue(const std::string& name);
  // Type and bytes of a value; nullopt when missing.
  std::optional<win::PrinterDataValue> value(const std::string& name);
  std::optional<win::DWORD> dword(const std::string& name);

  std::string log() const;
  void clearLog();

  // A record from Config_new on the printer handle.
  Config* newConfig();

  plat::testing::TempRoot root;
  win::HANDLE printer = nullptr;
  std::vector<Config*> configs;
};

}  // namespace drvrender::testing
