// The 29 hooks. Every hook finds its device record through the surface's device object (or the device
// object it is given) and calls the driver's own function only through the record's slot of the same
// position, and only when the driver has one.
//
// Start and end of document belong to the document flow. The page and band hooks, the drawing hooks
// and the text hook are still thin: until the page flow, the engine functions and braille text exist,
// page and band hooks hand the call on to the driver as the flow will, drawing hooks note that the
// page holds graphics and let the driver's own function draw, and text goes to the driver unchanged.
#include "render/entry/hooks.h"

#include "render/base/log.h"
#include "render/device/xpdv.h"
#include "render/flow/document.h"

namespace drvrender {

namespace {

using namespace win;

// The device handle is treated as the device object; callers rely only on whether the function
// later fetched from the record is null.
XPDV* recordOf(DHPDEV dhpdev) { return xpdvOf(static_cast<const DEVOBJ*>(dhpdev)); }

// The record of whichever surface belongs to the device.
XPDV* recordOf(SURFOBJ* a, SURFOBJ* b) {
  // The first surface is tried first; the second is used only when the first yields no record, as
  // when only the source surface belongs to the device.
  XPDV* x = xpdvOf(a);
  return x ? x : xpdvOf(b);
}

// Any graphics call clears textOnly, so the page no longer counts as text-only; a null record is
// ignored.
void notTextOnly(XPDV* x) {
  if (x) x->textOnly = 0;
}

// Fetches the driver's function in slot `slot` of the record as type F; every hook tests it for
// null and returns its own default when there is none.
template <typename F>
F driver(XPDV* x, HookSlot slot) {
  return driverFunction<F>(x, slot);
}

// Reports every brush as realised without calling the driver.
BOOL OEMRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
  logGeneral("OEMRealizeBrush()\n");
  return TRUE;
}

// Without a driver DitherColor the result is 0.
ULONG OEMDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul) {
  logGeneral("OEMDitherColor() \n");
  auto fn = driver<PFN_DrvDitherColor>(recordOf(dhpdev), kSlotDitherColor);
  return fn ? fn(dhpdev, iMode, rgb, pul) : 0;
}

// textOnly is cleared before the slot is looked up, so the page counts as holding graphics even
// when the driver has no CopyBits and the copy fails with FALSE.
BOOL OEMCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
  XPDV* x = recordOf(psoDest, psoSrc);
  notTextOnly(x);
  auto fn = driver<PFN_DrvCopyBits>(x, kSlotCopyBits);
  return fn ? fn(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc) : FALSE;
}

BOOL OEMBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  // Traces the arguments at detail level before drawing; each pointer is tested before it is read,
  // and the clip object is logged only when it is missing.
  logDetail("OEMBitBlt() entry.\r\n");
  logDetail("   rop4:  %X\r\n", rop4);
  if (psoTrg) logDetail("   psoTrg:  [%d X %d]\r\n", psoTrg->sizlBitmap.cx, psoTrg->sizlBitmap.cy);
  if (psoSrc)
    logDetail("   psoSrc:  [%d X %d]\r\n", psoSrc->sizlBitmap.cx, psoSrc->sizlBitmap.cy);
  else
    logDetail("   psoSrc:  NULL\r\n");
  if (psoMask)
    logDetail("   psoMask: [%d X %d]\r\n", psoMask->sizlBitmap.cx, psoMask->sizlBitmap.cy);
  else
    logDetail("   psoMask: [NULL]\r\n");
  if (!pco) logDetail("   pco:     NULL \r\n");
  logDetail("   pxlo: " LOG_PTR "\r\n", ptr(pxlo));
  if (prclTrg)
    logDetail("   prclTrg: [%d, %d, %d, %d]\r\n", prclTrg->left, prclTrg->top, prclTrg->right, prclTrg->bottom);
  if (pptlSrc) logDetail("   pptlSrc: (%d, %d)\r\n", pptlSrc->x, pptlSrc->y);
  // Record from the target, else the source, as for the other two-surface blits.
  XPDV* x = recordOf(psoTrg, psoSrc);
  notTextOnly(x);
  auto fn = driver<PFN_DrvBitBlt>(x, kSlotBitBlt);
  return fn ? fn(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4) : FALSE;
}

