#pragma once
// The one export of periphinst, shaped as a rundll32 entry. Callers load the library by path, look
// the export up by `kInstallOstrelPeripheralsName` and call it with null handles, the printer name
// as 8-bit text and show state 5; the library fills that printer's "Config" and "FontList" printer
// data and rewrites the configuration INI file.
#include "platform/core/types.h"

#ifdef __cplusplus
extern "C" {
#endif

LUMORA_EXPORT void InstallOstrelPeripherals(void* window, void* instance, const char* commandLine, int showState);

typedef void (*PFN_InstallOstrelPeripherals)(void* window, void* instance, const char* commandLine, int showState);

#ifdef __cplusplus
}

inline constexpr const char* kInstallOstrelPeripheralsName = "InstallOstrelPeripherals";
#endif
