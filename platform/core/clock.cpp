/*
 * A process-wide clock that can be swapped out, through which the win:: time functions read the
 * time. An atomic pointer starts at a real clock that uses system_clock and steady_clock. setClock
 * installs a caller-owned clock, and null puts the real one back. toSystemTime splits a time point
 * into SYSTEMTIME fields, either local or UTC.
 */
#include "platform/core/clock.h"

#include <atomic>
#include <ctime>
#include <thread>

namespace plat {

namespace {
class RealClock : public Clock {
 public:
  std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
  // Ticks come from steady_clock, so they never jump back when the wall clock changes.
  std::uint64_t ticksMs() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
  void sleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

RealClock gReal;
// The clock is not owned: whatever setClock installs must stay alive until it is replaced.
std::atomic<Clock*> gClock{&gReal};
}  // namespace

Clock& clock() { return *gClock.load(); }
void setClock(Clock* c) { gClock.store(c ? c : &gReal); }

win::SYSTEMTIME toSystemTime(std::chrono::system_clock::time_point t, bool local) {
  // Milliseconds are split here: 1500 ms gives 1 second for the calendar fields and 500 for
  // wMilliseconds.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  if (local)
    localtime_r(&secs, &tm);
  else
    gmtime_r(&secs, &tm);
  using win::WORD;
  // The fields are rebased to SYSTEMTIME form: tm years count from 1900 and tm months from 0,
  // while tm_wday already counts from 0 for Sunday.
  return win::SYSTEMTIME{static_cast<WORD>(tm.tm_year + 1900), static_cast<WORD>(tm.tm_mon + 1),
                         static_cast<WORD>(tm.tm_wday),        static_cast<WORD>(tm.tm_mday),
                         static_cast<WORD>(tm.tm_hour),        static_cast<WORD>(tm.tm_min),
                         static_cast<WORD>(tm.tm_sec),         static_cast<WORD>(ms % 1000)};
}

}  // namespace plat

namespace win {

void GetSystemTime(SYSTEMTIME* out) { *out = plat::toSystemTime(plat::clock().now(), false); }
void GetLocalTime(SYSTEMTIME* out) { *out = plat::toSystemTime(plat::clock().now(), true); }
// The 64-bit tick count is cut to 32 bits, so this value wraps where GetTickCount64 does not.
DWORD GetTickCount() { return static_cast<DWORD>(plat::clock().ticksMs()); }
ULONGLONG GetTickCount64() { return plat::clock().ticksMs(); }
void Sleep(DWORD milliseconds) { plat::clock().sleepMs(milliseconds); }

}  // namespace win
