#pragma once
// IUnknown and IClassFactory as abstract classes whose virtual functions stand in the COM slot order,
// and the atomic counts every COM server here keeps.
#include <atomic>

#include "platform/com/guid.h"
#include "platform/core/hresult.h"
#include "platform/core/types.h"

namespace win {

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// No virtual destructor: it would take a slot. Objects free themselves in Release, as their own type.
class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

}  // namespace win

namespace plat::com {

// A reference count changed only by atomic increment and decrement; each call returns the new count.
class RefCount {
 public:
  explicit RefCount(win::ULONG initial = 1) : count_(initial) {}
  win::ULONG addRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // Acquire-release so that the thread that sees 0 sees every write made before the other releases.
  win::ULONG release() { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  win::ULONG value() const { return count_.load(std::memory_order_relaxed); }

 private:
  std::atomic<win::ULONG> count_;
};

// The two process-wide counts of an in-process server: live objects and LockServer locks.
class ServerCounts {
 public:
  void objectCreated() { objects_.fetch_add(1, std::memory_order_relaxed); }
  void objectDestroyed() { objects_.fetch_sub(1, std::memory_order_acq_rel); }
  void lock() { locks_.fetch_add(1, std::memory_order_relaxed); }
  void unlock() { locks_.fetch_sub(1, std::memory_order_acq_rel); }
  long objects() const { return objects_.load(std::memory_order_acquire); }
  long locks() const { return locks_.load(std::memory_order_acquire); }
  // What DllCanUnloadNow answers.
  win::HRESULT canUnloadNow() const { return objects() == 0 && locks() == 0 ? win::S_OK : win::S_FALSE; }

 private:
  std::atomic<long> objects_{0};
  std::atomic<long> locks_{0};
};

}  // namespace plat::com
