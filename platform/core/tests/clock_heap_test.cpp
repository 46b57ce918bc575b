/*
 * Tests the injectable clock, the reported Windows version, and the global-memory and heap calls,
 * including injected allocation failures.
 */
#include <gtest/gtest.h>

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/heap.h"
#include "platform/core/version.h"

using namespace win;

// The asserts expect the default ManualClock start to read as hour 0 of day 1 of month 1. A
// 90-minute sleep (5,400,000 ms) advances both the tick count and the wall time, to 01:30.
TEST(Clock, ManualClockDrivesTimeAndSleep) {
  plat::ManualClock manual;
  plat::setClock(&manual);
  SYSTEMTIME t{};
  GetSystemTime(&t);
  EXPECT_EQ(t.wYear, 2026);
  EXPECT_EQ(t.wMonth, 1);
  EXPECT_EQ(t.wDay, 1);
  EXPECT_EQ(t.wHour, 0);
  DWORD before = GetTickCount();
  Sleep(90 * 60 * 1000);  // returns at once
  EXPECT_EQ(GetTickCount() - before, 90u * 60u * 1000u);
  GetSystemTime(&t);
  EXPECT_EQ(t.wHour, 1);
  EXPECT_EQ(t.wMinute, 30);
  // Restores the real clock; setClock is process-wide, so the manual clock would otherwise leak
  // into later tests.
  plat::setClock(nullptr);
}

TEST(Version, DefaultsAndOverride) {
  OSVERSIONINFO v;
  ASSERT_TRUE(GetVersionEx(&v));
  EXPECT_EQ(v.dwMajorVersion, 10u);
  EXPECT_EQ(v.dwMinorVersion, 0u);
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
  OSVERSIONINFO old{5, 1, 2600, 1};
  plat::setReportedVersion(&old);
  GetVersionEx(&v);
  EXPECT_EQ(v.dwMajorVersion, 5u);
  EXPECT_EQ(v.dwPlatformId, 1u);
  plat::setReportedVersion(nullptr);
  // The environment override takes effect on the next call. The asserts check only major, minor
  // and build.
  setenv("LUMORA_WINVER", "6.1.7601:2", 1);
  GetVersionEx(&v);
  EXPECT_EQ(v.dwMajorVersion, 6u);
  EXPECT_EQ(v.dwMinorVersion, 1u);
  EXPECT_EQ(v.dwBuildNumber, 7601u);
  unsetenv("LUMORA_WINVER");
}

TEST(Heap, BlocksKnowTheirSizeAndZeroInit) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
  ASSERT_NE(h, nullptr);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(GlobalSize(GlobalHandle(p)), 100u);
  EXPECT_EQ(GlobalFree(h), nullptr);
  int local = 0;
  EXPECT_EQ(GlobalSize(&local), 0u);  // a foreign pointer is never read as a block

  HANDLE heap = HeapCreate(0, 0, 0);
  void* a = HeapAlloc(heap, HEAP_ZERO_MEMORY, 16);
  void* b = HeapAlloc(heap, 0, 32);
  EXPECT_EQ(HeapSize(heap, 0, b), 32u);
  EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, a));  // wrong heap
  EXPECT_TRUE(HeapFree(heap, 0, a));
  EXPECT_TRUE(HeapDestroy(heap));  // frees b
}

TEST(Heap, InjectedAllocationFailures) {
  // Allows one success, then one failure, then normal service: the third call succeeds because the
  // failure count is used up.
  plat::failAllocations(1, 1);
  HGLOBAL first = GlobalAlloc(GPTR, 8);
  HGLOBAL second = GlobalAlloc(GPTR, 8);
  HGLOBAL third = GlobalAlloc(GPTR, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_NE(third, nullptr);
  GlobalFree(first);
  GlobalFree(third);
}
