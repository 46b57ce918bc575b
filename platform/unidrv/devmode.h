#pragma once
// The DEVMODE as the universal printer driver carries it: the public fields in their fixed binary
// layout (names as UTF-16), the dmFields bits, and the driver-private part that follows the public
// part directly (dmSize bytes in, dmDriverExtra bytes long). A plug-in's own section of the private part
// begins with an OEM_DMEXTRAHEADER.
#include <cstddef>

#include "platform/core/types.h"

namespace win {

constexpr int CCHDEVICENAME = 32;
constexpr int CCHFORMNAME = 32;

struct DEVMODE {
  char16_t dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;         // bytes of the public part
  WORD dmDriverExtra;  // bytes of the private part that follows it
  DWORD dmFields;      // which of the fields below are set
  std::int16_t dmOrientation;
  std::int16_t dmPaperSize;
  std::int16_t dmPaperLength;  // tenths of a millimetre
  std::int16_t dmPaperWidth;   // tenths of a millimetre
  std::int16_t dmScale;
  std::int16_t dmCopies;
  std::int16_t dmDefaultSource;
  std::int16_t dmPrintQuality;  // x resolution in dpi when positive
  std::int16_t dmColor;
  std::int16_t dmDuplex;
  std::int16_t dmYResolution;
  std::int16_t dmTTOption;
  std::int16_t dmCollate;
  char16_t dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmNup;  // shares its place with the display flags of a display DEVMODE
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODE) == 220);
static_assert(offsetof(DEVMODE, dmSize) == 68 && offsetof(DEVMODE, dmFields) == 72);
static_assert(offsetof(DEVMODE, dmOrientation) == 76 && offsetof(DEVMODE, dmCollate) == 100);
static_assert(offsetof(DEVMODE, dmFormName) == 102 && offsetof(DEVMODE, dmNup) == 180);
static_assert(offsetof(DEVMODE, dmICMMethod) == 188 && offsetof(DEVMODE, dmMediaType) == 196);

constexpr WORD DM_SPECVERSION = 0x0401;

enum : DWORD {
  DM_ORIENTATION = 0x00000001,
  DM_PAPERSIZE = 0x00000002,
  DM_PAPERLENGTH = 0x00000004,
  DM_PAPERWIDTH = 0x00000008,
  DM_SCALE = 0x00000010,
  DM_NUP = 0x00000040,
  DM_COPIES = 0x00000100,
  DM_DEFAULTSOURCE = 0x00000200,
  DM_PRINTQUALITY = 0x00000400,
  DM_COLOR = 0x00000800,
  DM_DUPLEX = 0x00001000,
  DM_YRESOLUTION = 0x00002000,
  DM_TTOPTION = 0x00004000,
  DM_COLLATE = 0x00008000,
  DM_FORMNAME = 0x00010000,
  DM_LOGPIXELS = 0x00020000,
  DM_BITSPERPEL = 0x00040000,
  DM_PELSWIDTH = 0x00080000,
  DM_PELSHEIGHT = 0x00100000,
  DM_DISPLAYFLAGS = 0x00200000,
  DM_DISPLAYFREQUENCY = 0x00400000,
  DM_ICMMETHOD = 0x00800000,
  DM_ICMINTENT = 0x01000000,
  DM_MEDIATYPE = 0x02000000,
  DM_DITHERTYPE = 0x04000000,
};

enum : std::int16_t { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };
enum : std::int16_t { DMDUP_SIMPLEX = 1, DMDUP_VERTICAL = 2, DMDUP_HORIZONTAL = 3 };
enum : std::int16_t { DMCOLLATE_FALSE = 0, DMCOLLATE_TRUE = 1 };
enum : DWORD { DMNUP_SYSTEM = 1, DMNUP_ONEUP = 2 };
enum : std::int16_t { DMPAPER_LETTER = 1, DMPAPER_A4 = 9 };

// The header every plug-in's section of the private part begins with.
struct OEM_DMEXTRAHEADER {
  DWORD dwSize;  // bytes of the section, header included
  DWORD dwSignature;
  DWORD dwVersion;
};
static_assert(sizeof(OEM_DMEXTRAHEADER) == 12);

}  // namespace win

namespace plat::unidrv {

// The end of a public field's bytes, for testing whether dmSize covers it.
template <typename T>
constexpr std::size_t fieldEnd(std::size_t offset) {
  return offset + sizeof(T);
}

// True when the public part (dmSize bytes) holds the field that ends at `end`.
bool covers(const win::DEVMODE& dm, std::size_t end);

// A copy of the public part as far as dmSize (and `bytes`, when given) reach, the rest zero, with the
// dmFields bits of fields it does not hold cleared; false when not even dmFields can be read.
// Reading through the copy never goes past the caller's bytes.
bool readPublic(const void* bytes, std::size_t count, win::DEVMODE* out);

// The private part, only when the bytes given hold the whole DEVMODE: at least the fields up to
// dmFields, dmSize within the bytes, the private part of dmDriverExtra bytes within them too, and room
// in it for a header, on its alignment, whose own dwSize fits inside the private part. Null otherwise
// (missing, or sizes that disagree).
const win::OEM_DMEXTRAHEADER* privatePart(const void* bytes, std::size_t count);

// The same for a public DEVMODE whose owner vouches that dmSize + dmDriverExtra bytes lie at `dm`.
const win::OEM_DMEXTRAHEADER* privatePart(const win::DEVMODE* dm);

}  // namespace plat::unidrv
