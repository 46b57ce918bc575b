#pragma once
// The exports of drvrender, found by name by the driver that loads it.
#include "platform/com/guid.h"
#include "platform/core/types.h"

extern "C" {

// Only the rendering plug-in class {6D6ABF26-9F38-11D1-882A-00C04FB961EC}; the class factory asked
// for `riid`.
LUMORA_EXPORT win::HRESULT DllGetClassObject(const win::CLSID& rclsid, const win::IID& riid, void** ppv);
// S_OK when no plug-in object lives and no lock is held, else S_FALSE.
LUMORA_EXPORT win::HRESULT DllCanUnloadNow();

}

inline constexpr const char* kDllGetClassObjectName = "DllGetClassObject";
inline constexpr const char* kDllCanUnloadNowName = "DllCanUnloadNow";