// Same pattern as the other blits: mark graphics, then the driver's StretchBlt or FALSE.
BOOL OEMStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode) {
  XPDV* x = recordOf(psoDest, psoSrc);
  notTextOnly(x);
  auto fn = driver<PFN_DrvStretchBlt>(x, kSlotStretchBlt);
  return fn ? fn(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode) : FALSE;
}

// Passes the brush and ROP on with the stretch arguments unchanged.
BOOL OEMStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, ROP4 rop4) {
  XPDV* x = recordOf(psoDest, psoSrc);
  notTextOnly(x);
  auto fn = driver<PFN_DrvStretchBltROP>(x, kSlotStretchBltROP);
  return fn ? fn(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode, pbo, rop4)
            : FALSE;
}

// Parallelogram blit follows the same record, mark and forward steps.
BOOL OEMPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
               POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode) {
  XPDV* x = recordOf(psoTrg, psoSrc);
  notTextOnly(x);
  auto fn = driver<PFN_DrvPlgBlt>(x, kSlotPlgBlt);
  return fn ? fn(psoTrg, psoSrc, psoMsk, pco, pxlo, pca, pptlBrushOrg, pptfx, prcl, pptl, iMode) : FALSE;
}

// Colour-keyed blit, forwarded unchanged after the trace line.
BOOL OEMTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst, RECTL* prclSrc,
                       ULONG iTransColor, ULONG ulReserved) {
  logGeneral("OEMTransparentBlt()\n");
  XPDV* x = recordOf(psoDst, psoSrc);
  notTextOnly(x);
  auto fn = driver<PFN_DrvTransparentBlt>(x, kSlotTransparentBlt);
  return fn ? fn(psoDst, psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved) : FALSE;
}

// Alpha blending also marks the page as holding graphics.
BOOL OEMAlphaBlend(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, RECTL* prclSrc,
                   BLENDOBJ* pBlendObj) {
  XPDV* x = recordOf(psoDest, psoSrc);
  notTextOnly(x);
  auto fn = driver<PFN_DrvAlphaBlend>(x, kSlotAlphaBlend);
  return fn ? fn(psoDest, psoSrc, pco, pxlo, prclDest, prclSrc, pBlendObj) : FALSE;
}

// A gradient fill has only a destination surface, so the record comes from psoDest alone.
BOOL OEMGradientFill(SURFOBJ* psoDest, CLIPOBJ* pco, XLATEOBJ* pxlo, TRIVERTEX* pVertex, ULONG nVertex, void* pMesh,
                     ULONG nMesh, RECTL* prclExtents, POINTL* pptlDitherOrg, ULONG ulMode) {
  XPDV* x = xpdvOf(psoDest);
  notTextOnly(x);
  auto fn = driver<PFN_DrvGradientFill>(x, kSlotGradientFill);
  return fn ? fn(psoDest, pco, pxlo, pVertex, nVertex, pMesh, nMesh, prclExtents, pptlDitherOrg, ulMode) : FALSE;
}

// textOnly is left as it is: a page drawn only through this hook stays text-only.
BOOL OEMTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  auto fn = driver<PFN_DrvTextOut>(xpdvOf(pso), kSlotTextOut);
  return fn ? fn(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix) : FALSE;
}

// Forwards to the driver's StrokePath slot; path hooks take the record from the one surface they
// draw on.
BOOL OEMStokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                  LINEATTRS* plineattrs, MIX mix) {
  logGeneral("OEMStokePath()\n");
  XPDV* x = xpdvOf(pso);
  notTextOnly(x);
  auto fn = driver<PFN_DrvStrokePath>(x, kSlotStrokePath);
  return fn ? fn(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix) : FALSE;
}

// Fill options are passed to the driver as given.
BOOL OEMFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
  logGeneral("OEMFillPath() \n");
  XPDV* x = xpdvOf(pso);
  notTextOnly(x);
  auto fn = driver<PFN_DrvFillPath>(x, kSlotFillPath);
  return fn ? fn(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions) : FALSE;
}

