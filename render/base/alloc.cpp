/*
 * Allocates zero-filled blocks from movable global memory, locked until freed, and keeps
 * gTotalBytesAlloc as a running count that each allocation and free logs.
 */
#include "render/base/alloc.h"

#include <cstring>

#include "platform/core/heap.h"
#include "render/base/log.h"

namespace drvrender {

std::atomic<win::DWORD> gTotalBytesAlloc{0};

void* mymalloc(std::size_t size) {
  if (size == 0) {
    logDetail("mymalloc(): oops, LPVOID=NULL\n");
    return nullptr;
  }
  win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, size);
  if (!block) {
    logDetail("mymalloc(): oops, NULL=GlobalAlloc( %zu )\n", size);
    return nullptr;
  }
  void* p = win::GlobalLock(block);
  auto counted = static_cast<win::DWORD>(size);
  // fetch_add returns the old total, so adding counted gives the new one; relaxed order, as no
  // other data is published through the count.
  win::DWORD total = gTotalBytesAlloc.fetch_add(counted, std::memory_order_relaxed) + counted;
  logDetail("mymalloc(): p=0x" LOG_PTR ", size=%zu, total=%u\n", ptr(p), size, total);
  return p;
}

void myfree(void* p) {
  if (!p) {
    logDetail("myfree(): oops, trying to free NULL\n");
    return;
  }
  win::HGLOBAL block = win::GlobalHandle(p);
  // The size the allocator recorded for the block, which is what mymalloc added.
  auto size = static_cast<win::DWORD>(win::GlobalSize(block));
  win::DWORD total = gTotalBytesAlloc.fetch_sub(size, std::memory_order_relaxed) - size;
  logDetail("myfree(): p=0x" LOG_PTR ", total=%u\n", ptr(p), total);
  // Releases the lock taken in mymalloc before the block is freed.
  win::GlobalUnlock(block);
  win::GlobalFree(block);
}

char16_t* mywcsdup(const char16_t* text) {
  if (!text || !*text) return nullptr;
  std::size_t n = 0;
  while (text[n]) ++n;
  // n + 1 keeps room for the NUL; myallocArray returns null rather than overflow.
  auto* copy = myallocArray<char16_t>(n + 1);
  if (copy) std::memcpy(copy, text, (n + 1) * sizeof(char16_t));
  return copy;
}

}  // namespace drvrender
