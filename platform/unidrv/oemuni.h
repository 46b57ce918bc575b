#pragma once
// The universal printer driver's rendering plug-in contract: the interface the plug-in implements
// (IPrintOemUni, 26 slots in this order), the driver's interface it is given (IPrintOemDriverUni), the
// DevMode parameter block and the GetInfo and DevMode modes.
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/unidrv/ddi.h"
#include "platform/unidrv/devmode.h"

namespace win {

// The rendering plug-in class the driver asks every plug-in's DllGetClassObject for:
// {6D6ABF26-9F38-11D1-882A-00C04FB961EC}.
inline constexpr CLSID CLSID_OEMRENDER{0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
// {D67EBBF0-78BF-11D1-9480-00A0C90640B8}
inline constexpr IID IID_IPrintOemUni{0xD67EBBF0, 0x78BF, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};
// {D67EBBF1-78BF-11D1-9480-00A0C90640B8}
inline constexpr IID IID_IPrintOemDriverUni{0xD67EBBF1, 0x78BF, 0x11D1,
                                            {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};

// GetInfo modes.
enum : DWORD {
  OEMGI_GETSIGNATURE = 1,
  OEMGI_GETINTERFACEVERSION = 2,
  OEMGI_GETVERSION = 3,
  OEMGI_GETPUBLISHERINFO = 4,
};

// DevMode modes.
enum : DWORD {
  OEMDM_SIZE = 1,
  OEMDM_DEFAULT = 2,
  OEMDM_CONVERT = 3,
  OEMDM_MERGE = 4,
};

// The DevMode parameter block. The private parts are the plug-in's own sections of the DEVMODEs' private
// parts; cbBufSize is the room at pOEMDMOut on the way in and the plug-in's section size on the way out.
struct OEMDMPARAM {
  DWORD cbSize;
  void* pdriverobj;
  HANDLE hPrinter;
  HANDLE hModule;
  DEVMODE* pPublicDMIn;
  DEVMODE* pPublicDMOut;
  void* pOEMDMIn;
  void* pOEMDMOut;
  DWORD cbBufSize;
};

// Arguments of slots this system never implements; only their addresses pass through.
struct BITMAPINFOHEADER;
struct IPPARAMS;
struct OEMMEMORYUSAGE;
struct UNIFONTOBJ;
struct FINVOCATION;

// The driver's own services, offered to the plug-in through PublishDriverInterface. The plug-in uses
// only DrvWriteSpoolBuf; the other slots keep their places and answer E_NOTIMPL unless overridden.
class IPrintOemDriverUni : public IUnknown {
 public:
  virtual HRESULT DrvGetDriverSetting(void* pdriverobj, const char* feature, void* pOutput, DWORD cbSize,
                                      DWORD* pcbNeeded, DWORD* pdwOptionsReturned) {
    (void)pdriverobj, (void)feature, (void)pOutput, (void)cbSize, (void)pcbNeeded, (void)pdwOptionsReturned;
    return E_NOTIMPL;
  }
  // Hands bytes of the job stream to the spooler; *pdwResult receives the bytes taken.
  virtual HRESULT DrvWriteSpoolBuf(PDEVOBJ pdevobj, void* pBuffer, DWORD cbSize, DWORD* pdwResult) = 0;
  virtual HRESULT DrvXMoveTo(PDEVOBJ pdevobj, INT x, DWORD dwFlags, INT* piResult) {
    (void)pdevobj, (void)x, (void)dwFlags, (void)piResult;
    return E_NOTIMPL;
  }
  virtual HRESULT DrvYMoveTo(PDEVOBJ pdevobj, INT y, DWORD dwFlags, INT* piResult) {
    (void)pdevobj, (void)y, (void)dwFlags, (void)piResult;
    return E_NOTIMPL;
  }
  virtual HRESULT DrvGetStandardVariable(PDEVOBJ pdevobj, DWORD dwIndex, void* pBuffer, DWORD cbSize,
                                         DWORD* pcbNeeded) {
    (void)pdevobj, (void)dwIndex, (void)pBuffer, (void)cbSize, (void)pcbNeeded;
    return E_NOTIMPL;
  }

 protected:
  ~IPrintOemDriverUni() = default;
};

// The rendering plug-in, slots in the driver's order.
class IPrintOemUni : public IUnknown {
 public:
  virtual HRESULT GetInfo(DWORD dwMode, void* pBuffer, DWORD cbSize, DWORD* pcbNeeded) = 0;
  virtual HRESULT DevMode(DWORD dwMode, OEMDMPARAM* pOemDMParam) = 0;
  virtual HRESULT EnableDriver(DWORD driverVersion, DWORD cbSize, DRVENABLEDATA* pded) = 0;
  virtual HRESULT DisableDriver() = 0;
  // pPrinterName is UTF-8 here. pded is the driver's own enable data; *pDevOem receives the plug-in's
  // device record.
  virtual HRESULT EnablePDEV(PDEVOBJ pdevobj, const char* pPrinterName, ULONG cPatterns, HSURF* phsurfPatterns,
                             ULONG cjGdiInfo, GDIINFO* pGdiInfo, ULONG cjDevInfo, DEVINFO* pDevInfo,
                             DRVENABLEDATA* pded, PDEVOEM* pDevOem) = 0;
  virtual HRESULT DisablePDEV(PDEVOBJ pdevobj) = 0;
  virtual HRESULT ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) = 0;
  virtual HRESULT PublishDriverInterface(IUnknown* pIUnknown) = 0;
  virtual HRESULT GetImplementedMethod(const char* pMethodName) = 0;
  virtual HRESULT DriverDMS(void* pDevObj, void* pBuffer, DWORD cbSize, DWORD* pcbNeeded) = 0;
  virtual HRESULT CommandCallback(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount, DWORD* pdwParams,
                                  INT* piResult) = 0;
  virtual HRESULT ImageProcessing(PDEVOBJ pdevobj, BYTE* pSrcBitmap, BITMAPINFOHEADER* pBitmapInfoHeader,
                                  BYTE* pColorTable, DWORD dwCallbackID, IPPARAMS* pIPParams, BYTE** ppbResult) = 0;
  virtual HRESULT FilterGraphics(PDEVOBJ pdevobj, BYTE* pBuf, DWORD dwLen) = 0;
  virtual HRESULT Compression(PDEVOBJ pdevobj, BYTE* pInBuf, BYTE* pOutBuf, DWORD dwInLen, DWORD dwOutLen,
                              INT* piResult) = 0;
  virtual HRESULT HalftonePattern(PDEVOBJ pdevobj, BYTE* pHTPattern, DWORD dwHTPatternX, DWORD dwHTPatternY,
                                  DWORD dwHTNumPatterns, DWORD dwCallbackID, BYTE* pResource,
                                  DWORD dwResourceSize) = 0;
  virtual HRESULT MemoryUsage(PDEVOBJ pdevobj, OEMMEMORYUSAGE* pMemoryUsage) = 0;
  virtual HRESULT DownloadFontHeader(PDEVOBJ pdevobj, UNIFONTOBJ* pUFObj, DWORD* pdwResult) = 0;
  virtual HRESULT DownloadCharGlyph(PDEVOBJ pdevobj, UNIFONTOBJ* pUFObj, HGLYPH hGlyph, DWORD* pdwWidth,
                                    DWORD* pdwResult) = 0;
  virtual HRESULT TTDownloadMethod(PDEVOBJ pdevobj, UNIFONTOBJ* pUFObj, DWORD* pdwResult) = 0;
  virtual HRESULT OutputCharStr(PDEVOBJ pdevobj, UNIFONTOBJ* pUFObj, DWORD dwType, DWORD dwCount,
                                void* pGlyph) = 0;
  virtual HRESULT SendFontCmd(PDEVOBJ pdevobj, UNIFONTOBJ* pUFObj, FINVOCATION* pFInv) = 0;
  virtual HRESULT TextOutAsBitmap(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                  RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                  MIX mix) = 0;
  virtual HRESULT TTYGetInfo(PDEVOBJ pdevobj, DWORD dwInfoIndex, void* pOutputBuf, DWORD dwSize,
                             DWORD* pcbcNeeded) = 0;

 protected:
  ~IPrintOemUni() = default;
};

// The exports of a plug-in, as the driver finds them by name.
using PFN_DllGetClassObject = HRESULT (*)(REFCLSID rclsid, REFIID riid, void** ppv);
using PFN_DllCanUnloadNow = HRESULT (*)();

}  // namespace win
