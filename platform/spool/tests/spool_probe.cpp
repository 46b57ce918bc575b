// A second process for the spooler's tests, on the root that LUMORA_ROOT names.
//   spool_probe write <printer> <prefix> <count>   after the start line, writes <count> values
//                                                  "<prefix><n>" into the printer's "Config" key
//   spool_probe get <handle> <value>               GetPrinterDataEx(Config) with a handle value
//                                                  from another process; prints the code
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/spool/spool.h"
#include "platform/store/tests/child_process.h"

using namespace win;

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "write" && argc == 5) {
    PRINTER_DEFAULTS defaults;
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    HANDLE printer = nullptr;
    if (!OpenPrinter(argv[2], &printer, &defaults)) {
      std::printf("open %u\n", GetLastError());
      return 1;
    }
    std::string prefix = argv[3];
    int count = std::atoi(argv[4]);
    plat::testing::waitAtStartLine();
    int failures = 0;
    for (int i = 0; i < count; ++i) {
      DWORD v = static_cast<DWORD>(i);
      DWORD e = SetPrinterDataEx(printer, "Config", prefix + std::to_string(i), REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&v), sizeof v);
      if (e) {
        std::printf("write %d: %u\n", i, e);
        ++failures;
      }
    }
    ClosePrinter(printer);
    return failures ? 1 : 0;
  }
  if (command == "get" && argc == 4) {
    auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(argv[2], nullptr, 10)));
    DWORD type = 0, needed = 0;
    BYTE data[64];
    std::printf("%u\n", GetPrinterDataEx(handle, "Config", argv[3], &type, data, sizeof data, &needed));
    return 0;
  }
  std::fprintf(stderr, "usage: spool_probe write <printer> <prefix> <count> | get <handle> <value>\n");
  return 2;
}