// Both brushes and both mixes are passed on in the driver's own order.
BOOL OEMStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
  logGeneral("OEMStrokeAndFillPath()\n");
  XPDV* x = xpdvOf(pso);
  notTextOnly(x);
  auto fn = driver<PFN_DrvStrokeAndFillPath>(x, kSlotStrokeAndFillPath);
  return fn ? fn(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions) : FALSE;
}

// Area paint marks graphics like every drawing hook.
BOOL OEMPaint(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix) {
  logGeneral("OEMPaint()\n");
  XPDV* x = xpdvOf(pso);
  notTextOnly(x);
  auto fn = driver<PFN_DrvPaint>(x, kSlotPaint);
  return fn ? fn(pso, pco, pbo, pptlBrushOrg, mix) : FALSE;
}

// The line's end points and bounds reach the driver unchanged.
BOOL OEMLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* prclBounds,
               MIX mix) {
  logGeneral("OEMLineTo()\n");
  XPDV* x = xpdvOf(pso);
  notTextOnly(x);
  auto fn = driver<PFN_DrvLineTo>(x, kSlotLineTo);
  return fn ? fn(pso, pco, pbo, x1, y1, x2, y2, prclBounds, mix) : FALSE;
}

// With no driver StartPage the page still starts: the default is TRUE.
BOOL OEMStartPageHook(SURFOBJ* pso) {
  auto fn = driver<PFN_DrvStartPage>(xpdvOf(pso), kSlotStartPage);
  return fn ? fn(pso) : TRUE;
}

// Never reaches the driver; every page is reported as sent.
BOOL OEMSendPage(SURFOBJ*) { return TRUE; }

// Escapes go to the driver as given; 0 when it has no Escape.
ULONG OEMEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, void* pvIn, ULONG cjOut, void* pvOut) {
  auto fn = driver<PFN_DrvEscape>(xpdvOf(pso), kSlotEscape);
  return fn ? fn(pso, iEsc, cjIn, pvIn, cjOut, pvOut) : 0;
}

// The driver's NextBand is not called; an origin of (-1, -1) tells the engine no band is left.
BOOL OEMNextBandHook(SURFOBJ*, POINTL* pptl) {
  // No band is taken until the page flow exists: the page ends here.
  if (pptl) *pptl = {-1, -1};
  return TRUE;
}

// The driver's result is kept, but the band origin is then set to (0, 0) whatever the driver
// wrote, so banding always starts at the top left.
BOOL OEMStartBandingHook(SURFOBJ* pso, POINTL* pptl) {
  auto fn = driver<PFN_DrvStartBanding>(xpdvOf(pso), kSlotStartBanding);
  BOOL result = fn ? fn(pso, pptl) : TRUE;
  if (pptl) *pptl = {0, 0};
  return result;
}

// Without a driver QueryFont, no metrics: null.
IFIMETRICS* OEMQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid) {
  logGeneral("OEMQueryFont()\n");
  auto fn = driver<PFN_DrvQueryFont>(recordOf(dhpdev), kSlotQueryFont);
  return fn ? fn(dhpdev, iFile, iFace, pid) : nullptr;
}

// Font tree queries forward, null without a driver function.
void* OEMQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid) {
  logGeneral("OEMQueryFontTree()\n");
  auto fn = driver<PFN_DrvQueryFontTree>(recordOf(dhpdev), kSlotQueryFontTree);
  return fn ? fn(dhpdev, iFile, iFace, iMode, pid) : nullptr;
}

LONG OEMQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, void* pv, ULONG cjSize) {
  logGeneral("OEMQueryFontData()\n");
  auto fn = driver<PFN_DrvQueryFontData>(recordOf(dhpdev), kSlotQueryFontData);
  // The fallback here is DDI_ERROR rather than 0 or FALSE.
  return fn ? fn(dhpdev, pfo, iMode, hg, pgd, pv, cjSize) : DDI_ERROR;
}

