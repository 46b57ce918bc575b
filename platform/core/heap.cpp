/*
 * Implements the Windows global-memory and heap calls on top of malloc and free. Each allocation
 * carries a Header in front of the caller's bytes. Each Heap keeps a mutex-guarded set of its live
 * headers, so size queries, reallocations and frees can check a pointer by set membership before
 * touching its header. Global memory uses one fixed Heap and never moves blocks; the process heap
 * is a second fixed Heap, and HeapCreate adds more. Two atomic counters let tests make chosen
 * allocations fail.
 */
#include "platform/core/heap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/core/error.h"

namespace {

// Every block carries its size and its heap in front of the caller's bytes.
struct alignas(std::max_align_t) Header {
  // The byte count the caller asked for. It is reported by GlobalSize and HeapSize and bounds the
  // copy in HeapReAlloc.
  std::size_t size;
  void* heap;
  std::uint32_t magic;
};
constexpr std::uint32_t kMagic = 0x4C4D4842;  // "BHML"

// The number of successful allocations still allowed before injected failures start. Injection is
// inactive while gFailCount is zero, whatever this holds.
std::atomic<int> gFailAfter{-1};
std::atomic<int> gFailCount{0};

// Traced with failAllocations(1, 1): the first call sees after=1, lowers it to 0 and succeeds. The
// second call lowers the count to 0 and fails. Every later call returns at the first check.
bool shouldFail() {
  if (gFailCount.load() <= 0) return false;
  int after = gFailAfter.load();
  if (after > 0) {
    gFailAfter.fetch_sub(1);
    return false;
  }
  gFailCount.fetch_sub(1);
  return true;
}

struct Heap {
  std::mutex mutex;
  std::unordered_set<Header*> blocks;
};

Heap gProcessHeap;
Heap gGlobalHeap;

// The header of a block of `heap`, or null when the pointer is not one of its blocks; the set is asked
// first so that a foreign pointer is never read.
Header* headerOf(Heap& heap, const void* p) {
  if (!p) return nullptr;
  auto* h = reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header));
  std::lock_guard lock(heap.mutex);
  return heap.blocks.count(h) ? h : nullptr;
}

void* allocate(Heap& heap, std::size_t bytes, bool zero) {
  // Requests above 2^40 bytes fail up front, which also keeps sizeof(Header) + bytes far from
  // wrapping.
  if (shouldFail() || bytes > (static_cast<std::size_t>(1) << 40)) {
    win::SetLastError(win::ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* raw = zero ? std::calloc(1, sizeof(Header) + bytes) : std::malloc(sizeof(Header) + bytes);
  if (!raw) {
    win::SetLastError(win::ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Header is aligned to max_align_t, so h + 1 is suitably aligned for any object type.
  auto* h = static_cast<Header*>(raw);
  h->size = bytes;
  h->heap = &heap;
  h->magic = kMagic;
  std::lock_guard lock(heap.mutex);
  heap.blocks.insert(h);
  return h + 1;
}

bool release(Heap& heap, void* p) {
  if (!p) return false;
  auto* h = reinterpret_cast<Header*>(static_cast<char*>(p) - sizeof(Header));
  {
    std::lock_guard lock(heap.mutex);
    // The erase doubles as the ownership check. A pointer not in this heap's set is left untouched
    // and reported as false.
    if (heap.blocks.erase(h) == 0) return false;
  }
  h->magic = 0;
  std::free(h);
  return true;
}

Heap* heapOf(win::HANDLE handle) { return static_cast<Heap*>(handle); }

}  // namespace

namespace win {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return allocate(gGlobalHeap, bytes, (flags & GMEM_ZEROINIT) != 0); }
void* GlobalLock(HGLOBAL block) { return block; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }  // the lock count reaches 0, as Windows reports it
HGLOBAL GlobalHandle(const void* pointer) { return const_cast<void*>(pointer); }

SIZE_T GlobalSize(HGLOBAL block) {
  Header* h = headerOf(gGlobalHeap, block);
  return h ? h->size : 0;
}

// A null handle is accepted without setting an error. A pointer that is not a live global block
// comes back unchanged with ERROR_INVALID_HANDLE set, which is how a failed free is reported.
HGLOBAL GlobalFree(HGLOBAL block) {
  if (!block) return nullptr;
  if (release(gGlobalHeap, block)) return nullptr;
  SetLastError(ERROR_INVALID_HANDLE);
  return block;
}

HANDLE GetProcessHeap() { return &gProcessHeap; }

HANDLE HeapCreate(DWORD, SIZE_T, SIZE_T) { return new (std::nothrow) Heap; }

BOOL HeapDestroy(HANDLE heap) {
  Heap* h = heapOf(heap);
  // The process heap is fixed and shared, so destroying it is refused.
  if (!h || h == &gProcessHeap) return FALSE;
  for (Header* b : h->blocks) {
    b->magic = 0;
    std::free(b);
  }
  delete h;
  return TRUE;
}

void* HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  Heap* h = heapOf(heap);
  if (!h) return nullptr;
  return allocate(*h, bytes, (flags & HEAP_ZERO_MEMORY) != 0);
}

// Allocates the new block before releasing the old one, so on failure the caller's block stays
// valid. The copy covers the smaller size: shrinking 32 bytes to 16 copies 16.
void* HeapReAlloc(HANDLE heap, DWORD flags, void* block, SIZE_T bytes) {
  Heap* h = heapOf(heap);
  Header* old = h ? headerOf(*h, block) : nullptr;
  if (!old) return nullptr;
  void* fresh = allocate(*h, bytes, (flags & HEAP_ZERO_MEMORY) != 0);
  if (!fresh) return nullptr;
  std::memcpy(fresh, block, old->size < bytes ? old->size : bytes);
  release(*h, block);
  return fresh;
}

BOOL HeapFree(HANDLE heap, DWORD, void* block) {
  Heap* h = heapOf(heap);
  if (!block) return TRUE;
  return (h && release(*h, block)) ? TRUE : FALSE;
}

SIZE_T HeapSize(HANDLE heap, DWORD, const void* block) {
  Header* h = heap ? headerOf(*heapOf(heap), block) : nullptr;
  // A pointer that is not a block of this heap gives (SIZE_T)-1, whereas GlobalSize reports 0.
  return h ? h->size : static_cast<SIZE_T>(-1);
}

}  // namespace win

namespace plat {

// Negative arguments clamp to zero. A zero count turns injection off, because shouldFail checks
// the count first.
void failAllocations(int after, int count) {
  gFailAfter.store(after < 0 ? 0 : after);
  gFailCount.store(count < 0 ? 0 : count);
}

}  // namespace plat
