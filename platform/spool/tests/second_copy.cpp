// A module with its own copy of the platform layer, as every deliverable has: the tests hand it a
// printer handle opened by the test program's copy.
#include "platform/spool/spool.h"

extern "C" LUMORA_EXPORT win::DWORD SecondCopyGetDword(win::HANDLE printer, const char* key, const char* value,
                                                       win::DWORD* out) {
  win::DWORD type = 0, needed = 0;
  return win::GetPrinterDataEx(printer, key, value, &type, reinterpret_cast<win::BYTE*>(out), sizeof *out, &needed);
}

extern "C" LUMORA_EXPORT win::BOOL SecondCopyClose(win::HANDLE printer) { return win::ClosePrinter(printer); }
