// A library with one export, for the loader's tests.
#include "platform/core/types.h"

extern "C" LUMORA_EXPORT int LumoraSampleAdd(int a, int b) { return a + b; }

// Present in the library but not exported: the loader must not find it.
extern "C" int LumoraSampleHidden() { return 7; }
