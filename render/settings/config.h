#pragma once
// Config, the rendering plug-in's settings record: one per device context, filled at every start of
// document from the printer's "Config" values, the DEVMODE's standard fields and the one-shot
// requests, and read by every other part of the plug-in.
#include <string>
#include <string_view>

#include "platform/core/types.h"
#include "platform/unidrv/devmode.h"

namespace drvrender {

// A one-shot rectangle, tenths of a millimetre from the page's top left corner.
struct VoicEyeRectangle {
  win::LONG left;
  win::LONG top;
  win::LONG right;
  win::LONG bottom;
};
static_assert(sizeof(VoicEyeRectangle) == 16);

constexpr win::DWORD kConfigVersion = 1;

struct Config {
  win::DWORD dwSize;     // bytes of the record
  win::DWORD dwVersion;  // kConfigVersion
  win::DWORD dwInterpoint;
  win::DWORD dwInsertEmptyPage;
  win::DWORD dwEmbossMode;  // 0 none, 1 emboss, 2 emboss only (the ink side stays blank)
  win::DWORD dwInkMode;
  win::DWORD dwCollate;
  win::DWORD dwPreview;
  win::DWORD dwInvertColor;
  win::DWORD dwPrintChessboardPattern;
  win::DWORD dwInverseLandscape;
  win::DWORD dwStandardText;
  win::DWORD dwTwoInOne;
  win::DWORD dwOutputFace;
  win::DWORD dwReduceSize;
  win::DWORD dwNoWhiteSpaceMagnification;
  win::DWORD dwTonerSave;
  win::DWORD dwCenterfoldLine;  // 0 or 1; the page counter lives in the device record
  win::LONG iBrightness;
  win::LONG iContrast;
  win::DWORD iDebugLevel;
  win::DWORD iDithering;
  win::DWORD iMagnification;
  win::DWORD iThinLineIntensity;
  win::DWORD iDotHeight;
  win::DWORD iDotQuality;
  win::DWORD iInkQuality;
  win::DWORD iMediaType;
  win::DWORD iMediaSurface;
  win::DWORD iPaperSource;
  win::DWORD iRenderMode;
  win::DWORD iOrientation;
  win::DWORD iOutputVersion;
  win::DWORD iColorPattern;
  win::DWORD iMinCustPForce;
  win::DWORD iMaxCustPForce;
  win::DWORD iBindingEdge;
  win::DWORD iSaturationThreshold;
  win::DWORD iEdgeDetectionThreshold;
  win::DWORD iOutputBin;
  win::DWORD iCopies;
  win::HANDLE hPrinter;
  win::HANDLE hPreviewFile;
  win::DWORD dwRectCount;
  win::DWORD dwRectFlags;  // bit 0: rectangles alternate between odd and even pages
  VoicEyeRectangle* pRects;
};

// The printer-data key of every value here.
inline constexpr std::string_view kConfigKey = "Config";

// --- the record -------------------------------------------------------------------------------

// A zero-filled record from the counting allocator, its size and version set, and its settings
// seeded with the defaults a missing value takes before the device context has run a document (the
// installer's defaults, the user-interface defaults for the six values the installer never writes,
// portrait, one copy). Null when it cannot be allocated.
Config* Config_new();
// Frees the record and the rectangles it holds; null is ignored.
void Config_delete(Config* config);

// --- printer data (Config values) -------------------------------------------------------------

// The whole read at start of document: the installer when the printer has no configuration, every
// value (a missing one written back with the record's current field), the DEVMODE overrides, then the
// fix-ups. `publicDM` may be null.
void Config_readConfigFromRegistry(Config* config, const win::DEVMODE* publicDM);
// One REG_DWORD under "Config" on the record's printer handle; `defaultValue` when it cannot be read.
// The default is written back only when the value is missing or has another type or size.
win::DWORD Config_getIntFromRegistry(Config* config, std::string_view valueName, win::DWORD defaultValue);
// Writes a REG_DWORD under "Config"; when that fails, reopens the printer by name with full access
// and tries once more. 0 or the error (87 without a printer handle).
win::DWORD Config_setIntToRegistry(Config* config, std::string_view valueName, win::DWORD value);
// The same for the REG_SZ "PreviewPrnPath".
win::DWORD Config_setStringToRegistry(Config* config, std::string_view text);
// Lets the standard DEVMODE fields that are marked as set override the record.
void Config_updateFromDevMode(Config* config, const win::DEVMODE* publicDM);
// Runs the configuration installer for the record's printer.
void Config_restorePrinterKeys(Config* config);
// Logs the record (general level).
void Config_dump(const Config* config);

// --- one-shot requests ------------------------------------------------------------------------

// Read, erase and apply "ControlFlags" / "VoicEyeRect": 0 after a parse, -2 for a value of another
// type, else an error code.
long Config_readControlFlags(Config* config, std::string_view printerName);
long Config_readVoicEyeRect(Config* config, std::string_view printerName);
// The control string parser; works on a copy of `text`.
void Config_parseControlString(Config* config, std::string_view text);
// Takes the rectangles of a "VoicEyeRect" value (only as many as `size` bytes hold).
void Config_parseVoicEyeData(Config* config, const win::BYTE* data, std::size_t size);
// Whether rectangle `index` (from 0) applies to page `pageNumber` (from 1).
bool Config_rectAppliesToPage(const Config* config, win::DWORD index, win::DWORD pageNumber);
// Releases the rectangles, their count and flags.
void Config_releaseRects(Config* config);

// Biggest one-shot values read: a control string of 64 KiB, 1024 rectangles.
constexpr win::DWORD kMaxControlFlagsBytes = 64 * 1024;
constexpr win::DWORD kMaxVoicEyeRects = 1024;
constexpr win::DWORD kVoicEyeHeaderBytes = 16;
constexpr win::DWORD kMinVoicEyeBytes = 32;
constexpr win::DWORD kVoicEyeKind = 17750;

// --- helpers ----------------------------------------------------------------------------------

// The name of the printer behind a spooler handle ("" when it cannot be read).
std::string printerNameOf(win::HANDLE printer);

}  // namespace drvrender