// FALSE when the driver has no QueryAdvanceWidths.
BOOL OEMQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, void* pvWidths, ULONG cGlyphs) {
  logGeneral("OEMQueryAdvanceWidths() \n");
  auto fn = driver<PFN_DrvQueryAdvanceWidths>(recordOf(dhpdev), kSlotQueryAdvanceWidths);
  return fn ? fn(dhpdev, pfo, iMode, phg, pvWidths, cGlyphs) : FALSE;
}

// Font management goes through the surface's record; 0 without a driver function.
ULONG OEMFontManagement(SURFOBJ* pso, FONTOBJ* pfo, ULONG iMode, ULONG cjIn, void* pvIn, ULONG cjOut, void* pvOut) {
  logGeneral("OEMFontManagement()\n");
  auto fn = driver<PFN_DrvFontManagement>(xpdvOf(pso), kSlotFontManagement);
  return fn ? fn(pso, pfo, iMode, cjIn, pvIn, cjOut, pvOut) : 0;
}

// 0 when the driver has no GetGlyphMode.
ULONG OEMGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo) {
  auto fn = driver<PFN_DrvGetGlyphMode>(recordOf(dhpdev), kSlotGetGlyphMode);
  return fn ? fn(dhpdev, pfo) : 0;
}

// Casts a hook to the table's generic PFN; the engine calls it through the signature its index
// names, so every entry must pair an index with the hook of that signature.
template <typename F>
PFN pfn(F f) {
  return reinterpret_cast<PFN>(f);
}

}  // namespace

// Returns the same static table on every call; StartDoc and EndDoc are the document flow's
// functions, the rest are the hooks above.
DRVFN* hookTable() {
  static DRVFN table[kHookTableEntries] = {
      {INDEX_DrvRealizeBrush, pfn(&OEMRealizeBrush)},
      {INDEX_DrvDitherColor, pfn(&OEMDitherColor)},
      {INDEX_DrvCopyBits, pfn(&OEMCopyBits)},
      {INDEX_DrvBitBlt, pfn(&OEMBitBlt)},
      {INDEX_DrvStretchBlt, pfn(&OEMStretchBlt)},
      {INDEX_DrvStretchBltROP, pfn(&OEMStretchBltROP)},
      {INDEX_DrvPlgBlt, pfn(&OEMPlgBlt)},
      {INDEX_DrvTransparentBlt, pfn(&OEMTransparentBlt)},
      {INDEX_DrvAlphaBlend, pfn(&OEMAlphaBlend)},
      {INDEX_DrvGradientFill, pfn(&OEMGradientFill)},
      {INDEX_DrvTextOut, pfn(&OEMTextOut)},
      {INDEX_DrvStrokePath, pfn(&OEMStokePath)},
      {INDEX_DrvFillPath, pfn(&OEMFillPath)},
      {INDEX_DrvStrokeAndFillPath, pfn(&OEMStrokeAndFillPath)},
      {INDEX_DrvPaint, pfn(&OEMPaint)},
      {INDEX_DrvLineTo, pfn(&OEMLineTo)},
      {INDEX_DrvStartPage, pfn(&OEMStartPageHook)},
      {INDEX_DrvSendPage, pfn(&OEMSendPage)},
      {INDEX_DrvEscape, pfn(&OEMEscape)},
      {INDEX_DrvStartDoc, pfn(&OEMStartDoc)},
      {INDEX_DrvEndDoc, pfn(&OEMEndDoc)},
      {INDEX_DrvNextBand, pfn(&OEMNextBandHook)},
      {INDEX_DrvStartBanding, pfn(&OEMStartBandingHook)},
      {INDEX_DrvQueryFont, pfn(&OEMQueryFont)},
      {INDEX_DrvQueryFontTree, pfn(&OEMQueryFontTree)},
      {INDEX_DrvQueryFontData, pfn(&OEMQueryFontData)},
      {INDEX_DrvQueryAdvanceWidths, pfn(&OEMQueryAdvanceWidths)},
      {INDEX_DrvFontManagement, pfn(&OEMFontManagement)},
      {INDEX_DrvGetGlyphMode, pfn(&OEMGetGlyphMode)},
  };
  // Breaks the build if the table's length and kHookCount ever differ.
  static_assert(kHookTableEntries == kHookCount);
  return table;
}

}  // namespace drvrender
