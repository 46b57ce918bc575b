/*
 * DllGetClassObject reaches getClassObject, which builds a class factory only for CLSID_OEMRENDER,
 * and that factory's CreateInstance builds OemUniPlugin objects. Each plug-in object is counted in
 * the shared server counts from construction to destruction, and those counts together with
 * LockServer locks decide canUnloadNow. The driver hands its interface over through
 * PublishDriverInterface; EnablePDEV copies whatever interface is held at that moment into the new
 * device record, and DisableDriver or the object's destruction releases it. GetInfo and DevMode
 * forward to the free functions, EnableDriver hands out the hook table, and many font and raster
 * slots answer E_NOTIMPL.
 */
#include "render/entry/plugin.h"

#include <cstring>
#include <new>

#include "render/base/log.h"
#include "render/device/device.h"
#include "render/entry/hooks.h"

namespace drvrender {

namespace {

// The names the driver may ask about whose slots it should call; several of them answer E_NOTIMPL,
// and the driver then goes its own way.
constexpr const char* kImplementedMethods[] = {
    "CommandCallback", "Compression",     "DevMode",       "DisableDriver",      "DisablePDEV",
    "DownloadFontHeader", "DriverDMS",    "EnableDriver",  "EnablePDEV",         "FilterGraphics",
    "GetInfo",         "HalftonePattern", "MemoryUsage",   "OutputCharStr",      "ResetPDEV",
    "SendFontCmd",     "TextOutAsBitmap", "TTDownloadMethod", "TTYGetInfo",
};

}  // namespace

// A function-local static, built on first use, so it exists before any object or lock touches it.
plat::com::ServerCounts& serverCounts() {
  static plat::com::ServerCounts counts;
  return counts;
}

// *ppv is cleared before the class check, so every failure leaves it null. The factory starts with
// one reference; a successful query adds the caller's, and the Release drops the starting one, so
// a failed query deletes the factory at once.
win::HRESULT getClassObject(const win::CLSID& rclsid, const win::IID& riid, void** ppv) {
  if (!ppv) return win::E_POINTER;
  *ppv = nullptr;
  if (!(rclsid == win::CLSID_OEMRENDER)) return win::CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) OemUniClassFactory;
  if (!factory) return win::E_OUTOFMEMORY;
  win::HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

win::HRESULT canUnloadNow() { return serverCounts().canUnloadNow(); }

// --- class factory ----------------------------------------------------------------------------

win::HRESULT OemUniClassFactory::QueryInterface(win::REFIID riid, void** ppv) {
  // Both accepted interfaces hand back the same pointer with one reference added.
  if (!ppv) return win::E_POINTER;
  if (riid == win::IID_IUnknown || riid == win::IID_IClassFactory) {
    *ppv = static_cast<win::IClassFactory*>(this);
    AddRef();
    return win::S_OK;
  }
  *ppv = nullptr;
  return win::E_NOINTERFACE;
}

win::ULONG OemUniClassFactory::AddRef() { return refs_.addRef(); }

// Deletes the object when the count reaches zero; the local count is returned because the member
// is gone by then.
win::ULONG OemUniClassFactory::Release() {
  win::ULONG left = refs_.release();
  if (left == 0) delete this;
  return left;
}

win::HRESULT OemUniClassFactory::CreateInstance(win::IUnknown* outer, win::REFIID riid, void** ppv) {
  if (!ppv) return win::E_POINTER;
  *ppv = nullptr;
  // Aggregation is refused.
  if (outer) return win::CLASS_E_NOAGGREGATION;
  auto* plugin = new (std::nothrow) OemUniPlugin;
  if (!plugin) return win::E_OUTOFMEMORY;
  win::HRESULT hr = plugin->QueryInterface(riid, ppv);
  plugin->Release();  // the query's reference is the caller's; without one the object goes at once
  return hr;
}

// Locks feed the same counts that canUnloadNow weighs alongside live objects.
win::HRESULT OemUniClassFactory::LockServer(win::BOOL lock) {
  if (lock)
    serverCounts().lock();
  else
    serverCounts().unlock();
  return win::S_OK;
}

// --- plug-in object ---------------------------------------------------------------------------

OemUniPlugin::OemUniPlugin() { serverCounts().objectCreated(); }

// Any held driver interface is released before the object is counted out.
OemUniPlugin::~OemUniPlugin() {
  releaseDriver();
  serverCounts().objectDestroyed();
}

// Releasing a null interface is skipped, so this can run any number of times.
void OemUniPlugin::releaseDriver() {
  // Cleared at once, so that DisableDriver and the last Release never both release it.
  if (win::IPrintOemDriverUni* driver = driver_) {
    driver_ = nullptr;
    driver->Release();
  }
}

// Only IUnknown and IPrintOemUni; any other interface leaves *ppv null.
win::HRESULT OemUniPlugin::QueryInterface(win::REFIID riid, void** ppv) {
  if (!ppv) return win::E_POINTER;
  if (riid == win::IID_IUnknown || riid == win::IID_IPrintOemUni) {
    *ppv = static_cast<win::IPrintOemUni*>(this);
    AddRef();
    return win::S_OK;
  }
  *ppv = nullptr;
  return win::E_NOINTERFACE;
}

win::ULONG OemUniPlugin::AddRef() { return refs_.addRef(); }

win::ULONG OemUniPlugin::Release() {
  win::ULONG left = refs_.release();
  if (left == 0) delete this;
  return left;
}

// GetInfo and DevMode keep no object state, so they forward to the free functions.
win::HRESULT OemUniPlugin::GetInfo(win::DWORD dwMode, void* pBuffer, win::DWORD cbSize, win::DWORD* pcbNeeded) {
  return hrOEMGetInfo(dwMode, pBuffer, cbSize, pcbNeeded);
}

win::HRESULT OemUniPlugin::DevMode(win::DWORD dwMode, win::OEMDMPARAM* pOemDMParam) {
  return hrOEMDevMode(dwMode, pOemDMParam);
}

// The version argument is not examined. The table is static, so the pointer handed out stays valid
// for the life of the process.
win::HRESULT OemUniPlugin::EnableDriver(win::DWORD, win::DWORD cbSize, win::DRVENABLEDATA* pded) {
  // The driver's block must hold what is written into it.
  if (!pded || cbSize < sizeof(win::DRVENABLEDATA)) return win::E_FAIL;
  pded->iDriverVersion = win::PRINTER_OEMINTF_VERSION;
  pded->c = kHookTableEntries;
  pded->pdrvfn = hookTable();
  return win::S_OK;
}

win::HRESULT OemUniPlugin::DisableDriver() {
  releaseDriver();
  return win::S_OK;
}

win::HRESULT OemUniPlugin::EnablePDEV(win::PDEVOBJ pdevobj, const char* pPrinterName, win::ULONG cPatterns,
                                      win::HSURF* phsurfPatterns, win::ULONG cjGdiInfo, win::GDIINFO* pGdiInfo,
                                      win::ULONG cjDevInfo, win::DEVINFO* pDevInfo, win::DRVENABLEDATA* pded,
                                      win::PDEVOEM* pDevOem) {
  // From here, *pDevOem stays null on every failure path.
  if (!pDevOem) return win::E_FAIL;
  *pDevOem = nullptr;
  XPDV* xpdv = OEMEnablePDEV(pdevobj, pPrinterName, cPatterns, phsurfPatterns, cjGdiInfo, pGdiInfo, cjDevInfo,
                             pDevInfo, pded);
  if (!xpdv) return win::E_FAIL;
  // The record gets the pointer without a reference of its own, so it stays usable only while this
  // object still holds the interface.
  xpdv->pDriverUni = driver_;
  *pDevOem = xpdv;
  return win::S_OK;
}

win::HRESULT OemUniPlugin::DisablePDEV(win::PDEVOBJ pdevobj) {
  OEMDisablePDEV(pdevobj);
  return win::S_OK;
}

win::HRESULT OemUniPlugin::ResetPDEV(win::PDEVOBJ pdevobjOld, win::PDEVOBJ pdevobjNew) {
  return OEMResetPDEV(pdevobjOld, pdevobjNew) ? win::S_OK : win::E_FAIL;
}

// A second publish keeps the first interface and succeeds. On failure nothing is held; on success
// the reference from QueryInterface is the one releaseDriver later drops.
win::HRESULT OemUniPlugin::PublishDriverInterface(win::IUnknown* pIUnknown) {
  if (driver_) return win::S_OK;
  void* driver = nullptr;
  if (!pIUnknown || win::FAILED(pIUnknown->QueryInterface(win::IID_IPrintOemDriverUni, &driver)) || !driver) {
    driver_ = nullptr;
    return win::E_FAIL;
  }
  driver_ = static_cast<win::IPrintOemDriverUni*>(driver);
  return win::S_OK;
}

// S_OK for a name in the list, S_FALSE for any other or null; matching is exact and
// case-sensitive.
win::HRESULT OemUniPlugin::GetImplementedMethod(const char* pMethodName) {
  if (!pMethodName) return win::S_FALSE;
  for (const char* name : kImplementedMethods)
    if (std::strcmp(name, pMethodName) == 0) return win::S_OK;
  return win::S_FALSE;
}

win::HRESULT OemUniPlugin::DriverDMS(void*, void*, win::DWORD, win::DWORD*) { return win::E_NOTIMPL; }

// Every command callback succeeds with a result of 0.
win::HRESULT OemUniPlugin::CommandCallback(win::PDEVOBJ, win::DWORD, win::DWORD, win::DWORD*, win::INT* piResult) {
  if (piResult) *piResult = 0;
  return win::S_OK;
}

// Claims success without reading the bitmap or writing ppbResult.
win::HRESULT OemUniPlugin::ImageProcessing(win::PDEVOBJ, win::BYTE*, win::BITMAPINFOHEADER*, win::BYTE*, win::DWORD,
                                           win::IPPARAMS*, win::BYTE**) {
  return win::S_OK;
}

// Graphics data is accepted and nothing is sent.
win::HRESULT OemUniPlugin::FilterGraphics(win::PDEVOBJ, win::BYTE*, win::DWORD) { return win::S_OK; }

win::HRESULT OemUniPlugin::Compression(win::PDEVOBJ, win::BYTE*, win::BYTE*, win::DWORD, win::DWORD, win::INT*) {
  return win::E_NOTIMPL;
}

win::HRESULT OemUniPlugin::HalftonePattern(win::PDEVOBJ, win::BYTE*, win::DWORD, win::DWORD, win::DWORD, win::DWORD,
                                           win::BYTE*, win::DWORD) {
  return win::E_NOTIMPL;
}

win::HRESULT OemUniPlugin::MemoryUsage(win::PDEVOBJ, win::OEMMEMORYUSAGE*) { return win::E_NOTIMPL; }

win::HRESULT OemUniPlugin::DownloadFontHeader(win::PDEVOBJ, win::UNIFONTOBJ*, win::DWORD*) { return win::E_NOTIMPL; }

win::HRESULT OemUniPlugin::DownloadCharGlyph(win::PDEVOBJ, win::UNIFONTOBJ*, win::HGLYPH, win::DWORD*, win::DWORD*) {
  return win::E_NOTIMPL;
}

win::HRESULT OemUniPlugin::TTDownloadMethod(win::PDEVOBJ, win::UNIFONTOBJ*, win::DWORD*) { return win::E_NOTIMPL; }

win::HRESULT OemUniPlugin::OutputCharStr(win::PDEVOBJ, win::UNIFONTOBJ*, win::DWORD, win::DWORD, void*) {
  return win::E_NOTIMPL;
}

win::HRESULT OemUniPlugin::SendFontCmd(win::PDEVOBJ, win::UNIFONTOBJ*, win::FINVOCATION*) { return win::E_NOTIMPL; }

win::HRESULT OemUniPlugin::TextOutAsBitmap(win::SURFOBJ*, win::STROBJ*, win::FONTOBJ*, win::CLIPOBJ*, win::RECTL*,
                                           win::RECTL*, win::BRUSHOBJ*, win::BRUSHOBJ*, win::POINTL*, win::MIX) {
  return win::E_NOTIMPL;
}

// Succeeds without writing the output buffer or pcbcNeeded.
win::HRESULT OemUniPlugin::TTYGetInfo(win::PDEVOBJ, win::DWORD, void*, win::DWORD, win::DWORD*) { return win::S_OK; }

}  // namespace drvrender
