// A second process for the store's tests: does one thing on the root that LUMORA_ROOT names and
// prints the result.
//   store_probe take <operation> <target>      prints the code plat::faults::take answers
//   store_probe write <count> <prefix>          writes <count> HKLM values "<prefix><n>" (after the start line)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/store/faults.h"
#include "platform/store/registry.h"
#include "platform/store/tests/child_process.h"

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "take" && argc == 4) {
    std::printf("%u\n", plat::faults::take(argv[2], argv[3]));
    return 0;
  }
  if (command == "write" && argc == 4) {
    int count = std::atoi(argv[2]);
    std::string prefix = argv[3];
    plat::testing::waitAtStartLine();
    int failures = 0;
    for (int i = 0; i < count; ++i) {
      if (plat::reg::writeDword(win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", prefix + std::to_string(i),
                                static_cast<win::DWORD>(i)) != 0)
        ++failures;
    }
    std::printf("%d\n", failures);
    return failures ? 1 : 0;
  }
  std::fprintf(stderr, "usage: store_probe take <operation> <target> | write <count> <prefix>\n");
  return 2;
}
