// A provisioned root holds every deliverable built so far where the system looks for it, since a
// missing optional library is skipped without a word.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/module/module.h"
#include "platform/shell/shell.h"
#include "platform/spool/spool.h"
#include "platform/store/registry.h"
#include "platform/testkit/temp_root.h"
#include "tools/provision/provision.h"

namespace {

// The exports by which each deliverable is bound.
const std::map<std::string, std::vector<const char*>> kExports = {
    {"periphinst", {"InstallOstrelPeripherals"}},
    {"drvrender", {"DllGetClassObject", "DllCanUnloadNow"}},
    {"drvui", {"DllGetClassObject", "DllCanUnloadNow"}},
    {"svctoolbox", {"DllExportLoadTable", "DllExportPrinterService"}},
    {"uilocale", {"Create", "Dispose", "GetString"}},
    {"proclaunch", {"ExecProcessForPrinter"}},
};

std::string systemLibrary(const char* name) {
  std::string system;
  win::GetSystemDirectory(&system);
  return plat::joinWindowsPath(system, name);
}

std::string driverLibrary(const char* name) {
  std::string dir;
  win::GetPrinterDriverDirectory(&dir);
  return plat::joinWindowsPath(plat::joinWindowsPath(dir, "3"), name);
}

}  // namespace

TEST(ProvisionedRoot, EveryInstalledLibraryLoadsWithItsExports) {
  plat::testing::TempRoot root;
  ASSERT_EQ(lumora::provision::provisionRoot(), 0u);
  std::vector<lumora::provision::InstalledFile> files = lumora::provision::installedFiles();
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) {
    if (f.windowsPath.ends_with(".exe")) {
      EXPECT_NE(win::GetFileAttributes(f.windowsPath), win::INVALID_FILE_ATTRIBUTES) << f.windowsPath;
      continue;
    }
    win::HMODULE m = win::LoadLibrary(f.windowsPath);
    ASSERT_NE(m, nullptr) << f.windowsPath << ": " << plat::errorText(win::GetLastError());
    auto it = kExports.find(f.deliverable);
    if (it != kExports.end()) {
      for (const char* name : it->second) EXPECT_NE(win::GetProcAddress(m, name), nullptr) << f.deliverable << " " << name;
    }
    win::FreeLibrary(m);
  }
}

// The paths as the callers build them: the installer from the system directory, the driver's own
// libraries from the "3" folder below the printer-driver directory.
TEST(ProvisionedRoot, LibraryPathsTheCallersBuildResolve) {
  plat::testing::TempRoot root;
  ASSERT_EQ(lumora::provision::provisionRoot(), 0u);
  std::vector<std::string> paths = {systemLibrary("periphinst.dll")};
  for (const auto& f : lumora::provision::installedFiles())
    if (f.deliverable == "drvrender") paths.push_back(driverLibrary("drvrender.dll"));
  for (const std::string& p : paths) {
    win::HMODULE m = win::LoadLibrary(p);
    EXPECT_NE(m, nullptr) << p;
    if (m) win::FreeLibrary(m);
  }
}

TEST(ProvisionedRoot, LayoutAndPrinter) {
  plat::testing::TempRoot root;
  ASSERT_EQ(lumora::provision::provisionRoot(), 0u);
  EXPECT_EQ(plat::reg::readString(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", "KRDir"),
            std::string(lumora::provision::kInstallRoot));
  EXPECT_EQ(win::GetFileAttributes(lumora::provision::kDPFontsDir) & win::FILE_ATTRIBUTE_DIRECTORY,
            win::FILE_ATTRIBUTE_DIRECTORY);
  win::HANDLE h = nullptr;
  ASSERT_TRUE(win::OpenPrinter("lumora", &h, nullptr));
  win::PrinterInfo info;
  ASSERT_TRUE(win::GetPrinter(h, &info));
  EXPECT_EQ(info.printerName, "Lumora");
  EXPECT_EQ(info.driverName, "Korvane Lumora");
  win::DriverInfo driver;
  ASSERT_TRUE(win::GetPrinterDriver(h, &driver));
  EXPECT_EQ(driver.name, "Korvane Lumora");
  win::ClosePrinter(h);
  // Provisioning the same root again is harmless.
  EXPECT_EQ(lumora::provision::provisionRoot(), 0u);
}

namespace {
// Open descriptors of this process on the root's store files.
int storeDescriptors() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::read_symlink(e.path(), ec);
    if (!ec && target.filename().string().rfind("system.db", 0) == 0) ++n;
  }
  return n;
}
}  // namespace

// The installer is loaded for one call and freed after it; its own connection to the store must go
// with it, or a long-lived process would keep one more open per configuration.
TEST(ProvisionedRoot, FreeingTheInstallerClosesItsStoreConnection) {
  plat::testing::TempRoot root;
  ASSERT_EQ(lumora::provision::provisionRoot(), 0u);
  auto installOnce = [] {
    win::HMODULE m = win::LoadLibrary(systemLibrary("periphinst.dll"));
    ASSERT_NE(m, nullptr);
    using Install = void (*)(void*, void*, const char*, int);
    auto install = reinterpret_cast<Install>(win::GetProcAddress(m, "InstallOstrelPeripherals"));
    ASSERT_NE(install, nullptr);
    install(nullptr, nullptr, "Lumora", 5);
    win::FreeLibrary(m);
  };
  // SQLite may keep one descriptor of a closed connection for reuse while this process's own
  // connection holds its lock; that is bounded, so count after a first round.
  installOnce();
  int before = storeDescriptors();
  for (int i = 0; i < 5; ++i) installOnce();
  EXPECT_EQ(storeDescriptors(), before);
}
