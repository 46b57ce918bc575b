#pragma once
// The table of 29 hooks EnableDriver hands out, and the hooks themselves.
#include "platform/unidrv/ddi.h"

namespace drvrender {

// The table: {function index, hook}, in the plug-in's hook order.
win::DRVFN* hookTable();
constexpr win::ULONG kHookTableEntries = 29;

}  // namespace drvrender
