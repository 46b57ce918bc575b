#pragma once
// The counting allocator: every block the plug-in allocates comes from global memory through
// mymalloc, is returned through myfree, and is counted in a process-wide running total that the log
// shows.
#include <atomic>
#include <cstddef>

#include "platform/core/types.h"

namespace drvrender {

// Bytes handed out and not yet freed. Atomic: two device contexts may run on two spooler threads.
extern std::atomic<win::DWORD> gTotalBytesAlloc;

// Zero-filled; null on failure or for 0 bytes.
void* mymalloc(std::size_t size);
// Null is logged and ignored.
void myfree(void* p);
// A mymalloc copy of a NUL-terminated UTF-16 string with its NUL; null for null or an empty string.
char16_t* mywcsdup(const char16_t* text);

// mymalloc for one object or an array of them, with the size computed without overflow.
template <typename T>
T* myallocArray(std::size_t count) {
  if (count == 0 || count > static_cast<std::size_t>(-1) / sizeof(T)) return nullptr;
  return static_cast<T*>(mymalloc(count * sizeof(T)));
}

}  // namespace drvrender
