#pragma once
// The graphics-engine side of the universal printer driver's contract as the rendering plug-in meets
// it: surfaces, the device object a plug-in's device record hangs from, the graphics information block,
// the driver enable data with its function indexes, and the 29 drawing and document functions a
// plug-in may hook, with their arguments.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/unidrv/devmode.h"

namespace win {

using USHORT = std::uint16_t;
using FLONG = ULONG;
using MIX = ULONG;
using ROP4 = ULONG;
using HGLYPH = ULONG;
using ULONG_PTR = std::uintptr_t;
using HSURF = void*;
using DHSURF = void*;
using HDEV = void*;
using DHPDEV = void*;  // what a plug-in's hooks receive: the device's DEVOBJ
using PDEVOEM = void*;

struct POINTL {
  LONG x;
  LONG y;
};
struct SIZEL {
  LONG cx;
  LONG cy;
};
struct RECTL {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

enum : ULONG { BMF_1BPP = 1, BMF_4BPP = 2, BMF_8BPP = 3, BMF_16BPP = 4, BMF_24BPP = 5, BMF_32BPP = 6 };
enum : USHORT { STYPE_BITMAP = 0, STYPE_DEVICE = 1, STYPE_DEVBITMAP = 3 };

// A drawing surface. For the band surface the driver hands a plug-in, dhpdev is the device's DEVOBJ.
struct SURFOBJ {
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;
  HDEV hdev;
  SIZEL sizlBitmap;
  ULONG cjBits;
  void* pvBits;
  void* pvScan0;  // the first row
  LONG lDelta;    // bytes from one row to the next (negative for bottom-up)
  ULONG iUniq;
  ULONG iBitmapFormat;
  USHORT iType;
  USHORT fjBitmap;
};

// The device as the universal driver describes it to its plug-ins. pPublicDM is the job's DEVMODE with
// its private part after it (dmSize + dmDriverExtra bytes); pOEMDM is this plug-in's section of that
// private part, as the driver located it.
struct DEVOBJ {
  DWORD dwSize;
  PDEVOEM pdevOEM;  // the plug-in's device record, as its EnablePDEV returned it
  HANDLE hEngine;
  HANDLE hPrinter;  // the spooler handle of the device's printer
  HANDLE hOEM;
  DEVMODE* pPublicDM;
  void* pOEMDM;
  void* pDrvProcs;
};
using PDEVOBJ = DEVOBJ*;

// The colour part of the graphics information: the chromaticities are left out, the gammas kept.
struct COLORINFO {
  ULONG RedGamma;
  ULONG GreenGamma;
  ULONG BlueGamma;
};

// The fields of the graphics information block that this system reads or sets.
struct GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;
  ULONG ulVertSize;
  ULONG ulHorzRes;  // printable pixels across
  ULONG ulVertRes;
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulLogPixelsX;
  ULONG ulLogPixelsY;
  POINTL ptlPhysOffset;
  SIZEL szlPhysSize;  // the whole page in pixels
  COLORINFO ciDevice;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
};
constexpr ULONG PPG_DEFAULT = 0;
constexpr ULONG PPG_SRGB = 1;

struct DEVINFO {
  FLONG flGraphicsCaps;
  ULONG cFonts;
  ULONG iDitherFormat;
  USHORT cxDither;
  USHORT cyDither;
  FLONG flGraphicsCaps2;
};

// Engine objects the hooks pass along; their contents belong to the drawing work.
struct BRUSHOBJ;
struct CLIPOBJ;
struct XLATEOBJ;
struct STROBJ;
struct FONTOBJ;
struct PATHOBJ;
struct XFORMOBJ;
struct LINEATTRS;
struct COLORADJUSTMENT;
struct POINTFIX;
struct BLENDOBJ;
struct TRIVERTEX;
struct GLYPHDATA;
struct IFIMETRICS;

// Function indexes of the driver enable data.
enum : ULONG {
  INDEX_DrvEnablePDEV = 0,
  INDEX_DrvCompletePDEV = 1,
  INDEX_DrvDisablePDEV = 2,
  INDEX_DrvEnableSurface = 3,
  INDEX_DrvDisableSurface = 4,
  INDEX_DrvRealizeBrush = 12,
  INDEX_DrvDitherColor = 13,
  INDEX_DrvStrokePath = 14,
  INDEX_DrvFillPath = 15,
  INDEX_DrvStrokeAndFillPath = 16,
  INDEX_DrvPaint = 17,
  INDEX_DrvBitBlt = 18,
  INDEX_DrvCopyBits = 19,
  INDEX_DrvStretchBlt = 20,
  INDEX_DrvTextOut = 23,
  INDEX_DrvEscape = 24,
  INDEX_DrvQueryFont = 26,
  INDEX_DrvQueryFontTree = 27,
  INDEX_DrvQueryFontData = 28,
  INDEX_DrvLineTo = 31,
  INDEX_DrvSendPage = 32,
  INDEX_DrvStartPage = 33,
  INDEX_DrvEndDoc = 34,
  INDEX_DrvStartDoc = 35,
  INDEX_DrvGetGlyphMode = 37,
  INDEX_DrvFontManagement = 47,
  INDEX_DrvQueryAdvanceWidths = 53,
  INDEX_DrvNextBand = 58,
  INDEX_DrvStartBanding = 59,
  INDEX_DrvGradientFill = 68,
  INDEX_DrvStretchBltROP = 69,
  INDEX_DrvPlgBlt = 70,
  INDEX_DrvAlphaBlend = 71,
  INDEX_DrvTransparentBlt = 74,
  INDEX_LAST = 89,
};

// A function of the enable data, stored without its type; it is called only after a cast back to the
// type its index names.
using PFN = void (*)();

struct DRVFN {
  ULONG iFunc;
  PFN pfn;
};

struct DRVENABLEDATA {
  ULONG iDriverVersion;
  ULONG c;  // entries at pdrvfn
  DRVFN* pdrvfn;
};

constexpr ULONG PRINTER_OEMINTF_VERSION = 0x00010000;

// The hookable functions.
using PFN_DrvRealizeBrush = BOOL (*)(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                     XLATEOBJ* pxlo, ULONG iHatch);
using PFN_DrvDitherColor = ULONG (*)(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                                 POINTL* pptlSrc);
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                               ROP4 rop4);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                                   POINTL* pptlMask, ULONG iMode);
using PFN_DrvStretchBltROP = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                      XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                      RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, ROP4 rop4);
using PFN_DrvPlgBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl,
                               ULONG iMode);
