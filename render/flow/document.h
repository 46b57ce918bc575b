#pragma once
// The document's spine: start of document (refusing jobs that are not the plug-in's own, gathering
// the settings, sizing the page and allocating the document's layers and buffer) and end of
// document (freeing what the document allocated). Pages, bands, page ordering, the job stream and
// preview hang from here once they exist.
#include "platform/unidrv/ddi.h"
#include "render/device/xpdv.h"

namespace drvrender {

// The hooks of start and end of document; each answers what the driver's own function answers, or
// FALSE when the job is refused.
win::BOOL OEMStartDoc(win::SURFOBJ* pso, const char16_t* docName, win::DWORD jobId);
win::BOOL OEMEndDoc(win::SURFOBJ* pso, win::FLONG flags);

// Sets the page geometry of the device from its DEVMODE. False when the resolution is below one
// pixel per emboss cell or the page is larger than 32767 pixels either way.
bool InitPaperSize(win::SURFOBJ* pso);

// The paper size in tenths of a millimetre from the DEVMODE (the printer's default DEVMODE when `dm`
// is null); false when it names none.
bool GetPaperDimensionFromDevMode(win::HANDLE printer, const win::DEVMODE* dm, win::LONG* width, win::LONG* length);

// The one exit of every output byte: the preview file, or the driver's DrvWriteSpoolBuf. Returns the
// result (87 for a missing buffer or 0 bytes); never retries.
win::DWORD WriteSpoolerBuffer(win::DEVOBJ* device, const void* bytes, win::DWORD size, win::DWORD* written);

// Seconds since the current document started (UTC seconds of the day, across midnight).
win::DWORD secondsSinceDocumentStart();

// US Letter, the paper size when the DEVMODE names none.
constexpr win::LONG kLetterWidth = 2159;
constexpr win::LONG kLetterLength = 2794;
constexpr win::DWORD kMaxPagePixels = 32767;

}  // namespace drvrender
