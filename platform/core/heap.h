#pragma once
// Heaps and global memory as the Windows contracts describe them: a handle that allocates and frees,
// and blocks that know their own size.
#include "platform/core/types.h"

namespace win {

using HGLOBAL = void*;

enum : UINT { GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040, GPTR = 0x0040, GHND = 0x0042 };
enum : DWORD { HEAP_ZERO_MEMORY = 0x00000008 };

// Global memory: a block is never moved here, so the handle and the locked pointer are the same.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalHandle(const void* pointer);
SIZE_T GlobalSize(HGLOBAL block);  // the size asked for
HGLOBAL GlobalFree(HGLOBAL block); // null on success

HANDLE GetProcessHeap();
HANDLE HeapCreate(DWORD options, SIZE_T initial, SIZE_T maximum);
BOOL HeapDestroy(HANDLE heap);  // frees every block still allocated from it
void* HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
void* HeapReAlloc(HANDLE heap, DWORD flags, void* block, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, void* block);
SIZE_T HeapSize(HANDLE heap, DWORD flags, const void* block);

}  // namespace win

namespace plat {

// Makes the next `count` allocations (global or heap) fail after `after` more succeed; for tests of
// out-of-memory paths. A negative count switches it off.
void failAllocations(int after, int count);

}  // namespace plat
