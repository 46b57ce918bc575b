/*
 * Reads DEVMODE bytes before trusting their sizes. readPublic copies the public part into a
 * zero-filled full DEVMODE and clears the dmFields bit of each field in kFieldBits that the copy
 * does not wholly hold. privatePart returns the plug-in header right after the public part only
 * when dmSize, dmDriverExtra, the byte count and the header's dwSize all agree. Sizes are read
 * from the raw bytes by memcpy, which needs no alignment.
 */
#include "platform/unidrv/devmode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace plat::unidrv {

namespace {

// Bytes through dmFields, 72 + 4 = 76; fewer than that cannot tell which fields are set.
constexpr std::size_t kHeadBytes = offsetof(win::DEVMODE, dmFields) + sizeof(win::DWORD);

// Each field that a dmFields bit marks, with the end of its bytes.
struct FieldBit {
  win::DWORD bit;
  std::size_t end;
};
// end is one past the field, e.g. dmOrientation at offset 76 with 2 bytes ends at 78.
#define LUMORA_FIELD(bit, field) \
  FieldBit { win::bit, offsetof(win::DEVMODE, field) + sizeof(win::DEVMODE::field) }
constexpr FieldBit kFieldBits[] = {
    LUMORA_FIELD(DM_ORIENTATION, dmOrientation), LUMORA_FIELD(DM_PAPERSIZE, dmPaperSize),
    LUMORA_FIELD(DM_PAPERLENGTH, dmPaperLength), LUMORA_FIELD(DM_PAPERWIDTH, dmPaperWidth),
    LUMORA_FIELD(DM_SCALE, dmScale),             LUMORA_FIELD(DM_COPIES, dmCopies),
    LUMORA_FIELD(DM_DEFAULTSOURCE, dmDefaultSource), LUMORA_FIELD(DM_PRINTQUALITY, dmPrintQuality),
    LUMORA_FIELD(DM_COLOR, dmColor),             LUMORA_FIELD(DM_DUPLEX, dmDuplex),
    LUMORA_FIELD(DM_YRESOLUTION, dmYResolution), LUMORA_FIELD(DM_TTOPTION, dmTTOption),
    LUMORA_FIELD(DM_COLLATE, dmCollate),         LUMORA_FIELD(DM_FORMNAME, dmFormName),
    LUMORA_FIELD(DM_LOGPIXELS, dmLogPixels),     LUMORA_FIELD(DM_BITSPERPEL, dmBitsPerPel),
    LUMORA_FIELD(DM_PELSWIDTH, dmPelsWidth),     LUMORA_FIELD(DM_PELSHEIGHT, dmPelsHeight),
    LUMORA_FIELD(DM_NUP, dmNup),                 LUMORA_FIELD(DM_DISPLAYFREQUENCY, dmDisplayFrequency),
    LUMORA_FIELD(DM_ICMMETHOD, dmICMMethod),     LUMORA_FIELD(DM_ICMINTENT, dmICMIntent),
    LUMORA_FIELD(DM_MEDIATYPE, dmMediaType),     LUMORA_FIELD(DM_DITHERTYPE, dmDitherType),
};
#undef LUMORA_FIELD

}  // namespace

bool covers(const win::DEVMODE& dm, std::size_t end) { return end <= dm.dmSize; }

bool readPublic(const void* bytes, std::size_t count, win::DEVMODE* out) {
  *out = win::DEVMODE{};
  if (!bytes || count < kHeadBytes) return false;
  win::WORD dmSize = 0;
  std::memcpy(&dmSize, static_cast<const char*>(bytes) + offsetof(win::DEVMODE, dmSize), sizeof dmSize);
  if (dmSize < kHeadBytes) return false;
  // e.g. dmSize 156 with 220 bytes given copies 156, and a dmSize above 220 still copies only 220.
  std::size_t n = std::min({static_cast<std::size_t>(dmSize), count, sizeof(win::DEVMODE)});
  std::memcpy(static_cast<void*>(out), bytes, n);
  // With n = 156, dmNup ends at 184, so DM_NUP is cleared while DM_ORIENTATION (ending at 78)
  // stays.
  for (const FieldBit& f : kFieldBits)
    if (f.end > n) out->dmFields &= ~f.bit;
  return true;
}

const win::OEM_DMEXTRAHEADER* privatePart(const void* bytes, std::size_t count) {
  if (!bytes || count < kHeadBytes) return nullptr;
  const auto* p = static_cast<const win::BYTE*>(bytes);
  win::WORD dmSize = 0, extra = 0;
  std::memcpy(&dmSize, p + offsetof(win::DEVMODE, dmSize), sizeof dmSize);
  std::memcpy(&extra, p + offsetof(win::DEVMODE, dmDriverExtra), sizeof extra);
  if (dmSize < kHeadBytes || extra < sizeof(win::OEM_DMEXTRAHEADER)) return nullptr;
  // Both WORD sizes are widened to size_t, so the sum cannot wrap.
  if (static_cast<std::size_t>(dmSize) + extra > count) return nullptr;
  // A header off its alignment cannot be read in place; no real DEVMODE puts it there.
  if (reinterpret_cast<std::uintptr_t>(p + dmSize) % alignof(win::OEM_DMEXTRAHEADER) != 0) return nullptr;
  const auto* header = reinterpret_cast<const win::OEM_DMEXTRAHEADER*>(p + dmSize);
  win::DWORD headerSize = 0;
  std::memcpy(&headerSize, p + dmSize, sizeof headerSize);
  // e.g. a dwSize of 16 in a 12-byte private part fails, as does 8, which is smaller than the
  // header.
  if (headerSize < sizeof(win::OEM_DMEXTRAHEADER) || headerSize > extra) return nullptr;
  return header;
}

const win::OEM_DMEXTRAHEADER* privatePart(const win::DEVMODE* dm) {
  if (!dm) return nullptr;
  // Every check above still runs, but against the sizes the DEVMODE itself claims.
  return privatePart(dm, static_cast<std::size_t>(dm->dmSize) + dm->dmDriverExtra);
}

}  // namespace plat::unidrv