using PFN_DrvTransparentBlt = BOOL (*)(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                                       RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
using PFN_DrvAlphaBlend = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                                   RECTL* prclSrc, BLENDOBJ* pBlendObj);
using PFN_DrvGradientFill = BOOL (*)(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex,
                                     ULONG nVertex, void* pMesh, ULONG nMesh, RECTL* prclExtents,
                                     POINTL* pptlDitherOrg, ULONG ulMode);
using PFN_DrvTextOut = BOOL (*)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
using PFN_DrvStrokePath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                   POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
using PFN_DrvFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                 MIX mix, FLONG flOptions);
using PFN_DrvStrokeAndFillPath = BOOL (*)(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                          BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                          POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
using PFN_DrvPaint = BOOL (*)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix);
using PFN_DrvLineTo = BOOL (*)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                               RECTL* prclBounds, MIX mix);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvEscape = ULONG (*)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, void* pvIn, ULONG cjOut, void* pvOut);
// pwszDocName: the document's name as UTF-16, or null.
using PFN_DrvStartDoc = BOOL (*)(SURFOBJ* pso, const char16_t* pwszDocName, DWORD dwJobId);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ* pso, FLONG fl);
using PFN_DrvNextBand = BOOL (*)(SURFOBJ* pso, POINTL* pptl);
using PFN_DrvStartBanding = BOOL (*)(SURFOBJ* pso, POINTL* pptl);
using PFN_DrvQueryFont = IFIMETRICS* (*)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
using PFN_DrvQueryFontTree = void* (*)(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid);
using PFN_DrvQueryFontData = LONG (*)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, void* pv,
                                      ULONG cjSize);
using PFN_DrvQueryAdvanceWidths = BOOL (*)(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, void* pvWidths,
                                           ULONG cGlyphs);
using PFN_DrvFontManagement = ULONG (*)(SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn, void* pvIn, ULONG cjOut,
                                        void* pvOut);
using PFN_DrvGetGlyphMode = ULONG (*)(DHPDEV dhpdev, FONTOBJ* pfo);

constexpr ULONG GDI_ERROR = 0xFFFFFFFF;
constexpr LONG DDI_ERROR = -1;

}  // namespace win

namespace plat::unidrv {

// The function an enable-data table lists for `index`, or null when it lists none (or the table is
// missing). With an index listed twice, the first entry counts.
win::PFN findFunction(const win::DRVENABLEDATA* ded, win::ULONG index);

}  // namespace plat::unidrv
