// The deliverable's exports and its load line.
#include "render/base/log.h"
#include "render/entry/drvrender_export.h"
#include "render/entry/plugin.h"

extern "C" {

LUMORA_EXPORT win::HRESULT DllGetClassObject(const win::CLSID& rclsid, const win::IID& riid, void** ppv) {
  return drvrender::getClassObject(rclsid, riid, ppv);
}

LUMORA_EXPORT win::HRESULT DllCanUnloadNow() { return drvrender::canUnloadNow(); }

}

namespace {

// Where Windows calls DllMain for process attach. There is no detach line: this library is only ever
// unloaded at process exit, when the platform layer it would log through is already gone.
__attribute__((constructor)) void processAttach() { drvrender::logGeneral("DllMain(user mode):Process attach.\r\n"); }

}  // namespace
