/*
 * Reports the Windows version: a value set through setReportedVersion wins; otherwise each call
 * parses LUMORA_WINVER afresh, so a change to the variable shows at the next call, and falls back
 * to 10.0.19045 on platform 2. One mutex orders override changes against reads.
 */
#include "platform/core/version.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/core/error.h"

namespace {
std::mutex gMutex;
std::optional<win::OSVERSIONINFO> gOverride;

win::OSVERSIONINFO fromEnvironment() {
  win::OSVERSIONINFO v{10, 0, 19045, win::VER_PLATFORM_WIN32_NT};
  const char* env = std::getenv("LUMORA_WINVER");
  if (!env || !*env) return v;
  unsigned major = 0, minor = 0, build = 0, platform = win::VER_PLATFORM_WIN32_NT;
  // Two or more numbers are enough to accept. For example, "5.2.100" gives {5, 2, 100, 2}, with
  // the platform left at its default.
  if (std::sscanf(env, "%u.%u.%u:%u", &major, &minor, &build, &platform) >= 2 ||
      std::sscanf(env, "%u.%u:%u", &major, &minor, &platform) >= 2) {
    v = {major, minor, build, platform};
  }
  return v;
}
}  // namespace

namespace win {

BOOL GetVersionEx(OSVERSIONINFO* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(gMutex);
  *info = gOverride ? *gOverride : fromEnvironment();
  return TRUE;
}

}  // namespace win

namespace plat {

void setReportedVersion(const win::OSVERSIONINFO* version) {
  std::lock_guard lock(gMutex);
  if (version)
    gOverride = *version;
  else
    gOverride.reset();
}

}  // namespace plat
