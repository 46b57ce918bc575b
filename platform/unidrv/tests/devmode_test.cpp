/*
 * Tests the DEVMODE helpers on byte buffers built by devmodeBytes. privatePart is tried with
 * sizes, byte counts, header sizes and alignments that agree or not. readPublic is tried with
 * dmSize and byte counts that end before, inside or after given fields, and covers at a field's
 * exact end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/unidrv/devmode.h"

using namespace win;

namespace {

// A DEVMODE as bytes: the public part (dmSize bytes of a full public DEVMODE) and `extra` private bytes
// that begin with a header of `headerSize`.
std::vector<BYTE> devmodeBytes(WORD dmSize, WORD extra, DWORD headerSize, DWORD fields = DM_ORIENTATION | DM_NUP) {
  DEVMODE dm{};
  dm.dmSize = dmSize;
  dm.dmDriverExtra = extra;
  dm.dmFields = fields;
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  dm.dmNup = DMNUP_ONEUP;
  // Filler 0xAB marks bytes nothing wrote, so a field read from past the public part would not
  // come back zero.
  std::vector<BYTE> bytes(static_cast<std::size_t>(dmSize) + extra, 0xAB);
  std::memcpy(bytes.data(), &dm, std::min<std::size_t>(dmSize, sizeof dm));
  // The header goes in only when the private part has room for its 12 bytes.
  if (extra >= 12) {
    OEM_DMEXTRAHEADER h{headerSize, 0x4B52474D, 1};
    std::memcpy(bytes.data() + dmSize, &h, sizeof h);
  }
  return bytes;
}

}  // namespace

TEST(DevMode, PrivatePartOnlyWhenSizesAgree) {
  struct Case {
    const char* what;
    WORD dmSize;
    WORD extra;
    DWORD headerSize;
    long countDelta;  // bytes given beyond (or short of) dmSize + extra
    bool found;
  };
  // dmSize 156 puts the header at offset 156, a multiple of 4, while 222 puts it 2 bytes off; 70
  // is below the 76 bytes through dmFields.
  const Case cases[] = {
      {"whole DEVMODE with a 12-byte section", 220, 12, 12, 0, true},
      {"more bytes than the DEVMODE needs", 220, 12, 12, 40, true},
      {"longer private part", 220, 64, 12, 0, true},
      {"older, shorter public part", 156, 12, 12, 0, true},
      {"no private part", 220, 0, 12, 0, false},
      {"private part too small for a header", 220, 8, 12, 0, false},
      {"private part beyond the bytes given", 220, 12, 12, -1, false},
      {"header claims more than the private part", 220, 12, 16, 0, false},
      {"header smaller than a header", 220, 12, 8, 0, false},
      {"public part too short to hold dmFields", 70, 12, 12, 0, false},
      {"header off its alignment", 222, 12, 12, 0, false},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> bytes = devmodeBytes(c.dmSize, c.extra, c.headerSize);
    // A positive delta grows the buffer below so count never exceeds it; a negative one keeps the
    // buffer but passes one byte less than dmSize + extra.
    std::size_t count = static_cast<std::size_t>(static_cast<long>(bytes.size()) + c.countDelta);
    bytes.resize(std::max(bytes.size(), count));
    const OEM_DMEXTRAHEADER* part = plat::unidrv::privatePart(bytes.data(), count);
    EXPECT_EQ(part != nullptr, c.found) << c.what;
    if (part && c.found) {
      EXPECT_EQ(reinterpret_cast<const BYTE*>(part), bytes.data() + c.dmSize) << c.what;
    }
  }
  EXPECT_EQ(plat::unidrv::privatePart(nullptr, 300), nullptr);
  // 40 bytes stop before dmFields at offset 72.
  std::vector<BYTE> tiny(40, 0);
  EXPECT_EQ(plat::unidrv::privatePart(tiny.data(), tiny.size()), nullptr);
}

TEST(DevMode, ReadPublicStopsAtTheEndOfWhatIsThere) {
  struct Case {
    const char* what;
    WORD dmSize;
    std::size_t count;
    bool ok;
    DWORD fieldsLeft;
  };
  const DWORD fields = DM_ORIENTATION | DM_NUP | DM_MEDIATYPE;
  // Traced through readPublic: dmSize 156 keeps dmOrientation (ends at 78) but drops dmNup (184)
  // and dmMediaType (200); 190 bytes keep dmNup; 76 bytes drop even dmOrientation.
  const Case cases[] = {
      {"full public part", 220, 220, true, fields},
      {"public part ends before dmNup", 156, 156, true, DM_ORIENTATION},
      {"bytes end before dmMediaType", 220, 190, true, DM_ORIENTATION | DM_NUP},
      {"bytes end before dmOrientation", 220, 76, true, 0},
      {"cannot read dmFields", 220, 70, false, 0},
      {"dmSize too small to hold dmFields", 60, 220, false, 0},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> bytes = devmodeBytes(220, 0, 0, fields);
    std::memcpy(bytes.data() + offsetof(DEVMODE, dmSize), &c.dmSize, sizeof c.dmSize);
    // Not initialized here: readPublic zeroes it first, so the dmFields check holds on the failing
    // cases too.
    DEVMODE out;
    EXPECT_EQ(plat::unidrv::readPublic(bytes.data(), c.count, &out), c.ok) << c.what;
    EXPECT_EQ(out.dmFields, c.fieldsLeft) << c.what;
    if (c.fieldsLeft & DM_ORIENTATION) {
      EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE) << c.what;
    }
    // Fields past the copy read as zero even though the source holds DMNUP_ONEUP.
    if (!(c.fieldsLeft & DM_NUP)) {
      EXPECT_EQ(out.dmNup, 0u) << c.what;
    }
  }
}

TEST(DevMode, CoversTellsWhetherAFieldIsInsideThePublicPart) {
  DEVMODE dm{};
  dm.dmSize = 184;
  // dmSize 184 is exactly dmNup's end, so the boundary counts as covered; dmICMMethod ends at 192.
  EXPECT_TRUE(plat::unidrv::covers(dm, offsetof(DEVMODE, dmNup) + sizeof dm.dmNup));
  EXPECT_FALSE(plat::unidrv::covers(dm, offsetof(DEVMODE, dmICMMethod) + sizeof dm.dmICMMethod));
}
