/*
 * getClassObject hands out an OemUniClassFactory, whose CreateInstance yields OemUniPlugin
 * objects; both are reference counted from one and delete themselves on the last Release. Each
 * plug-in object is tracked in serverCounts() while it lives, and LockServer adds locks to the
 * same counts, which canUnloadNow reads. The plug-in object owns one reference to the driver
 * interface published to it and shares the raw pointer with device records made in EnablePDEV.
 */
#pragma once
// The COM side of the plug-in: the class factory, the plug-in object with its 26 slots, and the
// process-wide object and lock counts the exports answer from.
#include "platform/com/unknown.h"
#include "platform/unidrv/oemuni.h"

namespace drvrender {

// Live plug-in objects and LockServer locks.
plat::com::ServerCounts& serverCounts();

// What DllGetClassObject and DllCanUnloadNow do.
win::HRESULT getClassObject(const win::CLSID& rclsid, const win::IID& riid, void** ppv);
// S_OK only when serverCounts() shows no live object and no lock.
win::HRESULT canUnloadNow();

// Deletes itself in Release when the count reaches zero, so it must be made with new.
class OemUniClassFactory final : public win::IClassFactory {
 public:
  win::HRESULT QueryInterface(win::REFIID riid, void** ppv) override;
  win::ULONG AddRef() override;
  win::ULONG Release() override;
  win::HRESULT CreateInstance(win::IUnknown* outer, win::REFIID riid, void** ppv) override;
  win::HRESULT LockServer(win::BOOL lock) override;

 private:
  // Starts at one: the reference getClassObject drops after its QueryInterface.
  plat::com::RefCount refs_{1};
};

// Only made with new, since the destructor is private and Release deletes the object at zero.
class OemUniPlugin final : public win::IPrintOemUni {
 public:
  OemUniPlugin();
  win::HRESULT QueryInterface(win::REFIID riid, void** ppv) override;
  win::ULONG AddRef() override;
  win::ULONG Release() override;
  win::HRESULT GetInfo(win::DWORD dwMode, void* pBuffer, win::DWORD cbSize, win::DWORD* pcbNeeded) override;
  win::HRESULT DevMode(win::DWORD dwMode, win::OEMDMPARAM* pOemDMParam) override;
  // Fails unless cbSize covers a whole DRVENABLEDATA.
  win::HRESULT EnableDriver(win::DWORD driverVersion, win::DWORD cbSize, win::DRVENABLEDATA* pded) override;
  win::HRESULT DisableDriver() override;
  win::HRESULT EnablePDEV(win::PDEVOBJ pdevobj, const char* pPrinterName, win::ULONG cPatterns,
                          win::HSURF* phsurfPatterns, win::ULONG cjGdiInfo, win::GDIINFO* pGdiInfo,
                          win::ULONG cjDevInfo, win::DEVINFO* pDevInfo, win::DRVENABLEDATA* pded,
                          win::PDEVOEM* pDevOem) override;
  win::HRESULT DisablePDEV(win::PDEVOBJ pdevobj) override;
  win::HRESULT ResetPDEV(win::PDEVOBJ pdevobjOld, win::PDEVOBJ pdevobjNew) override;
  // Takes the driver's interface once; later calls keep the first one.
  win::HRESULT PublishDriverInterface(win::IUnknown* pIUnknown) override;
  // Answers from a fixed list of method names.
  win::HRESULT GetImplementedMethod(const char* pMethodName) override;
  win::HRESULT DriverDMS(void* pDevObj, void* pBuffer, win::DWORD cbSize, win::DWORD* pcbNeeded) override;
  win::HRESULT CommandCallback(win::PDEVOBJ pdevobj, win::DWORD dwCallbackID, win::DWORD dwCount,
                               win::DWORD* pdwParams, win::INT* piResult) override;
  win::HRESULT ImageProcessing(win::PDEVOBJ pdevobj, win::BYTE* pSrcBitmap, win::BITMAPINFOHEADER* pBitmapInfoHeader,
                               win::BYTE* pColorTable, win::DWORD dwCallbackID, win::IPPARAMS* pIPParams,
                               win::BYTE** ppbResult) override;
  win::HRESULT FilterGraphics(win::PDEVOBJ pdevobj, win::BYTE* pBuf, win::DWORD dwLen) override;
  win::HRESULT Compression(win::PDEVOBJ pdevobj, win::BYTE* pInBuf, win::BYTE* pOutBuf, win::DWORD dwInLen,
                           win::DWORD dwOutLen, win::INT* piResult) override;
  win::HRESULT HalftonePattern(win::PDEVOBJ pdevobj, win::BYTE* pHTPattern, win::DWORD dwHTPatternX,
                               win::DWORD dwHTPatternY, win::DWORD dwHTNumPatterns, win::DWORD dwCallbackID,
                               win::BYTE* pResource, win::DWORD dwResourceSize) override;
  win::HRESULT MemoryUsage(win::PDEVOBJ pdevobj, win::OEMMEMORYUSAGE* pMemoryUsage) override;
  win::HRESULT DownloadFontHeader(win::PDEVOBJ pdevobj, win::UNIFONTOBJ* pUFObj, win::DWORD* pdwResult) override;
  win::HRESULT DownloadCharGlyph(win::PDEVOBJ pdevobj, win::UNIFONTOBJ* pUFObj, win::HGLYPH hGlyph,
                                 win::DWORD* pdwWidth, win::DWORD* pdwResult) override;
  win::HRESULT TTDownloadMethod(win::PDEVOBJ pdevobj, win::UNIFONTOBJ* pUFObj, win::DWORD* pdwResult) override;
  win::HRESULT OutputCharStr(win::PDEVOBJ pdevobj, win::UNIFONTOBJ* pUFObj, win::DWORD dwType, win::DWORD dwCount,
                             void* pGlyph) override;
  win::HRESULT SendFontCmd(win::PDEVOBJ pdevobj, win::UNIFONTOBJ* pUFObj, win::FINVOCATION* pFInv) override;
  win::HRESULT TextOutAsBitmap(win::SURFOBJ* pso, win::STROBJ* pstro, win::FONTOBJ* pfo, win::CLIPOBJ* pco,
                               win::RECTL* prclExtra, win::RECTL* prclOpaque, win::BRUSHOBJ* pboFore,
                               win::BRUSHOBJ* pboOpaque, win::POINTL* pptlOrg, win::MIX mix) override;
  win::HRESULT TTYGetInfo(win::PDEVOBJ pdevobj, win::DWORD dwInfoIndex, void* pOutputBuf, win::DWORD dwSize,
                          win::DWORD* pcbcNeeded) override;

  // The driver interface held (for tests); null before PublishDriverInterface and after DisableDriver.
  win::IPrintOemDriverUni* driverInterface() const { return driver_; }

 private:
  // Private so that only Release can end the object, and with it the driver reference and the
  // object count.
  ~OemUniPlugin();
  void releaseDriver();

  // Starts at one; CreateInstance drops that reference after its query.
  plat::com::RefCount refs_{1};
  // Holds one reference from PublishDriverInterface until releaseDriver drops it; device records
  // borrow the same pointer.
  win::IPrintOemDriverUni* driver_ = nullptr;
};

// GetInfo and DevMode, apart from the object.
win::HRESULT hrOEMGetInfo(win::DWORD mode, void* buffer, win::DWORD size, win::DWORD* needed);
win::HRESULT hrOEMDevMode(win::DWORD mode, win::OEMDMPARAM* param);

}  // namespace drvrender
