/*
 * Loads a driver plug-in library and makes the calls its host driver would, so tests can exercise
 * it from outside. load resolves the two exports. start gets the class factory, creates the
 * plug-in, publishes HostDriverInterface to it and takes its hook table from EnableDriver. enable
 * builds a device and surface around a DEVMODE's bytes and calls EnablePDEV, and startDoc and
 * endDoc call the plug-in's hooks. The host's own document functions count their calls in one
 * file-scope DriverCalls that driverCalls() hands out. The calls go in the order load, start,
 * enable, document calls, disable, stop; the destructor stops and then frees the library only if
 * the plug-in agrees.
 */
#include "render/tests/driver_host.h"

#include <cstring>

#include "platform/core/error.h"
#include "platform/unidrv/devmode.h"
#include "render/entry/drvrender_export.h"

namespace drvrender::testing {

namespace {

// One record for all hosts in the process; nothing here resets it between tests.
DriverCalls gLog;

win::BOOL hostStartDoc(win::SURFOBJ*, const char16_t* name, win::DWORD jobId) {
  ++gLog.startDoc;
  // Kept apart from the name because a null name and an empty name both leave lastDocName empty.
  gLog.lastNameNull = name == nullptr;
  gLog.lastDocName = name ? name : u"";
  gLog.lastJobId = jobId;
  return win::TRUE;
}

win::BOOL hostEndDoc(win::SURFOBJ*, win::FLONG) {
  ++gLog.endDoc;
  return win::TRUE;
}

win::BOOL hostStartPage(win::SURFOBJ*) { return win::TRUE; }

}  // namespace

DriverCalls& driverCalls() { return gLog; }

// Answers only IUnknown and IPrintOemDriverUni, with an AddRef on success and a null out-pointer
// otherwise.
win::HRESULT HostDriverInterface::QueryInterface(win::REFIID riid, void** ppv) {
  if (riid == win::IID_IUnknown || riid == win::IID_IPrintOemDriverUni) {
    *ppv = static_cast<win::IPrintOemDriverUni*>(this);
    AddRef();
    return win::S_OK;
  }
  *ppv = nullptr;
  return win::E_NOINTERFACE;
}

win::HRESULT HostDriverInterface::DrvWriteSpoolBuf(win::PDEVOBJ, void* buffer, win::DWORD size, win::DWORD* written) {
  // Everything the plug-in writes is kept in order in spooled, and the full size is reported as
  // written.
  spooled.append(static_cast<const char*>(buffer), size);
  if (written) *written = size;
  return win::S_OK;
}

// Freed as the driver frees it: only when the plug-in says it can go.
DriverHost::~DriverHost() {
  // The plug-in is released before its library can be unloaded, so no call runs into unmapped
  // code.
  stop();
  if (module_ && canUnload_ && canUnload_() == win::S_OK) win::FreeLibrary(module_);
}

bool DriverHost::load(const std::string& path) {
  module_ = win::LoadLibrary(path);
  if (!module_) {
    error = path + ": " + plat::errorText(win::GetLastError());
    return false;
  }
  getClassObject_ = reinterpret_cast<win::PFN_DllGetClassObject>(win::GetProcAddress(module_, kDllGetClassObjectName));
  canUnload_ = reinterpret_cast<win::PFN_DllCanUnloadNow>(win::GetProcAddress(module_, kDllCanUnloadNowName));
  // Both exports are required; without either, load fails and records why in error.
  if (!getClassObject_ || !canUnload_) {
    error = "exports missing";
    return false;
  }
  return true;
}

bool DriverHost::start() {
  void* p = nullptr;
  // Each step stops at the first failure. Pointers already obtained stay in members, so stop still
  // releases them.
  if (getClassObject_(win::CLSID_OEMRENDER, win::IID_IClassFactory, &p) != win::S_OK) return false;
  factory_ = static_cast<win::IClassFactory*>(p);
  if (factory_->CreateInstance(nullptr, win::IID_IPrintOemUni, &p) != win::S_OK) return false;
  plugin_ = static_cast<win::IPrintOemUni*>(p);
  if (plugin_->PublishDriverInterface(&driver) != win::S_OK) return false;
  // The plug-in fills hooks_, which hook() searches later.
  return plugin_->EnableDriver(win::PRINTER_OEMINTF_VERSION, sizeof hooks_, &hooks_) == win::S_OK;
}

bool DriverHost::enable(HostDevice& d, win::HANDLE printer, const std::string& printerName,
                        std::vector<win::BYTE> devmode, bool withDocumentFunctions) {
  // The DEVMODE bytes move into the device, so pPublicDM and pOEMDM point into memory that lives
  // as long as d does.
  d.devmode = std::move(devmode);
  d.device = win::DEVOBJ{};
  d.device.dwSize = sizeof d.device;
  d.device.hPrinter = printer;
  d.device.pPublicDM = reinterpret_cast<win::DEVMODE*>(d.devmode.data());
  // As the driver does: the plug-in's section only when the DEVMODE's sizes agree with its bytes.
  d.device.pOEMDM = const_cast<win::OEM_DMEXTRAHEADER*>(plat::unidrv::privatePart(d.devmode.data(), d.devmode.size()));
  // One table for the host, rebuilt on each enable; driverData_ points into it, so it describes
  // the most recently enabled device.
  driverFunctions_.clear();
  driverFunctions_.push_back({win::INDEX_DrvStartPage, reinterpret_cast<win::PFN>(&hostStartPage)});
  // Without document functions, the host offers the plug-in only DrvStartPage.
  if (withDocumentFunctions) {
    driverFunctions_.push_back({win::INDEX_DrvStartDoc, reinterpret_cast<win::PFN>(&hostStartDoc)});
    driverFunctions_.push_back({win::INDEX_DrvEndDoc, reinterpret_cast<win::PFN>(&hostEndDoc)});
  }
  driverData_ = {win::PRINTER_OEMINTF_VERSION, static_cast<win::ULONG>(driverFunctions_.size()),
                 driverFunctions_.data()};
  win::GDIINFO gdi{};
  win::DEVINFO devinfo{};
  // The plug-in's own PDEV comes back in d.device.pdevOEM.
  win::HRESULT hr = plugin_->EnablePDEV(&d.device, printerName.c_str(), 0, nullptr, sizeof gdi, &gdi, sizeof devinfo,
                                        &devinfo, &driverData_, &d.device.pdevOEM);
  // Set even when EnablePDEV fails. dhpdev points back at the device, so a hook given the surface
  // can reach the DEVOBJ.
  d.surface = win::SURFOBJ{};
  d.surface.dhpdev = &d.device;
  d.surface.sizlBitmap = {850, 100};
  d.surface.iBitmapFormat = win::BMF_24BPP;
  d.enabled = hr == win::S_OK;
  return d.enabled;
}

// Linear search of the plug-in's table; null when the plug-in does not hook that index.
win::PFN DriverHost::hook(win::ULONG index) const {
  for (win::ULONG i = 0; i < hooks_.c; ++i)
    if (hooks_.pdrvfn[i].iFunc == index) return hooks_.pdrvfn[i].pfn;
  return nullptr;
}

win::BOOL DriverHost::startDoc(HostDevice& d, const char16_t* name, win::DWORD jobId) {
  auto fn = reinterpret_cast<win::PFN_DrvStartDoc>(hook(win::INDEX_DrvStartDoc));
  // FALSE when the plug-in has no DrvStartDoc hook, so tests can see the call did not happen.
  return fn ? fn(&d.surface, name, jobId) : win::FALSE;
}

win::BOOL DriverHost::endDoc(HostDevice& d) {
  auto fn = reinterpret_cast<win::PFN_DrvEndDoc>(hook(win::INDEX_DrvEndDoc));
  return fn ? fn(&d.surface, 0) : win::FALSE;
}

win::HRESULT DriverHost::reset(HostDevice& from, HostDevice& to) {
  return plugin_->ResetPDEV(&from.device, &to.device);
}

void DriverHost::disable(HostDevice& d) {
  // Skips a device that never enabled or was already disabled, so DisablePDEV runs once at most.
  if (!d.enabled) return;
  plugin_->DisablePDEV(&d.device);
  d.enabled = false;
}

// Can be called more than once: each pointer is cleared after its release.
void DriverHost::stop() {
  if (plugin_) {
    plugin_->DisableDriver();
    plugin_->Release();
    plugin_ = nullptr;
  }
  if (factory_) {
    factory_->Release();
    factory_ = nullptr;
  }
}

// A public DEVMODE followed by 12 extra bytes that hold the plug-in's section header. sectionSize
// lets a test make the header's size disagree with those 12 bytes.
std::vector<win::BYTE> devmodeBytes(win::DWORD signature, win::DWORD version, win::DWORD sectionSize) {
  win::DEVMODE dm{};
  dm.dmSpecVersion = win::DM_SPECVERSION;
  dm.dmSize = sizeof dm;
  // Matches the 12 bytes appended below, the size of the three-field OEM_DMEXTRAHEADER.
  dm.dmDriverExtra = 12;
  dm.dmFields = win::DM_ORIENTATION | win::DM_PRINTQUALITY | win::DM_YRESOLUTION | win::DM_COPIES;
  dm.dmOrientation = win::DMORIENT_PORTRAIT;
  dm.dmPrintQuality = 100;
  dm.dmYResolution = 100;
  dm.dmCopies = 1;
  std::vector<win::BYTE> bytes(sizeof dm + 12);
  std::memcpy(bytes.data(), &dm, sizeof dm);
  win::OEM_DMEXTRAHEADER section{sectionSize, signature, version};
  std::memcpy(bytes.data() + sizeof dm, &section, sizeof section);
  return bytes;
}

}  // namespace drvrender::testing
