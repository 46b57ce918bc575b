/*
 * Tests the mapping of Windows paths into the root, case-insensitive resolution against real
 * directories, the reverse mapping and the string helpers.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/paths.h"
#include "platform/testkit/temp_root.h"

namespace fs = std::filesystem;
using plat::mapPath;

TEST(Paths, MapsDrivesPrefixesAndSeparators) {
  // The expected paths assume that rootDir() resolves to root.path() while this object lives.
  plat::testing::TempRoot root;
  const fs::path r = root.path();
  struct Case {
    const char* windows;
    fs::path host;
  } cases[] = {
      {"C:\\ProgramData\\Korvane\\x.log", r / "drive_c/ProgramData/Korvane/x.log"},
      {"c:/ProgramData/Korvane", r / "drive_c/ProgramData/Korvane"},
      {"D:\\", r / "drive_d"},
      {"\\\\?\\C:\\Program Files\\Korvane\\Ostrel\\Common\\DPFonts", r / "drive_c/Program Files/Korvane/Ostrel/Common/DPFonts"},
      {"\\\\server\\share\\dir\\f.prn", r / "unc/server/share/dir/f.prn"},
      {"\\\\?\\UNC\\server\\share\\f", r / "unc/server/share/f"},
      {"C:\\a\\.\\b\\..\\c", r / "drive_c/a/c"},
      {"C:\\..\\..\\etc\\passwd", r / "drive_c/etc/passwd"},  // never above the drive
      {"\\\\srv\\share\\..\\..\\x", r / "unc/srv/share/x"},
      {"relative\\name.ini", fs::path("relative/name.ini")},
  };
  // None of these paths exist on disk, so each component keeps its spelling. Only prefixes,
  // separators, drive-letter case and dot handling are checked. The ".." cases show that neither
  // the drive nor a UNC server and share can be climbed out of.
  for (const Case& c : cases) EXPECT_EQ(mapPath(c.windows), c.host) << c.windows;
}

// Each component is matched without case against the tree built here. The result takes the on-disk
// spelling up to the first missing component and the given spelling after it.
TEST(Paths, ResolvesExistingComponentsWithoutCase) {
  plat::testing::TempRoot root;
  fs::create_directories(root.path() / "drive_c/Program Files/Korvane/Ostrel/Common/DPFonts");
  plat::testing::writeFile(root.path() / "drive_c/Program Files/Korvane/Ostrel/Common/DPFonts/Dp6brus.dp", "x");
  const fs::path fonts = root.path() / "drive_c/Program Files/Korvane/Ostrel/Common/DPFonts";
  struct Case {
    const char* windows;
    fs::path host;
  } cases[] = {
      {"C:\\PROGRAM FILES\\korvane\\OSTREL\\common\\dpfonts", fonts},
      {"c:\\program files\\Korvane\\Ostrel\\Common\\DPFonts\\DP6BRUS.DP", fonts / "Dp6brus.dp"},
      // A component that does not exist keeps its name as given, below the resolved part.
      {"C:\\program files\\KORVANE\\NewDir\\File.Txt", root.path() / "drive_c/Program Files/Korvane/NewDir/File.Txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(mapPath(c.windows), c.host) << c.windows;

  // Two entries that differ only in case: the exact one wins, an inexact name stays as given.
  fs::create_directories(root.path() / "drive_c/Twin/abc");
  fs::create_directories(root.path() / "drive_c/Twin/ABC");
  // With both abc and ABC present, an exact name is used directly. Abc matches both entries
  // without case, so it is kept as given.
  EXPECT_EQ(mapPath("C:\\Twin\\abc"), root.path() / "drive_c/Twin/abc");
  EXPECT_EQ(mapPath("C:\\Twin\\Abc"), root.path() / "drive_c/Twin/Abc");
}

TEST(Paths, WindowsFormOfHostPaths) {
  plat::testing::TempRoot root;
  EXPECT_EQ(plat::toWindowsPath(root.path() / "drive_c/Windows/System32/periphinst.dll"),
            "C:\\Windows\\System32\\periphinst.dll");
  EXPECT_EQ(plat::toWindowsPath(root.path() / "drive_c"), "C:\\");
  // The unc directory maps back to a double-backslash prefix.
  EXPECT_EQ(plat::toWindowsPath(root.path() / "unc/srv/share/a"), "\\\\srv\\share\\a");
  // A path outside the root comes back unchanged.
  EXPECT_EQ(plat::toWindowsPath("/usr/lib/x.so"), "/usr/lib/x.so");
  EXPECT_EQ(plat::joinWindowsPath("C:\\ProgramData\\", "\\Korvane"), "C:\\ProgramData\\Korvane");
  EXPECT_EQ(plat::windowsFileName("\\\\srv\\Lumora"), "Lumora");
  EXPECT_EQ(plat::windowsFileName("plain"), "plain");
}
