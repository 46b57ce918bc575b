#pragma once
// XPDV, the per-device record: made by OEMEnablePDEV, handed to the driver as the plug-in's device
// pointer, reached by every hook through the device object. It holds the driver's own function for
// each hook, the settings record, and the state of the document in progress.
#include <cstddef>

#include "platform/module/module.h"
#include "platform/unidrv/ddi.h"
#include "platform/unidrv/oemuni.h"
#include "render/image/text_page.h"
#include "render/settings/config.h"

namespace drvrender {

// The hooks in the order of the table EnableDriver hands out; slot i of the record keeps the driver's
// function for hook i.
enum HookSlot : int {
  kSlotRealizeBrush, kSlotDitherColor, kSlotCopyBits, kSlotBitBlt, kSlotStretchBlt, kSlotStretchBltROP,
  kSlotPlgBlt, kSlotTransparentBlt, kSlotAlphaBlend, kSlotGradientFill, kSlotTextOut, kSlotStrokePath,
  kSlotFillPath, kSlotStrokeAndFillPath, kSlotPaint, kSlotLineTo, kSlotStartPage, kSlotSendPage,
  kSlotEscape, kSlotStartDoc, kSlotEndDoc, kSlotNextBand, kSlotStartBanding, kSlotQueryFont,
  kSlotQueryFontTree, kSlotQueryFontData, kSlotQueryAdvanceWidths, kSlotFontManagement, kSlotGetGlyphMode,
  kHookCount
};

// The driver's function index of each hook slot.
inline constexpr win::ULONG kHookIndexes[kHookCount] = {
    win::INDEX_DrvRealizeBrush,     win::INDEX_DrvDitherColor,   win::INDEX_DrvCopyBits,
    win::INDEX_DrvBitBlt,           win::INDEX_DrvStretchBlt,    win::INDEX_DrvStretchBltROP,
    win::INDEX_DrvPlgBlt,           win::INDEX_DrvTransparentBlt, win::INDEX_DrvAlphaBlend,
    win::INDEX_DrvGradientFill,     win::INDEX_DrvTextOut,       win::INDEX_DrvStrokePath,
    win::INDEX_DrvFillPath,         win::INDEX_DrvStrokeAndFillPath, win::INDEX_DrvPaint,
    win::INDEX_DrvLineTo,           win::INDEX_DrvStartPage,     win::INDEX_DrvSendPage,
    win::INDEX_DrvEscape,           win::INDEX_DrvStartDoc,      win::INDEX_DrvEndDoc,
    win::INDEX_DrvNextBand,         win::INDEX_DrvStartBanding,  win::INDEX_DrvQueryFont,
    win::INDEX_DrvQueryFontTree,    win::INDEX_DrvQueryFontData, win::INDEX_DrvQueryAdvanceWidths,
    win::INDEX_DrvFontManagement,   win::INDEX_DrvGetGlyphMode,
};

// One stored side or page of the document buffer.
struct DocBufferEntry {
  win::BYTE* ink;
  win::BYTE* emboss;
  win::DWORD embossSize;
  win::DWORD inkSize;
  win::DWORD owned;  // 1: the encodings belong to this entry; 0: the shared empty pages
};

constexpr win::DWORD kDocBufferEntries = 1000;
constexpr int kDocNameChars = 260;

struct DPFont;

struct XPDV {
  win::PFN driverFunctions[kHookCount];  // null where the driver has none
  Config* pConfig;                       // owned
  win::IPrintOemDriverUni* pDriverUni;   // the plug-in object's; not owned
  TextPage* pTextPage;                   // emboss text layer
  TextPage* pTextPageInk;                // ink text layer
  TextPage* pFullEmbossPage;
  TextPage* pFullInkPage;
  win::DWORD bandIncrementX;
  win::DWORD bandIncrementY;
  win::DWORD gdiPaperHeight;
  win::DWORD gdiPaperWidth;
  win::DWORD DocPageCount;
  win::DWORD PageCount;
  win::LONG bandPositionX;
  win::LONG bandPositionY;
  win::DWORD embossWidth;
  win::DWORD embossHeight;
  win::DWORD landscape;
  win::DWORD bLastBand;
  win::DWORD bindingEdge;
  win::DWORD rfx;
  win::DWORD rfy;
  DocBufferEntry* doc_buffer;
  win::DWORD doc_buf_size;
  win::BYTE* pEmptyInkPage;
  win::DWORD emptyInkPageSize;
  win::BYTE* pEmptyEmbossPage;
  win::DWORD emptyEmbossPageSize;
  win::HMODULE hFontDll;  // owned
  char** pFaceNames;      // fontCount counting-allocator strings
  DPFont** pDPFonts;      // fontCount fonts, null until first use
  win::INT fontCount;
  // Pattern libraries, loaded on first use; counting-allocator blocks, freed when the device goes.
  void* pCustomPatterns;
  void* pPatterns3x3;
  void* pPatterns4x4;
  win::DWORD dwJobId;
  win::DWORD iEmbossPage;
  win::DWORD iInkPage;
  char16_t szDocName[kDocNameChars];
  win::DWORD textOnly;
  win::DWORD bClearPageCount;
  // The centrefold page counter: 1 at each start of document, one more per page, carried over by
  // ResetPDEV. Kept here rather than in the settings record so that it never reaches printer data.
  win::DWORD dwCenterfoldPage;
};

// The record behind a device object or a surface (null when there is none).
XPDV* xpdvOf(const win::DEVOBJ* device);
XPDV* xpdvOf(const win::SURFOBJ* surface);
win::DEVOBJ* deviceOf(const win::SURFOBJ* surface);

// The driver's own function for a hook slot, typed; null when the driver has none.
template <typename F>
F driverFunction(const XPDV* xpdv, HookSlot slot) {
  return xpdv ? reinterpret_cast<F>(xpdv->driverFunctions[slot]) : nullptr;
}

}  // namespace drvrender
