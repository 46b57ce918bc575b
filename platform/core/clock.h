#pragma once
// The clock and the sleeper every timed behaviour goes through, so that no test waits for real.
#include <chrono>
#include <cstdint>

#include "platform/core/types.h"

namespace win {

struct SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

void GetSystemTime(SYSTEMTIME* out);  // UTC
void GetLocalTime(SYSTEMTIME* out);
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD milliseconds);

}  // namespace win

namespace plat {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() = 0;
  // Milliseconds since an arbitrary start; never goes back.
  virtual std::uint64_t ticksMs() = 0;
  virtual void sleepMs(std::uint32_t ms) = 0;
};

// The clock in use: the real one unless a test installed another (process-wide).
Clock& clock();
void setClock(Clock* c);  // null restores the real clock

// A clock that moves only when told to; sleeping on it advances it at once.
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::chrono::system_clock::time_point start = std::chrono::system_clock::time_point{
                           std::chrono::seconds{1767225600}})  // 2026-01-01 00:00:00 UTC
      : now_(start) {}
  std::chrono::system_clock::time_point now() override { return now_; }
  std::uint64_t ticksMs() override { return ticks_; }
  void sleepMs(std::uint32_t ms) override { advanceMs(ms); }
  void advanceMs(std::uint64_t ms) {
    ticks_ += ms;
    now_ += std::chrono::milliseconds(ms);
  }
  std::uint64_t sleptMs() const { return ticks_; }

 private:
  std::chrono::system_clock::time_point now_;
  std::uint64_t ticks_ = 0;
};

win::SYSTEMTIME toSystemTime(std::chrono::system_clock::time_point t, bool local);

}  // namespace plat
