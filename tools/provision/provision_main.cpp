// lumora-provision [--root DIR] [--printer NAME] [--port PORT] [--no-dpfonts]
// Makes a root with the install layout (the root LUMORA_ROOT names unless --root is given).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "tools/provision/provision.h"

// Exits 2 on an unknown argument, 1 when provisioning fails, and 0 after listing each installed
// file's Windows path.
int main(int argc, char** argv) {
  lumora::provision::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A value option given last, with nothing after it, falls through to the usage error.
    if (a == "--root" && i + 1 < argc) {
      // Sets LUMORA_ROOT for this process before provisionRoot runs, replacing any existing value,
      // so plat::rootDir reports this root.
      setenv("LUMORA_ROOT", argv[++i], 1);
    } else if (a == "--printer" && i + 1 < argc) {
      options.printerName = argv[++i];
    } else if (a == "--port" && i + 1 < argc) {
      options.portName = argv[++i];
    } else if (a == "--no-dpfonts") {
      options.createDPFonts = false;
    } else {
      std::fprintf(stderr, "usage: lumora-provision [--root DIR] [--printer NAME] [--port PORT] [--no-dpfonts]\n");
      return 2;
    }
  }
  // A nonzero result is an error code that errorText turns into the failure message.
  win::DWORD err = lumora::provision::provisionRoot(options);
  if (err != 0) {
    std::fprintf(stderr, "provisioning %s failed: %s\n", plat::rootDir().c_str(), plat::errorText(err).c_str());
    return 1;
  }
  std::printf("provisioned %s\n", plat::rootDir().c_str());
  for (const auto& f : lumora::provision::installedFiles()) std::printf("  %s\n", f.windowsPath.c_str());
  return 0;
}
