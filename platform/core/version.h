#pragma once
// The Windows version this system reports (10.0, platform id 2). Tests and programs can set another;
// the environment variable LUMORA_WINVER ("major.minor[.build][:platformId]") reaches deliverables
// that a test loads.
#include "platform/core/types.h"

namespace win {

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFO {
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
  DWORD dwPlatformId = 0;
};

BOOL GetVersionEx(OSVERSIONINFO* info);

}  // namespace win

namespace plat {

// Overrides the reported version for this copy of the platform layer; null restores the default.
void setReportedVersion(const win::OSVERSIONINFO* version);

}  // namespace plat
