/*
 * Starts and ends print documents for the rendering plug-in and works out the page geometry they
 * use. OEMStartDoc checks the device's public and private DEVMODE parts and loads the
 * configuration. It then frees what an earlier document left, sizes the page through
 * InitPaperSize, makes the two text layers and the document buffer, and passes the call on to the
 * driver's DrvStartDoc. A call with no name and no job id is a restart after ResetDC, which
 * re-reads settings and rebuilds the layers. OEMEndDoc takes the copies and collate settings,
 * frees the document's memory and logs the time since gDocStartSeconds.
 */
#include "render/flow/document.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/core/clock.h"
#include "platform/core/error.h"
#include "platform/core/text.h"
#include "platform/spool/spool.h"
#include "platform/unidrv/devmode.h"
#include "render/base/alloc.h"
#include "render/base/log.h"
#include "render/device/device.h"
#include "render/device/oemdev.h"
#include "render/settings/config.h"

namespace drvrender {

namespace {

// Seconds of the day (UTC) at which the current document started; process-wide, as the log's
// timings are.
std::atomic<win::DWORD> gDocStartSeconds{0};

constexpr win::DWORD kSecondsPerDay = 24 * 3600;
// Rows of emboss cells the emboss text layer holds below the band, for braille dots below its foot.
constexpr win::LONG kExtraTextCellRows = 11;

// UTC seconds since midnight, from 0 to 86399.
win::DWORD secondsOfDay() {
  win::SYSTEMTIME t;
  win::GetSystemTime(&t);
  return static_cast<win::DWORD>(t.wHour) * 3600 + static_cast<win::DWORD>(t.wMinute) * 60 + t.wSecond;
}

// The device's standard DEVMODE, read no further than its dmSize says.
bool publicDevMode(const win::DEVOBJ* device, win::DEVMODE* out) {
  *out = win::DEVMODE{};
  if (!device || !device->pPublicDM) return false;
  // readPublic is bounded by the DEVMODE's own dmSize.
  return plat::unidrv::readPublic(device->pPublicDM, device->pPublicDM->dmSize, out);
}

// x * resolution / 254, rounded down or up, in 64 bits.
long long scaled(win::LONG tenthsMm, win::LONG dpi, bool roundUp) {
  // 254 tenths of a millimetre make an inch. For 2100 at 600 dpi the product is 1,260,000, which
  // divides to 4960 rounded down and 4961 rounded up.
  long long n = static_cast<long long>(tenthsMm) * dpi;
  return roundUp ? (n + 253) / 254 : n / 254;
}

// Adds 1 only to odd values, so 165 becomes 166 and 166 stays 166.
win::DWORD evenUp(long long n) { return static_cast<win::DWORD>(n + (n & 1)); }

// Frees both cached empty pages and zeroes the pointers and sizes, so a later call finds nothing
// left to free.
void forgetEmptyPages(XPDV* x) {
  if (x->pEmptyInkPage) myfree(x->pEmptyInkPage);
  if (x->pEmptyEmbossPage) myfree(x->pEmptyEmbossPage);
  x->pEmptyInkPage = x->pEmptyEmbossPage = nullptr;
  x->emptyInkPageSize = x->emptyEmbossPageSize = 0;
}

// Both text layers: the emboss layer as wide as the band surface and 11 cell rows taller, the ink
// layer as wide as the page (three bytes a pixel) and as tall as the band. A layer that cannot be
// made stays null and the page lacks it.
void makeTextLayers(win::SURFOBJ* pso, XPDV* x, const char* who) {
  // A band 100 pixels high with rfy 30 gives an emboss layer 100 + 11 × 30 = 430 pixels high. A
  // height beyond INT range leaves that layer null.
  win::LONG bandWidth = pso->sizlBitmap.cx, bandHeight = pso->sizlBitmap.cy;
  long long embossHeight = static_cast<long long>(bandHeight) + kExtraTextCellRows * static_cast<long long>(x->rfy);
  long long inkWidth = static_cast<long long>(x->gdiPaperWidth) * 3;
  logGeneral("%s: creating textpage of size [%d x %d]\n", who, bandWidth, static_cast<int>(embossHeight));
  x->pTextPage = embossHeight <= 0x7FFFFFFF
                     ? TextPage_new(bandWidth, static_cast<win::INT>(embossHeight), kTextPageEmboss)
                     : nullptr;
  logGeneral("%s: creating textpageInk of size [%d x %d]\n", who, static_cast<int>(inkWidth), bandHeight);
  x->pTextPageInk = TextPage_new(static_cast<win::INT>(inkWidth), bandHeight, kTextPageInk);
}

// With no driver function in the start-doc slot, the start counts as successful.
win::BOOL driverStartDoc(XPDV* x, win::SURFOBJ* pso, const char16_t* name, win::DWORD jobId) {
  auto fn = driverFunction<win::PFN_DrvStartDoc>(x, kSlotStartDoc);
  return fn ? fn(pso, name, jobId) : win::TRUE;
}

// Re-reads settings from the current public DEVMODE, or from null if there is none. It returns
// FALSE before freeing anything if the paper cannot be sized. Old layers and full pages are freed
// and nulled before the new layers are made, and the cached empty pages are dropped. The driver
// then sees a null name and job id 0.
win::BOOL restartForResetDC(win::SURFOBJ* pso, XPDV* x, win::DEVOBJ* device) {
  logGeneral("ResetDC(): OEMStartDoc() called from ResetDC()\n\n");
  win::DEVMODE dm;
  Config_updateFromDevMode(x->pConfig, publicDevMode(device, &dm) ? &dm : nullptr);
  if (!InitPaperSize(pso)) return win::FALSE;
  logGeneral("ResetDC(): paper dimensions have changed\n");
  logGeneral("ResetDC(): freeing old text pages\n");
  TextPage_delete(x->pTextPage);
  TextPage_delete(x->pTextPageInk);
  x->pTextPage = x->pTextPageInk = nullptr;
  logGeneral("ResetDC(): freeing old full pages\n");
  TextPage_delete(x->pFullEmbossPage);
  TextPage_delete(x->pFullInkPage);
  x->pFullEmbossPage = x->pFullInkPage = nullptr;
  makeTextLayers(pso, x, "ResetDC()");
  forgetEmptyPages(x);
  return driverStartDoc(x, pso, nullptr, 0);
}

}  // namespace

win::DWORD secondsSinceDocumentStart() {
  // Adding a day before subtracting keeps the value unsigned across midnight: a start at 86,000
  // and now at 100 give (100 + 86,400 − 86,000) % 86,400 = 500.
  return (secondsOfDay() + kSecondsPerDay - gDocStartSeconds.load(std::memory_order_relaxed)) % kSecondsPerDay;
}

// Uses the given DEVMODE, or else the printer's own from GetPrinter. Only an explicit width and
// length produce a size; a paper-size code or a form name is only logged, and the function returns
// false.
bool GetPaperDimensionFromDevMode(win::HANDLE printer, const win::DEVMODE* given, win::LONG* width,
                                  win::LONG* length) {
  win::DEVMODE dm{};
  if (given) {
    dm = *given;
  } else {
    win::PrinterInfo info;
    if (!printer || !win::GetPrinter(printer, &info) ||
        !plat::unidrv::readPublic(info.devMode.data(), info.devMode.size(), &dm)) {
      logGeneral("GetPaperDimensionFromDevMode(): no DEVMODE\n");
      return false;
    }
  }
  // Either field bit is enough, but both values must be positive.
  if (dm.dmFields & (win::DM_PAPERWIDTH | win::DM_PAPERLENGTH)) {
    // A size that is not positive both ways names no paper.
    if (dm.dmPaperWidth > 0 && dm.dmPaperLength > 0) {
      *width = dm.dmPaperWidth;
      *length = dm.dmPaperLength;
      logGeneral("GetPaperDimensionFromDevMode(): returning dimension (%u, %u)\n", static_cast<unsigned>(*width),
                 static_cast<unsigned>(*length));
      return true;
    }
    logGeneral("GetPaperDimensionFromDevMode(): unusable dimension (%d, %d)\n", dm.dmPaperWidth, dm.dmPaperLength);
  }
  if (dm.dmFields & win::DM_PAPERSIZE) {
    // The paper list of the device's capabilities is not consulted yet.
    logGeneral("GetPaperDimensionFromDevMode(): dmPaperSize=%d not found\n", dm.dmPaperSize);
  } else if (dm.dmFields & win::DM_FORMNAME) {
    // Nor are the spooler's forms.
    std::u16string form(dm.dmFormName, std::find(dm.dmFormName, dm.dmFormName + win::CCHFORMNAME, u'\0'));
    logGeneral("GetPaperDimensionFromDevMode(): form %s not found\n", plat::utf16ToUtf8(form).c_str());
  }
  return false;
}

bool InitPaperSize(win::SURFOBJ* pso) {
  XPDV* x = xpdvOf(pso);
  win::DEVOBJ* device = deviceOf(pso);
  win::DEVMODE dm;
  if (!x || !publicDevMode(device, &dm)) return false;
  // A positive dmPrintQuality is taken as the x resolution; otherwise the y resolution serves both
  // ways.
  win::LONG xres = dm.dmPrintQuality > 0 ? dm.dmPrintQuality : dm.dmYResolution;
  win::LONG yres = dm.dmYResolution;
  // One emboss cell (1/20 inch) must hold at least one pixel each way.
  if (xres < 20 || yres < 20) {
    logGeneral("InitPaperSize(): resolution (%d, %d) too small\n", xres, yres);
    return false;
  }
  // Pixels per emboss cell each way, so 600 dpi gives 30.
  x->rfx = static_cast<win::DWORD>(xres / 20);
  x->rfy = static_cast<win::DWORD>(yres / 20);
  win::LONG width = 0, length = 0;
  // When the DEVMODE names no usable size, the page falls back to kLetterWidth by kLetterLength.
  if (!GetPaperDimensionFromDevMode(device->hPrinter, &dm, &width, &length)) {
    width = kLetterWidth;
    length = kLetterLength;
  }
  // The page size is rounded down. The emboss size starts from the rounded-up pixels, is divided
  // by the cell, and is made even: 2100 at 600 dpi gives 4961 / 30 = 165, then 166.
  long long pixelsWide = scaled(width, xres, false), pixelsHigh = scaled(length, yres, false);
  // PCL XL carries the page size in 16 bits.
  if (pixelsWide > kMaxPagePixels || pixelsHigh > kMaxPagePixels) {
    logGeneral("InitPaperSize(): page of [%lld x %lld] pixels is too large\n", pixelsWide, pixelsHigh);
    return false;
  }
  x->gdiPaperWidth = static_cast<win::DWORD>(pixelsWide);
  x->gdiPaperHeight = static_cast<win::DWORD>(pixelsHigh);
  x->embossWidth = evenUp(scaled(width, xres, true) / x->rfx);
  x->embossHeight = evenUp(scaled(length, yres, true) / x->rfy);
  x->landscape = dm.dmOrientation == win::DMORIENT_LANDSCAPE ? 1 : 0;
  logGeneral("InitPaperSize(): paper (%d, %d), resolution (%d, %d), page [%u x %u], emboss [%u x %u], landscape=%u\n",
             width, length, xres, yres, x->gdiPaperWidth, x->gdiPaperHeight, x->embossWidth, x->embossHeight,
             x->landscape);
  return true;
}

win::BOOL OEMStartDoc(win::SURFOBJ* pso, const char16_t* docName, win::DWORD jobId) {
  XPDV* x = xpdvOf(pso);
  win::DEVOBJ* device = deviceOf(pso);
  if (!x || !x->pConfig) return win::FALSE;
  Config* config = x->pConfig;

  // A null name together with job id 0 marks the restart that ResetDC causes, not a new document.
  if (!docName && jobId == 0) return restartForResetDC(pso, x, device);

  logGeneral("\nOEMStartDoc(): gTotalBytesAlloc=%u\n", gTotalBytesAlloc.load());
  std::string printerName = printerNameOf(device->hPrinter);
  logGeneral("OEMStartDoc(): printer=%s, pdevobj=0x" LOG_PTR ", pxpdv=0x" LOG_PTR "\n", printerName.c_str(),
             ptr(device), ptr(x));
  win::DEVMODE dm;
  if (!publicDevMode(device, &dm)) {
    logGeneral("OEMStartDoc(): no DEVMODE, returns E_FAIL\n");
    return win::FALSE;
  }
  // The start time is recorded only once a public DEVMODE has been found.
  gDocStartSeconds.store(secondsOfDay(), std::memory_order_relaxed);

  config->hPrinter = device->hPrinter;
  OEMDEV oem;
  bool ours = readOemPart(device, &oem);
  // A private part that cannot be read, or that has another signature or version, fails the start.
  if (!ours || oem.dmOEMExtra.dwSignature != kOemSignature || oem.dmOEMExtra.dwVersion != kOemVersion) {
    logGeneral("Config_getFromOEMDM(): this is not our signature %u, %u\n", oem.dmOEMExtra.dwSignature,
               oem.dmOEMExtra.dwVersion);
    logGeneral("OEMStartDoc(): returns E_FAIL\n");
    return win::FALSE;
  }
  Config_readConfigFromRegistry(config, &dm);

  Config_releaseRects(config);
  // Control flags and the rectangle are read only when the device has a printer handle.
  if (config->hPrinter) {
    Config_readControlFlags(config, printerName);
    Config_readVoicEyeRect(config, printerName);
  }

  // Neither mode set, or two-in-one, turns on both ink and emboss.
  if ((config->dwInkMode == 0 && config->dwEmbossMode == 0) || config->dwTwoInOne) {
    config->dwInkMode = 1;
    config->dwEmbossMode = 1;
  }
  if (!config->dwInterpoint) config->dwInverseLandscape = 0;
  // Output bin 1 is chosen whenever embossing is on, and bin 0 otherwise.
  config->iOutputBin = config->dwEmbossMode ? 1 : 0;
  Config_dump(config);

  // Whatever an unfinished earlier document left behind goes before this one begins.
  freeMemory(nullptr, x);
  // Each document starts text-only until a drawing hook clears textOnly.
  x->textOnly = 1;
  if (!InitPaperSize(pso)) {
    logGeneral("OEMStartDoc(): returns E_FAIL\n");
    return win::FALSE;
  }
  makeTextLayers(pso, x, "OEMStartDoc()");
  x->DocPageCount = 0;
  x->PageCount = 0;
  x->iEmbossPage = 0;
  x->iInkPage = 0;
  x->dwCenterfoldPage = 1;
  x->doc_buf_size = kDocBufferEntries;
  logGeneral("OEMStartDoc(): allocating %zu bytes of doc_buffer\n", kDocBufferEntries * sizeof(DocBufferEntry));
  x->doc_buffer = myallocArray<DocBufferEntry>(kDocBufferEntries);
  // If the buffer cannot be allocated, its size is set to 0 so it reads as empty.
  if (!x->doc_buffer) x->doc_buf_size = 0;
  x->dwJobId = jobId;
  std::memset(x->szDocName, 0, sizeof x->szDocName);
  if (docName)
    for (int i = 0; i < kDocNameChars - 1 && docName[i]; ++i) x->szDocName[i] = docName[i];

  return driverStartDoc(x, pso, docName, jobId);
}

win::BOOL OEMEndDoc(win::SURFOBJ* pso, win::FLONG flags) {
  XPDV* x = xpdvOf(pso);
  win::DEVOBJ* device = deviceOf(pso);
  if (!x || !x->pConfig) return win::FALSE;
  Config* config = x->pConfig;
  win::DEVMODE dm;
  if (publicDevMode(device, &dm)) {
    // Copies are taken only when flagged and at least 1; collate only when flagged.
    if ((dm.dmFields & win::DM_COPIES) && dm.dmCopies >= 1) config->iCopies = static_cast<win::DWORD>(dm.dmCopies);
    if (dm.dmFields & win::DM_COLLATE) config->dwCollate = dm.dmCollate == win::DMCOLLATE_TRUE ? 1 : 0;
  }
  config->hPreviewFile = win::INVALID_HANDLE_VALUE;
  Config_dump(config);

  // The preview file, the last sheet, the pages still held and the end of job are written here once
  // page ordering and the job stream exist.

  freeMemory(config, x);
  logGeneral("OEMEndDoc(): end timestamp\n");
  logGeneral("OEMEndDoc(): %u seconds\n", secondsSinceDocumentStart());
  logGeneral("OEMEndDoc(): turn around to call DrvEndDoc()\n");
  auto fn = driverFunction<win::PFN_DrvEndDoc>(x, kSlotEndDoc);
  return fn ? fn(pso, flags) : win::TRUE;
}

win::DWORD WriteSpoolerBuffer(win::DEVOBJ* device, const void* bytes, win::DWORD size, win::DWORD* written) {
  // written is zeroed first, so every failure reports 0 bytes.
  if (written) *written = 0;
  if (!bytes || size == 0) {
    logGeneral("WriteSpoolerBuffer(): invalid buffer attributes\n");
    return win::ERROR_INVALID_PARAMETER;
  }
  XPDV* x = xpdvOf(device);
  // Preview files are written here once preview exists; until then every byte goes to the driver.
  win::IPrintOemDriverUni* driver = x ? x->pDriverUni : nullptr;
  if (!driver) {
    logGeneral("WriteSpoolerBuffer(): no driver interface\n");
    // This failure returns an HRESULT cast to DWORD, while the empty-buffer case above returns a
    // Win32 error code.
    return static_cast<win::DWORD>(win::E_FAIL);
  }
  win::DWORD taken = 0;
  // The driver's HRESULT is returned as a DWORD, and written receives the count the driver reports
  // taking.
  auto hr = static_cast<win::DWORD>(driver->DrvWriteSpoolBuf(device, const_cast<void*>(bytes), size, &taken));
  logGeneral("WriteSpoolerBuffer(): %u=DrvWriteSpoolBuf(), err=%u, size=%u, written=%u\n", hr, win::GetLastError(),
             size, taken);
  if (written) *written = taken;
  return hr;
}

}  // namespace drvrender
