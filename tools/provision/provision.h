#pragma once
// Makes a root with the install layout: the machine's install root in HKLM "SOFTWARE\Korvane"
// `KRDir`, the printer driver registered with its directory and version, every deliverable built so
// far installed under the file name and in the folder where the system looks for it, the font and
// pattern folders, and a printer. The main job and the integration tests start from such a root.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace lumora::provision {

inline constexpr const char* kInstallRoot = "C:\\Program Files\\Korvane";
inline constexpr const char* kOstrelDir = "C:\\Program Files\\Korvane\\Ostrel";
inline constexpr const char* kCommonDir = "C:\\Program Files\\Korvane\\Ostrel\\Common";
inline constexpr const char* kDPFontsDir = "C:\\Program Files\\Korvane\\Ostrel\\Common\\DPFonts";
inline constexpr const char* kPatternsDir = "C:\\Program Files\\Korvane\\Ostrel\\Common\\Patterns";
inline constexpr const char* kDriverName = "Korvane Lumora";
inline constexpr const char* kPrinterName = "Lumora";

struct Options {
  std::string printerName = kPrinterName;
  std::string portName = "FILE:";
  bool addPrinter = true;
  bool createDPFonts = true;  // the DPFonts folder (and the deliverables that live there)
};

// One installed file: the build output it comes from and the Windows path it is installed at.
struct InstalledFile {
  std::string deliverable;  // the build target's name
  std::filesystem::path source;
  std::string windowsPath;
};

// The files a root receives from this build, in install order.
std::vector<InstalledFile> installedFiles();

// Provisions the root that LUMORA_ROOT names (plat::rootDir()); 0 or the first error.
win::DWORD provisionRoot(const Options& options = {});

}  // namespace lumora::provision
