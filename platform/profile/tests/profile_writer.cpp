// A second process for the profile tests: writes keys <prefix>0 .. <prefix>N-1 into [S] of a file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/profile/profile.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: profile_writer <file> <prefix> <count>\n");
    return 2;
  }
  int count = std::atoi(argv[3]);
  for (int i = 0; i < count; ++i) {
    std::string key = argv[2] + std::to_string(i);
    if (!win::WritePrivateProfileString("S", key.c_str(), std::to_string(i).c_str(), argv[1])) return 1;
  }
  return 0;
}
