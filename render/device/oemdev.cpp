/*
 * Copies the plug-in's section of a DEVMODE only when it starts inside the private part after
 * dmSize, a whole OEMDEV fits there, and its declared size lies between sizeof(OEMDEV) and the
 * bytes left.
 */
#include "render/device/oemdev.h"

#include <cstdint>
#include <cstring>

namespace drvrender {

bool readOemPart(const win::DEVOBJ* device, OEMDEV* out) {
  *out = OEMDEV{};
  if (!device || !device->pPublicDM || !device->pOEMDM) return false;
  const auto* dm = device->pPublicDM;
  auto begin = reinterpret_cast<std::uintptr_t>(dm) + dm->dmSize;
  auto end = begin + dm->dmDriverExtra;
  auto part = reinterpret_cast<std::uintptr_t>(device->pOEMDM);
  if (dm->dmSize < offsetof(win::DEVMODE, dmFields) + sizeof(win::DWORD)) return false;
  if (part < begin || part > end || end - part < sizeof(OEMDEV)) return false;
  std::memcpy(out, device->pOEMDM, sizeof *out);
  if (out->dmOEMExtra.dwSize < sizeof(OEMDEV) || out->dmOEMExtra.dwSize > end - part) {
    *out = OEMDEV{};
    return false;
  }
  return true;
}

}  // namespace drvrender
