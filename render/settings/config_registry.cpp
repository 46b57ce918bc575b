// The settings record's life and its read from the printer's "Config" values.
#include <cstddef>
#include <cstring>

#include "config/periphinst_export.h"
#include "config/settings_values.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/core/text.h"
#include "platform/module/module.h"
#include "platform/shell/shell.h"
#include "platform/spool/spool.h"
#include "platform/store/registry.h"
#include "render/base/alloc.h"
#include "render/base/log.h"
#include "render/settings/config.h"

namespace drvrender {

namespace {

// A "Config" double word and the record field it fills (signed fields keep the same four bytes).
struct ValueField {
  // The value's name under kConfigKey, which is also the key Config_new passes to
  // lumora::config::rendererDefault.
  const char* name;
  // Byte offset of the field inside Config; every listed field is read and written as exactly four
  // bytes.
  std::size_t offset;
};
// Pairs a value name with offsetof of the named Config member, so a misspelt field fails to
// compile instead of writing the wrong bytes.
#define LUMORA_VALUE(name, field) \
  ValueField { name, offsetof(Config, field) }
// The order in which Config_readConfigFromRegistry reads them.
constexpr ValueField kReadOrder[] = {
    LUMORA_VALUE("NoWhiteSpaceMagnification", dwNoWhiteSpaceMagnification),
    LUMORA_VALUE("InvertColor", dwInvertColor),
    LUMORA_VALUE("Collate", dwCollate),
    LUMORA_VALUE("EmbossMode", dwEmbossMode),
    LUMORA_VALUE("InkMode", dwInkMode),
    LUMORA_VALUE("EmbossStandardTexts", dwStandardText),
    LUMORA_VALUE("TwoInOne", dwTwoInOne),
    LUMORA_VALUE("Preview", dwPreview),
    LUMORA_VALUE("ReduceSize", dwReduceSize),
    LUMORA_VALUE("OutputFace", dwOutputFace),
    LUMORA_VALUE("DebugLevel", iDebugLevel),
    LUMORA_VALUE("OutputVersion", iOutputVersion),
    LUMORA_VALUE("Dithering", iDithering),
    LUMORA_VALUE("LandscapeMode", dwInverseLandscape),
    LUMORA_VALUE("Quality", iInkQuality),
    LUMORA_VALUE("DotQuality", iDotQuality),
    LUMORA_VALUE("MediaSurface", iMediaSurface),
    LUMORA_VALUE("MediaType", iMediaType),
    LUMORA_VALUE("Magnification", iMagnification),
    LUMORA_VALUE("Brightness", iBrightness),
    LUMORA_VALUE("Contrast", iContrast),
    LUMORA_VALUE("ColorPattern", iColorPattern),
    LUMORA_VALUE("ThinLineIntensity", iThinLineIntensity),
    LUMORA_VALUE("DotHeight", iDotHeight),
    LUMORA_VALUE("MinCustPForce", iMinCustPForce),
    LUMORA_VALUE("MaxCustPForce", iMaxCustPForce),
    LUMORA_VALUE("RenderMode", iRenderMode),
    LUMORA_VALUE("PaperSource", iPaperSource),
    LUMORA_VALUE("BindingEdge", iBindingEdge),
    LUMORA_VALUE("TonerSave", dwTonerSave),
    LUMORA_VALUE("InterPoint", dwInterpoint),
    LUMORA_VALUE("InsertEmptyPage", dwInsertEmptyPage),
    LUMORA_VALUE("PrintChessboardPattern", dwPrintChessboardPattern),
    LUMORA_VALUE("CenterfoldLine", dwCenterfoldLine),
};
#undef LUMORA_VALUE
// Pins the table at 34 entries; adding or removing a value means updating this count and the
// tests' kReadNames list, which names the same 34 values.
static_assert(std::size(kReadOrder) == 34);

// Copies the four bytes at the field's offset with memcpy, so signed fields come back as their bit
// pattern: an iBrightness of -20 reads as 0xFFFFFFEC.
win::DWORD fieldOf(const Config* config, const ValueField& v) {
  win::DWORD value;
  std::memcpy(&value, reinterpret_cast<const char*>(config) + v.offset, sizeof value);
  return value;
}

// Inverse of fieldOf: stores the four bytes of value over the field, so 0xFFFFFFEC written to
// iBrightness makes it -20 again.
void setField(Config* config, const ValueField& v, win::DWORD value) {
  std::memcpy(reinterpret_cast<char*>(config) + v.offset, &value, sizeof value);
}

// Defaults for reopening a printer by name with PRINTER_ALL_ACCESS, used only after a write
// through the caller's handle has failed.
const win::PRINTER_DEFAULTS kAllAccess{"RAW", nullptr, win::PRINTER_ALL_ACCESS};

// Rule for repairs: only a value that is missing, or there with another type or size, is rewritten
// with a default; any other failure leaves the stored value alone.
enum class ReadResult { kRead, kRepair, kKeep };

// Reads name into a four-byte buffer and sorts the outcome by the repair rule. Worked cases: a
// four-byte REG_SZ succeeds but has the wrong type, and a two-byte REG_DWORD reports needed 2, so
// both give kRepair; an eight-byte value fails with ERROR_MORE_DATA, also kRepair; any other
// failure code, such as 5, gives kKeep. rc and type are always set for the caller's log.
ReadResult readDword(win::HANDLE printer, std::string_view name, win::DWORD* value, win::DWORD* rc,
                     win::DWORD* type) {
  win::DWORD needed = 0;
  *type = 0;
  *rc = win::GetPrinterDataEx(printer, kConfigKey, name, type, reinterpret_cast<win::BYTE*>(value), sizeof *value,
                              &needed);
  if (*rc == win::ERROR_SUCCESS) {
    // Only a REG_DWORD of exactly four bytes counts as read; *value is meaningful only in this
    // case.
    if (*type == win::REG_DWORD && needed == sizeof *value) return ReadResult::kRead;
    return ReadResult::kRepair;
  }
  // Missing, or longer than four bytes, is repaired; every other error keeps the stored value.
  if (*rc == win::ERROR_FILE_NOT_FOUND || *rc == win::ERROR_MORE_DATA) return ReadResult::kRepair;
  return ReadResult::kKeep;
}

// Writes once on `printer`; on failure reopens the printer by name with full access and writes again.
template <typename LogFirst, typename LogRetry>
win::DWORD writeWithRetry(win::HANDLE printer, std::string_view name, win::DWORD type, const win::BYTE* data,
                          win::DWORD size, LogFirst logFirst, LogRetry logRetry) {
  // First attempt on the caller's handle, which may lack the rights to write.
  win::DWORD rc = win::SetPrinterDataEx(printer, kConfigKey, name, type, data, size);
  if (rc == win::ERROR_SUCCESS) return rc;
  // The name comes from the handle through GetPrinter and is empty when that call fails.
  std::string printerName = printerNameOf(printer);
  logFirst();
  win::HANDLE reopened = nullptr;
  // If the printer cannot be reopened, the OpenPrinter error is logged and returned with no second
  // write.
  if (!win::OpenPrinter(printerName, &reopened, &kAllAccess)) {
    rc = win::GetLastError();
    logRetry(rc);
    return rc;
  }
  // The retry's result is logged whether it succeeded or not and is what the caller gets back; the
  // reopened handle is closed here while the caller's handle stays open.
  rc = win::SetPrinterDataEx(reopened, kConfigKey, name, type, data, size);
  logRetry(rc);
  win::ClosePrinter(reopened);
  return rc;
}

}  // namespace

// Empty string for a null handle or when GetPrinter fails, so callers can log or pass the name
// without a further check.
std::string printerNameOf(win::HANDLE printer) {
  win::PrinterInfo info;
  if (!printer || !win::GetPrinter(printer, &info)) return {};
  return info.printerName;
}

// Allocates the record with mymalloc and returns nullptr if that fails; the caller owns it and
// releases it with Config_delete.
Config* Config_new() {
  auto* config = static_cast<Config*>(mymalloc(sizeof(Config)));
  if (!config) return nullptr;
  // Size and version stamp the record.
  config->dwSize = sizeof(Config);
  config->dwVersion = kConfigVersion;
  // A value found missing on the first document takes these as its default; later documents take
  // the record's previous value.
  for (const ValueField& v : kReadOrder)
    if (auto d = lumora::config::rendererDefault(v.name)) setField(config, v, *d);
  // Orientation, copies and the preview handle are not printer values: portrait and one copy hold
  // until a DEVMODE overrides them, and INVALID_HANDLE_VALUE marks that no preview file is open.
  config->iOrientation = win::DMORIENT_PORTRAIT;
  config->iCopies = 1;
  config->hPreviewFile = win::INVALID_HANDLE_VALUE;
  return config;
}

// Accepts null; the rectangle array is released first so that pRects does not outlive the record.
void Config_delete(Config* config) {
  if (!config) return;
  Config_releaseRects(config);
  myfree(config);
}

// Returns the stored double word only when readDword classes it as read; otherwise returns
// defaultValue, and for a missing or mistyped value also writes defaultValue back. Without a
// record or printer handle it returns defaultValue with no read, write or log. The log line shows
// rc, the type and the value used: a missing CenterfoldLine logs rc 2, type 0 and its default.
win::DWORD Config_getIntFromRegistry(Config* config, std::string_view valueName, win::DWORD defaultValue) {
  if (!config || !config->hPrinter) return defaultValue;
  win::DWORD value = 0, rc = 0, type = 0;
  ReadResult result = readDword(config->hPrinter, valueName, &value, &rc, &type);
  // An owned copy so the name reaches the log as a NUL-terminated string.
  std::string name(valueName);
  win::DWORD shown = result == ReadResult::kRead ? value : defaultValue;
  logGeneral("Config_getIntFromRegistry(): %d=GetPrinterDataEx(), dwType=%d, %s, %d\n", static_cast<int>(rc),
             static_cast<int>(type), name.c_str(), static_cast<int>(shown));
  if (result == ReadResult::kRead) return value;
  // A keep failure returns the default for this job but leaves the stored value unchanged.
  if (result == ReadResult::kRepair) Config_setIntToRegistry(config, valueName, defaultValue);
  return defaultValue;
}

// Returns ERROR_INVALID_PARAMETER without a record or handle, otherwise the result of the first
// write or of the retry.
win::DWORD Config_setIntToRegistry(Config* config, std::string_view valueName, win::DWORD value) {
  if (!config || !config->hPrinter) return win::ERROR_INVALID_PARAMETER;
  std::string name(valueName);
  win::BYTE bytes[4];
  // The double word's four bytes in host order, as REG_DWORD data.
  std::memcpy(bytes, &value, sizeof bytes);
  return writeWithRetry(
      config->hPrinter, valueName, win::REG_DWORD, bytes, sizeof bytes,
      [&] {
        logGeneral("Config_setIntToRegistry(): [failed] after first attempt, %s=%d\n", name.c_str(),
                   static_cast<int>(value));
        logGeneral("Config_setIntToRegistry(): reopen printer and try again.\n");
      },
      [&](win::DWORD rc) {
        logGeneral("Config_setIntToRegistry(): SetPrinterDataEx()=%d, %s=%d\n", static_cast<int>(rc), name.c_str(),
                   static_cast<int>(value));
      });
}

// Always writes the fixed value PreviewPrnPath as REG_SZ, through the same reopen-and-retry path
// as Config_setIntToRegistry; the text is encoded by plat::toRegSz, and the tests read it back as
// UTF-16LE.
win::DWORD Config_setStringToRegistry(Config* config, std::string_view text) {
  if (!config || !config->hPrinter) return win::ERROR_INVALID_PARAMETER;
  constexpr const char* kName = "PreviewPrnPath";
  std::vector<win::BYTE> bytes = plat::toRegSz(text);
  // Owned copy for the retry log line, which prints the text after the value name.
  std::string copy(text);
  return writeWithRetry(
      config->hPrinter, kName, win::REG_SZ, bytes.data(), static_cast<win::DWORD>(bytes.size()),
      [&] {
        logGeneral("Config_setStringToRegistry(): [failed] after first attempt\n");
        logGeneral("Config_setStringToRegistry(): reopen printer and try again.\n");
      },
      [&](win::DWORD rc) {
        logGeneral("Config_setStringToRegistry(): %d=SetPrinterDataEx(), %s=%s\n", static_cast<int>(rc), kName,
                   copy.c_str());
      });
}

// Loads periphinst.dll from the system directory and, if it exports the function named by
// kInstallOstrelPeripheralsName, calls it with this printer's name; with a null record or handle
// that name is empty. A missing library is logged as a null module and the call is skipped. The
// library is freed after the call.
void Config_restorePrinterKeys(Config* config) {
  std::string printerName = printerNameOf(config ? config->hPrinter : nullptr);
  std::string system;
  win::GetSystemDirectory(&system);
  std::string path = plat::joinWindowsPath(system, "periphinst.dll");
  win::HMODULE module = win::LoadLibrary(path);
  logGeneral("Config_restorePrinterKeys(): hModule=0x" LOG_PTR "\n", ptr(module));
  if (!module) return;
  auto install =
      reinterpret_cast<PFN_InstallOstrelPeripherals>(win::GetProcAddress(module, kInstallOstrelPeripheralsName));
  logGeneral("Config_restorePrinterKeys(): pfnInstallOstrelPeripherals=0x" LOG_PTR "\n",
             ptr(reinterpret_cast<const void*>(install)));
  if (install) install(nullptr, nullptr, printerName.c_str(), 5);
  win::FreeLibrary(module);
}

// Runs the per-document read in a fixed order: probe OutputVersion and restore the printer keys
// when it is missing or mistyped, read every listed value, apply the DEVMODE, then normalise
// fields that depend on each other and set the log level. A null record does nothing; a null
// handle skips the probe, and each value then keeps the record's current field.
void Config_readConfigFromRegistry(Config* config, const win::DEVMODE* publicDM) {
  if (!config) return;
  if (config->hPrinter) {
    win::DWORD value = 0, rc = 0, type = 0;
    // Only a printer that has no configuration is configured anew: a read that failed otherwise
    // must not have the installer overwrite what the printer holds.
    if (readDword(config->hPrinter, lumora::config::kOutputVersion, &value, &rc, &type) == ReadResult::kRepair) {
      logGeneral("Config_readConfigFromRegistry(): testRegistry failed\n");
      Config_restorePrinterKeys(config);
    }
  }
  // Each field's current value is its default, so the first document falls back to Config_new's
  // defaults and a later one to whatever the record held, control-string changes included; a
  // missing value is written back with that default.
  for (const ValueField& v : kReadOrder)
    setField(config, v, Config_getIntFromRegistry(config, v.name, fieldOf(config, v)));

  // Comes after the printer data so that marked DEVMODE fields win for this job; it changes only
  // the record, never the stored values.
  Config_updateFromDevMode(config, publicDM);

  // Empty pages need interpoint on and two-in-one off: interpoint 0, or two-in-one 1, clears
  // dwInsertEmptyPage.
  if (config->dwInterpoint == 0 || config->dwTwoInOne) config->dwInsertEmptyPage = 0;
  // Whatever OutputFace holds, the record always uses 0.
  config->dwOutputFace = 0;
  // Ink 1 with emboss 0 and two-in-one 0 selects bin 0; every other combination, such as ink 1
  // with emboss 1, selects bin 1.
  bool inkOnly = config->dwInkMode && config->dwEmbossMode == 0 && config->dwTwoInOne == 0;
  config->iOutputBin = inkOnly ? 0 : 1;
  // Any nonzero value becomes 1, so a stored 5 reads as 1; the stored value itself is left as it
  // is.
  if (config->dwCenterfoldLine) config->dwCenterfoldLine = 1;
  switch (config->iMagnification) {
    case 1: case 2: case 3: case 6: break;
    default: config->iMagnification = 1;  // no other glyph magnification exists
  }
  // The log level changes only after every value is read, so the lines this call has already
  // logged followed the previous level.
  setLogLevel(static_cast<int>(config->iDebugLevel));
  // Emboss-only (ink 0, emboss 1, two-in-one 0) becomes emboss 2 with ink 1;
  // Config_parseControlString applies the same rule.
  if (config->dwInkMode == 0 && config->dwEmbossMode == 1 && config->dwTwoInOne == 0) {
    config->dwEmbossMode = 2;
    config->dwInkMode = 1;
  }
}

// Copies only the fields whose bit is set in dmFields, logging each bit and value first; a null
// DEVMODE is logged and changes nothing.
void Config_updateFromDevMode(Config* config, const win::DEVMODE* dm) {
  if (!config) return;
  if (!dm) {
    logGeneral("Config_updateFromDevMode(): pPublicDM=NULL\n");
    return;
  }
  win::DWORD fields = dm->dmFields;
  logGeneral("Config_updateFromDevMode(): dmFields=0x%08X\n", fields);
  auto has = [&](win::DWORD bit) { return (fields & bit) != 0; };
  logGeneral("Config_updateFromDevMode(): DM_COLLATE=%d, dmCollate=%d\n", has(win::DM_COLLATE), dm->dmCollate);
  // Only DMCOLLATE_TRUE turns collation on; any other value, such as 5, turns it off.
  if (has(win::DM_COLLATE)) config->dwCollate = dm->dmCollate == win::DMCOLLATE_TRUE ? 1 : 0;
  logGeneral("Config_updateFromDevMode(): DM_MEDIATYPE=%d, dmMediaType=%u\n", has(win::DM_MEDIATYPE), dm->dmMediaType);
  // The media type is copied without a range check.
  if (has(win::DM_MEDIATYPE)) config->iMediaType = dm->dmMediaType;
  logGeneral("Config_updateFromDevMode(): DM_ORIENTATION=%d, dmOrientation=%d\n", has(win::DM_ORIENTATION),
             dm->dmOrientation);
  // Orientation is taken before duplex because the binding edge depends on it.
  if (has(win::DM_ORIENTATION)) config->iOrientation = static_cast<win::DWORD>(dm->dmOrientation);
  logGeneral("Config_updateFromDevMode(): DM_DUPLEX=%d, dmDuplex=%d\n", has(win::DM_DUPLEX), dm->dmDuplex);
  // Simplex turns interpoint off; every other duplex value, known or not, turns it on. The binding
  // edge is set for simplex too, and anything not portrait counts as landscape: vertical gives 2
  // in portrait and 3 in landscape, anything else gives 3 in portrait and 2 in landscape.
  if (has(win::DM_DUPLEX)) {
    bool portrait = config->iOrientation == win::DMORIENT_PORTRAIT;
    config->dwInterpoint = dm->dmDuplex == win::DMDUP_SIMPLEX ? 0 : 1;
    if (dm->dmDuplex == win::DMDUP_VERTICAL)
      config->iBindingEdge = portrait ? 2 : 3;
    else
      config->iBindingEdge = portrait ? 3 : 2;
    if (dm->dmDuplex == win::DMDUP_SIMPLEX || config->dwTwoInOne) config->dwInsertEmptyPage = 0;
    logGeneral("Config_updateFromDevMode(): dwInterpoint=%u\n", config->dwInterpoint);
    logGeneral("Config_updateFromDevMode(): iBindingEdge=%u\n", config->iBindingEdge);
    logGeneral("Config_updateFromDevMode(): dwInsertEmptyPage=%u\n", config->dwInsertEmptyPage);
  }
  logGeneral("Config_updateFromDevMode(): DM_COPIES=%d, dmCopies=%d\n", has(win::DM_COPIES), dm->dmCopies);
  // Fewer than one copy would print nothing at all; such a field is left out.
  if (has(win::DM_COPIES) && dm->dmCopies >= 1) config->iCopies = static_cast<win::DWORD>(dm->dmCopies);
}

// Logs the handle and a subset of the settings, one line each; brightness and contrast are cast so
// that a negative value prints as its unsigned bit pattern, -20 as 4294967276.
void Config_dump(const Config* c) {
  if (!c) return;
  logGeneral("Config->hPrinter=0x" LOG_PTR "\n", ptr(c->hPrinter));
  logGeneral("Config->dwNoWhiteSpaceMagnification: %u\n", c->dwNoWhiteSpaceMagnification);
  logGeneral("Config->dwInvertColor: %u\n", c->dwInvertColor);
  logGeneral("Config->dwInverseLandscape: %u\n", c->dwInverseLandscape);
  logGeneral("Config->dwCollate: %u\n", c->dwCollate);
  logGeneral("Config->dwEmbossMode: %u\n", c->dwEmbossMode);
  logGeneral("Config->dwInkMode: %u\n", c->dwInkMode);
  logGeneral("Config->dwStandardText: %u\n", c->dwStandardText);
  logGeneral("Config->dwTwoInOne: %u\n", c->dwTwoInOne);
  logGeneral("Config->dwPreview: %u\n", c->dwPreview);
  logGeneral("Config->dwInterpoint: %u\n", c->dwInterpoint);
  logGeneral("Config->dwOutputFace: %u\n", c->dwOutputFace);
  logGeneral("Config->iOutputVersion: %u\n", c->iOutputVersion);
  logGeneral("Config->iCopies: %u\n", c->iCopies);
  logGeneral("Config->iInkQuality: %u\n", c->iInkQuality);
  logGeneral("Config->iMediaSurface: %u\n", c->iMediaSurface);
  logGeneral("Config->iMediaType: %u\n", c->iMediaType);
  logGeneral("Config->iMagnification: %u\n", c->iMagnification);
  logGeneral("Config->iBrightness: %u\n", static_cast<win::DWORD>(c->iBrightness));
  logGeneral("Config->iContrast: %u\n", static_cast<win::DWORD>(c->iContrast));
  logGeneral("Config->iDithering: %u\n", c->iDithering);
  logGeneral("Config->iColorPattern: %u\n", c->iColorPattern);
  logGeneral("Config->iSaturationThreshold: %u\n", c->iSaturationThreshold);
  logGeneral("Config->iEdgeDetectionThreshold: %u\n", c->iEdgeDetectionThreshold);
  logGeneral("Config->iRenderMode: %u\n", c->iRenderMode);
  logGeneral("Config->iPaperSource: %u\n", c->iPaperSource);
}

}  // namespace drvrender
