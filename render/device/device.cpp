/*
 * Creates, resets and destroys the per-device record that every hook reaches. Enabling first reads
 * the debug level from printer data, so the lines logged after it are gated by that level. It then
 * allocates the record on the process heap and a settings record, fills the hook slots from the
 * driver's enable data and overwrites the device gamma. Disabling frees fonts, patterns, any
 * leftover document and the settings, then the record. A reset copies settings between records of
 * one version and hands the document's buffers from the old record to the new one.
 */
#include "render/device/device.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/core/heap.h"
#include "platform/core/version.h"
#include "platform/spool/spool.h"
#include "platform/store/registry.h"
#include "platform/unidrv/devmode.h"
#include "render/base/alloc.h"
#include "render/base/log.h"
#include "render/device/oemdev.h"

namespace drvrender {

namespace {

// The level from "Config"\"DebugLevel": through the device's handle, else through the printer opened
// by name with full access; 0 when it cannot be read.
int readDebugLevel(win::HANDLE printer, const char* printerName) {
  // A read counts only when the call succeeds, the stored type is a DWORD and exactly four bytes
  // came back; anything else is treated as unreadable.
  auto read = [](win::HANDLE h, win::DWORD* value) {
    win::DWORD type = 0, needed = 0;
    win::DWORD rc = win::GetPrinterDataEx(h, kConfigKey, "DebugLevel", &type, reinterpret_cast<win::BYTE*>(value),
                                          sizeof *value, &needed);
    return rc == win::ERROR_SUCCESS && type == win::REG_DWORD && needed == sizeof *value;
  };
  win::DWORD level = 0;
  // When the device's own handle cannot read the value, the printer is reopened by name with full
  // access and the read tried again.
  if (printer && read(printer, &level)) return static_cast<int>(level);
  if (!printerName || !*printerName) return 0;
  const win::PRINTER_DEFAULTS allAccess{"RAW", nullptr, win::PRINTER_ALL_ACCESS};
  win::HANDLE reopened = nullptr;
  if (!win::OpenPrinter(printerName, &reopened, &allAccess)) return 0;
  bool ok = read(reopened, &level);
  // The reopened handle is closed whatever the read returned.
  win::ClosePrinter(reopened);
  return ok ? static_cast<int>(level) : 0;
}

XPDV* newXpdv() {
  // The heap block is zeroed and the placement new value-initialises the record, so every pointer
  // the free paths test starts null.
  void* memory = win::HeapAlloc(win::GetProcessHeap(), win::HEAP_ZERO_MEMORY, sizeof(XPDV));
  return memory ? new (memory) XPDV{} : nullptr;
}

void deleteXpdv(XPDV* xpdv) {
  // The explicit destructor call pairs with the placement new; the memory then goes back to the
  // same heap it came from.
  xpdv->~XPDV();
  win::HeapFree(win::GetProcessHeap(), 0, xpdv);
}

void freeFonts(XPDV* xpdv) {
  // Face names are freed only when both a count and the array exist; null entries are skipped.
  if (xpdv->fontCount > 0 && xpdv->pFaceNames) {
    for (win::INT i = 0; i < xpdv->fontCount; ++i)
      if (xpdv->pFaceNames[i]) myfree(xpdv->pFaceNames[i]);
  }
  if (xpdv->pFaceNames) myfree(xpdv->pFaceNames);
  // Fonts are read on first use; this slice never reads one, so only the array can be there.
  if (xpdv->pDPFonts) myfree(xpdv->pDPFonts);
  xpdv->pFaceNames = nullptr;
  xpdv->pDPFonts = nullptr;
  xpdv->fontCount = 0;
}

void freePatternLibraries(XPDV* xpdv) {
  // Each library is freed and its pointer nulled in place, so a second call frees nothing.
  for (void** library : {&xpdv->pCustomPatterns, &xpdv->pPatterns3x3, &xpdv->pPatterns4x4}) {
    if (*library) myfree(*library);
    *library = nullptr;
  }
}

// Hands the document in progress to `to`, which owns it from then on; `from` keeps nothing of it.
void moveDocument(XPDV* from, XPDV* to) {
  // Whatever the new record held of its own is freed first, so overwriting its pointers below
  // leaks nothing.
  freeMemory(nullptr, to);
  // std::exchange moves ownership: each pointer and its size are nulled or zeroed in from, so the
  // later freeMemory on from, in OEMDisablePDEV, frees none of them; plain values such as
  // positions and counters are simply copied.
  to->pTextPage = std::exchange(from->pTextPage, nullptr);
  to->pTextPageInk = std::exchange(from->pTextPageInk, nullptr);
  to->pFullEmbossPage = std::exchange(from->pFullEmbossPage, nullptr);
  to->pFullInkPage = std::exchange(from->pFullInkPage, nullptr);
  to->bandIncrementX = from->bandIncrementX;
  to->bandIncrementY = from->bandIncrementY;
  to->gdiPaperHeight = from->gdiPaperHeight;
  to->gdiPaperWidth = from->gdiPaperWidth;
  to->DocPageCount = from->DocPageCount;
  to->PageCount = std::exchange(from->PageCount, 0);
  to->bandPositionX = from->bandPositionX;
  to->bandPositionY = from->bandPositionY;
  to->embossWidth = from->embossWidth;
  to->embossHeight = from->embossHeight;
  to->landscape = from->landscape;
  to->bLastBand = from->bLastBand;
  to->bindingEdge = from->bindingEdge;
  to->rfx = from->rfx;
  to->rfy = from->rfy;
  to->doc_buffer = std::exchange(from->doc_buffer, nullptr);
  to->doc_buf_size = std::exchange(from->doc_buf_size, 0);
  to->pEmptyInkPage = std::exchange(from->pEmptyInkPage, nullptr);
  to->emptyInkPageSize = std::exchange(from->emptyInkPageSize, 0);
  to->pEmptyEmbossPage = std::exchange(from->pEmptyEmbossPage, nullptr);
  to->emptyEmbossPageSize = std::exchange(from->emptyEmbossPageSize, 0);
  to->dwJobId = from->dwJobId;
  to->iEmbossPage = from->iEmbossPage;
  to->iInkPage = from->iInkPage;
  // The whole fixed-size name array is copied, the terminator and whatever follows it included.
  std::memcpy(to->szDocName, from->szDocName, sizeof to->szDocName);
  to->textOnly = from->textOnly;
  to->bClearPageCount = from->bClearPageCount;
  to->dwCenterfoldPage = from->dwCenterfoldPage;
}

// Copies the old settings over the new ones when both records are of one version, never more bytes
// than either holds; the one-shot rectangles and the preview file go with the copy.
void copySettings(Config* from, Config* to, win::HANDLE newPrinter) {
  if (from->dwVersion != to->dwVersion) {
    logGeneral("OEMResetPDEV(): settings versions differ (%u, %u), not copied\n", from->dwVersion, to->dwVersion);
    return;
  }
  // The smallest of the two recorded sizes and the struct bounds the copy; for example from 300,
  // to 280 and a 320-byte Config copies 280 bytes.
  std::size_t bytes = std::min<std::size_t>({from->dwSize, to->dwSize, sizeof(Config)});
  win::DWORD toSize = to->dwSize;
  // The new record's own rectangles are released before the copy overwrites the pointer to them.
  Config_releaseRects(to);
  std::memcpy(static_cast<void*>(to), from, bytes);
  // The destination keeps its own recorded size rather than the source's.
  to->dwSize = toSize;
  // Once the copy has reached the rectangle pointer, the new record owns the rectangles and the
  // old one forgets them, so they are freed once.
  if (bytes >= offsetof(Config, pRects) + sizeof from->pRects) {
    from->pRects = nullptr;
    from->dwRectCount = 0;
    from->dwRectFlags = 0;
  }
  // The preview handle passes over in the same way; the old record keeps an invalid handle.
  if (bytes >= offsetof(Config, hPreviewFile) + sizeof from->hPreviewFile)
    from->hPreviewFile = win::INVALID_HANDLE_VALUE;
  // The record serves the new device, so it speaks through that device's printer handle.
  if (bytes >= offsetof(Config, hPrinter) + sizeof to->hPrinter) to->hPrinter = newPrinter;
}

}  // namespace

XPDV* xpdvOf(const win::DEVOBJ* device) { return device ? static_cast<XPDV*>(device->pdevOEM) : nullptr; }
win::DEVOBJ* deviceOf(const win::SURFOBJ* surface) {
  return surface ? static_cast<win::DEVOBJ*>(surface->dhpdev) : nullptr;
}
XPDV* xpdvOf(const win::SURFOBJ* surface) { return xpdvOf(deviceOf(surface)); }

XPDV* OEMEnablePDEV(win::DEVOBJ* device, const char* printerName, win::ULONG, win::HSURF*, win::ULONG cjGdiInfo,
                    win::GDIINFO* pGdiInfo, win::ULONG, win::DEVINFO*, const win::DRVENABLEDATA* pded) {
  win::HANDLE printer = device ? device->hPrinter : nullptr;
  win::OSVERSIONINFO version;
  win::GetVersionEx(&version);
  win::PrinterInfo printerInfo;
  win::DriverInfo driverInfo;
  if (printer) {
    win::GetPrinter(printer, &printerInfo);
    win::GetPrinterDriver(printer, &driverInfo);
  }

  // Set before any line below is logged, so this call's own messages already obey the printer's
  // level.
  setLogLevel(readDebugLevel(printer, printerName));

  win::DEVMODE dm{};
  if (device && device->pPublicDM) plat::unidrv::readPublic(device->pPublicDM, device->pPublicDM->dmSize, &dm);
  OEMDEV oem{};
  if (device && device->pOEMDM) std::memcpy(&oem, device->pOEMDM, sizeof oem);
  logGeneral("OEMEnablePDEV(): Windows version %u.%u, platform %u\n", version.dwMajorVersion, version.dwMinorVersion,
             version.dwPlatformId);
  logGeneral("OEMEnablePDEV(): printer=%s, driver=%s\n", printerInfo.printerName.c_str(), driverInfo.name.c_str());
  logGeneral("OEMEnablePDEV(): dmICMMethod=%u, dmDriverExtra=%u, dwSignature=0x%08X\n", dm.dmICMMethod,
             dm.dmDriverExtra, oem.dmOEMExtra.dwSignature);
  logGeneral("OEMEnablePDEV(): hPrinter=0x" LOG_PTR ", sizeof(OEMDEV)=%zu\n", ptr(printer), sizeof(OEMDEV));

  XPDV* xpdv = newXpdv();
  // On the first failure nothing is allocated yet; on the second the record is destroyed, so a
  // failed enable leaves the allocator total unchanged.
  if (!xpdv) {
    logGeneral("OEMEnablePDEV(): cannot allocate the device record\n");
    return nullptr;
  }
  xpdv->pConfig = Config_new();
  if (!xpdv->pConfig) {
    logGeneral("OEMEnablePDEV(): cannot allocate the settings record\n");
    deleteXpdv(xpdv);
    return nullptr;
  }

  // The braille font library and its face list are loaded here once the font work exists; until then
  // the face list stays empty and no text is drawn as braille.

  for (int slot = 0; slot < kHookCount; ++slot)
    xpdv->driverFunctions[slot] = plat::unidrv::findFunction(pded, kHookIndexes[slot]);

  // Only a block that really holds the fields is written.
  if (pGdiInfo && cjGdiInfo >= sizeof(win::GDIINFO)) {
    logGeneral("OEMEnablePDEV(): gamma r=%u, g=%u, b=%u, ulPhysicalPixelGamma=%u\n", pGdiInfo->ciDevice.RedGamma,
               pGdiInfo->ciDevice.GreenGamma, pGdiInfo->ciDevice.BlueGamma, pGdiInfo->ulPhysicalPixelGamma);
    logGeneral("OEMEnablePDEV(0x%X), setting rgb gamma to 0xffff \n", pGdiInfo->ciDevice.RedGamma);
    // The incoming red gamma is logged first; then all three gammas become 0xffff and the pixel
    // gamma PPG_SRGB.
    pGdiInfo->ciDevice.RedGamma = 0xffff;
    pGdiInfo->ciDevice.GreenGamma = 0xffff;
    pGdiInfo->ciDevice.BlueGamma = 0xffff;
    pGdiInfo->ulPhysicalPixelGamma = win::PPG_SRGB;
  }
  return xpdv;
}

void OEMDisablePDEV(win::DEVOBJ* device) {
  XPDV* xpdv = xpdvOf(device);
  if (!xpdv) return;
  // The settings record must outlive freeMemory, which releases its rectangles, so it is deleted
  // only afterwards.
  freeFonts(xpdv);
  freePatternLibraries(xpdv);
  // A document normally frees its memory at its end; one that never ended is freed here.
  freeMemory(xpdv->pConfig, xpdv);
  logGeneral("OEMDisablePDEV(): freeing pConfig=0x" LOG_PTR "\n", ptr(xpdv->pConfig));
  Config_delete(xpdv->pConfig);
  xpdv->pConfig = nullptr;
  if (xpdv->hFontDll) win::FreeLibrary(xpdv->hFontDll);
  deleteXpdv(xpdv);
  // device is non-null here, because xpdvOf returned a record only for a non-null device.
  device->pdevOEM = nullptr;
}

win::BOOL OEMResetPDEV(win::DEVOBJ* oldDevice, win::DEVOBJ* newDevice) {
  XPDV* from = xpdvOf(oldDevice);
  XPDV* to = xpdvOf(newDevice);
  if (!from || !to) {
    logGeneral("OEMResetPDEV(): missing device record\n");
    return win::FALSE;
  }
  // Moving a record onto itself would first free its document through freeMemory, so this case
  // returns at once.
  if (from == to) return win::TRUE;
  // Settings are copied only when both records have them; the document moves either way.
  if (from->pConfig && to->pConfig) {
    copySettings(from->pConfig, to->pConfig, newDevice->hPrinter);
    Config_dump(from->pConfig);
    Config_dump(to->pConfig);
  }
  moveDocument(from, to);
  return win::TRUE;
}

void freeMemory(Config* config, XPDV* xpdv) {
  if (xpdv) {
    if (xpdv->doc_buffer) {
      // Entries with owned set free their two encodings; the others point at the shared empty
      // pages, which are freed once below.
      for (win::DWORD i = 0; i < xpdv->doc_buf_size; ++i) {
        DocBufferEntry& e = xpdv->doc_buffer[i];
        if (e.owned) {
          if (e.ink) myfree(e.ink);
          if (e.emboss) myfree(e.emboss);
        }
        e = DocBufferEntry{};
      }
      myfree(xpdv->doc_buffer);
    }
    xpdv->doc_buffer = nullptr;
    xpdv->doc_buf_size = 0;
    // Cleared even when there was no buffer, so the record always reads as holding no pages.
    xpdv->PageCount = 0;
    if (xpdv->pEmptyInkPage) myfree(xpdv->pEmptyInkPage);
    if (xpdv->pEmptyEmbossPage) myfree(xpdv->pEmptyEmbossPage);
    xpdv->pEmptyInkPage = xpdv->pEmptyEmbossPage = nullptr;
    xpdv->emptyInkPageSize = xpdv->emptyEmbossPageSize = 0;
    for (TextPage** page : {&xpdv->pTextPage, &xpdv->pTextPageInk, &xpdv->pFullEmbossPage, &xpdv->pFullInkPage}) {
      TextPage_delete(*page);
      *page = nullptr;
    }
  }
  // moveDocument passes a null config here, since it wants only the device's document freed.
  Config_releaseRects(config);
}

}  // namespace drvrender
