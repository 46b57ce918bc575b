#pragma once
// OEMDEV, the plug-in's section of the DEVMODE's private part: the platform's header alone, 12 bytes,
// no settings. The user-interface plug-in keeps the same section.
#include "platform/unidrv/ddi.h"
#include "platform/unidrv/devmode.h"

namespace drvrender {

struct OEMDEV {
  win::OEM_DMEXTRAHEADER dmOEMExtra;
};
static_assert(sizeof(OEMDEV) == 12);

// The four-character constant 'KRGM' (stored bytes "MGRK").
constexpr win::DWORD kOemSignature = 0x4B52474D;
constexpr win::DWORD kOemVersion = 1;

// The device's section of the private part, read out, when it lies wholly inside the DEVMODE's private
// part as dmSize and dmDriverExtra describe it and its own size fits there; false when it is missing
// or the sizes disagree (the caller then refuses the job).
bool readOemPart(const win::DEVOBJ* device, OEMDEV* out);

}  // namespace drvrender
