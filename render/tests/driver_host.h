#pragma once
// A test host that plays the universal printer driver for drvrender loaded as a module: it binds the
// exports, creates the plug-in through its class factory, publishes a driver interface whose
// DrvWriteSpoolBuf keeps the bytes, enables the driver and devices with DEVMODE bytes and its own
// enable data, and runs documents through the plug-in's hook table.
#include <memory>
#include <string>
#include <vector>

#include "platform/module/module.h"
#include "platform/unidrv/oemuni.h"

namespace drvrender::testing {

// The driver's own functions the host lists in its enable data, and what they saw.
struct DriverCalls {
  int startDoc = 0;
  int endDoc = 0;
  std::u16string lastDocName;
  bool lastNameNull = false;
  win::DWORD lastJobId = 0;
};

// The host's side of IPrintOemDriverUni.
class HostDriverInterface : public win::IPrintOemDriverUni {
 public:
  win::HRESULT QueryInterface(win::REFIID riid, void** ppv) override;
  win::ULONG AddRef() override { return ++refs; }
  win::ULONG Release() override { return --refs; }
  win::HRESULT DrvWriteSpoolBuf(win::PDEVOBJ, void* buffer, win::DWORD size, win::DWORD* written) override;
  win::ULONG refs = 1;
  std::string spooled;
};

// One device: its DEVMODE bytes, device object and band surface.
struct HostDevice {
  std::vector<win::BYTE> devmode;
  win::DEVOBJ device{};
  win::SURFOBJ surface{};
  bool enabled = false;
};

class DriverHost {
 public:
  ~DriverHost();

  // Loads the library at a Windows path and binds its exports; false with the reason in `error`.
  bool load(const std::string& path);
  // Class factory, plug-in object, driver interface and EnableDriver.
  bool start();

  // Enables a device on `printer` with DEVMODE bytes. The driver's enable data lists DrvStartDoc and
  // DrvEndDoc unless `withDocumentFunctions` is false. The plug-in's section is located the way the
  // driver does, from the DEVMODE's sizes.
  bool enable(HostDevice& d, win::HANDLE printer, const std::string& printerName, std::vector<win::BYTE> devmode,
              bool withDocumentFunctions = true);
  win::BOOL startDoc(HostDevice& d, const char16_t* name, win::DWORD jobId);
  win::BOOL endDoc(HostDevice& d);
  win::HRESULT reset(HostDevice& from, HostDevice& to);
  void disable(HostDevice& d);
  // DisableDriver and the release of the object and the factory.
  void stop();

  win::HRESULT canUnloadNow() const { return canUnload_(); }
  win::IPrintOemUni* plugin() const { return plugin_; }
  win::IClassFactory* factory() const { return factory_; }

  HostDriverInterface driver;
  std::string error;

 private:
  win::PFN hook(win::ULONG index) const;

  win::HMODULE module_ = nullptr;
  win::PFN_DllGetClassObject getClassObject_ = nullptr;
  win::PFN_DllCanUnloadNow canUnload_ = nullptr;
  win::IClassFactory* factory_ = nullptr;
  win::IPrintOemUni* plugin_ = nullptr;
  win::DRVENABLEDATA hooks_{};
  std::vector<win::DRVFN> driverFunctions_;
  win::DRVENABLEDATA driverData_{};
};

// What the driver's document functions saw since the last reset.
DriverCalls& driverCalls();

// DEVMODE bytes: the public part (portrait, 100 dpi, the given extra fields) and the plug-in's
// 12-byte section {size, signature, version} as the private part.
std::vector<win::BYTE> devmodeBytes(win::DWORD signature = 0x4B52474D, win::DWORD version = 1,
                                    win::DWORD sectionSize = 12);

}  // namespace drvrender::testing
