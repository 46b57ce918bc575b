#pragma once
// The device lifecycle: enabling a device context makes its XPDV and settings record, disabling it
// frees them, and a reset hands the document in progress from the old record to the new one.
#include "platform/unidrv/ddi.h"
#include "render/device/xpdv.h"

namespace drvrender {

// Null when the records cannot be made (the driver then fails the device). `pded` is the driver's
// own enable data; a hook whose index it does not list keeps a null slot.
XPDV* OEMEnablePDEV(win::DEVOBJ* device, const char* printerName, win::ULONG cPatterns, win::HSURF* phsurfPatterns,
                    win::ULONG cjGdiInfo, win::GDIINFO* pGdiInfo, win::ULONG cjDevInfo, win::DEVINFO* pDevInfo,
                    const win::DRVENABLEDATA* pded);
// Frees everything the device still holds and clears the device object's pointer to it.
void OEMDisablePDEV(win::DEVOBJ* device);
// Copies the old settings over the new ones and moves the document in progress to the new record;
// FALSE when either device has no record.
win::BOOL OEMResetPDEV(win::DEVOBJ* oldDevice, win::DEVOBJ* newDevice);

// Frees what one document allocated: the stored pages, the document buffer, the empty pages, the
// one-shot rectangles, both text layers and both full pages.
void freeMemory(Config* config, XPDV* xpdv);

}  // namespace drvrender
